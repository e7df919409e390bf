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

template <class First, class... More> class ComObject : public First, public More... {
public:
  ComObject(const ComObject &) = delete;
  ComObject &operator=(const ComObject &) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refCount.AddRef()); }
  // A count already below 0 is fatal.
  ULONG STDMETHODCALLTYPE Release() override {
    QM_ASSERT_FATAL_TEXT(m_refCount.Value() >= 0, "m_refCount >= 0");
    return static_cast<ULONG>(m_refCount.Release(this));
  }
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
