// The byte-stream handler that Media Foundation's source resolver finds through the ".MXF"
// registration: it opens a media source over the byte stream on the caller's thread and only
// then completes the caller's request.
#pragma once

#include "baseobject.h"
#include "comobject.h"
#include "critsec.h"
#include "imfbytestreamhandler.h"

class MXFSource;

class MXFByteStreamHandler : public MFHelpers::BaseObject, public ComObject<IMFByteStreamHandler> {
public:
  // The class factory's creation function; no aggregation.
  static HRESULT CreateInstance(IUnknown *Outer, REFIID Iid, void **Object);

  // Room for the byte stream's origin name; a longer one is not taken as a path.
  static constexpr UINT32 OriginNameChars = 1300;

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP BeginCreateObject(IMFByteStream *ByteStream, LPCWSTR Url, DWORD Flags, IPropertyStore *Properties,
                                 IUnknown **CancelCookie, IMFAsyncCallback *Callback, IUnknown *State) override;
  STDMETHODIMP EndCreateObject(IMFAsyncResult *Result, MF_OBJECT_TYPE *ObjectType, IUnknown **Object) override;
  STDMETHODIMP CancelObjectCreation(IUnknown *CancelCookie) override;
  STDMETHODIMP GetMaxNumberOfBytesRequiredForResolution(QWORD *Bytes) override;

private:
  MXFByteStreamHandler() : ComObject<IMFByteStreamHandler>(1) {}
  ~MXFByteStreamHandler() override;
  MXFByteStreamHandler(const MXFByteStreamHandler &) = delete;
  MXFByteStreamHandler &operator=(const MXFByteStreamHandler &) = delete;

  // Replaces the held source and result (either may be null); what was held is released, and a
  // source dropped so, never handed out, is shut down.
  void Hold(MXFSource *Source, IMFAsyncResult *Result);
  // When Result is the held request: clears what is held, hands the source to Source (or
  // releases it when Source is null) and answers true; else changes nothing.
  bool EndRequest(IMFAsyncResult *Result, MXFSource **Source);

  // The source and result of the last successful begin, until its end. Guarded by HeldLock: the
  // callback may run EndCreateObject on another thread while a second begin comes in.
  MXFSource *m_pSource = nullptr;
  IMFAsyncResult *m_pResult = nullptr;
  CriticalSection HeldLock;
};
