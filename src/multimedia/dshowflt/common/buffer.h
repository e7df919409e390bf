// Growable byte buffers that differ only in the heap they use. Invariants: 0 <= Size <= Capacity;
// Data is null only while Capacity is 0. Growth is exact: no slack is added.
#pragma once

#include "qmcom.h"

#include <cstddef>
#include <cstdint>

#define QM_BUFFER_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

class CBaseBuffer {
public:
  typedef void (*FreeCallback)(void *Block);
  // Block may be null; returns the new block, or null (the old block is then untouched).
  typedef void *(*ReallocCallback)(void *Block, size_t Bytes);

  virtual ~CBaseBuffer();
  CBaseBuffer(const CBaseBuffer &) = delete;
  CBaseBuffer &operator=(const CBaseBuffer &) = delete;

  // Frees the block; size and capacity become 0.
  virtual void Free();
  // True when the capacity is at least Bytes, growing it to exactly Bytes when needed; false (and
  // the buffer unchanged) when that fails.
  virtual bool Reserve(int32_t Bytes);

  // Copies Count bytes behind the used part: S_OK; E_OUTOFMEMORY (buffer unchanged) when the block
  // cannot grow or the size would pass 2^31 - 1; E_INVALIDARG for a negative count, E_POINTER for
  // null bytes.
  HRESULT Append(const void *Bytes, int32_t Count);
  // Size 0; the block is kept.
  void Empty() { Used = 0; }

  BYTE *Data() const { return Block; }
  int32_t Size() const { return Used; }
  int32_t Capacity() const { return Allocated; }

  friend HRESULT BufferPrintf(CBaseBuffer *Buffer, const char *Format, ...) QM_BUFFER_PRINTF_FORMAT(2, 3);

protected:
  CBaseBuffer(FreeCallback Free, ReallocCallback Realloc) : FreeBlock(Free), ReallocBlock(Realloc) {}
  void ReleaseBlock();
  void SwapStorage(CBaseBuffer &Other);

private:
  BYTE *Block = nullptr;
  int32_t Used = 0;
  int32_t Allocated = 0;
  FreeCallback FreeBlock;
  ReallocCallback ReallocBlock;
};

// Prints into the buffer from its start: reserves the formatted length + 1 and sets the size to
// count the terminating zero. S_OK; E_OUTOFMEMORY when the block cannot grow; E_POINTER for a null
// buffer or format; E_FAIL (size 0) when formatting fails.
HRESULT BufferPrintf(CBaseBuffer *Buffer, const char *Format, ...) QM_BUFFER_PRINTF_FORMAT(2, 3);

// An object a CBuffer owns and deletes with its block.
class CBufferAttachment {
public:
  virtual ~CBufferAttachment() = default;
};

// On the runtime heap (malloc, realloc, free).
class CBuffer : public CBaseBuffer {
public:
  CBuffer();
  ~CBuffer() override;
  // Frees the block and deletes the attached object.
  void Free() override;
  // Takes ownership of Object, deleting any earlier one.
  void Attach(CBufferAttachment *Object);
  CBufferAttachment *Attached() const { return Attachment; }

private:
  CBufferAttachment *Attachment = nullptr;
};

// On the process heap; a CHeapBuffer made with new lives on the process heap itself.
class CHeapBuffer : public CBaseBuffer {
public:
  CHeapBuffer();
  // Exchanges block, size and capacity with Other: S_OK, or E_POINTER for null.
  HRESULT Swap(CHeapBuffer *Other);

  static void *operator new(size_t Bytes) noexcept;
  static void operator delete(void *Object) noexcept;
};
