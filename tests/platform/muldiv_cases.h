// MulDiv cases: rounding half away from zero in every sign combination, zero divisors, results
// at and beyond the 32-bit range. Expected values from Win32's documented rule; the windows
// build also checks each row against the real call.
#pragma once

#include <climits>
#include <cstdint>

struct MulDivCase {
  int32_t Number, Numerator, Denominator, Expected;
};

const MulDivCase MulDivCases[] = {
    {10, 3, 2, 15},
    {5, 1, 2, 3},
    {-5, 1, 2, -3},
    {5, -1, 2, -3},
    {5, 1, -2, -3},
    {-5, -1, 2, 3},
    {-5, 1, -2, 3},
    {-5, -1, -2, -3},
    {7, 1, 3, 2},
    {8, 1, 3, 3},
    {-8, 1, 3, -3},
    {3, 1, 2, 2},
    {-3, 1, 2, -2},
    {0, 5, 3, 0},
    {0, -5, 3, 0},
    {352, 12, 11, 384},
    {288, 11, 10, 317},
    {1, 1, 0, -1},
    {0, 0, 0, -1},
    {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    {INT_MAX, 2, 1, -1},
    {INT_MAX, 2, 2, INT_MAX},
    {-INT_MAX, 1, 1, -INT_MAX},
    {INT_MIN, -1, 1, -1},
    {INT_MIN, INT_MIN, INT_MAX, -1},
    {1000000, 1000000, 1000, 1000000000},
    {1000000, 1000000, 1, -1},
};
