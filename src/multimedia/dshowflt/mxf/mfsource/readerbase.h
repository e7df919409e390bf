// What both readers share: the interlocked count (1 at creation; the last Release deletes), no
// further interfaces, and the slots of the reader contract that do no work here.
#pragma once

#include "istreamreader.h"
#include "qmsync.h"

class ReaderBase : public IStreamReader {
public:
  ReaderBase(const ReaderBase &) = delete;
  ReaderBase &operator=(const ReaderBase &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(const IID &, void **Object) override {
    if (Object) *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&RefCount)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG Left = InterlockedDecrement(&RefCount);
    if (Left == 0) delete this;
    return static_cast<ULONG>(Left);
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
  ReaderBase() = default;
  virtual ~ReaderBase() = default;

private:
  volatile LONG RefCount = 1;
};
