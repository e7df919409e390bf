// Int64 sums and differences held at the ends of the range: times, offsets and lengths that come
// from a file may leave it.
#pragma once

#include "core/mxftypes.h"

#include <cstdint>

inline mxfcore::Int64 SaturatingAdd(mxfcore::Int64 A, mxfcore::Int64 B) {
  mxfcore::Int64 Sum;
  if (__builtin_add_overflow(A, B, &Sum)) return B < 0 ? INT64_MIN : INT64_MAX;
  return Sum;
}

inline mxfcore::Int64 SaturatingSub(mxfcore::Int64 A, mxfcore::Int64 B) {
  mxfcore::Int64 Difference;
  if (__builtin_sub_overflow(A, B, &Difference)) return B < 0 ? INT64_MAX : INT64_MIN;
  return Difference;
}
