// The lock wrapper shared by the demultiplexer and the media source, and its scope guard.
#pragma once

#include "qmsync.h"

class CriticalSection {
public:
  CriticalSection() { InitializeCriticalSection(&Section); }
  ~CriticalSection() { DeleteCriticalSection(&Section); }
  CriticalSection(const CriticalSection &) = delete;
  CriticalSection &operator=(const CriticalSection &) = delete;

  void Lock() { EnterCriticalSection(&Section); }
  void Unlock() { LeaveCriticalSection(&Section); }
  // True when the lock was free (or is this thread's already) and is now held.
  bool TryLock() { return TryEnterCriticalSection(&Section) != 0; }

private:
  CRITICAL_SECTION Section;
};

// Holds the lock for the length of a scope, however the scope is left.
class ScopedLock {
public:
  explicit ScopedLock(CriticalSection *Lock) : Held(Lock) { Held->Lock(); }
  ~ScopedLock() { Held->Unlock(); }
  ScopedLock(const ScopedLock &) = delete;
  ScopedLock &operator=(const ScopedLock &) = delete;

private:
  CriticalSection *Held;
};
