/*
 * Gathers trace text in a process-wide context and writes it to the trace file in the background.
 * A module's holder looks the context up in a named mapping, under that mapping's spin counter,
 * and takes one reference. Append collects text under the context's lock and starts a timer, whose
 * callback runs Flush to move the text out and write it with the lock free. On unload the holder
 * gives its reference back through Release, which writes the remainder, and the last reference
 * frees the context.
 */
#include "tracecontext.h"

#include "trace.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

// The mapping keeps the context's address in 4 bytes.
static_assert(sizeof(void *) == 4, "the trace mapping holds 32-bit addresses");

// A build with the trace on may point the file elsewhere (QM_TRACE_FILE_PATH, a wide literal).
#ifndef QM_TRACE_FILE_PATH
#define QM_TRACE_FILE_PATH L"c:\\CorvaneTrace.txt"
#endif
wchar_t TraceFilePath[MAX_PATH] = QM_TRACE_FILE_PATH;

// Made before, and destroyed after, every other static object of the module.
CTraceContextHolder TraceContextHolder __attribute__((init_priority(101)));

namespace {

constexpr DWORD FlushPeriodMs = 500;
constexpr int32_t TimerWriteGapMs = 50;
constexpr DWORD OpenRetryMs = 1000;
constexpr DWORD ReleaseWaitMs = 1000;

// The system fills a new mapping with zeros, so a fresh view already reads as no context made and
// spin counter free.
struct MappingView {
  volatile LONG ContextAddress;
  volatile LONG Spin;
};

// Takes the mapping's spin counter; with a limit, gives up after it (the counter unchanged).
bool TakeSpin(MappingView *View, DWORD LimitMs) {
  DWORD Start = GetTickCount();
  // Whoever raises the counter from 0 to 1 owns it. Anyone else sees 2 or more, takes its own
  // increment back and tries again after 10 ms.
  while (InterlockedIncrement(&View->Spin) > 1) {
    InterlockedDecrement(&View->Spin);
    // The unsigned difference stays right when the tick count wraps past zero.
    if (LimitMs != INFINITE && GetTickCount() - Start >= LimitMs) return false;
    Sleep(10);
  }
  return true;
}

void ReleaseSpin(MappingView *View) { InterlockedDecrement(&View->Spin); }

MappingView *MapView(HANDLE Mapping) {
  return static_cast<MappingView *>(MapViewOfFile(Mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(MappingView)));
}

HANDLE OpenTraceFile() {
  // Sharing for reading only lets a viewer open the file but makes a second writer fail with a
  // sharing violation, which WriteToFile retries.
  return CreateFileW(TraceFilePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The trace path turned into "<path>\<its own file name>", for a directory that stands in the
// file's place. False when the path has no name or the result would not fit.
bool RedirectIntoDirectory() {
  const wchar_t *Name = TraceFilePath;
  for (const wchar_t *p = TraceFilePath; *p; p++)
    if (*p == L'\\' || *p == L'/') Name = p + 1;
  wchar_t Result[MAX_PATH];
  // With the path c:\a.txt the name is a.txt and the result c:\a.txt\a.txt. It is built in a
  // separate buffer because the path is also an input.
  int Written = std::swprintf(Result, MAX_PATH, L"%ls\\%ls", TraceFilePath, Name);
  if (!*Name || Written < 0 || Written >= MAX_PATH) return false;
  std::wmemcpy(TraceFilePath, Result, static_cast<size_t>(Written) + 1);
  return true;
}

bool IsDirectory(const wchar_t *Path) {
  DWORD Attributes = GetFileAttributesW(Path);
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

VOID CALLBACK TraceFlushTimerProc(PVOID Context, BOOLEAN) {
  CTraceContext *Trace = static_cast<CTraceContext *>(Context);
  // Timer callbacks can overlap when a write takes longer than the period. Only the one that
  // raises the counter from 0 flushes, the others just leave. Release raises the same counter to
  // keep callbacks out while it stops the timer.
  if (InterlockedIncrement(&Trace->FlushBusy) <= 1) Trace->Flush(true);
  InterlockedDecrement(&Trace->FlushBusy);
}

// The process heap is common to all modules, so the module that drops the last reference can free
// a context another one made. Being noexcept, a failed allocation gives null instead of running
// the constructor.
void *CTraceContext::operator new(size_t Bytes) noexcept { return HeapAlloc(GetProcessHeap(), 0, Bytes); }

void CTraceContext::operator delete(void *Object) noexcept {
  if (Object) HeapFree(GetProcessHeap(), 0, Object);
}

CTraceContext::CTraceContext() { InitializeCriticalSection(&Section); }

CTraceContext::~CTraceContext() {
  delete Buffer;
  DeleteCriticalSection(&Section);
}

void CTraceContext::Lock() {
  EnterCriticalSection(&Section);
  // The critical section is recursive: Owner is set at the outermost entry and cleared at the
  // matching last Unlock, while the section is still held.
  if (Depth == 0) Owner = GetCurrentThreadId();
  Depth++;
}

bool CTraceContext::TryLock() {
  DWORD Self = GetCurrentThreadId();
  DWORD Holder = Owner;
  if (Holder != 0 && Holder != Self) return false;
  if (!TryEnterCriticalSection(&Section)) return false;
  if (Depth == 0) Owner = Self;
  Depth++;
  return true;
}

void CTraceContext::Unlock() {
  if (--Depth == 0) Owner = 0;
  LeaveCriticalSection(&Section);
}

void CTraceContext::Append(const char *Text) {
  Lock();
  if (!Buffer) Buffer = new CHeapBuffer;
  if (Buffer) {
    static const char LineEnd[] = "\r\n";
    const char *Piece = Text;
    for (const char *p = Text; *p; p++) {
      // Text up to a line end is copied as one piece, then "\r\n" is added. A lone "\r", a lone
      // "\n" and the pair "\r\n" each count as one line end, so "a\nb\r\nc" becomes "a\r\nb\r\nc".
      if (*p != '\r' && *p != '\n') continue;
      Buffer->Append(Piece, static_cast<int32_t>(p - Piece));
      Buffer->Append(LineEnd, 2);
      if (*p == '\r' && p[1] == '\n') p++;
      Piece = p + 1;
    }
    Buffer->Append(Piece, static_cast<int32_t>(std::strlen(Piece)));
    if (!TimerQueue) StartTimer();
  }
  Unlock();
}

void CTraceContext::StartTimer() {
  HANDLE Queue = CreateTimerQueue();
  if (!Queue) return;
  // The queue pointer is also the mark that a timer exists. On a failed timer it goes back to
  // null, so the next Append tries again.
  if (InterlockedCompareExchangePointer(&TimerQueue, Queue, nullptr) != nullptr) {
    // Another thread stored its queue first: keep that one.
    DeleteTimerQueueEx(Queue, nullptr);
    return;
  }
  if (CreateTimerQueueTimer(&Timer, Queue, TraceFlushTimerProc, this, FlushPeriodMs, FlushPeriodMs, 0)) {
    // The address of this module's flag word differs from that of any other module, which lets
    // Release tell who made the timer.
    TimerOwner = &TraceFlags;
  } else {
    Timer = nullptr;
    DeleteTimerQueueEx(Queue, nullptr);
    TimerQueue = nullptr;
  }
}

void CTraceContext::Flush(bool FromTimer) {
  CHeapBuffer Taken;
  Lock();
  // For the timer, 50 ms since the last write leaves the text for a later tick and 51 ms lets it
  // go. A call not from the timer writes whatever is there.
  bool Took = Buffer && Buffer->Size() > 0 && (!FromTimer || Stopwatch.ElapsedMs() > TimerWriteGapMs);
  // Swapping the text out under the lock keeps the file work, which can retry for about a second,
  // from holding up threads in Append.
  if (Took) Buffer->Swap(&Taken);
  Unlock();
  if (!Took) return;
  WriteToFile(Taken.Data(), static_cast<DWORD>(Taken.Size()));
  Taken.Empty();
  Stopwatch.Restart();
}

void CTraceContext::WriteToFile(const BYTE *Bytes, DWORD Count) {
  DWORD Start = GetTickCount();
  HANDLE File = OpenTraceFile();
  while (File == INVALID_HANDLE_VALUE) {
    DWORD Error = GetLastError();
    // Access denied may mean that a directory stands at the path. One is created if nothing is
    // there, and the file is then placed inside it. RedirectAllowed drops to 0, so this happens
    // once per context and the loop cannot redirect forever.
    if (Error == ERROR_ACCESS_DENIED && RedirectAllowed) {
      if (GetFileAttributesW(TraceFilePath) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(TraceFilePath, nullptr);
      if (!IsDirectory(TraceFilePath)) return;
      RedirectAllowed = 0;
      if (!RedirectIntoDirectory()) return;
      File = OpenTraceFile();
      continue;
    }
    // Another writer normally holds the file only briefly, so the open is retried for up to a
    // second. After that, or on any other error, this text is dropped.
    if ((Error == ERROR_SHARING_VIOLATION || Error == ERROR_LOCK_VIOLATION) && GetTickCount() - Start < OpenRetryMs) {
      Sleep(1);
      File = OpenTraceFile();
      continue;
    }
    return;
  }
  LARGE_INTEGER Size;
  DWORD Written;
  // Only an empty file gets the UTF-8 mark, so later writes do not put one in the middle of the
  // text.
  if (GetFileSizeEx(File, &Size) && Size.QuadPart == 0) {
    static const BYTE ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    WriteFile(File, ByteOrderMark, sizeof(ByteOrderMark), &Written, nullptr);
  }
  LARGE_INTEGER Zero;
  Zero.QuadPart = 0;
  // An existing file opens at offset 0. Without the move to the end each write would overwrite the
  // start.
  if (SetFilePointerEx(File, Zero, nullptr, FILE_END)) WriteFile(File, Bytes, Count, &Written, nullptr);
  CloseHandle(File);
}

void CTraceContext::WriteOutBuffer() {
  if (!Buffer) return;
  if (Buffer->Size() > 0) WriteToFile(Buffer->Data(), static_cast<DWORD>(Buffer->Size()));
  Buffer->Empty();
  Stopwatch.Restart();
  delete Buffer;
  Buffer = nullptr;
}

LONG CTraceContext::Release() {
  // The reference is given up even if the lock cannot be had within the wait below.
  LONG Left = InterlockedDecrement(&RefCount);
  bool Held = false;
  for (DWORD Start = GetTickCount();;) {
    if ((Held = TryLock())) break;
    if (GetTickCount() - Start >= ReleaseWaitMs) break;
    Sleep(100);
  }
  if (Held) {
    WriteOutBuffer();
    // The lock must be free before the timer is stopped: the delete call waits for running
    // callbacks, and one of them may be waiting for this lock in Flush.
    Unlock();
    // Only the module whose code the timer calls may stop it.
    if (TimerOwner == &TraceFlags && TimerQueue) {
      bool Busy = InterlockedIncrement(&FlushBusy) > 1;
      // INVALID_HANDLE_VALUE makes the call return only after running callbacks have finished, so
      // none enters this module's code once it is unloaded.
      DeleteTimerQueueTimer(TimerQueue, Timer, INVALID_HANDLE_VALUE);
      Timer = nullptr;
      TimerOwner = nullptr;
      // The timer's callbacks are done; waiting for the queue's thread to end as well would
      // deadlock on the loader lock when this runs at module unload.
      DeleteTimerQueueEx(TimerQueue, nullptr);
      TimerQueue = nullptr;
      for (DWORD Waited = 0; Busy && FlushBusy > 1 && Waited < ReleaseWaitMs; Waited += 10) Sleep(10);
      InterlockedDecrement(&FlushBusy);
    }
  }
  if (Left == 0) {
    // The last module: what another thread added since still goes out.
    WriteOutBuffer();
    delete this;
  }
  return Left;
}

CTraceContextHolder::~CTraceContextHolder() {
  Closing = 1;
  ReleaseContext();
}

CTraceContext *CTraceContextHolder::GetContext(const wchar_t *Path, int Version) {
  // The test without the lock serves the usual case. It is repeated under the lock because another
  // thread may have got the context meanwhile.
  if (Context || Closing) return Context;
  ScopedLock Guard(&Lock);
  if (Context || Closing) return Context;

  char Name[MAX_PATH + 32];
  // Process 0x1A2C with version 322 and path c:\a.txt gives "00001A2C.322.c:/a.txt". Backslashes
  // are replaced because object names reserve them for namespace prefixes.
  int Length = std::snprintf(Name, sizeof(Name), "%08X.%d.%ls", static_cast<unsigned>(GetCurrentProcessId()),
                             Version, Path);
  if (Length < 0 || static_cast<size_t>(Length) >= sizeof(Name)) return nullptr;
  for (char *p = Name; *p; p++)
    if (*p == '\\') *p = '/';

  Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(MappingView), Name);
  if (!Mapping) return nullptr;
  MappingView *View = MapView(Mapping);
  if (!View) {
    CloseHandle(Mapping);
    Mapping = nullptr;
    return nullptr;
  }
  TakeSpin(View, INFINITE);
  if (View->ContextAddress == 0) {
    CTraceContext *Made = new CTraceContext;
    if (Made) View->ContextAddress = static_cast<LONG>(reinterpret_cast<uintptr_t>(Made));
  }
  CTraceContext *Found = reinterpret_cast<CTraceContext *>(static_cast<uintptr_t>(View->ContextAddress));
  // The reference is taken before the spin counter is released, so a module that is just leaving
  // cannot free the context in between.
  if (Found) Found->AddRef();
  Context = Found;
  ReleaseSpin(View);
  // Only the view goes. The open mapping handle keeps the named object alive for other modules to
  // find.
  UnmapViewOfFile(View);
  if (!Found) {
    CloseHandle(Mapping);
    Mapping = nullptr;
  }
  return Found;
}

void CTraceContextHolder::ReleaseContext() {
  if (!Mapping) return;
  if (CTraceContext *Held = Context) {
    if (MappingView *View = MapView(Mapping)) {
      bool Spun = TakeSpin(View, ReleaseWaitMs);
      // Held is compared by address only, as Release may have freed it. Clearing the entry makes a
      // later module create a new context instead of picking up the freed one.
      if (Held->Release() == 0 &&
          View->ContextAddress == static_cast<LONG>(reinterpret_cast<uintptr_t>(Held)))
        View->ContextAddress = 0;
      if (Spun) ReleaseSpin(View);
      UnmapViewOfFile(View);
    } else {
      Held->Release();
    }
    Context = nullptr;
  }
  CloseHandle(Mapping);
  Mapping = nullptr;
}
