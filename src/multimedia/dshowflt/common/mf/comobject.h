// The interlocked reference count of a COM object: AddRef and Release answer the new count, and
// the last Release deletes the object (through its virtual destructor). A new-expression gives
// null when memory runs out, for the creator to answer E_OUTOFMEMORY.
#pragma once

#include "qmcom.h"
#include "qmsync.h"

#include <new>

template <class Interface> class ComObject : public Interface {
public:
  ComObject(const ComObject &) = delete;
  ComObject &operator=(const ComObject &) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&RefCount)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG Left = InterlockedDecrement(&RefCount);
    if (Left == 0) delete this;
    return static_cast<ULONG>(Left);
  }

  static void *operator new(size_t Bytes) noexcept { return ::operator new(Bytes, std::nothrow); }
  static void operator delete(void *Object) noexcept { ::operator delete(Object); }

protected:
  explicit ComObject(LONG Initial) : RefCount(Initial) {}
  virtual ~ComObject() = default;

private:
  volatile LONG RefCount;
};
