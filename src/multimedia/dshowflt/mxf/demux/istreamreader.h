// The reader through which the demultiplexer's input side gets the file's bytes: DirectShow's
// IAsyncReader slots, then Flush, Seek and SetPointer. The input side uses only AddRef, Release,
// Length and SyncRead; the media source implements it over a file or a byte stream.
#pragma once

#include "qmcom.h"

struct IStreamReader : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator *Preferred, ALLOCATOR_PROPERTIES *Properties,
                                                     IMemAllocator **Actual) = 0;
  virtual HRESULT STDMETHODCALLTYPE Request(IMediaSample *Sample, DWORD_PTR User) = 0;
  virtual HRESULT STDMETHODCALLTYPE WaitForNext(DWORD Timeout, IMediaSample **Sample, DWORD_PTR *User) = 0;
  virtual HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample *Sample) = 0;
  // Reads Length bytes at Position: S_OK only when every byte was read, S_FALSE for a short read.
  virtual HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) = 0;
  // Each output is written only when given.
  virtual HRESULT STDMETHODCALLTYPE Length(LONGLONG *Total, LONGLONG *Available) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
  // Origin: 0 begin, 1 current (the byte stream's seek origins).
  virtual HRESULT STDMETHODCALLTYPE Seek(DWORD Origin, LONGLONG Offset, DWORD Flags, ULONGLONG *Position) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPointer(LONGLONG Offset, DWORD Origin, LONGLONG *Position) = 0;

protected:
  ~IStreamReader() = default;
};
