// What both readers share: the interlocked count (1 at creation; the last Release deletes), no
// further interfaces, and the slots of the reader contract that do no work here.
#pragma once

#include "comobject.h"
#include "istreamreader.h"

class ReaderBase : public ComObject<IStreamReader> {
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

protected:
  ReaderBase() : ComObject<IStreamReader>(1) {}
};
