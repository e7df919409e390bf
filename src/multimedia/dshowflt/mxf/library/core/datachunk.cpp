#include "datachunk.h"

#include <cstring>
#include <new>

namespace mxfcore {

DataChunk::DataChunk(UInt32 Count, const UInt8 *Bytes) { SetBytes(Count, Bytes); }

DataChunk::DataChunk(const DataChunkPtr &Other) {
  if (Other) SetBytes(Other->Size, Other->Data);
}

DataChunk::DataChunk(const DataChunk &Other) : RefCount<DataChunk>(), Granularity(Other.Granularity) {
  SetBytes(Other.Size, Other.Data);
}

DataChunk &DataChunk::operator=(const DataChunk &Other) {
  if (this != &Other) {
    Resize(0);
    SetBytes(Other.Size, Other.Data);
  }
  return *this;
}

DataChunk::~DataChunk() { FreeBuffer(); }

void DataChunk::FreeBuffer() {
  if (!BufferNotOwned && Data != Inline) delete[] Data;
  Data = nullptr;
}

bool DataChunk::Resize(UInt32 NewSize, bool Keep) { return Grow(NewSize, NewSize, Keep); }

bool DataChunk::Grow(UInt32 NewSize, UInt64 Wanted, bool Keep) {
  if (NewSize == Size) return true;
  if (NewSize > Capacity || !Data) {
    UInt64 NewCapacity = Wanted > NewSize ? Wanted : NewSize;
    if (Granularity) NewCapacity = (NewCapacity + Granularity - 1) / Granularity * Granularity;
    if (NewCapacity > 0xFFFFFFFFu) NewCapacity = 0xFFFFFFFFu;
    if (NewCapacity == 0) {
      Size = 0;
      return true;
    }
    UInt8 *NewData =
        NewCapacity <= sizeof(Inline) ? Inline : new (std::nothrow) UInt8[static_cast<size_t>(NewCapacity)];
    // Room to spare is only a saving: without it, the exact size may still be had.
    if (!NewData && NewCapacity > NewSize) return Grow(NewSize, NewSize, Keep);
    if (!NewData) return false;
    if (Keep && Size && NewData != Data) std::memcpy(NewData, Data, Size);
    FreeBuffer();
    Data = NewData;
    BufferNotOwned = false;
    Capacity = static_cast<UInt32>(NewCapacity);
  }
  Size = NewSize;
  return true;
}

bool DataChunk::SetBytes(UInt32 Count, const UInt8 *Bytes, UInt32 Offset) {
  if (Count == 0) return true;
  if (!Bytes) return false;
  UInt64 End = static_cast<UInt64>(Offset) + Count;
  if (End > 0xFFFFFFFFu) return false;
  if (End > Size) {
    // Bytes from this chunk itself must survive a move of the buffer.
    if (Data && Bytes >= Data && Bytes < Data + Capacity && End > Capacity) {
      DataChunk Copy(Count, Bytes);
      if (Copy.Size != Count) return false;
      return SetBytes(Count, Copy.Data, Offset);
    }
    UInt32 OldSize = Size;
    // Appends double the capacity: a buffer built by many appends is copied O(log n) times,
    // not once per append.
    if (!Grow(static_cast<UInt32>(End), 2 * static_cast<UInt64>(Capacity))) return false;
    // Bytes between the old end and the offset are not left undefined.
    if (Offset > OldSize) std::memset(Data + OldSize, 0, Offset - OldSize);
  }
  std::memmove(Data + Offset, Bytes, Count);
  return true;
}

bool DataChunk::AppendBytes(UInt32 Count, const UInt8 *Bytes) { return SetBytes(Count, Bytes, Size); }

bool DataChunk::AppendChunk(const DataChunkPtr &Other) {
  if (!Other) return true;
  return AppendBytes(Other->Size, Other->Data);
}

bool DataChunk::SetAt(const DataChunkPtr &Other, UInt32 Offset) {
  if (!Other) return true;
  return SetBytes(Other->Size, Other->Data, Offset);
}

void DataChunk::WrapBuffer(UInt8 *Buffer, UInt32 BufferSize) {
  FreeBuffer();
  if (!Buffer) BufferSize = 0;
  Data = Buffer;
  Capacity = BufferSize;
  Size = BufferSize;
  BufferNotOwned = Buffer != nullptr;
}

std::string DataChunk::HexText() const {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  if (!Size) return Text;
  Text.reserve(static_cast<size_t>(Size) * 3);
  for (UInt32 i = 0; i < Size; i++) {
    if (i) Text += ' ';
    Text += Digits[Data[i] >> 4];
    Text += Digits[Data[i] & 0x0F];
  }
  return Text;
}

} // namespace mxfcore
