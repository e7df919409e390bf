// A reader whose slots beyond SyncRead and Length answer E_NOTIMPL: the input side uses only
// those two (and the count), so a reader implements just them.
#pragma once

#include "istreamreader.h"

class StreamReaderBase : public IStreamReader {
public:
  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator *, ALLOCATOR_PROPERTIES *, IMemAllocator **) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Request(IMediaSample *, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD, IMediaSample **, DWORD_PTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Flush() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(DWORD, LONGLONG, DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPointer(LONGLONG, DWORD, LONGLONG *) override { return E_NOTIMPL; }

protected:
  ~StreamReaderBase() = default;
};
