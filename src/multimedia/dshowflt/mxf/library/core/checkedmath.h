// Checked and saturating integer steps and media-time scaling. Lengths, offsets, counts, times
// and rates come from files, so a step that can leave its type either says so (Checked*, FitsIn)
// or holds at the type's ends (Saturating*, ScaleTime, TruncateToInt64).
#pragma once

#include "mxftypes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace mxfcore {

// Media times count 100 ns units.
constexpr Int64 UnitsPerSecond = 10000000;

// X + Y and X x Y computed exactly and stored in *Result when they fit its type; false, and
// *Result left as it was, when they do not. The operands may be of any integer types.
template <typename A, typename B, typename T> bool CheckedAdd(A X, B Y, T *Result) {
  T Value;
  if (__builtin_add_overflow(X, Y, &Value)) return false;
  *Result = Value;
  return true;
}

template <typename A, typename B, typename T> bool CheckedMul(A X, B Y, T *Result) {
  T Value;
  if (__builtin_mul_overflow(X, Y, &Value)) return false;
  *Result = Value;
  return true;
}

// Whether integer Value is one of To's values.
template <typename To, typename From> constexpr bool FitsIn(From Value) {
  static_assert(std::is_integral<To>::value && std::is_integral<From>::value, "integers only");
  if constexpr (std::is_signed<From>::value) {
    if (Value < 0) {
      if constexpr (std::is_signed<To>::value)
        return static_cast<std::intmax_t>(Value) >= std::numeric_limits<To>::min();
      else
        return false;
    }
  }
  return static_cast<std::uintmax_t>(Value) <= static_cast<std::uintmax_t>(std::numeric_limits<To>::max());
}

// Integer Value stored in *Out when it is one of To's values; false, and *Out left as it was,
// when it is not.
template <typename From, typename To> bool CheckedCast(From Value, To *Out) {
  if (!FitsIn<To>(Value)) return false;
  *Out = static_cast<To>(Value);
  return true;
}

// Integer Value as a To, held at To's nearest end when it is not one of To's values.
template <typename To, typename From> constexpr To SaturatingCast(From Value) {
  if (FitsIn<To>(Value)) return static_cast<To>(Value);
  if constexpr (std::is_signed<From>::value) {
    if (Value < 0) return std::numeric_limits<To>::min();
  }
  return std::numeric_limits<To>::max();
}

// A + B and A - B, held at the ends of the Int64 range.
inline Int64 SaturatingAdd(Int64 A, Int64 B) {
  Int64 Sum;
  if (__builtin_add_overflow(A, B, &Sum)) return B < 0 ? INT64_MIN : INT64_MAX;
  return Sum;
}

inline Int64 SaturatingSub(Int64 A, Int64 B) {
  Int64 Difference;
  if (__builtin_sub_overflow(A, B, &Difference)) return B < 0 ? INT64_MAX : INT64_MIN;
  return Difference;
}

// A + B for counts, held at the largest UInt64.
inline UInt64 SaturatingAddUInt64(UInt64 A, UInt64 B) {
  UInt64 Sum;
  if (__builtin_add_overflow(A, B, &Sum)) return UINT64_MAX;
  return Sum;
}

// A x B / C truncated toward zero, for B >= 0 and C > 0; held at the ends of the Int64 range
// where the result leaves it (times and rates come from the file).
inline Int64 ScaleTime(Int64 A, Int64 B, Int64 C) {
  Int64 Product;
  if (!__builtin_mul_overflow(A, B, &Product)) return Product / C;
  const Int64 Whole = A / C, Part = A % C;
  Int64 Result;
  if (__builtin_mul_overflow(Whole, B, &Result)) return (A < 0) ? INT64_MIN : INT64_MAX;
  // |Part| < C, so this share stays below B in size.
  const Int64 Share = static_cast<Int64>(static_cast<long double>(Part) * B / C);
  if (__builtin_add_overflow(Result, Share, &Result)) return (A < 0) ? INT64_MIN : INT64_MAX;
  return Result;
}

// Rounds toward zero; NaN gives 0, values beyond the range its nearest end.
inline Int64 TruncateToInt64(double Value) {
  if (std::isnan(Value)) return 0;
  // 2^63 is exact as a double; every double below it converts.
  if (Value >= 9223372036854775808.0) return INT64_MAX;
  if (Value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<Int64>(Value);
}

// Value rounded toward zero into *Out; false for a value out of range, infinite or NaN (a rate
// with a zero denominator), where the conversion would be undefined.
inline bool TruncateToUInt32(double Value, UInt32 *Out) {
  if (!(Value >= 0 && Value < 4294967296.0)) return false;
  *Out = static_cast<UInt32>(Value);
  return true;
}

} // namespace mxfcore
