// The reader contract over a file descriptor for the benchmarks: only the synchronous read and
// the length work; reads and the bytes they bring are counted.
#pragma once

#include "streamreaderbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FileReader : public StreamReaderBase {
public:
  explicit FileReader(int Descriptor) : Fd(Descriptor) {}
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Count; }
  ULONG STDMETHODCALLTYPE Release() override { return --Count; }
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) override {
    Reads++;
    const ssize_t Got = pread(Fd, Buffer, static_cast<size_t>(Length), Position);
    if (Got > 0) BytesRead += Got;
    return Got == Length ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Length(LONGLONG *Total, LONGLONG *Available) override {
    struct stat Info;
    if (fstat(Fd, &Info) != 0) return E_FAIL;
    if (Total) *Total = Info.st_size;
    if (Available) *Available = Info.st_size;
    return S_OK;
  }
  long Reads = 0;
  long long BytesRead = 0;

private:
  int Fd;
  ULONG Count = 1;
};
