/*
 * Loads the built module, makes byte-stream handlers through its exported class object, and
 * supplies what a test passes to them: a file stream, a wrapper that hides the stream's other
 * interfaces, and a callback that records the completion. The callback runs on another thread, so
 * a test waits for its event before reading what it recorded.
 */
#include "handlerclient.h"

#include "module.h"
#include "moduleregistration.h"

namespace qmtest {

// Sleeps at least 10 seconds in all (1000 times 10 ms) before giving up; the last check covers a
// change during the final sleep.
bool WaitUntil(const std::function<bool()> &Condition) {
  for (int i = 0; i < 1000; i++) {
    if (Condition()) return true;
    Sleep(10);
  }
  return Condition();
}

// When loading fails, both function pointers stay null and Ok() is false. The other methods call
// through them untested, so check Ok() first.
LoadedModule::LoadedModule() : Module(LoadLibraryW(ModulePath().c_str())) {
  if (!Module) return;
  GetClassObject = ModuleExport<decltype(GetClassObject)>(Module, "DllGetClassObject");
  CanUnload = ModuleExport<decltype(CanUnload)>(Module, "DllCanUnloadNow");
}

LoadedModule::~LoadedModule() {
  // Kept loaded: work-queue threads may still be leaving the module's code.
}

HRESULT LoadedModule::CreateHandler(IMFByteStreamHandler **Handler) {
  ComPtr<IClassFactory> Factory;
  HRESULT Result =
      GetClassObject(CLSID_MXFByteStreamHandler, IID_IClassFactory, reinterpret_cast<void **>(Factory.Out()));
  if (FAILED(Result)) return Result;
  return Factory->CreateInstance(nullptr, IID_IMFByteStreamHandler, reinterpret_cast<void **>(Handler));
}

bool LoadedModule::WaitUnloadable() const {
  return WaitUntil([this] { return CanUnload() == S_OK; });
}

HRESULT OpenFileByteStream(const std::wstring &Path, IMFByteStream **Stream) {
  return MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, Path.c_str(), Stream);
}

namespace {

// Every call goes to the inner stream; only IUnknown and IMFByteStream are answered.
class BareByteStream final : public ComObject<IMFByteStream> {
public:
  explicit BareByteStream(IMFByteStream *Stream) : ComObject(1), Inner(Stream) { Inner->AddRef(); }

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    // The inner stream is never asked, so a query for IMFAttributes fails here even if that stream
    // has them.
    static const QITAB Interfaces[] = {QITABENT(BareByteStream, IMFByteStream), {nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }
  STDMETHODIMP GetCapabilities(DWORD *C) override { return Inner->GetCapabilities(C); }
  STDMETHODIMP GetLength(QWORD *L) override { return Inner->GetLength(L); }
  STDMETHODIMP SetLength(QWORD L) override { return Inner->SetLength(L); }
  STDMETHODIMP GetCurrentPosition(QWORD *P) override { return Inner->GetCurrentPosition(P); }
  STDMETHODIMP SetCurrentPosition(QWORD P) override { return Inner->SetCurrentPosition(P); }
  STDMETHODIMP IsEndOfStream(BOOL *E) override { return Inner->IsEndOfStream(E); }
  STDMETHODIMP Read(BYTE *B, ULONG N, ULONG *Got) override { return Inner->Read(B, N, Got); }
  STDMETHODIMP BeginRead(BYTE *B, ULONG N, IMFAsyncCallback *C, IUnknown *S) override {
    // The caller's callback goes straight to the inner stream, so the result it receives is the
    // inner stream's own and EndRead can pass it back unchanged.
    return Inner->BeginRead(B, N, C, S);
  }
  STDMETHODIMP EndRead(IMFAsyncResult *R, ULONG *Got) override { return Inner->EndRead(R, Got); }
  STDMETHODIMP Write(const BYTE *B, ULONG N, ULONG *Put) override { return Inner->Write(B, N, Put); }
  STDMETHODIMP BeginWrite(const BYTE *B, ULONG N, IMFAsyncCallback *C, IUnknown *S) override {
    return Inner->BeginWrite(B, N, C, S);
  }
  STDMETHODIMP EndWrite(IMFAsyncResult *R, ULONG *Put) override { return Inner->EndWrite(R, Put); }
  STDMETHODIMP Seek(MFBYTESTREAM_SEEK_ORIGIN O, LONGLONG D, DWORD F, QWORD *P) override {
    return Inner->Seek(O, D, F, P);
  }
  STDMETHODIMP Flush() override { return Inner->Flush(); }
  STDMETHODIMP Close() override { return Inner->Close(); }

private:
  ~BareByteStream() override { Inner->Release(); }
  IMFByteStream *Inner;
};

} // namespace

IMFByteStream *WithoutAttributes(IMFByteStream *Stream) { return new BareByteStream(Stream); }

RecordingCallback::RecordingCallback(IMFByteStreamHandler *EndWith)
    : ComObject(1), Done(CreateEventW(nullptr, TRUE, FALSE, nullptr)), EndWith(EndWith) {}

RecordingCallback::~RecordingCallback() { CloseHandle(Done); }

STDMETHODIMP RecordingCallback::QueryInterface(REFIID Iid, void **Object) {
  static const QITAB Interfaces[] = {QITABENT(RecordingCallback, IMFAsyncCallback), {nullptr, 0}};
  return QISearch(this, Interfaces, Iid, Object);
}

STDMETHODIMP RecordingCallback::Invoke(IMFAsyncResult *Result) {
  // Given takes over this reference through the raw slot, so the result outlives the call.
  Result->AddRef();
  *Given.Out() = Result;
  // Without a handler EndResult stays E_PENDING, which tells "not ended" from any outcome of the
  // end.
  if (EndWith) EndResult = EndWith->EndCreateObject(Result, &EndObjectType, EndObjectHeld.Out());
  InterlockedIncrement(&Calls);
  // Set last, so that a thread returning from Wait finds the result, the end status and the count
  // already recorded.
  SetEvent(Done);
  return S_OK;
}

void RecordingCallback::Forget() {
  Given.Reset();
  EndObjectHeld.Reset();
}

bool RecordingCallback::Wait() { return WaitForSingleObject(Done, 10000) == WAIT_OBJECT_0; }

} // namespace qmtest
