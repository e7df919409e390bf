// The COM plumbing every automation object shares: an interlocked count, QueryInterface for
// IUnknown, IDispatch and the object's own interface, and the IDispatch half driven by the
// interface's type information in the registered type library.
#pragma once

#include "comobject.h"
#include "qmoleaut.h"

// The IDispatch slots of Interface (IID Iid) on the object at Self, through the type library.
// Natively there is no type library: every call gives E_NOTIMPL (no type information).
HRESULT TypeInfoCount(UINT *Count);
HRESULT TypeInfoOf(const IID &Iid, UINT Index, ITypeInfo **Info);
HRESULT TypeInfoIDsOfNames(const IID &Iid, const IID &Reserved, LPOLESTR *Names, UINT Count, DISPID *Ids);
HRESULT TypeInfoInvoke(const IID &Iid, void *Self, DISPID Member, const IID &Reserved, WORD Flags, DISPPARAMS *Params,
                       VARIANT *Result, EXCEPINFO *Exception, UINT *ArgumentError);

// Interface derives from IDispatch; the object starts with no reference, its creator's AddRef
// makes the first, and the last Release deletes it.
template <class Interface, const IID *Iid> class DualObject : public ComObject<Interface> {
public:
  DualObject() : ComObject<Interface>(0) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(const IID &Wanted, void **Object) override {
    static const QITAB Interfaces[] = {
        {&IID_IDispatch, OFFSETOFCLASS(Interface, DualObject)},
        {Iid, OFFSETOFCLASS(Interface, DualObject)},
        {nullptr, 0},
    };
    return QISearch(this, Interfaces, Wanted, Object);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) override { return TypeInfoCount(Count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT Index, LCID, ITypeInfo **Info) override {
    return TypeInfoOf(*Iid, Index, Info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(const IID &Reserved, LPOLESTR *Names, UINT Count, LCID,
                                          DISPID *Ids) override {
    return TypeInfoIDsOfNames(*Iid, Reserved, Names, Count, Ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, const IID &Reserved, LCID, WORD Flags, DISPPARAMS *Params,
                                   VARIANT *Result, EXCEPINFO *Exception, UINT *ArgumentError) override {
    return TypeInfoInvoke(*Iid, static_cast<Interface *>(this), Member, Reserved, Flags, Params, Result, Exception,
                          ArgumentError);
  }

protected:
  ~DualObject() override {}
};
