// Fixed-width integer names used throughout the MXF library.
#pragma once

#include <cstdint>

namespace mxfcore {

typedef int8_t Int8;
typedef uint8_t UInt8;
typedef int16_t Int16;
typedef uint16_t UInt16;
typedef int32_t Int32;
typedef uint32_t UInt32;
typedef int64_t Int64;
typedef uint64_t UInt64;

// Byte positions and lengths; -1 means unknown or failed.
typedef Int64 Position;
typedef Int64 Length;

// No real file reaches 2^62 bytes: a position or offset beyond it is past any end, and keeping
// every position at or below it leaves room for a run-in, a key and a length on top without
// overflow. The walks over a file stop at it.
const Position MaxPosition = static_cast<Position>(1) << 62;

// Every read of a file is fewer bytes than this (4 GiB): reads take a 32-bit size, and the 32-bit
// module could not hold more. A metadata object, or a header's metadata, this long or longer is
// refused, not read.
const UInt64 ReadSizeLimit = static_cast<UInt64>(1) << 32;

} // namespace mxfcore
