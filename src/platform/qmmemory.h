// The process heap and COM task memory: the real calls in the windows build, the same names
// natively over the C runtime's heap.
#pragma once

#include "qmcom.h"

#include <cstddef>

#ifndef _WIN32

typedef void *HANDLE;
typedef size_t SIZE_T;

// The native build has one heap; its handle only has to be non-null. HeapAlloc and HeapReAlloc
// take flags 0 only.
typedef int BOOL;

HANDLE GetProcessHeap();
void *HeapAlloc(HANDLE Heap, DWORD Flags, SIZE_T Bytes);
void *HeapReAlloc(HANDLE Heap, DWORD Flags, void *Block, SIZE_T Bytes);
BOOL HeapFree(HANDLE Heap, DWORD Flags, void *Block);

void *CoTaskMemAlloc(SIZE_T Bytes);
void CoTaskMemFree(void *Block);

namespace qmplatform {
// Test hook of the native build only: the next Count task-memory allocations fail.
void FailNextTaskMemAllocs(int Count);
} // namespace qmplatform

#endif
