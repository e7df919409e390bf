/*
 * Decodes the fields of a sequence parameter set strictly in bitstream order, each read starting
 * where the last one stopped. Flags read earlier decide which fields follow, so moving, adding or
 * dropping a read shifts everything after it. Fields the stream does not carry are mostly left
 * untouched, and so keep the zeros that AllocSPS gave them. Scaling lists and the VUI have parsers
 * of their own that share the same Bitstream.
 */
#include "h264sps.h"

#include "core/checkedmath.h"

#include <cstring>

namespace {

// A plain cast would turn codes of 2^31 and above into negative counts and sizes.
int32_t UE(Bitstream *Stream) { return mxfcore::SaturatingCast<int32_t>(ReadUE(Stream)); }
// bit_depth_*_minus8 + 8.
int32_t BitDepth(Bitstream *Stream) {
  // UE may already have given INT32_MAX, where a plain + 8 would overflow.
  return mxfcore::SaturatingCast<int32_t>(mxfcore::SaturatingAdd(UE(Stream), 8));
}
int32_t U(Bitstream *Stream, int32_t N) { return static_cast<int32_t>(ReadU(Stream, N)); }

} // namespace

// Entries must be 16 or 64, matching the scan table chosen. Each coded value is a difference from
// the entry before it, starting from 8.
bool ParseScalingList(Bitstream *Stream, uint8_t *Raster, int32_t Entries) {
  const uint8_t *Scan = Entries == 16 ? ZigZag4x4 : ZigZag8x8;
  int32_t Last = 8, Next = 8;
  bool UseDefault = false;
  for (int32_t j = 0; j < Entries; j++) {
    if (Next != 0) {
      // The difference can be close to the 32-bit limits, so the sum is taken in 64 bits.
      const int64_t Sum = static_cast<int64_t>(Last) + ReadSE(Stream);
      // Wraps into 0 to 255 for negative sums too: 8 with a difference of -10 gives -2, then 254.
      Next = static_cast<int32_t>(((Sum % 256) + 256) % 256);
      // Next = 0 at the first entry asks for the default list. At a later entry it only ends the
      // coded part.
      UseDefault = j == 0 && Next == 0;
    }
    // After Next reaches 0 nothing more is read, and the rest of the list repeats Last. When the
    // default is asked for, this fills the list with 8s, which ParseScalingMatrices then
    // overwrites.
    const int32_t Entry = Next != 0 ? Next : Last;
    Raster[Scan[j]] = static_cast<uint8_t>(Entry);
    Last = Entry;
  }
  return UseDefault;
}

void ParseScalingMatrices(Bitstream *Stream, SeqParameterSet *Sps) {
  // Lists 0 to 5 are the 4x4 ones, three intra and three inter; 6 and 7 are the 8x8 intra and
  // inter lists. The order matters, since a list may copy the one before it.
  for (int i = 0; i < 8; i++) {
    const bool FourByFour = i < 6;
    uint8_t *List = FourByFour ? Sps->ScalingList4x4[i] : Sps->ScalingList8x8[i - 6];
    const int32_t Entries = FourByFour ? 16 : 64;
    const uint8_t *Default = i < 3 ? Default_4x4_Intra : i < 6 ? Default_4x4_Inter : i == 6 ? Default_8x8_Intra
                                                                                           : Default_8x8_Inter;
    if (ReadFlag(Stream) != 0) {
      const bool UseDefault = ParseScalingList(Stream, List, Entries);
      if (UseDefault) std::memcpy(List, Default, static_cast<size_t>(Entries));
      Sps->ScalingListState[i] = UseDefault ? ScalingListDefault : ScalingListCoded;
    } else {
      // Fall-back rule A: lists 1, 2, 4 and 5 repeat the list before them.
      const bool Repeat = i == 1 || i == 2 || i == 4 || i == 5;
      // Copies the finished values, so a coded list 0 carries on through absent lists 1 and 2.
      // Those are still marked ScalingListDefault.
      std::memcpy(List, Repeat ? Sps->ScalingList4x4[i - 1] : Default, static_cast<size_t>(Entries));
      Sps->ScalingListState[i] = ScalingListDefault;
    }
  }
}

// Stops after the timing information, so the position is not at the end of the VUI afterwards and
// nothing may be read behind it.
void ParseVuiParameters(Bitstream *Stream, VuiParameters *Vui) {
  Vui->aspect_ratio_info_present_flag = U(Stream, 1);
  if (Vui->aspect_ratio_info_present_flag) {
    Vui->aspect_ratio_idc = U(Stream, 8);
    if (Vui->aspect_ratio_idc == 255) {
      Vui->sar_width = U(Stream, 16);
      Vui->sar_height = U(Stream, 16);
    }
  }
  Vui->overscan_info_present_flag = U(Stream, 1);
  if (Vui->overscan_info_present_flag) Vui->overscan_appropriate_flag = U(Stream, 1);
  Vui->video_signal_type_present_flag = U(Stream, 1);
  if (Vui->video_signal_type_present_flag) {
    Vui->video_format = U(Stream, 3);
    Vui->video_full_range_flag = U(Stream, 1);
    Vui->colour_description_present_flag = U(Stream, 1);
    if (Vui->colour_description_present_flag) {
      Vui->colour_primaries = U(Stream, 8);
      Vui->transfer_characteristics = U(Stream, 8);
      Vui->matrix_coefficients = U(Stream, 8);
    }
  }
  Vui->chroma_loc_info_present_flag = U(Stream, 1);
  if (Vui->chroma_loc_info_present_flag) {
    Vui->chroma_sample_loc_type_top_field = UE(Stream);
    Vui->chroma_sample_loc_type_bottom_field = UE(Stream);
  }
  Vui->timing_info_present_flag = U(Stream, 1);
  if (Vui->timing_info_present_flag) {
    // Both use all 32 bits, so they go through ReadU directly and stay unsigned.
    Vui->num_units_in_tick = ReadU(Stream, 32);
    Vui->time_scale = ReadU(Stream, 32);
    Vui->fixed_frame_rate_flag = U(Stream, 1);
  }
}

void ParseSeqParameterSet(Bitstream *Stream, SeqParameterSet *Sps) {
  Sps->profile_idc = U(Stream, 8);
  Sps->constraint_set0_flag = U(Stream, 1);
  Sps->constraint_set1_flag = U(Stream, 1);
  Sps->constraint_set2_flag = U(Stream, 1);
  Sps->constraint_set3_flag = U(Stream, 1);
  // The value is dropped, but the read is needed to bring the position to level_idc.
  ReadU(Stream, 4); // reserved
  Sps->level_idc = U(Stream, 8);
  Sps->seq_parameter_set_id = UE(Stream);
  if (Sps->profile_idc < 100) {
    // These profiles do not code the chroma format; 1 means 4:2:0, on which the crop units depend.
    // Bit depths and scaling lists stay 0 in this branch.
    Sps->chroma_format_idc = 1;
  } else {
    Sps->chroma_format_idc = UE(Stream);
    if (Sps->chroma_format_idc == 3) Sps->separate_colour_plane_flag = U(Stream, 1);
    Sps->bit_depth_luma = BitDepth(Stream);
    Sps->bit_depth_chroma = BitDepth(Stream);
    Sps->qpprime_y_zero_transform_bypass_flag = U(Stream, 1);
    Sps->seq_scaling_matrix_present_flag = U(Stream, 1);
    if (Sps->seq_scaling_matrix_present_flag) ParseScalingMatrices(Stream, Sps);
  }
  Sps->log2_max_frame_num_minus4 = UE(Stream);
  Sps->pic_order_cnt_type = UE(Stream);
  if (Sps->pic_order_cnt_type == 0) {
    Sps->log2_max_pic_order_cnt_lsb_minus4 = UE(Stream);
  } else if (Sps->pic_order_cnt_type == 1) {
    Sps->delta_pic_order_always_zero_flag = U(Stream, 1);
    Sps->offset_for_non_ref_pic = ReadSE(Stream);
    Sps->offset_for_top_to_bottom_field = ReadSE(Stream);
    Sps->num_ref_frames_in_pic_order_cnt_cycle = UE(Stream);
    // The count comes from the file: read no more than is stored, and stop when the data ends.
    for (int32_t i = 0; i < Sps->num_ref_frames_in_pic_order_cnt_cycle && i < MaxOffsetsForRefFrame; i++) {
      int32_t Z = 0;
      uint32_t Info = 0;
      // ReadSE would return 0 both for a coded zero and at the end of the data; this reader tells
      // them apart.
      if (ReadExpGolombElement(Stream, &Z, &Info) < 0) break;
      Sps->offset_for_ref_frame[i] = MapSignedExpGolomb(Z, Info);
    }
  }
  Sps->num_ref_frames = UE(Stream);
  Sps->gaps_in_frame_num_value_allowed_flag = U(Stream, 1);
  Sps->pic_width_in_mbs_minus1 = UE(Stream);
  Sps->pic_height_in_map_units_minus1 = UE(Stream);
  Sps->frame_mbs_only_flag = U(Stream, 1);
  // Coded only when field coding is allowed; for frame-only streams the flag stays 0.
  if (!Sps->frame_mbs_only_flag) Sps->mb_adaptive_frame_field_flag = U(Stream, 1);
  Sps->direct_8x8_inference_flag = U(Stream, 1);
  Sps->frame_cropping_flag = U(Stream, 1);
  if (Sps->frame_cropping_flag) {
    // The offsets are kept in crop units, not pixels; FillPictureInfo scales them.
    Sps->frame_crop_left_offset = UE(Stream);
    Sps->frame_crop_right_offset = UE(Stream);
    Sps->frame_crop_top_offset = UE(Stream);
    Sps->frame_crop_bottom_offset = UE(Stream);
  }
  Sps->vui_parameters_present_flag = U(Stream, 1);
  if (Sps->vui_parameters_present_flag) ParseVuiParameters(Stream, &Sps->vui);
  // Set on every path, even when the data ended early, so it shows that parsing ran and not that
  // the values are plausible.
  Sps->Valid = 1;
}
