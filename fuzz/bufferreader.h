// The reader the demultiplexer fuzz targets open their input through: the bytes in memory.
#pragma once

#include "streamreaderbase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Serves reads straight from memory the caller keeps alive, refusing out-of-range requests whole.
// Release only counts and never deletes, so a reader can live on the stack, as OpenThroughCore's
// does.
class BufferReader : public StreamReaderBase {
public:
  BufferReader(const uint8_t *Bytes, size_t Size) : Data(Bytes), Count(static_cast<LONGLONG>(Size)) {}
  ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
  ULONG STDMETHODCALLTYPE Release() override { return --References; }
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) override {
    // Subtracting avoids overflow in Position + Length: with Count 10, Position 8 allows 2 bytes,
    // not 3.
    if (Position < 0 || Length < 0 || Position > Count || Length > Count - Position) return S_FALSE;
    std::memcpy(Buffer, Data + Position, static_cast<size_t>(Length));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Length(LONGLONG *Total, LONGLONG *Available) override {
    if (Total) *Total = Count;
    if (Available) *Available = Count;
    return S_OK;
  }

private:
  const uint8_t *Data;
  LONGLONG Count;
  ULONG References = 1;
};
