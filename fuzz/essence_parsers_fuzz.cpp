// Runs every essence header parser over one input the way the media-type mapping and sample
// production do: the audio headers and frame counter at the start, the MPEG video sequence
// header, the MPEG-4 VOL after its start code, the H.264 key-frame test and parameter sets. Any
// crash, leak, hang, read outside the input or result that points outside it is a finding.
#include "audioheaders.h"
#include "videoheaders.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool Ok) {
  if (!Ok) __builtin_trap();
}

// The first 00 00 01 2x start code (video object layer), as the media-type mapping finds it.
void ParseFirstVol(const uint8_t *Data, size_t Size) {
  for (size_t i = 0; i + 4 <= Size; i++) {
    if (Data[i] == 0 && Data[i + 1] == 0 && Data[i + 2] == 1 && (Data[i + 3] >> 4) == 2) {
      PictureInfo Info;
      if (ParseMpeg4VOLHeader(&Info, Data + i + 4, Size - i - 4) == S_OK && Info.HasPixelAspect) {
        Check(Info.PixelAspectX > 0 && Info.PixelAspectY > 0);
        int32_t X = 0, Y = 0;
        ScaleToAspectRatio(&X, &Y, Info.Width, Info.Height, Info.PixelAspectX, Info.PixelAspectY);
      }
      return;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  AC3FrameInfo Ac3;
  if (ParseAC3FrameHeader(Data, Size, &Ac3)) Check(Ac3.FrameBytes > 0 && Ac3.SampleRate > 0);
  MpegAudioFrameInfo Mpa;
  if (ParseMpegAudioFrameHeader(Data, Size, &Mpa))
    Check(Mpa.FrameBytes >= 4 && Mpa.FrameBytesNoPadding > 0 && Mpa.SampleRate > 0);
  const uint32_t Frames = CountMpegAudioFrames(Data, Size);
  Check(Frames <= Size / 4);

  MpegVideoSequence Sequence;
  if (ParseMpegVideoSequenceHeader(Data, Size, &Sequence)) Check(Sequence.HeaderBytes <= Size);
  ParseFirstVol(Data, Size);

  IsH264KeyFrame(Data, Size);
  PictureInfo Info;
  const uint8_t *Begin = nullptr;
  uint32_t Bytes = 0;
  if (ParseH264SPS(&Info, Data, Size, &Begin, &Bytes)) {
    Check(Begin >= Data && Bytes <= Size && static_cast<size_t>(Begin - Data) <= Size - Bytes);
    Check(Info.Width > 0 && Info.Height > 0);
    if (Info.HasPixelAspect) {
      // A pixel aspect has two nonzero parts: the scaling divides by one of them.
      Check(Info.PixelAspectX > 0 && Info.PixelAspectY > 0);
      int32_t X = 0, Y = 0;
      ScaleToAspectRatio(&X, &Y, Info.Width, Info.Height, Info.PixelAspectX, Info.PixelAspectY);
    }
  }
  return 0;
}
