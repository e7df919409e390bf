// Checked and saturating steps at the ends of their types, and time scaling past the Int64
// product. Expected quotients near the limits were computed exactly (Python integers).
#include "core/checkedmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace mxfcore;

const Int64 Max = INT64_MAX, Min = INT64_MIN;

// A failed step reports it and leaves the result alone; the operands may differ in type and
// signedness, and what counts is the exact value against the result's type.
TEST(CheckedMathTest, CheckedStepsFailAtTheirResultTypesEnds) {
  Int64 Sum = 42;
  EXPECT_FALSE(CheckedAdd(Max, 1, &Sum));
  EXPECT_FALSE(CheckedAdd(Min, -1, &Sum));
  EXPECT_FALSE(CheckedAdd(UInt64(1) << 63, 0, &Sum));
  EXPECT_EQ(Sum, 42);
  EXPECT_TRUE(CheckedAdd(Max, Min, &Sum));
  EXPECT_EQ(Sum, -1);
  EXPECT_TRUE(CheckedAdd(UInt64(Max), Int8(-128), &Sum));
  EXPECT_EQ(Sum, Max - 128);

  Int64 Product = 42;
  EXPECT_FALSE(CheckedMul(Max / 2 + 1, 2, &Product));
  EXPECT_FALSE(CheckedMul(Min, -1, &Product));
  EXPECT_EQ(Product, 42);
  EXPECT_TRUE(CheckedMul(Min / 2, 2, &Product));
  EXPECT_EQ(Product, Min);
  UInt32 Narrow = 7;
  EXPECT_FALSE(CheckedMul(UInt64(65536), UInt32(65536), &Narrow));
  EXPECT_EQ(Narrow, 7u);
  EXPECT_TRUE(CheckedMul(UInt64(65536), UInt32(65535), &Narrow));
  EXPECT_EQ(Narrow, 0xFFFF0000u);

  EXPECT_FALSE(FitsIn<Int64>(UInt64(1) << 63));
  EXPECT_TRUE(FitsIn<Int64>(UInt64(Max)));
  EXPECT_FALSE(FitsIn<UInt32>(-1));
  EXPECT_TRUE(FitsIn<Int8>(-128));
  EXPECT_FALSE(FitsIn<Int8>(-129));
  EXPECT_FALSE(FitsIn<UInt16>(UInt64(65536)));
  Int64 Position = 5;
  EXPECT_FALSE(CheckedCast(UInt64(1) << 63, &Position));
  EXPECT_EQ(Position, 5);
  EXPECT_TRUE(CheckedCast(UInt64(Max), &Position));
  EXPECT_EQ(Position, Max);
}

TEST(CheckedMathTest, SaturatingStepsHoldAtTheEnds) {
  EXPECT_EQ(SaturatingAdd(Max, 1), Max);
  EXPECT_EQ(SaturatingAdd(Min, -1), Min);
  EXPECT_EQ(SaturatingAdd(Max, Min), -1);
  EXPECT_EQ(SaturatingSub(Min, 1), Min);
  EXPECT_EQ(SaturatingSub(Max, -1), Max);
  EXPECT_EQ(SaturatingSub(0, Min), Max);
  EXPECT_EQ(SaturatingSub(-1, Min), Max);
  EXPECT_EQ(SaturatingAddUInt64(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_EQ(SaturatingAddUInt64(UINT64_MAX - 1, 2), UINT64_MAX);
  EXPECT_EQ(SaturatingAddUInt64(UINT64_MAX, UINT64_MAX), UINT64_MAX);
  EXPECT_EQ(SaturatingAddUInt64(UInt64(1) << 63, (UInt64(1) << 63) - 1), UINT64_MAX);

  EXPECT_EQ(SaturatingCast<Int32>(UInt32(0xFFFFFFFF)), INT32_MAX);
  EXPECT_EQ(SaturatingCast<Int32>(UInt32(INT32_MAX)), INT32_MAX);
  EXPECT_EQ(SaturatingCast<UInt8>(-5), 0);
  EXPECT_EQ(SaturatingCast<Int8>(Min), -128);
  EXPECT_EQ(SaturatingCast<UInt64>(Min), 0u);
  EXPECT_EQ(SaturatingCast<Int64>(UInt64(-1)), Max);
}

// A x B / C truncated toward zero, exact where only the product leaves the range, held at the
// ends where the result does.
TEST(CheckedMathTest, ScaleTimeTruncatesAndHolds) {
  struct Case {
    Int64 A, B, C, Expected;
  } Cases[] = {
      {7, 1, 2, 3},
      {-7, 1, 2, -3},
      {0, Max, 1, 0},
      {1001, UnitsPerSecond, 30000, 333666},
      {Max, 3, 5, 5534023222112865484},
      {Min, 3, 5, -5534023222112865484},
      {Max, UnitsPerSecond, UnitsPerSecond, Max},
      {Min, UnitsPerSecond, UnitsPerSecond, Min},
      {Max, 2, 1, Max},
      {Min, 2, 1, Min},
      // The whole part fits, the share then leaves the range.
      {3, Max, 2, Max},
      {-3, Max, 2, Min},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::to_string(C.A) + " x " + std::to_string(C.B) + " / " + std::to_string(C.C));
    EXPECT_EQ(ScaleTime(C.A, C.B, C.C), C.Expected);
  }
}

TEST(CheckedMathTest, DoublesTruncateOrFail) {
  const double Inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(TruncateToInt64(Inf), Max);
  EXPECT_EQ(TruncateToInt64(-Inf), Min);
  EXPECT_EQ(TruncateToInt64(-9223372036854775808.0), Min);
  EXPECT_EQ(TruncateToInt64(1.9), 1);

  struct Case {
    double Value;
    bool Fits;
    UInt32 Expected;
  } Cases[] = {
      {0.0, true, 0},          {29.97, true, 29},     {4294967295.9, true, 0xFFFFFFFFu},
      {4294967296.0, false, 0}, {-0.5, false, 0},     {Inf, false, 0},
      {std::nan(""), false, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Value);
    UInt32 Out = 123;
    EXPECT_EQ(TruncateToUInt32(C.Value, &Out), C.Fits);
    EXPECT_EQ(Out, C.Fits ? C.Expected : 123u);
  }
}

} // namespace
