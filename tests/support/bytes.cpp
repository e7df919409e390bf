/*
 * Turns hexadecimal text into byte vectors and back, and joins vectors. Reading pairs up digits as
 * they come, so separators may fall anywhere.
 */
#include "bytes.h"

#include <cstdio>

namespace qmtest {

namespace {
// Written here rather than taken from the library, whose hexadecimal readers are under test.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
} // namespace

Bytes FromHex(const std::string &Text) {
  Bytes Out;
  // -1 means no first digit is pending; a digit left without a partner at the end is dropped.
  int High = -1;
  for (char c : Text) {
    int Digit = DigitValue(c);
    // Skipping keeps the pending digit, so "0 6" still gives 0x06.
    if (Digit < 0) continue;
    if (High < 0) {
      High = Digit;
    } else {
      Out.push_back(static_cast<mxfcore::UInt8>(High * 16 + Digit));
      High = -1;
    }
  }
  return Out;
}

std::string Hex(const mxfcore::UInt8 *Data, int Count) {
  std::string Text;
  // Room for a blank, two digits and the terminator.
  char Buffer[4];
  for (int i = 0; i < Count; i++) {
    std::snprintf(Buffer, sizeof(Buffer), i ? " %02x" : "%02x", Data[i]);
    Text += Buffer;
  }
  return Text;
}

std::string Hex(const Bytes &Data) { return Hex(Data.data(), static_cast<int>(Data.size())); }

Bytes Concat(Bytes A, const Bytes &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

} // namespace qmtest
