// Tick and performance counters: the real calls in the windows build, the same names natively
// over the monotonic clock.
#pragma once

#include "qmcom.h"

#ifndef _WIN32

typedef int BOOL;

union LARGE_INTEGER {
  LONGLONG QuadPart;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 like the real tick count.
DWORD GetTickCount();
BOOL QueryPerformanceFrequency(LARGE_INTEGER *Frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER *Count);

namespace qmplatform {
// Test hook of the native build only: while set, both performance-counter calls fail with this
// last error (the real counters never fail on current Windows, so the fallback can only be
// reached here).
void FailPerformanceCounter(bool Fail, DWORD Error);
} // namespace qmplatform

#endif
