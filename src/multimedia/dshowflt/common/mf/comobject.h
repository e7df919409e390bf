// The interlocked reference count of a COM object, written once for every object we implement:
// AddRef and Release answer the new count, and the last Release deletes the object (through its
// virtual destructor). The count serves every interface the object derives from (the bases
// listed); the object's own QueryInterface answers from a table. A new-expression gives null
// when memory runs out, for the creator to answer E_OUTOFMEMORY.
#pragma once

#include "assertion.h"
#include "qmcom.h"
#include "qmsync.h"

#include <new>
#include <utility>

// The count itself, also for the demultiplexer's output pins, which are counted but are no COM
// objects (their virtual slots are fixed).
class InterlockedRefCount {
public:
  explicit InterlockedRefCount(LONG Initial) : m_refCount(Initial) {}
  InterlockedRefCount(const InterlockedRefCount &) = delete;
  InterlockedRefCount &operator=(const InterlockedRefCount &) = delete;

  LONG AddRef() { return InterlockedIncrement(&m_refCount); }
  // Deletes Owner when the last reference goes; a count already below 0 is fatal.
  template <class T> LONG Release(T *Owner) {
    QM_ASSERT_FATAL(m_refCount >= 0);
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

template <class First, class... More> class ComObject : public First, public More... {
public:
  ComObject(const ComObject &) = delete;
  ComObject &operator=(const ComObject &) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refCount.AddRef()); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(m_refCount.Release(this)); }
  bool TryAddRef() { return m_refCount.TryAddRef(); }
  LONG RefCount() const { return m_refCount.Value(); }

  static void *operator new(size_t Bytes) noexcept { return ::operator new(Bytes, std::nothrow); }
  static void operator delete(void *Object) noexcept { ::operator delete(Object); }

protected:
  // Initial references, and what the first base is made with.
  template <class... FirstArgs>
  explicit ComObject(LONG Initial, FirstArgs &&...Args) : First(std::forward<FirstArgs>(Args)...), m_refCount(Initial) {}
  virtual ~ComObject() = default;

private:
  // Its Release deletes the object.
  friend class InterlockedRefCount;
  InterlockedRefCount m_refCount;
};
