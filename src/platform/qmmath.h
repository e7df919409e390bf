// Integer arithmetic of the platform: MulDiv as Win32 defines it, the real call in the windows
// build and ours natively.
#pragma once

#include <cstdint>

namespace qmplatform {

// Number x Numerator / Denominator with a 64-bit product, rounded half away from zero; -1 for a
// zero denominator or a result beyond +-(2^31 - 1), as Win32's MulDiv gives.
inline int32_t RoundedMulDiv(int32_t Number, int32_t Numerator, int32_t Denominator) {
  if (Denominator == 0) return -1;
  const int64_t Product = static_cast<int64_t>(Number) * Numerator;
  const bool Negative = (Product < 0) != (Denominator < 0);
  const uint64_t Magnitude = Product < 0 ? 0 - static_cast<uint64_t>(Product) : static_cast<uint64_t>(Product);
  const uint64_t Divisor = Denominator < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(Denominator))
                                           : static_cast<uint64_t>(Denominator);
  const uint64_t Quotient = (Magnitude + Divisor / 2) / Divisor;
  if (Quotient > 0x7FFFFFFFu) return -1;
  return Negative ? -static_cast<int32_t>(Quotient) : static_cast<int32_t>(Quotient);
}

} // namespace qmplatform

#ifndef _WIN32
inline int MulDiv(int Number, int Numerator, int Denominator) {
  return qmplatform::RoundedMulDiv(Number, Numerator, Denominator);
}
#else
#include "qmplatform.h"
#endif
