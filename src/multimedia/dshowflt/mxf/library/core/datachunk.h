// A growable byte buffer with size, capacity and allocation step.
#pragma once

#include "mxftypes.h"
#include "refcount.h"

#include <string>

namespace mxfcore {

class DataChunk;
typedef SmartPtr<DataChunk> DataChunkPtr;

// Invariants: Size never exceeds Capacity, and Data is set whenever Size is not 0. A growth
// that cannot be allocated, or whose size does not fit in 32 bits, leaves the chunk as it was
// and reports false.
class DataChunk : public RefCount<DataChunk> {
public:
  DataChunk() {}
  DataChunk(UInt32 Count, const UInt8 *Bytes);
  explicit DataChunk(const DataChunkPtr &Other);
  DataChunk(const DataChunk &Other);
  DataChunk &operator=(const DataChunk &Other);
  ~DataChunk() override;

  bool Resize(UInt32 NewSize, bool Keep = true);
  bool AppendChunk(const DataChunkPtr &Other);
  bool AppendBytes(UInt32 Count, const UInt8 *Bytes);
  // Copies the other chunk's bytes to Offset, growing this chunk when they reach past its end.
  bool SetAt(const DataChunkPtr &Other, UInt32 Offset = 0);
  bool SetBytes(UInt32 Count, const UInt8 *Bytes, UInt32 Offset = 0);
  // Makes the chunk show a buffer that belongs to someone else; it is never freed here, and the
  // first growth past its capacity moves the bytes into a buffer of the chunk's own.
  void WrapBuffer(UInt8 *Buffer, UInt32 BufferSize);

  // "06 0e 2b": two lower-case digits a byte, one blank between bytes.
  std::string HexText() const;

  UInt32 GetSize() const { return Size; }
  UInt32 GetCapacity() const { return Capacity; }
  UInt32 GetGranularity() const { return Granularity; }
  void SetGranularity(UInt32 Step) { Granularity = Step; }
  bool IsBufferNotOwned() const { return BufferNotOwned; }
  UInt8 *GetData() { return Data; }
  const UInt8 *GetData() const { return Data; }

private:
  void FreeBuffer();
  // Sets the size to NewSize; a new buffer gets a capacity of at least Wanted.
  bool Grow(UInt32 NewSize, UInt64 Wanted, bool Keep = true);

  UInt32 Capacity = 0;
  UInt32 Granularity = 0;
  bool BufferNotOwned = false;
  UInt32 Size = 0;
  UInt8 *Data = nullptr;
  // A buffer of up to 16 bytes (an integer, an identity, a label: most values of metadata)
  // lives here instead of in a block of its own.
  UInt8 Inline[16];
};

} // namespace mxfcore
