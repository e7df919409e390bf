// A reader (IStreamReader) for tests, over bytes in memory or over a file read on each call,
// with counters of what the demultiplexer asked of it.
#pragma once

#include "comobject.h"
#include "comptr.h"
#include "streamreaderbase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmtest {

class TestReader final : public ComObject<StreamReaderBase> {
public:
  // Over a copy of Bytes.
  static TestReader *OverMemory(std::vector<uint8_t> Bytes);
  // Over the file at Path, opened for each read; null when it cannot be opened.
  static TestReader *OverFile(const std::string &Path);

  HRESULT STDMETHODCALLTYPE QueryInterface(const IID &Iid, void **Object) override;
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

private:
  TestReader() : ComObject(1) {}
  ~TestReader() override = default;
  bool FromFile = false;
  std::string Path;
  std::vector<uint8_t> Bytes;
  int64_t Size = 0;
};

// Holds one reference for a test's scope.
typedef ComPtr<TestReader> TestReaderHold;

} // namespace qmtest
