/*
 * Turns one SPS NAL unit into a PictureInfo. The caller fills a NalUnit, runs NalUnitToRbsp on it
 * once and passes it to ParseSpsNalUnit, which copies the payload into a temporary partition, has
 * it parsed, checks profile and size, and keeps a copy of the set in the decoder object. The
 * partition and the parsed set live for that one call only. Failures come back as result codes or
 * null pointers.
 */
#include "h264decoder.h"

#include "h264trace.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// profile_idc values the media types are made for.
bool SupportedProfile(int32_t Profile) {
  switch (Profile) {
  case 66: case 77: case 88: case 100: case 110: case 122: case 144: return true;
  default: return false;
  }
}

// A size from values that ue(v) lets reach 2^32 - 2, computed in 64 bits; 0 when it is not a
// positive 32-bit size.
int32_t PictureSide(int64_t Units, int64_t UnitPixels, int64_t CropUnit, int64_t CropA, int64_t CropB) {
  // Units is at most 2^31 and UnitPixels at most 32, so neither product comes near the 64-bit
  // limit. A crop as large as the picture gives 0 or less and is reported as 0.
  const int64_t Side = Units * UnitPixels - CropUnit * (CropA + CropB);
  return Side > 0 && Side <= INT32_MAX ? static_cast<int32_t>(Side) : 0;
}

// Expects a parsed set of a supported profile. Valid is set before the size is known, so the
// caller must check Width and Height for 0 afterwards.
void FillPictureInfo(const SeqParameterSet &Sps, PictureInfo *Info) {
  Info->Valid = 1;
  Info->Profile = Sps.profile_idc;
  Info->Level = Sps.level_idc;
  // Stays in force when the stream has no timing information or an implausible rate.
  Info->FrameRate = 30.0;
  const int64_t CropUnitX = Sps.chroma_format_idc == 0 || Sps.chroma_format_idc == 3 ? 1 : 2;
  // 2 when the set allows field coding, because a map unit then covers two macroblock rows; 1 for
  // frames only.
  const int64_t FieldFactor = 2 - Sps.frame_mbs_only_flag;
  // Crop offsets count chroma samples, and in field-capable streams rows of one field. With 4:2:0,
  // 34 map units and field coding, the height is 34 * 32 = 1088; the crop unit is 4, so a bottom
  // offset of 2 leaves 1080.
  const int64_t CropUnitY = FieldFactor * (Sps.chroma_format_idc == 1 ? 2 : 1);
  Info->Width = PictureSide(int64_t{Sps.pic_width_in_mbs_minus1} + 1, 16, CropUnitX, Sps.frame_crop_left_offset,
                            Sps.frame_crop_right_offset);
  Info->Height = PictureSide(int64_t{Sps.pic_height_in_map_units_minus1} + 1, 16 * FieldFactor, CropUnitY,
                             Sps.frame_crop_top_offset, Sps.frame_crop_bottom_offset);
  if (!Sps.vui_parameters_present_flag) return;
  const VuiParameters &Vui = Sps.vui;
  if (Vui.aspect_ratio_info_present_flag) {
    if (Vui.aspect_ratio_idc == 255) {
      // A zero part leaves the aspect unspecified; scaling by it would divide by zero.
      if (Vui.sar_width != 0 && Vui.sar_height != 0) {
        Info->PixelAspectX = Vui.sar_width;
        Info->PixelAspectY = Vui.sar_height;
        Info->HasPixelAspect = 1;
      }
    } else if (Vui.aspect_ratio_idc >= 1 && Vui.aspect_ratio_idc <= 16) {
      // Codes 17 to 254 have no row in the table and leave the aspect unset.
      Info->PixelAspectX = SampleAspectRatios[Vui.aspect_ratio_idc][0];
      Info->PixelAspectY = SampleAspectRatios[Vui.aspect_ratio_idc][1];
      Info->HasPixelAspect = 1;
    }
  }
  if (Vui.timing_info_present_flag && Vui.num_units_in_tick != 0) {
    // A frame lasts two ticks, hence the half: 60000 / 1001 * 0.5 is about 29.97. A time_scale of
    // 0 gives rate 0, which the range check drops.
    const float Rate = static_cast<float>(Vui.time_scale) / static_cast<float>(Vui.num_units_in_tick) * 0.5f;
    if (Rate >= 0.1f && Rate <= 100.0f) Info->FrameRate = Rate;
  }
}

} // namespace

NalUnit *AllocNalUnit(int32_t MaxSize) {
  if (MaxSize <= 0) return nullptr;
  NalUnit *Nal = static_cast<NalUnit *>(std::calloc(1, sizeof(NalUnit)));
  if (Nal == nullptr) return nullptr;
  Nal->NalBuffer = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(MaxSize), 1));
  if (Nal->NalBuffer == nullptr) {
    std::free(Nal);
    return nullptr;
  }
  Nal->MaxSize = MaxSize;
  return Nal;
}

void FreeNalBuffer(NalUnit *Nal) {
  if (Nal == nullptr) return;
  std::free(Nal->NalBuffer);
  std::free(Nal);
}

Q264DecoderObject *Q264_CreateDecoderObject() {
  TracePrintf("\nH264StaticLib.Q264_CreateDecoderObject() ");
  return static_cast<Q264DecoderObject *>(std::calloc(1, sizeof(Q264DecoderObject)));
}

void Q264_FreeDecoderObject(Q264DecoderObject *Decoder) {
  TracePrintf("\nH264StaticLib.Q264_FreeDecoderObject() ");
  std::free(Decoder);
}

// Must run just once per NAL unit: the bytes 00 00 03 03 become 00 00 03, and a second pass would
// remove that 03, which is data.
void NalUnitToRbsp(NalUnit *Nal) { Nal->NalLength = RemoveEmulationPrevention(Nal->NalBuffer, Nal->NalLength, 1); }

DataPartition *AllocPartition(int32_t Count) {
  if (Count <= 0) return nullptr;
  // Zeroed memory matters here: ReleaseDataPartitions walks all Count entries after a partial
  // failure and relies on the unfilled ones being null.
  DataPartition *Partitions = static_cast<DataPartition *>(std::calloc(static_cast<size_t>(Count), sizeof(DataPartition)));
  if (Partitions == nullptr) {
    ReportH264Error(100, "AllocPartition: Memory allocation for Data Partition failed");
    return nullptr;
  }
  for (int32_t i = 0; i < Count; i++) {
    Bitstream *Stream = static_cast<Bitstream *>(std::calloc(1, sizeof(Bitstream)));
    if (Stream == nullptr) {
      ReportH264Error(100, "AllocPartition: Memory allocation for Bitstream failed");
      ReleaseDataPartitions(Partitions, Count);
      return nullptr;
    }
    // Attached before its buffer is allocated, so that the release on failure finds and frees it.
    Partitions[i].Stream = Stream;
    Stream->StreamBuffer = static_cast<uint8_t *>(std::calloc(StreamBufferSize, 1));
    if (Stream->StreamBuffer == nullptr) {
      ReportH264Error(100, "AllocPartition: Memory allocation for streamBuffer failed");
      ReleaseDataPartitions(Partitions, Count);
      return nullptr;
    }
  }
  return Partitions;
}

void ReleaseDataPartitions(DataPartition *Partitions, int32_t Count) {
  if (Partitions == nullptr) return;
  for (int32_t i = 0; i < Count; i++) {
    if (Partitions[i].Stream != nullptr) std::free(Partitions[i].Stream->StreamBuffer);
    std::free(Partitions[i].Stream);
  }
  std::free(Partitions);
}

SeqParameterSet *AllocSPS() {
  SeqParameterSet *Sps = static_cast<SeqParameterSet *>(std::calloc(1, sizeof(SeqParameterSet)));
  if (Sps == nullptr) ReportAllocationFailure("AllocSPS: SPS");
  return Sps;
}

void FreeSPS(SeqParameterSet *Sps) { std::free(Sps); }

void StoreSeqParameterSet(Q264DecoderObject *Decoder, int32_t Id, const SeqParameterSet *Sps) {
  if (Id < 0 || Id > MaxStoredSpsId) return;
  // Copies the whole structure, so the caller still owns Sps and may free it. A later set with the
  // same id replaces the earlier one.
  Decoder->SeqParameterSets[Id] = *Sps;
}

int32_t ParseSpsNalUnit(Q264DecoderObject *Decoder, const NalUnit *Nal, PictureInfo *Info) {
  *Info = PictureInfo();
  // The payload without its header byte must fit the stream buffer; a longer one is refused.
  if (Nal->NalLength < 1 || Nal->NalLength - 1 > StreamBufferSize || Nal->NalLength > Nal->MaxSize)
    return Q264_BadParameterSet;
  DataPartition *Partition = AllocPartition(1);
  SeqParameterSet *Sps = AllocSPS();
  if (Partition == nullptr || Sps == nullptr) {
    // Either pointer may be null here; both release functions accept that.
    ReleaseDataPartitions(Partition, 1);
    FreeSPS(Sps);
    return Q264_OutOfMemory;
  }
  Bitstream *Stream = Partition->Stream;
  // The header byte is left out, so that bit 0 of the stream is the first bit of profile_idc.
  const int32_t Payload = Nal->NalLength - 1;
  if (Payload > 0) std::memcpy(Stream->StreamBuffer, Nal->NalBuffer + 1, static_cast<size_t>(Payload));
  Stream->BitstreamLength = RBSPtoSODB(Stream->StreamBuffer, Payload);
  Stream->BitPosition = 0;
  // Parsing reports no error, as reads past the end give 0. An empty payload therefore yields
  // profile_idc 0 and ends as Q264_UnsupportedProfile.
  ParseSeqParameterSet(Stream, Sps);

  int32_t Result = Q264_Parsed;
  if (!SupportedProfile(Sps->profile_idc)) {
    Result = Q264_UnsupportedProfile;
  } else {
    FillPictureInfo(*Sps, Info);
    // Info is cleared again so that a refused set does not leave Valid at 1. Only sets that pass
    // this check are stored; an id above 31 is not stored, yet the result is still Q264_Parsed.
    if (Info->Width == 0 || Info->Height == 0) {
      *Info = PictureInfo();
      Result = Q264_BadParameterSet;
    } else {
      StoreSeqParameterSet(Decoder, Sps->seq_parameter_set_id, Sps);
    }
  }
  ReleaseDataPartitions(Partition, 1);
  FreeSPS(Sps);
  return Result;
}
