// The class factory of the module's creatable class: IClassFactory over one creation function.
// Server locks count in the module's object counter, beside the live objects.
#pragma once

#include <new>

#include <unknwn.h>

#include "assertion.h"
#include "baseobject.h"

namespace MFHelpers {

class ClassFactory : public IClassFactory {
public:
  typedef HRESULT (*CreateFn)(IUnknown *Outer, REFIID Iid, void **Object);

  // A new factory with one reference, or null when it cannot be allocated.
  static ClassFactory *Create(CreateFn Function) { return new (std::nothrow) ClassFactory(Function); }

  ClassFactory(const ClassFactory &) = delete;
  ClassFactory &operator=(const ClassFactory &) = delete;

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (!Object) return E_POINTER;
    if (Iid == IID_IUnknown || Iid == IID_IClassFactory) {
      *Object = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refCount)); }
  STDMETHODIMP_(ULONG) Release() override {
    QM_ASSERT_FATAL(m_refCount >= 0);
    const LONG Left = InterlockedDecrement(&m_refCount);
    if (Left == 0) delete this;
    return static_cast<ULONG>(Left);
  }

  // An outer unknown may only ask for IUnknown; whether the class aggregates is its own answer.
  STDMETHODIMP CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) override {
    if (Outer && Iid != IID_IUnknown) return E_NOINTERFACE;
    return m_create(Outer, Iid, Object);
  }
  STDMETHODIMP LockServer(BOOL Lock) override {
    BaseObject::LockServer(Lock != FALSE);
    return S_OK;
  }

  LONG RefCount() const { return m_refCount; }

private:
  explicit ClassFactory(CreateFn Function) : m_create(Function) {}
  virtual ~ClassFactory() = default;

  volatile LONG m_refCount = 1;
  CreateFn m_create;
};

} // namespace MFHelpers
