// The bytes a test program holds allocated, for tests that repeat work and compare: natively
// AddressSanitizer's count of live allocations, in the windows build the busy blocks of every
// heap of the process (Wine reports no process memory counters).
#pragma once

namespace qmtest {

// -1 where there is no count (a native build without AddressSanitizer).
long long BytesInUse();

} // namespace qmtest
