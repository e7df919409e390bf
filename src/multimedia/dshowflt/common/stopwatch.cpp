#include "stopwatch.h"

#include "hresult.h"
#include "qmmemory.h"
#include "qmtime.h"
#include "trace.h"

#include <cstdio>
#include <cstring>

CStopwatch::CStopwatch(const char *Format, int32_t Threshold, HRESULT *Result)
    : ReportFormat(nullptr), ThresholdMs(Threshold) {
  if (Format) {
    size_t Bytes = std::strlen(Format) + 1;
    ReportFormat = static_cast<char *>(HeapAlloc(GetProcessHeap(), 0, Bytes));
    if (!ReportFormat) {
      if (Result) *Result = E_OUTOFMEMORY;
      return;
    }
    std::memcpy(ReportFormat, Format, Bytes);
  }
  StartTick = GetTickCount();
  LARGE_INTEGER Value;
  HRESULT Status = S_OK;
  if (QueryPerformanceFrequency(&Value)) {
    Frequency = Value.QuadPart;
    if (QueryPerformanceCounter(&Value))
      StartCount = Value.QuadPart;
    else
      Status = HResultFromLastError();
  } else {
    Status = HResultFromLastError();
  }
  if (Result) *Result = Status;
}

CStopwatch::~CStopwatch() {
  if (!ReportFormat) return;
  int32_t Elapsed = ElapsedMs();
  if (Elapsed > ThresholdMs) {
    if (Elapsed < 1000)
      std::snprintf(ReportText, sizeof(ReportText), "%03dms", static_cast<int>(Elapsed));
    else
      std::snprintf(ReportText, sizeof(ReportText), "%d.%03ds", static_cast<int>(Elapsed / 1000),
                    static_cast<int>(Elapsed % 1000));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    TracePrintf(ReportFormat, ReportText);
#pragma GCC diagnostic pop
  }
  HeapFree(GetProcessHeap(), 0, ReportFormat);
}

int32_t CStopwatch::ElapsedMs() const {
  constexpr int64_t Most = INT32_MAX;
  LARGE_INTEGER Now;
  if (Frequency <= 0 || StartCount == -1 || !QueryPerformanceCounter(&Now)) {
    uint32_t Ticks = static_cast<uint32_t>(GetTickCount() + static_cast<uint32_t>(Offset) - StartTick);
    return Ticks > Most ? static_cast<int32_t>(Most) : static_cast<int32_t>(Ticks);
  }
  int64_t Counts = Now.QuadPart - StartCount + Offset;
  // Whole seconds and the rest apart, so that long runs cannot overflow the multiplication.
  int64_t Ms = Counts / Frequency * 1000 + Counts % Frequency * 1000 / Frequency;
  return Ms >= Most ? static_cast<int32_t>(Most) : static_cast<int32_t>(Ms);
}

HRESULT CStopwatch::Restart() {
  StartTick = GetTickCount();
  LARGE_INTEGER Value;
  if (!QueryPerformanceCounter(&Value)) {
    StartCount = -1;
    return HResultFromLastError();
  }
  StartCount = Value.QuadPart;
  return S_OK;
}
