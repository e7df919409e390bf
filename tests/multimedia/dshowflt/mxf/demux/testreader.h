// A reader (IStreamReader) for tests, over bytes in memory or over a file read on each call,
// with counters of what the demultiplexer asked of it.
#pragma once

#include "streamreaderbase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qmtest {

class TestReader : public StreamReaderBase {
public:
  // Over a copy of Bytes.
  static TestReader *OverMemory(std::vector<uint8_t> Bytes);
  // Over the file at Path, opened for each read; null when it cannot be opened.
  static TestReader *OverFile(const std::string &Path);

  HRESULT STDMETHODCALLTYPE QueryInterface(const IID &Iid, void **Object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator *, ALLOCATOR_PROPERTIES *, IMemAllocator **) override;
  HRESULT STDMETHODCALLTYPE Request(IMediaSample *, DWORD_PTR) override;
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD, IMediaSample **, DWORD_PTR *) override;
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample *) override;
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) override;
  HRESULT STDMETHODCALLTYPE Length(LONGLONG *Total, LONGLONG *Available) override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE Flush() override;
  HRESULT STDMETHODCALLTYPE Seek(DWORD, LONGLONG, DWORD, ULONGLONG *) override;
  HRESULT STDMETHODCALLTYPE SetPointer(LONGLONG, DWORD, LONGLONG *) override;

  // Faults to simulate.
  bool FailLength = false;
  bool FailReads = false;
  // What was asked: reads, and calls of slots the input side must not use.
  int SyncReads = 0;
  int64_t BytesRead = 0; // the bytes those reads gave
  int OtherCalls = 0;
  LONG References = 1;

private:
  TestReader() {}
  virtual ~TestReader() {}
  bool FromFile = false;
  std::string Path;
  std::vector<uint8_t> Bytes;
  int64_t Size = 0;
};

// Holds one reference for a test's scope.
struct ReaderRelease {
  void operator()(TestReader *Reader) const {
    if (Reader) Reader->Release();
  }
};
typedef std::unique_ptr<TestReader, ReaderRelease> TestReaderHold;

} // namespace qmtest
