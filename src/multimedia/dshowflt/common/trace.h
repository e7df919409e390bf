// The diagnostic trace: printf-style lines to the debugger and to one trace file shared by every
// module of the process, governed by a flag word fixed when the module is built. As built the
// master bit is clear: every call returns at once and the error texts are empty.
#pragma once

#include "qmplatform.h"

#include <cstddef>
#include <cstdint>

#define QM_TRACE_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

// Bits of the flag word.
enum TraceFlagBits : uint32_t {
  TraceToFile = 0x01,        // lines go to the shared context and from there to the trace file
  TraceTimeStamp = 0x02,     // a time of day before a line that begins with a newline
  TraceThreadId = 0x04,      // the thread id before such a line
  TraceEnabled = 0x08,       // master switch
  TraceHandleCount = 0x20,   // the process's handle count before such a line
  TraceToDebugger = 0x40,    // lines go to the debugger
};

// This module's flag word (QM_TRACE_FLAGS when the trace sources are compiled, else 0x10). Its
// address identifies the module that created the shared flush timer.
extern const uint32_t TraceFlags;

constexpr size_t TraceLineChars = 2048;
constexpr size_t TracePrefixChars = 50;

void TracePrintf(const char *Format, ...) QM_TRACE_PRINTF_FORMAT(1, 2);
// Prefixes one formatted line and sends it on (debugger, shared context).
void TraceOutput(const char *Text);
#ifdef _WIN32
// A line that begins with "\n" gets the prefix of the flag word in front, formatted into Out; any
// other text is returned unchanged. The result always fits in Out.
const char *FormatTracePrefix(char *Out, size_t OutSize, const char *Text);
#endif

// The symbolic text of an HRESULT or Winsock error; "" when the trace is off. Never null.
const char *GetErrorText(HRESULT Result);
// The trace of a failed call: Format, whose one conversion (%08X or %08x) takes the code, and
// after it on the same line the code's symbolic text (GetErrorText) in brackets.
void TraceFailure(const char *Format, HRESULT Result);

struct ErrorTextRow {
  uint32_t Code;
  const char *Text;
};
// The row of Code in rows sorted ascending by unsigned code, or null.
const ErrorTextRow *FindErrorText(uint32_t Code, const ErrorTextRow *Rows, size_t Count);
