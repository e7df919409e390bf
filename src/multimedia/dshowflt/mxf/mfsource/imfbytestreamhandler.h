// IMFByteStreamHandler, which the mingw-w64 headers do not declare: its IID and slots as Media
// Foundation defines them.
#pragma once

#include <mfidl.h>
#include <propsys.h>

// {BB420AA4-765B-4A1F-91FE-D6A8A143924C}
inline constexpr IID IID_IMFByteStreamHandler = {
    0xBB420AA4, 0x765B, 0x4A1F, {0x91, 0xFE, 0xD6, 0xA8, 0xA1, 0x43, 0x92, 0x4C}};

struct IMFByteStreamHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE BeginCreateObject(IMFByteStream *ByteStream, LPCWSTR Url, DWORD Flags,
                                                      IPropertyStore *Properties, IUnknown **CancelCookie,
                                                      IMFAsyncCallback *Callback, IUnknown *State) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndCreateObject(IMFAsyncResult *Result, MF_OBJECT_TYPE *ObjectType,
                                                    IUnknown **Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelObjectCreation(IUnknown *CancelCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxNumberOfBytesRequiredForResolution(QWORD *Bytes) = 0;

protected:
  ~IMFByteStreamHandler() = default;
};

// The byte stream's origin name, a string attribute (the GUID is in mfuuid; the headers lack it).
extern "C" const GUID MF_BYTESTREAM_ORIGIN_NAME;
