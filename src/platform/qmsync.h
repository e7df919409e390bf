// Locks, interlocked counts and waits: the real Win32 calls in the windows build, the same names
// natively over the standard library.
#pragma once

#include "qmplatform.h"

#ifndef _WIN32

#include <chrono>
#include <mutex>
#include <thread>

typedef int BOOL;

// Re-entrant, as a Win32 critical section is.
struct CRITICAL_SECTION {
  std::recursive_mutex Mutex;
};
inline void InitializeCriticalSection(CRITICAL_SECTION *) {}
inline void DeleteCriticalSection(CRITICAL_SECTION *) {}
inline void EnterCriticalSection(CRITICAL_SECTION *Section) { Section->Mutex.lock(); }
inline void LeaveCriticalSection(CRITICAL_SECTION *Section) { Section->Mutex.unlock(); }
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION *Section) { return Section->Mutex.try_lock() ? 1 : 0; }

inline LONG InterlockedIncrement(volatile LONG *Value) { return __atomic_add_fetch(Value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG *Value) { return __atomic_sub_fetch(Value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG *Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG *Target, LONG Exchange, LONG Comparand) {
  __atomic_compare_exchange_n(Target, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;
}

inline void Sleep(DWORD Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

#endif

// The interlocked reference count of an object: of every COM object we implement (ComObject),
// of the demultiplexer's output pins and of the native sample stand-in. The last Release
// deletes the owner, which befriends this class when its destructor is not public.
class InterlockedRefCount {
public:
  explicit InterlockedRefCount(LONG Initial) : m_refCount(Initial) {}
  InterlockedRefCount(const InterlockedRefCount &) = delete;
  InterlockedRefCount &operator=(const InterlockedRefCount &) = delete;

  LONG AddRef() { return InterlockedIncrement(&m_refCount); }
  template <class T> LONG Release(T *Owner) {
    const LONG Left = InterlockedDecrement(&m_refCount);
    if (Left == 0) delete Owner;
    return Left;
  }
  // A reference unless the last one has gone already (the object is being destroyed): for
  // holders of a plain back pointer, which may race with the last Release.
  bool TryAddRef() {
    for (LONG Count = InterlockedCompareExchange(&m_refCount, 0, 0); Count > 0;) {
      const LONG Seen = InterlockedCompareExchange(&m_refCount, Count + 1, Count);
      if (Seen == Count) return true;
      Count = Seen;
    }
    return false;
  }
  LONG Value() const { return m_refCount; }

private:
  volatile LONG m_refCount;
};
