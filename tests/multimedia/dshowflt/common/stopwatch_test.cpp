#include "stopwatch.h"

#include "qmsync.h"
#include "qmtime.h"

#include <gtest/gtest.h>

namespace {

// Sleeping gives a lower bound on the time that passed, whatever the machine's load.
TEST(Stopwatch, MeasuresAtLeastTheTimeSlept) {
  HRESULT Result = E_FAIL;
  CStopwatch Watch(nullptr, 0, &Result);
  EXPECT_EQ(Result, S_OK);
  Sleep(40);
  int32_t First = Watch.ElapsedMs();
  EXPECT_GE(First, 30);
  EXPECT_GE(Watch.ElapsedMs(), First);
  EXPECT_EQ(Watch.Restart(), S_OK);
  EXPECT_LT(Watch.ElapsedMs(), First + 1000000);
  EXPECT_GE(Watch.ElapsedMs(), 0);
}

// With the trace off (as built) a report format is still taken, at or under its threshold; what
// the report writes is seen in the trace's own tests, with the trace on.
TEST(Stopwatch, AReportFormatIsTakenWithTheTraceOff) {
  for (const int32_t Threshold : {-1, 1000000}) {
    HRESULT Result = E_FAIL;
    CStopwatch Watch("\nstep took %s", Threshold, &Result);
    EXPECT_EQ(Result, S_OK) << Threshold;
    EXPECT_GE(Watch.ElapsedMs(), 0);
  }
}

#ifndef _WIN32
// The real counters never fail on current Windows: the fallback is reachable only natively.
TEST(Stopwatch, FallsBackToTickCountsWithoutACounter) {
  qmplatform::FailPerformanceCounter(true, 87);
  HRESULT Result = S_OK;
  CStopwatch Watch(nullptr, 0, &Result);
  EXPECT_EQ(Result, static_cast<HRESULT>(0x80070057u)); // HRESULT_FROM_WIN32(87)
  Sleep(40);
  EXPECT_GE(Watch.ElapsedMs(), 30);
  EXPECT_EQ(Watch.Restart(), static_cast<HRESULT>(0x80070057u));
  EXPECT_LT(Watch.ElapsedMs(), 1000000);
  qmplatform::FailPerformanceCounter(false, 0);
  // A counter that works again is not used before a restart, which reads it anew.
  EXPECT_EQ(Watch.Restart(), S_OK);
  Sleep(20);
  EXPECT_GE(Watch.ElapsedMs(), 15);
}
#endif

} // namespace
