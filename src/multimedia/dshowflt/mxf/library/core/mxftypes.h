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

} // namespace mxfcore
