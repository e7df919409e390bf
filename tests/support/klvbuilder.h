// Hand-made KLVs and partition pack keys for tests that build files byte by byte.
#pragma once

#include "bytes.h"

namespace qmtest {

void Append(Bytes &To, const Bytes &More);

// The low Count bytes of Value, most significant first.
void AppendBE(Bytes &To, mxfcore::UInt64 Value, int Count);

Bytes Key(const char *Hex);

// Key, 4-byte BER length, value.
Bytes KLV(const Bytes &K, const Bytes &Value);

// A local-set item: 2-byte tag, 2-byte length, value.
Bytes LocalItem(mxfcore::UInt16 Tag, const Bytes &Value);

// A fill KLV of Size zero bytes; Version is byte 7 of its key.
Bytes Fill(mxfcore::UInt32 Size, mxfcore::UInt8 Version = 0x01);

// A frame-wrapped picture element of Size bytes 0x55.
Bytes Picture(mxfcore::UInt32 Size);

// A partition pack key: Kind is byte 13 (0x02 header, 0x03 body, 0x04 footer, ...), Status byte 14.
Bytes PackKey(mxfcore::UInt8 Kind, mxfcore::UInt8 Status = 0x04);

// Header metadata of Count MultipleDescriptor sets, 68 bytes each, each naming the next through
// one SubDescriptorUIDs entry (the last names a set that is not there).
Bytes DescriptorChain(mxfcore::UInt32 Count);

} // namespace qmtest
