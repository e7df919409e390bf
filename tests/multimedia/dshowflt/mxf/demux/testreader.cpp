/*
 * Serves positioned synchronous reads from a byte vector or from a file, and counts what it is
 * asked. Both factories fix the size once, and reads and length queries then work from that size.
 * The two fault switches are looked at on each call, so a test can turn them on after the
 * demultiplexer has connected. The remaining stream calls only raise a shared counter and fail
 * with E_NOTIMPL.
 */
#include "testreader.h"

#include <cstdio>
#include <cstring>

namespace qmtest {

TestReader *TestReader::OverMemory(std::vector<uint8_t> Data) {
  TestReader *Reader = new TestReader();
  Reader->Bytes = std::move(Data);
  // Taken from the member, since Data has been moved from.
  Reader->Size = static_cast<int64_t>(Reader->Bytes.size());
  return Reader;
}

TestReader *TestReader::OverFile(const std::string &FilePath) {
  FILE *In = std::fopen(FilePath.c_str(), "rb");
  if (!In) return nullptr;
  std::fseek(In, 0, SEEK_END);
  const long End = std::ftell(In);
  std::fclose(In);
  TestReader *Reader = new TestReader();
  Reader->FromFile = true;
  Reader->Path = FilePath;
  Reader->Size = End;
  return Reader;
}

// IUnknown alone, unlike the product's readers: a demultiplexer that asks is seen in the counts.
HRESULT TestReader::QueryInterface(const IID &Iid, void **Object) {
  static const QITAB Interfaces[] = {{nullptr, 0}};
  return QISearch(this, Interfaces, Iid, Object);
}

HRESULT TestReader::RequestAllocator(IMemAllocator *, ALLOCATOR_PROPERTIES *, IMemAllocator **) {
  OtherCalls++;
  return E_NOTIMPL;
}
HRESULT TestReader::Request(IMediaSample *, DWORD_PTR) {
  OtherCalls++;
  return E_NOTIMPL;
}
HRESULT TestReader::WaitForNext(DWORD, IMediaSample **, DWORD_PTR *) {
  OtherCalls++;
  return E_NOTIMPL;
}
HRESULT TestReader::SyncReadAligned(IMediaSample *) {
  OtherCalls++;
  return E_NOTIMPL;
}

HRESULT TestReader::SyncRead(LONGLONG Position, LONG Count, BYTE *Buffer) {
  // Counted before any check, so failed and rejected reads show too; BytesRead grows only after a
  // successful copy.
  SyncReads++;
  if (FailReads) return E_FAIL;
  if (Position < 0 || Count < 0) return E_INVALIDARG;
  // A position at or past the end leaves nothing to give, which is a short read and not an error.
  // With Size 100, 20 bytes asked at 90 give 10 and S_FALSE.
  int64_t Available = Position >= Size ? 0 : Size - Position;
  const int64_t Got = Count < Available ? Count : Available;
  if (Got > 0) {
    if (FromFile) {
      FILE *In = std::fopen(Path.c_str(), "rb");
      if (!In) return E_FAIL;
      std::fseek(In, static_cast<long>(Position), SEEK_SET);
      const size_t Read = std::fread(Buffer, 1, static_cast<size_t>(Got), In);
      std::fclose(In);
      // Got was already cut to the size, so fewer bytes here mean the file no longer matches it or
      // the read failed.
      if (Read != static_cast<size_t>(Got)) return E_FAIL;
    } else {
      std::memcpy(Buffer, Bytes.data() + Position, static_cast<size_t>(Got));
    }
    BytesRead += Got;
  }
  return Got == Count ? S_OK : S_FALSE;
}

HRESULT TestReader::Length(LONGLONG *Total, LONGLONG *Available) {
  if (FailLength) return E_FAIL;
  if (Total) *Total = Size;
  if (Available) *Available = Size;
  return S_OK;
}

HRESULT TestReader::BeginFlush() {
  OtherCalls++;
  return E_NOTIMPL;
}
HRESULT TestReader::EndFlush() {
  OtherCalls++;
  return E_NOTIMPL;
}
HRESULT TestReader::Flush() {
  OtherCalls++;
  return E_NOTIMPL;
}
HRESULT TestReader::Seek(DWORD, LONGLONG, DWORD, ULONGLONG *) {
  OtherCalls++;
  return E_NOTIMPL;
}
HRESULT TestReader::SetPointer(LONGLONG, DWORD, LONGLONG *) {
  OtherCalls++;
  return E_NOTIMPL;
}

} // namespace qmtest
