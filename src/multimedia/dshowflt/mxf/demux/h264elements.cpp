#include "h264/h264decoder.h"
#include "videoheaders.h"

#include <cstring>

namespace {

const uint8_t NalTypeMask = 0x9F; // forbidden bit and nal_unit_type; nal_ref_idc ignored
const uint8_t AccessUnitDelimiter = 9;
const uint8_t SequenceParameterSet = 7;
const uint8_t PictureParameterSet = 8;
const int32_t StartCodeBytes = 3;

// The next start code after From, within End.
const uint8_t *NextStartCode(const uint8_t *From, const uint8_t *End) {
  return FindStartCode(From, static_cast<size_t>(End - From));
}

// The header byte of the first NAL unit, past one access unit delimiter; null when none.
const uint8_t *FirstNalPastDelimiter(const uint8_t *Bytes, size_t Count) {
  const uint8_t *End = Bytes + Count;
  const uint8_t *Nal = FindStartCode(Bytes, Count);
  if (Nal == nullptr) return nullptr;
  if ((*Nal & NalTypeMask) == AccessUnitDelimiter) Nal = NextStartCode(Nal, End);
  return Nal;
}

} // namespace

const uint8_t *FindStartCode(const uint8_t *Bytes, size_t Count) {
  if (Bytes == nullptr) return nullptr;
  for (size_t i = 0; i + 4 <= Count; i++)
    if (Bytes[i] == 0 && Bytes[i + 1] == 0 && Bytes[i + 2] == 1) return Bytes + i + 3;
  return nullptr;
}

bool IsH264KeyFrame(const uint8_t *Bytes, size_t Count) {
  const uint8_t *Nal = FirstNalPastDelimiter(Bytes, Count);
  return Nal != nullptr && (*Nal & NalTypeMask) == SequenceParameterSet;
}

bool ParseH264SPS(PictureInfo *Info, const uint8_t *Bytes, size_t Count, const uint8_t **SpsBegin,
                  uint32_t *SpsBytes) {
  *Info = PictureInfo();
  if (Bytes == nullptr) return false;
  const uint8_t *End = Bytes + Count;
  const uint8_t *Sps = FirstNalPastDelimiter(Bytes, Count);
  if (Sps == nullptr || (*Sps & NalTypeMask) != SequenceParameterSet) return false;
  const uint8_t *Next = NextStartCode(Sps, End);
  if (Next == nullptr) return false;
  // The SPS runs from its header byte to the byte before the next start code; one whose payload
  // is longer than the library's stream buffer is refused before anything is copied.
  const ptrdiff_t NalLength = (Next - StartCodeBytes) - Sps;
  if (NalLength - 1 > StreamBufferSize) return false;

  NalUnit *Nal = AllocNalUnit(static_cast<int32_t>(NalLength));
  Q264DecoderObject *Decoder = Q264_CreateDecoderObject();
  int32_t Result = Q264_OutOfMemory;
  if (Nal != nullptr && Decoder != nullptr) {
    std::memcpy(Nal->NalBuffer, Sps, static_cast<size_t>(NalLength));
    Nal->StartCodeLength = StartCodeBytes;
    Nal->NalLength = static_cast<int32_t>(NalLength);
    Nal->NalUnitType = *Sps & 0x1F;
    Nal->NalReferenceIdc = (*Sps >> 5) & 3;
    Nal->ForbiddenBit = *Sps >> 7;
    NalUnitToRbsp(Nal);
    Result = ParseSpsNalUnit(Decoder, Nal, Info);
  }
  if (Decoder != nullptr) Q264_FreeDecoderObject(Decoder);
  FreeNalBuffer(Nal);
  if (Result != Q264_Parsed) {
    *Info = PictureInfo();
    return false;
  }

  // The parameter-set bytes: the SPS with its start code, and the PPS after it when another
  // start code ends that.
  const uint8_t *Stop = Next - StartCodeBytes;
  if ((*Next & NalTypeMask) == PictureParameterSet) {
    const uint8_t *AfterPps = NextStartCode(Next, End);
    if (AfterPps != nullptr) Stop = AfterPps - StartCodeBytes;
  }
  if (SpsBegin != nullptr) *SpsBegin = Sps - StartCodeBytes;
  if (SpsBytes != nullptr) *SpsBytes = static_cast<uint32_t>(Stop - (Sps - StartCodeBytes));
  return true;
}
