// The trace file writer (windows build): one context per process, shared by every module that
// carries this code and the same trace path, found through a named 8-byte mapping that holds its
// address and a spin counter. Lines are collected in the context and written by a 500 ms timer.
#pragma once

#include "buffer.h"
#include "critsec.h"
#include "stopwatch.h"

#include <windows.h>

// The trace file of this module; the writer may rewrite it once (a directory in its place).
extern wchar_t TraceFilePath[MAX_PATH];

constexpr int TraceMappingVersion = 322;

// Shared by address between modules: the field order and widths are a contract between them.
class CTraceContext {
public:
  CTraceContext();
  ~CTraceContext();
  CTraceContext(const CTraceContext &) = delete;
  CTraceContext &operator=(const CTraceContext &) = delete;

  // A lock that records its owner thread so that TryLock can refuse other threads.
  void Lock();
  bool TryLock();
  void Unlock();

  // Adds one line, with every line end made "\r\n", and starts the flush timer when none runs.
  void Append(const char *Text);
  // Writes out what is buffered; from the timer only when the last write is over 50 ms ago.
  void Flush(bool FromTimer);
  void WriteToFile(const BYTE *Bytes, DWORD Count);
  // A module lets go: writes out what is buffered, stops the timer when this module made it,
  // and frees the context with the last reference. Returns the references left.
  LONG Release();
  void AddRef() { InterlockedIncrement(&RefCount); }

  static void *operator new(size_t Bytes) noexcept;
  static void operator delete(void *Object) noexcept;

private:
  void StartTimer();
  // Writes the buffered text and drops the buffer object (held lock).
  void WriteOutBuffer();

  CRITICAL_SECTION Section;
  DWORD Owner = 0;
  LONG Depth = 0;
  CHeapBuffer *Buffer = nullptr;
  CStopwatch Stopwatch;
  volatile LONG RefCount = 0;
  HANDLE TimerQueue = nullptr;
  HANDLE Timer = nullptr;
  const void *TimerOwner = nullptr;
  volatile LONG FlushBusy = 0;
  volatile LONG RedirectAllowed = 1;

  friend VOID CALLBACK TraceFlushTimerProc(PVOID Context, BOOLEAN TimerFired);
};

// One per module, made before any other static object and destroyed after them all.
class CTraceContextHolder {
public:
  CTraceContextHolder() = default;
  // Module unload: no new context from now on; this module's reference is given back.
  ~CTraceContextHolder();
  CTraceContextHolder(const CTraceContextHolder &) = delete;
  CTraceContextHolder &operator=(const CTraceContextHolder &) = delete;

  // The process's context for Path, made by the first module that needs it; null when it cannot
  // be had or the module is closing.
  CTraceContext *GetContext(const wchar_t *Path, int Version);
  void ReleaseContext();
  CTraceContext *HeldContext() const { return Context; }

private:
  CriticalSection Lock;
  HANDLE Mapping = nullptr;
  CTraceContext *volatile Context = nullptr;
  volatile LONG Closing = 0;
};

extern CTraceContextHolder TraceContextHolder;
