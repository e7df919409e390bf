#include "streamreader.h"

StreamReader::StreamReader(IMFByteStream *Stream) : ComObject(1), Stream(Stream) {
  if (Stream) Stream->AddRef();
}

StreamReader::~StreamReader() {
  if (Stream) Stream->Release();
}

StreamReader *StreamReader::Create(IMFByteStream *Stream) { return new StreamReader(Stream); }

HRESULT STDMETHODCALLTYPE StreamReader::SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) {
  if (!Stream) return E_NOINTERFACE;
  if (Length < 0 || Position < 0) return E_INVALIDARG;
  if (!Buffer && Length > 0) return E_POINTER;
  HRESULT Result = Stream->SetCurrentPosition(static_cast<QWORD>(Position));
  if (FAILED(Result)) return Result;
  // A byte stream may hand out fewer bytes than asked before its end (network streams): read on
  // until the count is met or the stream gives nothing more.
  ULONG Done = 0;
  while (Done < static_cast<ULONG>(Length)) {
    ULONG Got = 0;
    Result = Stream->Read(Buffer + Done, static_cast<ULONG>(Length) - Done, &Got);
    if (FAILED(Result)) return Result;
    if (Got == 0) break;
    Done += Got;
  }
  return Done < static_cast<ULONG>(Length) ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE StreamReader::Length(LONGLONG *Total, LONGLONG *Available) {
  if (!Stream) return E_NOINTERFACE;
  QWORD Size = 0;
  HRESULT Result = Stream->GetLength(&Size);
  if (SUCCEEDED(Result)) {
    if (Total) *Total = static_cast<LONGLONG>(Size);
    if (Available) *Available = static_cast<LONGLONG>(Size);
  }
  return Result;
}

HRESULT STDMETHODCALLTYPE StreamReader::Flush() { return Stream ? Stream->Flush() : E_NOINTERFACE; }

HRESULT STDMETHODCALLTYPE StreamReader::Seek(DWORD Origin, LONGLONG Offset, DWORD Flags, ULONGLONG *Position) {
  if (!Stream) return E_NOINTERFACE;
  // The byte stream always writes the new position.
  QWORD Now = 0;
  HRESULT Result = Stream->Seek(static_cast<MFBYTESTREAM_SEEK_ORIGIN>(Origin), Offset, Flags, &Now);
  if (SUCCEEDED(Result) && Position) *Position = Now;
  return Result;
}

HRESULT STDMETHODCALLTYPE StreamReader::SetPointer(LONGLONG Offset, DWORD Origin, LONGLONG *Position) {
  ULONGLONG Now = 0;
  HRESULT Result = Seek(Origin, Offset, 0, &Now);
  if (SUCCEEDED(Result) && Position) *Position = static_cast<LONGLONG>(Now);
  return Result;
}
