/*
 * Assembles KLV byte strings from hexadecimal keys, big-endian numbers and filler values. KLV and
 * LocalItem add the length in front of a value, and the other builders go through them.
 */
#include "klvbuilder.h"

namespace qmtest {

using namespace mxfcore;

void Append(Bytes &To, const Bytes &More) { To.insert(To.end(), More.begin(), More.end()); }

void AppendBE(Bytes &To, UInt64 Value, int Count) {
  // Value 0x0123 with Count 3 gives 00 01 23; higher bytes that do not fit are dropped.
  for (int i = Count - 1; i >= 0; i--) To.push_back(static_cast<UInt8>(Value >> (8 * i)));
}

Bytes Key(const char *Hex) { return FromHex(Hex); }

Bytes KLV(const Bytes &K, const Bytes &Value) {
  Bytes Out = K;
  // 0x83 announces three length bytes, so a value must stay below 2^24 bytes.
  Out.push_back(0x83);
  AppendBE(Out, Value.size(), 3);
  Append(Out, Value);
  return Out;
}

Bytes LocalItem(UInt16 Tag, const Bytes &Value) {
  Bytes Out;
  AppendBE(Out, Tag, 2);
  // The two-byte length limits an item's value to 65535 bytes.
  AppendBE(Out, Value.size(), 2);
  Append(Out, Value);
  return Out;
}

Bytes Fill(UInt32 Size, UInt8 Version) {
  Bytes K = Key("06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00");
  K[7] = Version;
  return KLV(K, Bytes(Size, 0));
}

Bytes Picture(UInt32 Size) { return KLV(Key("06 0E 2B 34 01 02 01 01 0D 01 03 01 15 01 05 00"), Bytes(Size, 0x55)); }

Bytes PackKey(UInt8 Kind, UInt8 Status) {
  Bytes K = Key("06 0E 2B 34 02 05 01 01 0D 01 02 01 01 00 00 00");
  K[13] = Kind;
  K[14] = Status;
  return K;
}

Bytes DescriptorChain(UInt32 Count) {
  const Bytes SetKey = Key("06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 44 00");
  Bytes Out;
  // A set takes 16 key + 4 length + 48 value = 68 bytes, so this reserve avoids regrowth.
  Out.reserve(static_cast<size_t>(Count) * 70);
  auto Identity = [](UInt32 N) {
    Bytes Id(16, 0x5A);
    Id[0] = 0x40;
    for (int i = 0; i < 4; i++) Id[12 + i] = static_cast<UInt8>(N >> (24 - 8 * i));
    return Id;
  };
  for (UInt32 i = 0; i < Count; i++) {
    Bytes Value = FromHex("3c 0a 00 10");
    Append(Value, Identity(i));
    // The item length 0x18 is 24: an entry count of 1, an entry size of 16, then the 16-byte
    // identity appended next.
    Append(Value, FromHex("3f 01 00 18 00 00 00 01 00 00 00 10"));
    Append(Value, Identity(i + 1));
    Append(Out, KLV(SetKey, Value));
  }
  return Out;
}

} // namespace qmtest
