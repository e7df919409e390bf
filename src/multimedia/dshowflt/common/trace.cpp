// The trace's entry point and its flag word.
#include "trace.h"

#include <cstdarg>
#include <cstdio>

#ifndef QM_TRACE_FLAGS
#define QM_TRACE_FLAGS 0x10
#endif

const uint32_t TraceFlags = QM_TRACE_FLAGS;

void TracePrintf(const char *Format, ...) {
  if (!(TraceFlags & TraceEnabled) || !Format) return;
  char Text[TraceLineChars];
  va_list Arguments;
  va_start(Arguments, Format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int Length = std::vsnprintf(Text, sizeof(Text), Format, Arguments);
#pragma GCC diagnostic pop
  va_end(Arguments);
  // A longer message is cut at the buffer's end; a failed format is dropped.
  if (Length < 0) return;
  TraceOutput(Text);
}

void TraceFailure(const char *Format, HRESULT Result) {
  if (!(TraceFlags & TraceEnabled) || !Format) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  TracePrintf(Format, static_cast<unsigned>(Result));
#pragma GCC diagnostic pop
  TracePrintf(" (%s)", GetErrorText(Result));
}

#ifndef _WIN32
// Natively there is neither a debugger channel nor a shared trace file.
void TraceOutput(const char *) {}
#endif
