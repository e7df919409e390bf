#include "audioheaders.h"

namespace {

// kbit/s by bit-rate index 1-14, for MPEG-1 Layers I, II, III, then MPEG-2/2.5 Layer I and
// Layers II/III (ISO/IEC 11172-3 and 13818-3).
const uint16_t Kbps[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
const uint32_t Mpeg1SampleRates[3] = {44100, 48000, 32000};

// The header tests and every derived field. Free format (index 0) has no frame length, so it
// is no frame here: the frame counter could not move past it and callers divide by the length.
bool DecodeHeader(const uint8_t *Bytes, size_t Count, MpegAudioFrameInfo *Info) {
  if (Bytes == nullptr || Count < 4 || Bytes[0] != 0xFF || (Bytes[1] & 0xE0) != 0xE0) return false;
  MpegAudioFrameInfo Out = {};
  Out.VersionId = (Bytes[1] >> 3) & 3;
  Out.LayerCode = (Bytes[1] >> 1) & 3;
  Out.ProtectionBit = Bytes[1] & 1;
  Out.BitRateIndex = Bytes[2] >> 4;
  Out.SampleRateIndex = (Bytes[2] >> 2) & 3;
  Out.Padding = (Bytes[2] >> 1) & 1;
  Out.PrivateBit = Bytes[2] & 1;
  Out.Mode = Bytes[3] >> 6;
  Out.ModeExtension = (Bytes[3] >> 4) & 3;
  Out.CopyProtectBit = (Bytes[3] >> 3) & 1;
  Out.OriginalOrCopy = (Bytes[3] >> 2) & 1;
  Out.Emphasis = Bytes[3] & 3;
  if (Out.VersionId == 1 || Out.LayerCode == 0 || Out.SampleRateIndex == 3 || Out.BitRateIndex == 15 ||
      Out.Emphasis == 2 || Out.BitRateIndex == 0)
    return false;

  const bool Mpeg1 = Out.VersionId == 3;
  const bool LayerI = Out.LayerCode == 3;
  Out.HalfRate = !Mpeg1 && Out.LayerCode == 1 ? 1 : 0;
  Out.Channels = Out.Mode == 3 ? 1 : 2;
  const int Column = Mpeg1 ? 3 - static_cast<int>(Out.LayerCode) : (LayerI ? 3 : 4);
  Out.BitRate = Kbps[Column][Out.BitRateIndex] * 1000u;
  Out.SampleRate = Mpeg1SampleRates[Out.SampleRateIndex] / (Mpeg1 ? 1 : Out.VersionId == 2 ? 2 : 4);
  Out.SamplesPerFrame = LayerI ? 384 : Out.HalfRate ? 576 : 1152;

  const int32_t N = static_cast<int32_t>(Out.BitRate) * (LayerI ? 12 : Out.HalfRate ? 72 : 144);
  const int32_t Slot = LayerI ? 4 : 1;
  const int32_t Rate = static_cast<int32_t>(Out.SampleRate);
  Out.FrameBytesNoPadding = static_cast<uint32_t>(N / Rate * Slot);
  Out.FrameBytes = Out.FrameBytesNoPadding + (Out.Padding ? Slot : 0);
  Out.FrameBytesMax = Out.FrameBytesNoPadding + (N % Rate != 0 ? Slot : 0);
  *Info = Out;
  return true;
}

} // namespace

bool ParseMpegAudioFrameHeader(const uint8_t *Bytes, size_t Count, MpegAudioFrameInfo *Info) {
  return DecodeHeader(Bytes, Count, Info);
}

uint32_t CountMpegAudioFrames(const uint8_t *Bytes, size_t Count) {
  uint32_t Frames = 0;
  size_t At = 0;
  MpegAudioFrameInfo Info;
  // Every frame is at least 24 bytes, so the walk moves forward.
  while (DecodeHeader(Bytes + At, Count - At, &Info) && Info.FrameBytes <= Count - At) {
    Frames++;
    At += Info.FrameBytes;
  }
  return Frames;
}
