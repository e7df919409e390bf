// What every reader shares: QueryInterface answers no interface at all (the reader contract:
// the input side never asks, not even for IUnknown), BeginFlush is the reader's Flush, and the
// slots beyond SyncRead and Length answer E_NOTIMPL until a reader implements them. The input
// side uses only SyncRead, Length and the count, so a reader implements just those. Counted
// readers are ComObject<StreamReaderBase>.
#pragma once

#include "istreamreader.h"

class StreamReaderBase : public IStreamReader {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(const IID &, void **Object) override {
    if (Object) *Object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator *, ALLOCATOR_PROPERTIES *, IMemAllocator **) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Request(IMediaSample *, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD, IMediaSample **, DWORD_PTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return Flush(); }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Flush() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(DWORD, LONGLONG, DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPointer(LONGLONG, DWORD, LONGLONG *) override { return E_NOTIMPL; }

protected:
  ~StreamReaderBase() = default;
};
