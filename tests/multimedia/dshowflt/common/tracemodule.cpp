// A module that carries the trace code (flag word on), for the tests of the shared context.
#include "trace.h"
#include "tracecontext.h"

#include <cwchar>

extern "C" __declspec(dllexport) void TraceModuleSetPath(const wchar_t *Path) {
  std::wcsncpy(TraceFilePath, Path, MAX_PATH - 1);
  TraceFilePath[MAX_PATH - 1] = L'\0';
}

extern "C" __declspec(dllexport) const wchar_t *TraceModulePath() { return TraceFilePath; }

extern "C" __declspec(dllexport) void TraceModuleLine(const char *Text) { TracePrintf("%s", Text); }

extern "C" __declspec(dllexport) void *TraceModuleContext() { return TraceContextHolder.HeldContext(); }
