/*
 * Plain and nothrow operator new both go through Allocate, which counts the request and returns a
 * malloc block, or null once the thread's countdown stands at zero.
 */
#include "allocationfailure.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread: allocations still to let through before the failing one (-1: none pending), and
// whether it came.
thread_local long Countdown = -1;
thread_local bool Failed = false;
thread_local size_t Made = 0;

void *Allocate(size_t Bytes) noexcept {
  Made++;
  // With Skip 2, two requests take the countdown to 0; the third fails and leaves -1.
  if (Countdown == 0) {
    Countdown = -1;
    Failed = true;
    return nullptr;
  }
  if (Countdown > 0) Countdown--;
  // malloc(0) may return null, which would pass for a failure.
  return std::malloc(Bytes ? Bytes : 1);
}

} // namespace

namespace qmtest {

void FailAllocationAfter(size_t Skip) {
  Countdown = static_cast<long>(Skip);
  Failed = false;
  Made = 0;
}

bool AllocationFailed() {
  const bool Came = Failed;
  Countdown = -1;
  Failed = false;
  return Came;
}

void CountAllocations() {
  Countdown = -1;
  Failed = false;
  Made = 0;
}

size_t AllocationsMade() { return Made; }

} // namespace qmtest

void *operator new(size_t Bytes) {
  // The block, hiding the thread's counter of that name.
  void *Made = Allocate(Bytes);
  if (!Made) throw std::bad_alloc();
  return Made;
}
void *operator new(size_t Bytes, const std::nothrow_t &) noexcept { return Allocate(Bytes); }
void operator delete(void *Block) noexcept { std::free(Block); }
void operator delete(void *Block, size_t) noexcept { std::free(Block); }
void operator delete(void *Block, const std::nothrow_t &) noexcept { std::free(Block); }
