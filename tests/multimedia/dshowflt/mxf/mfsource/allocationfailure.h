// Allocation failures on demand for the test program: the program's operator new (throwing and
// non-throwing) is replaced by one that can be told to fail one allocation of the calling
// thread, the way a real shortage would (bad_alloc, or null for nothrow new). Other threads
// (the work queue's) are never failed.
#pragma once

#include <cstddef>

namespace qmtest {

// The allocation after Skip more of this thread's succeeds fails; later ones succeed again.
void FailAllocationAfter(size_t Skip);
// Whether the failure asked for happened; no further one is pending afterwards.
bool AllocationFailed();
// Counts this thread's allocations from now on, failing none.
void CountAllocations();
// This thread's allocations since the last FailAllocationAfter or CountAllocations.
size_t AllocationsMade();

} // namespace qmtest
