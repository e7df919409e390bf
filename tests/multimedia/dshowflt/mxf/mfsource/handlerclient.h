// A test client of the byte-stream handler inside the built module: the module loaded by path,
// a handler from its class object, byte streams over files and a callback that records the
// request's completion (and may end it at once, on the work-queue thread, as the resolver does).
#pragma once

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>

#include <functional>
#include <string>

#include "comobject.h"
#include "comptr.h"
#include "imfbytestreamhandler.h"

namespace qmtest {

// An export of Module as a function of type Fn, or null.
template <class Fn> Fn ModuleExport(HMODULE Module, const char *Name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(Module, Name)));
}

// Polls until the condition holds; the bound is generous, not a speed test.
bool WaitUntil(const std::function<bool()> &Condition);

class LoadedModule {
public:
  LoadedModule();
  ~LoadedModule();
  LoadedModule(const LoadedModule &) = delete;
  LoadedModule &operator=(const LoadedModule &) = delete;

  bool Ok() const { return GetClassObject && CanUnload; }
  // A new handler from the module's class factory.
  HRESULT CreateHandler(IMFByteStreamHandler **Handler);
  // DllCanUnloadNow of the module: S_OK once every object it made is gone.
  HRESULT CanUnloadNow() const { return CanUnload(); }
  // Waits (bounded) for the module's objects to go: work-queue items may still hold a reference
  // for a moment after the last release.
  bool WaitUnloadable() const;

private:
  HMODULE Module = nullptr;
  HRESULT(STDAPICALLTYPE *GetClassObject)(REFCLSID, REFIID, void **) = nullptr;
  HRESULT(STDAPICALLTYPE *CanUnload)() = nullptr;
};

// An IMFByteStream over a file (MFCreateFile); null when it cannot be opened.
HRESULT OpenFileByteStream(const std::wstring &Path, IMFByteStream **Stream);
// The same stream behind an object that answers IMFByteStream only (no IMFAttributes).
IMFByteStream *WithoutAttributes(IMFByteStream *Stream);

class RecordingCallback final : public ComObject<IMFAsyncCallback> {
public:
  // With a handler, Invoke ends the request at once and records what the end gave.
  explicit RecordingCallback(IMFByteStreamHandler *EndWith = nullptr);

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(IMFAsyncResult *Result) override;

  // Waits (bounded) for Invoke; the result it was given, with a reference.
  bool Wait();
  LONG Invocations() const { return Calls; }
  // RefCount(): an asynchronous result that could still invoke it holds one.
  IMFAsyncResult *Result() const { return Given.Get(); }
  // Lets the result go: it holds this callback, so keeping it would keep both.
  void Forget();
  HRESULT EndStatus() const { return EndResult; }
  MF_OBJECT_TYPE EndType() const { return EndObjectType; }
  IUnknown *EndObject() const { return EndObjectHeld.Get(); }

private:
  ~RecordingCallback() override;

  volatile LONG Calls = 0;
  HANDLE Done;
  IMFByteStreamHandler *EndWith;
  ComPtr<IMFAsyncResult> Given;
  HRESULT EndResult = E_PENDING;
  MF_OBJECT_TYPE EndObjectType = MF_OBJECT_INVALID;
  ComPtr<IUnknown> EndObjectHeld;
};

} // namespace qmtest
