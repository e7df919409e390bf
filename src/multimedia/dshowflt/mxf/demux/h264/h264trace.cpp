/*
 * Formats each error into a fixed stack buffer and hands the finished line to TracePrintf; text
 * beyond 1023 characters is cut off.
 */
#include "h264trace.h"

#include <cstdarg>
#include <cstdio>

void ReportH264Error(int, const char *Format, ...) {
  char Text[1024] = "szFormat is NULL!!!\n";
  if (Format != nullptr) {
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Text, sizeof(Text), Format, Args);
    va_end(Args);
  }
  TracePrintf("---------------------- %s\n", Text);
}

void ReportAllocationFailure(const char *What) { ReportH264Error(0, "Could not allocate memory: %s", What); }
