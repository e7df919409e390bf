// The class factory of the module's creatable class: IClassFactory over one creation function.
// Server locks count in the module's object counter, beside the live objects.
#pragma once

#include <shlwapi.h>
#include <unknwn.h>

#include "baseobject.h"
#include "comobject.h"

namespace MFHelpers {

class ClassFactory : public ComObject<IClassFactory> {
public:
  typedef HRESULT (*CreateFn)(IUnknown *Outer, REFIID Iid, void **Object);

  // A new factory with one reference, or null when it cannot be allocated.
  static ClassFactory *Create(CreateFn Function) { return new ClassFactory(Function); }

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    static const QITAB Interfaces[] = {QITABENT(ClassFactory, IClassFactory), {nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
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

private:
  explicit ClassFactory(CreateFn Function) : ComObject<IClassFactory>(1), m_create(Function) {}
  ~ClassFactory() override = default;

  CreateFn m_create;
};

} // namespace MFHelpers
