// The reader of a Media Foundation byte stream (network names, and files the local open could
// not take). It takes no lock: its callers serialise reads.
#pragma once

#include "comobject.h"
#include "streamreaderbase.h"

#include <mfidl.h>

class StreamReader final : public ComObject<StreamReaderBase> {
public:
  // A reader with one reference, holding one reference to Stream; null when out of memory. A
  // reader without a stream answers E_NOINTERFACE to every call that needs one.
  static StreamReader *Create(IMFByteStream *Stream);

  // S_OK when every byte was read, S_FALSE for fewer (the stream ended first).
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) override;
  HRESULT STDMETHODCALLTYPE Length(LONGLONG *Total, LONGLONG *Available) override;
  HRESULT STDMETHODCALLTYPE Flush() override;
  HRESULT STDMETHODCALLTYPE Seek(DWORD Origin, LONGLONG Offset, DWORD Flags, ULONGLONG *Position) override;
  HRESULT STDMETHODCALLTYPE SetPointer(LONGLONG Offset, DWORD Origin, LONGLONG *Position) override;

private:
  explicit StreamReader(IMFByteStream *Stream);
  ~StreamReader() override;

  IMFByteStream *Stream;
};
