// Trace lines on their way out (windows build): the prefix, the debugger and the shared context.
#include "trace.h"

#include "stopwatch.h"
#include "tracecontext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The module-wide clock of the time stamps: the local time of the first stamped line, then that
// time plus this stopwatch's milliseconds.
CStopwatch TraceStopwatch __attribute__((init_priority(101)));
bool HaveBaseTime = false;
int64_t BaseTimeMs = 0;
// Time of the previous stamped line; -1 until there is one, so the first line never counts as
// following a pause.
int64_t PreviousTimeMs = -1;

constexpr int64_t MsPerDay = 86400000;
constexpr int64_t PauseMs = 100;

// Appends while there is room; what does not fit is cut (the result stays terminated).
void AppendBounded(char *Out, size_t OutSize, size_t &Used, const char *Format, ...)
    QM_TRACE_PRINTF_FORMAT(4, 5);
// Used is the length so far, without the terminator, and stays below OutSize.
void AppendBounded(char *Out, size_t OutSize, size_t &Used, const char *Format, ...) {
  if (Used + 1 >= OutSize) return;
  va_list Arguments;
  va_start(Arguments, Format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int Written = std::vsnprintf(Out + Used, OutSize - Used, Format, Arguments);
#pragma GCC diagnostic pop
  va_end(Arguments);
  if (Written < 0) {
    Out[Used] = '\0';
    return;
  }
  // vsnprintf returns the length it wanted, not what it stored. With 50 bytes, 45 used and 14
  // wanted, 4 characters fit and Used becomes 49; later calls then return at once.
  Used += static_cast<size_t>(Written) < OutSize - Used ? static_cast<size_t>(Written) : OutSize - Used - 1;
}

int64_t NowMs() {
  if (!HaveBaseTime) {
    SYSTEMTIME Local;
    GetLocalTime(&Local);
    // Milliseconds since local midnight: 01:02:03.004 gives 3723004. Later stamps add the
    // stopwatch to this base, so a change of the system clock does not make them jump.
    BaseTimeMs = ((static_cast<int64_t>(Local.wHour) * 60 + Local.wMinute) * 60 + Local.wSecond) * 1000 +
                 Local.wMilliseconds;
    TraceStopwatch.Restart();
    HaveBaseTime = true;
    return BaseTimeMs;
  }
  return BaseTimeMs + TraceStopwatch.ElapsedMs();
}

} // namespace

// Only text that starts a new line is prefixed, so a message traced in several calls gets one
// prefix. The prefix is built in its own small buffer and then joined with the rest.
const char *FormatTracePrefix(char *Out, size_t OutSize, const char *Text) {
  if (!Text || Text[0] != '\n' || !Out || OutSize == 0) return Text;
  char Prefix[TracePrefixChars];
  Prefix[0] = '\0';
  size_t Used = 0;
  const char *Rest = Text;
  // The leading newlines move into the prefix as "\r\n", which puts the stamp after them and
  // directly before the text.
  for (; *Rest == '\n'; Rest++) AppendBounded(Prefix, sizeof(Prefix), Used, "\r\n");

  if (TraceFlags & TraceTimeStamp) {
    int64_t Now = NowMs();
    // A gap of more than 100 ms since the last stamped line shows as an extra blank line.
    if (PreviousTimeMs >= 0 && Now - PreviousTimeMs > PauseMs) AppendBounded(Prefix, sizeof(Prefix), Used, "\n");
    PreviousTimeMs = Now;
    int64_t InDay = Now % MsPerDay;
    int Hours = static_cast<int>(InDay / 3600000), Minutes = static_cast<int>(InDay / 60000 % 60),
        Seconds = static_cast<int>(InDay / 1000 % 60), Millis = static_cast<int>(InDay % 1000);
    // Now keeps counting past midnight instead of wrapping: 90000000 ms prints as "+1d
    // 01:00:00.000: ".
    if (Now > MsPerDay)
      AppendBounded(Prefix, sizeof(Prefix), Used, "+%dd %02d:%02d:%02d.%03d: ", static_cast<int>(Now / MsPerDay),
                    Hours, Minutes, Seconds, Millis);
    else
      AppendBounded(Prefix, sizeof(Prefix), Used, "%02d:%02d:%02d.%03d: ", Hours, Minutes, Seconds, Millis);
  }
  if (TraceFlags & TraceHandleCount) {
    DWORD Count = 0;
    // A failed query shows as -1.
    int Shown = GetProcessHandleCount(GetCurrentProcess(), &Count) ? static_cast<int>(Count) : -1;
    AppendBounded(Prefix, sizeof(Prefix), Used, "%4d ", Shown);
  }
  if (TraceFlags & TraceThreadId)
    AppendBounded(Prefix, sizeof(Prefix), Used, "%08x: ", static_cast<unsigned>(GetCurrentThreadId()));

  std::snprintf(Out, OutSize, "%s%s", Prefix, Rest);
  return Out;
}

void TraceOutput(const char *Text) {
  char Line[TraceLineChars];
  // Emitted is either Line or, for text without a leading newline, Text itself, so a continuation
  // is not cut to the size of Line.
  const char *Emitted = FormatTracePrefix(Line, sizeof(Line), Text);
  if (TraceFlags & TraceToDebugger) {
    OutputDebugStringA(Emitted);
    if (!(TraceFlags & TraceToFile)) Sleep(0);
  }
  if (TraceFlags & TraceToFile) {
    // GetContext gives null while the module is closing or when no context can be made; the line
    // then does not reach the file.
    if (CTraceContext *Context = TraceContextHolder.GetContext(TraceFilePath, TraceMappingVersion))
      Context->Append(Emitted);
  }
}
