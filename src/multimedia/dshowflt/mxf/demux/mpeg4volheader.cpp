#include "videoheaders.h"

#include <climits>

namespace {

// Most significant bit first; a read past the end fails and leaves the reader spent.
class BitReader {
public:
  BitReader(const uint8_t *Bytes, size_t Count) : Data(Bytes), Bits(static_cast<uint64_t>(Count) * 8) {}
  bool Read(int N, uint32_t *Value) {
    if (Bits - Position < static_cast<uint64_t>(N)) return false;
    uint32_t V = 0;
    for (int i = 0; i < N; i++, Position++) V = V << 1 | ((Data[Position / 8] >> (7 - Position % 8)) & 1);
    *Value = V;
    return true;
  }
  bool Skip(int N) {
    uint32_t Unused;
    return Read(N, &Unused);
  }

private:
  const uint8_t *Data;
  uint64_t Bits;
  uint64_t Position = 0;
};

// ISO/IEC 14496-2 table 6-12 by aspect_ratio_info 2-5.
const int32_t ParTable[4][2] = {{12, 11}, {10, 11}, {16, 11}, {40, 33}};

// The number of bits that hold Resolution - 1, and at least 1.
int TimeIncrementBits(uint32_t Resolution) {
  int Bits = 1;
  while (Bits < 16 && (Resolution - 1) >> Bits != 0) Bits++;
  return Bits;
}

const HRESULT TooFewBytes = 2;

} // namespace

HRESULT ParseMpeg4VOLHeader(PictureInfo *Info, const uint8_t *Bytes, size_t Count) {
  *Info = PictureInfo();
  if (Bytes == nullptr) return TooFewBytes;
  BitReader In(Bytes, Count);
  PictureInfo Out = {};
  uint32_t V = 0;
  // random_accessible_vol, video_object_type_indication, is_object_layer_identifier
  if (!In.Skip(9) || !In.Read(1, &V)) return TooFewBytes;
  if (V != 0 && !In.Skip(7)) return TooFewBytes;

  uint32_t AspectInfo = 0;
  if (!In.Read(4, &AspectInfo)) return TooFewBytes;
  if (AspectInfo == 15) {
    uint32_t ParWidth = 0, ParHeight = 0;
    if (!In.Read(8, &ParWidth) || !In.Read(8, &ParHeight)) return TooFewBytes;
    // Neither part may be zero; a pair with one is no aspect (scaling by it would divide by zero).
    if (ParWidth != 0 && ParHeight != 0) {
      Out.PixelAspectX = static_cast<int32_t>(ParWidth);
      Out.PixelAspectY = static_cast<int32_t>(ParHeight);
      Out.HasPixelAspect = 1;
    }
  } else if (AspectInfo >= 2 && AspectInfo <= 5) {
    Out.PixelAspectX = ParTable[AspectInfo - 2][0];
    Out.PixelAspectY = ParTable[AspectInfo - 2][1];
    Out.HasPixelAspect = 1;
  }

  if (!In.Read(1, &V)) return TooFewBytes; // vol_control_parameters
  if (V != 0) {
    if (!In.Skip(3) || !In.Read(1, &V)) return TooFewBytes; // chroma_format, low_delay, vbv_parameters
    if (V != 0) {
      uint32_t First = 0, Latter = 0;
      if (!In.Read(15, &First) || !In.Skip(1) || !In.Read(15, &Latter) || !In.Skip(48)) return TooFewBytes;
      // In units of 400 bits per second; a rate that does not fit the signed field is -1.
      const uint32_t Units = First << 15 | Latter;
      Out.BitRate = Units <= INT32_MAX / 400 ? static_cast<int32_t>(Units * 400) : -1;
    }
  }

  uint32_t Shape = 0;
  if (!In.Read(2, &Shape)) return TooFewBytes;
  if (Shape != 0) return E_FAIL;
  uint32_t Resolution = 0;
  if (!In.Skip(1) || !In.Read(16, &Resolution)) return TooFewBytes;
  if (Resolution == 0) return E_FAIL;
  uint32_t Fixed = 0;
  if (!In.Skip(1) || !In.Read(1, &Fixed)) return TooFewBytes;
  float FrameRate = static_cast<float>(Resolution);
  if (Fixed != 0) {
    uint32_t Increment = 0;
    if (!In.Read(TimeIncrementBits(Resolution), &Increment)) return TooFewBytes;
    if (Increment == 0) return E_FAIL;
    FrameRate = static_cast<float>(Resolution) / static_cast<float>(Increment);
  }
  if (FrameRate > 1000.0f) FrameRate /= 1000.0f;
  Out.FrameRate = FrameRate;

  uint32_t Width = 0, Height = 0, Interlaced = 0;
  if (!In.Skip(1) || !In.Read(13, &Width) || !In.Skip(1) || !In.Read(13, &Height) || !In.Skip(1) ||
      !In.Read(1, &Interlaced))
    return TooFewBytes;
  Out.Width = static_cast<int32_t>(Width);
  Out.Height = static_cast<int32_t>(Height);
  Out.Interlaced = static_cast<int32_t>(Interlaced);
  *Info = Out;
  return S_OK;
}
