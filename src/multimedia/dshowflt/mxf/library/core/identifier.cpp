/*
 * Turns labels into text and back and compares them without their version byte; the layout of the
 * text depends on the top bit of byte 0.
 */
#include "identifier.h"

#include "helper.h"

#include <cstdio>
#include <cstring>

namespace mxfcore {

std::string UL::ToText() const {
  const UInt8 *B = Ident;
  char Buffer[64];
  // A first byte below 0x80, such as 06, selects the bracket form, and 0x80 or above the brace
  // form. Both come to 38 characters and a terminator.
  if ((B[0] & 0x80) == 0) {
    std::snprintf(Buffer, sizeof(Buffer),
                  "[%02x%02x%02x%02x.%02x%02x.%02x%02x.%02x%02x%02x%02x.%02x%02x%02x%02x]", B[0], B[1],
                  B[2], B[3], B[4], B[5], B[6], B[7], B[8], B[9], B[10], B[11], B[12], B[13], B[14],
                  B[15]);
  } else {
    // A label made from a GUID holds the GUID's halves swapped.
    std::snprintf(Buffer, sizeof(Buffer),
                  "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", B[8], B[9],
                  B[10], B[11], B[12], B[13], B[14], B[15], B[0], B[1], B[2], B[3], B[4], B[5], B[6],
                  B[7]);
  }
  return Buffer;
}

bool UL::EqualIgnoringVersion(const UL &Other) const {
  return std::memcmp(Ident, Other.Ident, 7) == 0 && std::memcmp(Ident + 8, Other.Ident + 8, 8) == 0;
}

ULPtr ULFromText(const std::string &Text) {
  // Needs no initial value, since ParseULText fills all 16 bytes even from a short text.
  UInt8 Bytes[16];
  ParseULText(Bytes, Text.c_str());
  return new UL(Bytes);
}

} // namespace mxfcore
