// An IMFAsyncCallback that calls a member function of its owner; its references are the owner's.
#pragma once

#include <mfapi.h>
#include <mfidl.h>
#include <shlwapi.h>

namespace MFHelpers {

template <class T> class AsyncCallback : public IMFAsyncCallback {
public:
  typedef HRESULT (T::*InvokeFn)(IMFAsyncResult *Result);

  AsyncCallback(T *Owner, InvokeFn Function) : Owner(Owner), Function(Function) {}

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    static const QITAB Interfaces[] = {QITABENT(AsyncCallback, IMFAsyncCallback), {nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Owner->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Owner->Release(); }

  // The work queue's defaults apply.
  STDMETHODIMP GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(IMFAsyncResult *Result) override { return (Owner->*Function)(Result); }

private:
  T *Owner;
  InvokeFn Function;
};

} // namespace MFHelpers
