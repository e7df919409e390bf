// Elapsed time in milliseconds from the performance counter, falling back to the tick count.
// Given a report format, the destructor traces the elapsed time when it exceeds a threshold.
#pragma once

#include "qmplatform.h"

#include <cstdint>

class CStopwatch {
public:
  // Result (when given): S_OK; E_OUTOFMEMORY when the format could not be copied (the stopwatch
  // is then not started); the last error when the counter could not be read (the tick count is
  // used then).
  CStopwatch(const char *ReportFormat = nullptr, int32_t ThresholdMs = 0, HRESULT *Result = nullptr);
  ~CStopwatch();
  CStopwatch(const CStopwatch &) = delete;
  CStopwatch &operator=(const CStopwatch &) = delete;

  // Milliseconds since the start, at most 2^31 - 1.
  int32_t ElapsedMs() const;
  HRESULT Restart();

private:
  char *ReportFormat;
  int64_t Frequency = 0;
  int64_t StartCount = -1; // -1: no counter reading
  int64_t Offset = 0;
  uint32_t StartTick = 0;
  char ReportText[50] = {};
  int32_t ThresholdMs;
};
