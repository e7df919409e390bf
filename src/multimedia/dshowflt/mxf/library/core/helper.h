// Text forms of labels and keys, hexadecimal digits, big-endian readers and writers and BER
// length writing.
#pragma once

#include "mxftypes.h"

#include <string>

namespace mxfcore {

// 0-15 for a hexadecimal digit of either case, else -1.
int HexDigitValue(char c);

// True when Text starts with Prefix, upper-case letters of Text read as lower case (Prefix is
// written in lower case).
bool StartsWithNoCase(const char *Text, const char *Prefix);

// Fills 16 bytes from any label text: hexadecimal bytes with any separators, both forms that
// UL::ToText writes, "urn:" texts (x-ul, uuid, oid). Missing bytes are 0; always true.
bool ParseULText(UInt8 *Dest, const char *Text);

// Reads hexadecimal bytes ending at the first character that is neither a digit nor a separator
// (blank and tab when Separators is null). Stores at most MaxBytes; leaves Text on the first
// character not consumed and returns the number of bytes stored.
int ParseHexBytes(const char *&Text, int MaxBytes, UInt8 *Dest, const char *Separators = nullptr);

// A dictionary key: a "urn:" label text when 16 bytes fit, else hexadecimal bytes.
int ParseKeyText(const char *Text, int MaxBytes, UInt8 *Dest, const char *Separators = nullptr);

// "3c.0a"
std::string TagToText(UInt16 Tag);

// Lower-case hexadecimal, zero-padded to at least Width digits (at most 30).
std::string Int64ToHexText(Int64 Value, int Width);

// At least 8 digits: how messages write file positions and sizes.
std::string Hex8(Int64 Value);

// Decimal digits, for messages.
std::string Int64ToText(Int64 Value);
std::string UInt64ToText(UInt64 Value);

UInt32 GetU32BE(const UInt8 *Bytes);
UInt64 GetU64BE(const UInt8 *Bytes);

// The first Count bytes (at most 8) as a number, most significant first.
UInt64 GetBigEndian(const UInt8 *Bytes, UInt32 Count);

// Writes the low Count bytes (at most 8) of Value, most significant first.
void PutBigEndian(UInt8 *Dest, UInt64 Value, UInt32 Count);

// Exchanges the first Half bytes with the Half bytes after them.
void SwapHalves(UInt8 *Bytes, UInt32 Half);

// Sixteen bytes read from an object id text: SMPTE's (1.3.52...) become the label 06 0E 2B 34
// followed by the read bytes 3 to 14. True when they did.
bool SmpteLabelFromOid(UInt8 *Bytes);

// Writes a BER length field of Size bytes (0: 4, 8 or 9 bytes as the length needs) and
// returns the number of bytes written. Every caller passes a 9-byte buffer.
UInt32 MakeBER(UInt8 *Buffer, int BufferSize, UInt64 Length, UInt32 Size = 0);

} // namespace mxfcore
