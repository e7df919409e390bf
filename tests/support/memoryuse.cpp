/*
 * Totals live heap allocations by walking the process heaps on Windows, or by asking
 * AddressSanitizer where it is built in.
 */
#include "memoryuse.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__SANITIZE_ADDRESS__)
#include <cstddef>
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qmtest {

long long BytesInUse() {
#ifdef _WIN32
  HANDLE Heaps[64];
  const DWORD Count = GetProcessHeaps(64, Heaps);
  long long Total = 0;
  for (DWORD Index = 0; Index < Count && Index < 64; Index++) {
    // The lock keeps other threads from changing the heap during the walk; a heap that cannot be
    // locked is left out.
    if (!HeapLock(Heaps[Index])) continue;
    PROCESS_HEAP_ENTRY Entry;
    // A null lpData makes HeapWalk start at the first entry.
    Entry.lpData = nullptr;
    while (HeapWalk(Heaps[Index], &Entry))
      if (Entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) Total += Entry.cbData;
    HeapUnlock(Heaps[Index]);
  }
  return Total;
#elif defined(__SANITIZE_ADDRESS__)
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  return -1;
#endif
}

} // namespace qmtest
