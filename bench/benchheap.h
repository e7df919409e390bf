// The heap in use through operator new, and its peak, for the benchmarks: each block carries
// its size in front of it. Include it in one source file of a program only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace benchheap {
inline size_t Now = 0, Peak = 0;
const size_t Prefix = alignof(std::max_align_t);
// Starts a new peak from what is in use now; returns that.
inline size_t Mark() { return Peak = Now; }
} // namespace benchheap

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t Size) {
  unsigned char *Block = static_cast<unsigned char *>(std::malloc(Size + benchheap::Prefix));
  if (!Block) throw std::bad_alloc();
  *reinterpret_cast<size_t *>(Block) = Size;
  benchheap::Now += Size;
  if (benchheap::Now > benchheap::Peak) benchheap::Peak = benchheap::Now;
  return Block + benchheap::Prefix;
}
void *operator new[](size_t Size) { return operator new(Size); }
void *operator new(size_t Size, const std::nothrow_t &) noexcept {
  try {
    return operator new(Size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *Pointer) noexcept {
  if (!Pointer) return;
  unsigned char *Block = static_cast<unsigned char *>(Pointer) - benchheap::Prefix;
  benchheap::Now -= *reinterpret_cast<size_t *>(Block);
  std::free(Block);
}
void operator delete[](void *Pointer) noexcept { operator delete(Pointer); }
void operator delete(void *Pointer, size_t) noexcept { operator delete(Pointer); }
void operator delete[](void *Pointer, size_t) noexcept { operator delete(Pointer); }
#pragma GCC diagnostic pop
