#include "videoheaders.h"

#include <cstdint>

namespace {

// 27 MHz ticks per frame by frame_rate_code 1-8.
const uint32_t PeriodTicks[16] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};
// ISO/IEC 11172-2 pel aspect ratio (height / width of a pel) by aspect code; 0 and 15 as 1.
const float PelAspect[16] = {1.0f,    1.0f,    0.6735f, 0.7031f, 0.7615f, 0.8055f, 0.8437f, 0.8935f,
                             0.9157f, 0.9815f, 1.0255f, 1.0695f, 1.0950f, 1.1575f, 1.2015f, 1.0f};
const int32_t ProfileByCode[8] = {-1, 5, 4, 3, 2, 1, -1, -1};

const uint32_t SequenceHeaderBytes = 12;
const uint32_t MatrixBytes = 64;
const uint32_t ExtensionBytes = 10;

uint32_t Gcd(uint32_t A, uint32_t B) {
  while (B != 0) {
    uint32_t T = A % B;
    A = B;
    B = T;
  }
  return A;
}

int32_t LevelByCode(uint32_t Code) {
  switch (Code) {
  case 4: return 4;
  case 6: return 3;
  case 8: return 2;
  case 10: return 1;
  default: return -1;
  }
}

} // namespace

bool ParseMpegVideoSequenceHeader(const uint8_t *Bytes, size_t Count, MpegVideoSequence *Sequence) {
  if (Bytes == nullptr || Count < SequenceHeaderBytes || Bytes[0] != 0 || Bytes[1] != 0 || Bytes[2] != 1 ||
      Bytes[3] != 0xB3)
    return false;
  MpegVideoSequence S = {};
  S.Width = static_cast<uint32_t>(Bytes[4]) << 4 | Bytes[5] >> 4;
  S.Height = static_cast<uint32_t>(Bytes[5] & 0x0F) << 8 | Bytes[6];
  const uint32_t AspectCode = Bytes[7] >> 4;
  uint32_t Period = PeriodTicks[Bytes[7] & 0x0F];
  uint32_t BitRateValue = static_cast<uint32_t>(Bytes[8]) << 10 | static_cast<uint32_t>(Bytes[9]) << 2 | Bytes[10] >> 6;
  S.AspectX = static_cast<uint32_t>(static_cast<float>(S.Width) / PelAspect[AspectCode] + 0.5f);
  S.AspectY = S.Height;

  // The load flags sit in the last byte of the header proper, which moves with each matrix;
  // the header must be whole in the bytes before anything past it is read.
  size_t Base = 0;
  if ((Bytes[Base + 11] & 2) != 0) {
    Base += MatrixBytes;
    if (Count < Base + SequenceHeaderBytes) return false;
  }
  if ((Bytes[Base + 11] & 1) != 0) {
    Base += MatrixBytes;
    if (Count < Base + SequenceHeaderBytes) return false;
  }

  size_t End = Base + SequenceHeaderBytes;
  size_t At = End;
  while (At + 4 <= Count && !(Bytes[At] == 0 && Bytes[At + 1] == 0 && Bytes[At + 2] == 1)) At++;
  if (At + 4 <= Count && Bytes[At + 3] == 0xB5) {
    if (Count < At + ExtensionBytes) return false;
    const uint8_t *E = Bytes + At;
    S.IsMpeg2 = true;
    if ((E[4] & 0x08) != 0) {
      S.Profile = 2;
      S.Level = 2;
    } else {
      S.Profile = ProfileByCode[E[4] & 0x07];
      S.Level = LevelByCode(E[5] >> 4);
    }
    S.Width |= static_cast<uint32_t>((E[5] & 1) << 1 | E[6] >> 7) << 12;
    S.Height |= static_cast<uint32_t>((E[6] >> 5) & 3) << 12;
    BitRateValue |= (static_cast<uint32_t>(E[6] & 0x1F) << 7 | E[7] >> 1) << 18;
    const uint32_t N = (E[9] >> 5) & 3;
    const uint32_t D = E[9] & 0x1F;
    Period = Period * (D + 1) / (N + 1);
    switch (AspectCode < 1 ? 1 : AspectCode > 5 ? 5 : AspectCode) {
    case 2: S.AspectX = 4, S.AspectY = 3; break;
    case 3: S.AspectX = 16, S.AspectY = 9; break;
    case 4: S.AspectX = 221, S.AspectY = 100; break;
    default: S.AspectX = S.Width, S.AspectY = S.Height; break;
    }
    End = At + ExtensionBytes;
  } else {
    // MPEG-1: the header ends at the next start code, or where the scan stopped.
    End = At;
  }

  S.FramePeriod = Period * 10 / 27;
  // In units of 400 bit/s; 30 bits of them can exceed 32 bits of bit/s, which then saturate.
  S.BitRate = BitRateValue <= UINT32_MAX / 400 ? BitRateValue * 400 : UINT32_MAX;
  const uint32_t Divisor = Gcd(S.AspectX, S.AspectY);
  if (Divisor != 0) {
    S.AspectX /= Divisor;
    S.AspectY /= Divisor;
  }
  S.HeaderBytes = static_cast<uint32_t>(End);
  *Sequence = S;
  return true;
}
