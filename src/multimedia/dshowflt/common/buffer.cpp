/*
 * Keeps one block per buffer and reaches its heap only through the two callbacks given at
 * construction, so growth, appending and printing are shared by both buffer classes. Append and
 * BufferPrintf get their room from Reserve before they write.
 */
#include "buffer.h"

#include "qmmemory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CBaseBuffer::~CBaseBuffer() { ReleaseBlock(); }

void CBaseBuffer::ReleaseBlock() {
  if (Block) FreeBlock(Block);
  Block = nullptr;
  Used = 0;
  Allocated = 0;
}

void CBaseBuffer::Free() { ReleaseBlock(); }

bool CBaseBuffer::Reserve(int32_t Bytes) {
  if (Bytes <= Allocated) return true;
  // Kept apart from Block so that a failed growth loses neither the old block nor its contents.
  void *Grown = ReallocBlock(Block, static_cast<size_t>(Bytes));
  if (!Grown) return false;
  Block = static_cast<BYTE *>(Grown);
  Allocated = Bytes;
  return true;
}

// Bytes must not point into this buffer's own block, since Reserve may move it before the copy.
HRESULT CBaseBuffer::Append(const void *Bytes, int32_t Count) {
  if (Count < 0) return E_INVALIDARG;
  if (Count == 0) return S_OK;
  if (!Bytes) return E_POINTER;
  // Keeps Used + Count from overflowing: with Used at 2147483640, a Count of 10 exceeds the 7
  // left.
  if (Count > INT32_MAX - Used) return E_OUTOFMEMORY;
  if (!Reserve(Used + Count)) return E_OUTOFMEMORY;
  std::memcpy(Block + Used, Bytes, static_cast<size_t>(Count));
  Used += Count;
  return S_OK;
}

// The callbacks stay behind, so both buffers must use the same heap.
void CBaseBuffer::SwapStorage(CBaseBuffer &Other) {
  BYTE *OtherBlock = Other.Block;
  int32_t OtherUsed = Other.Used, OtherAllocated = Other.Allocated;
  Other.Block = Block;
  Other.Used = Used;
  Other.Allocated = Allocated;
  Block = OtherBlock;
  Used = OtherUsed;
  Allocated = OtherAllocated;
}

HRESULT BufferPrintf(CBaseBuffer *Buffer, const char *Format, ...) {
  if (!Buffer || !Format) return E_POINTER;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  va_list Arguments;
  va_start(Arguments, Format);
  // Measures only; the list is then spent and must be started again to print. "ab" gives 2,
  // reserves 3 and sets Used to 3.
  int Length = std::vsnprintf(nullptr, 0, Format, Arguments);
  va_end(Arguments);
  if (Length < 0) {
    Buffer->Used = 0;
    return E_FAIL;
  }
  if (Length == INT32_MAX || !Buffer->Reserve(Length + 1)) return E_OUTOFMEMORY;
  va_start(Arguments, Format);
  int Printed = std::vsnprintf(reinterpret_cast<char *>(Buffer->Block), static_cast<size_t>(Length) + 1, Format,
                               Arguments);
  va_end(Arguments);
#pragma GCC diagnostic pop
  if (Printed < 0) {
    Buffer->Used = 0;
    return E_FAIL;
  }
  Buffer->Used = Printed + 1;
  return S_OK;
}

namespace {

void RuntimeFree(void *Block) { std::free(Block); }
void *RuntimeRealloc(void *Block, size_t Bytes) { return std::realloc(Block, Bytes); }

void ProcessHeapFree(void *Block) { HeapFree(GetProcessHeap(), 0, Block); }
void *ProcessHeapRealloc(void *Block, size_t Bytes) {
  // HeapReAlloc needs an existing block, so the first growth allocates.
  return Block ? HeapReAlloc(GetProcessHeap(), 0, Block, Bytes) : HeapAlloc(GetProcessHeap(), 0, Bytes);
}

} // namespace

CBuffer::CBuffer() : CBaseBuffer(RuntimeFree, RuntimeRealloc) {}

CBuffer::~CBuffer() { delete Attachment; }

void CBuffer::Free() {
  CBaseBuffer::Free();
  delete Attachment;
  // Cleared so that the destructor or a later Attach doesn't delete it again.
  Attachment = nullptr;
}

void CBuffer::Attach(CBufferAttachment *Object) {
  // Attaching the same object again would otherwise delete it and keep a dangling pointer.
  if (Object == Attachment) return;
  delete Attachment;
  Attachment = Object;
}

CHeapBuffer::CHeapBuffer() : CBaseBuffer(ProcessHeapFree, ProcessHeapRealloc) {}

HRESULT CHeapBuffer::Swap(CHeapBuffer *Other) {
  if (!Other) return E_POINTER;
  SwapStorage(*Other);
  return S_OK;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void *CHeapBuffer::operator new(size_t Bytes) noexcept { return HeapAlloc(GetProcessHeap(), 0, Bytes); }

void CHeapBuffer::operator delete(void *Object) noexcept {
  if (Object) HeapFree(GetProcessHeap(), 0, Object);
}
