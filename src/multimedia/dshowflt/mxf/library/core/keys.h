// What a key is, read from its bytes: the SMPTE prefix, partition packs, fill, generic-container
// items. The library's walks and the demultiplexer ask here, so that a key is judged one way
// everywhere. Each test reads the 16 bytes of a key unless it says fewer.
#pragma once

#include "identifier.h"
#include "mxftypes.h"

namespace mxfcore {

// 06 0E 2B 34: every SMPTE universal label, and so every MXF key, starts with these.
extern const UInt8 SmpteLabelPrefix[4];

// The first four bytes are the SMPTE prefix.
bool IsSMPTELabel(const UInt8 *Bytes);
bool IsSMPTELabel(const UL &Label);

// The first two bytes are those of the prefix (06 0E): two bytes read ahead say whether a key
// may start here.
bool StartsLikeSmpteKey(const UInt8 *TwoBytes);

// 06 0E 2B 34 02 05 01 01 0D 01 02, the bytes every partition pack key (and the primer and the
// random index pack) starts with: the run-in ends at the first of them.
const UInt32 PartitionKeyStartSize = 11;
bool StartsLikePartitionKey(const UInt8 *Bytes);

// Byte 13 of a pack key of that family.
enum class PackKind : UInt8 { Header = 0x02, Body = 0x03, Footer = 0x04, Primer = 0x05, RandomIndex = 0x11 };

// Header, body and footer partition pack keys and the primer pack key (version byte 01); the
// random index pack is none.
bool IsPartitionKey(const UInt8 *Key);

// A header, body or footer partition pack key: a partition starts here. The primer and the
// random index pack do not start one.
bool IsPartitionPackKey(const UInt8 *Key);

// The fill key (KLVFill) in every byte but the version byte.
bool IsFillKey(const UInt8 *Key);
bool IsFillKey(const UL &Key);

// A generic-container item key, essence element or system item: 06 0E 2B 34, byte 6 01, bytes
// 8-10 0D 01 03. Bytes 4 and 5 tell the two apart; bytes 7 (version) and 11 (mapping kind) vary
// between writers.
bool IsGenericContainerKey(const UInt8 *Key);

} // namespace mxfcore
