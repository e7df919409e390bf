#include "klvbuilder.h"

namespace qmtest {

using namespace mxfcore;

void Append(Bytes &To, const Bytes &More) { To.insert(To.end(), More.begin(), More.end()); }

void AppendBE(Bytes &To, UInt64 Value, int Count) {
  for (int i = Count - 1; i >= 0; i--) To.push_back(static_cast<UInt8>(Value >> (8 * i)));
}

Bytes Key(const char *Hex) { return FromHex(Hex); }

Bytes KLV(const Bytes &K, const Bytes &Value) {
  Bytes Out = K;
  Out.push_back(0x83);
  AppendBE(Out, Value.size(), 3);
  Append(Out, Value);
  return Out;
}

Bytes LocalItem(UInt16 Tag, const Bytes &Value) {
  Bytes Out;
  AppendBE(Out, Tag, 2);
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

} // namespace qmtest
