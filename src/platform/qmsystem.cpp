// Native stand-ins for the system calls of qmerror.h, qmtime.h and qmmemory.h.
#include "qmerror.h"
#include "qmmemory.h"
#include "qmtime.h"

#ifndef _WIN32

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

// One value per thread, so a failure on one thread never overwrites the error another is about to
// read.
thread_local DWORD LastError = 0;
std::atomic<bool> CounterFails{false};
std::atomic<DWORD> CounterError{0};
char HeapHandle;
std::atomic<int> TaskMemFailures{0};

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

DWORD GetLastError() { return LastError; }
void SetLastError(DWORD Error) { LastError = Error; }

// The cast keeps the low 32 bits: a clock at 4294967296 ms reads 0.
DWORD GetTickCount() { return static_cast<DWORD>(MonotonicNanoseconds() / 1000000); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER *Frequency) {
  if (CounterFails) {
    SetLastError(CounterError);
    return 0;
  }
  // One count is one nanosecond, which must agree with QueryPerformanceCounter handing out
  // nanoseconds unscaled.
  Frequency->QuadPart = 1000000000;
  return 1;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *Count) {
  if (CounterFails) {
    SetLastError(CounterError);
    return 0;
  }
  Count->QuadPart = MonotonicNanoseconds();
  return 1;
}

void qmplatform::FailPerformanceCounter(bool Fail, DWORD Error) {
  // The error goes in before the flag, so a thread that sees the flag also finds this number.
  CounterError = Error;
  CounterFails = Fail;
}

HANDLE GetProcessHeap() { return &HeapHandle; }
// malloc(0) may return null, which a caller would take for a failure, so zero bytes become one.
void *HeapAlloc(HANDLE, DWORD, SIZE_T Bytes) { return std::malloc(Bytes ? Bytes : 1); }
void *HeapReAlloc(HANDLE, DWORD, void *Block, SIZE_T Bytes) { return std::realloc(Block, Bytes ? Bytes : 1); }
BOOL HeapFree(HANDLE, DWORD, void *Block) {
  std::free(Block);
  return 1;
}

void *CoTaskMemAlloc(SIZE_T Bytes) {
  // Armed with 1, the next call takes the count to 0 and returns null; the one after allocates
  // again.
  if (TaskMemFailures > 0 && TaskMemFailures-- > 0) return nullptr;
  return std::malloc(Bytes ? Bytes : 1);
}
void CoTaskMemFree(void *Block) { std::free(Block); }

void qmplatform::FailNextTaskMemAllocs(int Count) { TaskMemFailures = Count; }

#endif
