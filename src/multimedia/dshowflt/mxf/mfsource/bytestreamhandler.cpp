#include "bytestreamhandler.h"

#include <mfapi.h>
#include <shlwapi.h>

#include "mxfsource.h"
#include "ownedcomptr.h"

using MFHelpers::ComPtr;
using MFHelpers::ReleaseAndClear;

namespace {

// The name the source opens by: the byte stream's origin name, else the URL. An origin name too
// long for the buffer gives no name at all, so that the byte stream itself is read rather than
// a file the URL may name differently.
const WCHAR *SourceName(IMFByteStream *ByteStream, const WCHAR *Url, WCHAR *Buffer, UINT32 Chars) {
  IMFAttributes *Attributes = nullptr;
  if (FAILED(ByteStream->QueryInterface(IID_IMFAttributes, reinterpret_cast<void **>(&Attributes)))) return Url;
  const WCHAR *Name = Buffer;
  if (FAILED(Attributes->GetString(MF_BYTESTREAM_ORIGIN_NAME, Buffer, Chars, nullptr))) {
    UINT32 Length = 0;
    Name = SUCCEEDED(Attributes->GetStringLength(MF_BYTESTREAM_ORIGIN_NAME, &Length)) ? nullptr : Url;
  }
  Attributes->Release();
  return Name;
}

} // namespace

HRESULT MXFByteStreamHandler::CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) {
  if (!Object) return E_POINTER;
  *Object = nullptr;
  if (Outer) return CLASS_E_NOAGGREGATION;
  MXFByteStreamHandler *Handler = new MXFByteStreamHandler();
  if (!Handler) return E_OUTOFMEMORY;
  const HRESULT Result = Handler->QueryInterface(Iid, Object);
  Handler->Release();
  return Result;
}

MXFByteStreamHandler::~MXFByteStreamHandler() { Hold(nullptr, nullptr); }

STDMETHODIMP MXFByteStreamHandler::QueryInterface(REFIID Iid, void **Object) {
  static const QITAB Table[] = {
      {&IID_IMFByteStreamHandler, OFFSETOFCLASS(IMFByteStreamHandler, MXFByteStreamHandler)},
      {nullptr, 0},
  };
  return QISearch(this, Table, Iid, Object);
}

void MXFByteStreamHandler::Hold(MXFSource *Source, IMFAsyncResult *Result) {
  if (Source) Source->AddRef();
  if (Result) Result->AddRef();
  MXFSource *OldSource;
  IMFAsyncResult *OldResult;
  {
    ScopedLock Guard(&HeldLock);
    OldSource = m_pSource;
    OldResult = m_pResult;
    m_pSource = Source;
    m_pResult = Result;
  }
  // A source that was never handed out is shut down here: no one else will.
  if (OldSource) OldSource->Shutdown();
  ReleaseAndClear(&OldSource);
  ReleaseAndClear(&OldResult);
}

STDMETHODIMP MXFByteStreamHandler::BeginCreateObject(IMFByteStream *ByteStream, LPCWSTR Url, DWORD Flags,
                                                     IPropertyStore *, IUnknown **CancelCookie,
                                                     IMFAsyncCallback *Callback, IUnknown *State) {
  if (CancelCookie) *CancelCookie = nullptr;
  if (!ByteStream || !Callback) return E_POINTER;
  if (!(Flags & MF_RESOLUTION_MEDIASOURCE)) return E_INVALIDARG;

  ComPtr<MXFSource> Source;
  ComPtr<IMFMediaSource> MediaSource;
  ComPtr<IMFAsyncResult> Result;
  HRESULT Status = MXFSource::Create(Source.Out());
  if (SUCCEEDED(Status)) {
    WCHAR Name[OriginNameChars];
    Status = Source->Open(ByteStream, SourceName(ByteStream, Url, Name, OriginNameChars));
    if (SUCCEEDED(Status)) {
      Status = Source->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(MediaSource.Out()));
      if (SUCCEEDED(Status)) Status = MFCreateAsyncResult(MediaSource.Get(), Callback, State, Result.Out());
      // The callback may run EndCreateObject on a work-queue thread at once: what it needs is held
      // before it is invoked.
      if (SUCCEEDED(Status)) {
        Hold(Source.Get(), Result.Get());
        Status = MFInvokeCallback(Result.Get());
        if (FAILED(Status)) EndRequest(Result.Get(), nullptr);
      }
      // An opened source that is not handed out is shut down.
      if (FAILED(Status)) Source->Shutdown();
    }
  }
  return Status;
}

bool MXFByteStreamHandler::EndRequest(IMFAsyncResult *Result, MXFSource **Source) {
  MXFSource *HeldSource = nullptr;
  IMFAsyncResult *HeldResult = nullptr;
  {
    ScopedLock Guard(&HeldLock);
    if (!m_pResult || m_pResult != Result) return false;
    HeldSource = m_pSource;
    HeldResult = m_pResult;
    m_pSource = nullptr;
    m_pResult = nullptr;
  }
  ReleaseAndClear(&HeldResult);
  if (Source)
    *Source = HeldSource;
  else
    ReleaseAndClear(&HeldSource);
  return true;
}

STDMETHODIMP MXFByteStreamHandler::EndCreateObject(IMFAsyncResult *Result, MF_OBJECT_TYPE *ObjectType,
                                                   IUnknown **Object) {
  if (!Result || !ObjectType || !Object) return E_POINTER;
  *ObjectType = MF_OBJECT_INVALID;
  *Object = nullptr;
  // Only the request this handler holds is answered from what it holds; any other result (no
  // begin, or one already ended or replaced) fails without touching the pending one.
  ComPtr<MXFSource> Source;
  if (!EndRequest(Result, Source.Out())) return MF_E_UNEXPECTED;
  HRESULT Status = Result->GetStatus();
  if (SUCCEEDED(Status)) Status = Source->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(Object));
  if (SUCCEEDED(Status)) *ObjectType = MF_OBJECT_MEDIASOURCE;
  return Status;
}

STDMETHODIMP MXFByteStreamHandler::CancelObjectCreation(IUnknown *) { return E_NOTIMPL; }

STDMETHODIMP MXFByteStreamHandler::GetMaxNumberOfBytesRequiredForResolution(QWORD *) { return E_NOTIMPL; }
