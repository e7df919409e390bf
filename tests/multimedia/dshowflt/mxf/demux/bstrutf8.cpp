/*
 * Converts a BSTR to UTF-8 by its stored length: Utf8Of joins UTF-16 units into code points, and
 * Put appends each as one to four bytes.
 */
#include "bstrutf8.h"

namespace qmtest {

namespace {

// Point must not be a surrogate; Utf8Of replaces lone ones before calling.
void Put(std::string &Out, char32_t Point) {
  if (Point < 0x80) {
    Out += static_cast<char>(Point);
  } else if (Point < 0x800) {
    Out += static_cast<char>(0xC0 | (Point >> 6));
    Out += static_cast<char>(0x80 | (Point & 0x3F));
  } else if (Point < 0x10000) {
    Out += static_cast<char>(0xE0 | (Point >> 12));
    Out += static_cast<char>(0x80 | ((Point >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Point & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Point >> 18));
    Out += static_cast<char>(0x80 | ((Point >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Point >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Point & 0x3F));
  }
}

} // namespace

std::string Utf8Of(const BSTR Text) {
  std::string Out;
  const UINT Count = SysStringLen(Text);
  for (UINT i = 0; i < Count; i++) {
    const char32_t Unit = static_cast<char16_t>(Text[i]);
    if (Unit >= 0xD800 && Unit < 0xDC00 && i + 1 < Count) {
      const char32_t Low = static_cast<char16_t>(Text[i + 1]);
      if (Low >= 0xDC00 && Low < 0xE000) {
        // For example D83C DFAC gives 0x10000 + 0xF000 + 0x3AC = U+1F3AC.
        Put(Out, 0x10000 + ((Unit - 0xD800) << 10) + (Low - 0xDC00));
        i++;
        continue;
      }
    }
    Put(Out, Unit >= 0xD800 && Unit < 0xE000 ? 0xFFFD : Unit);
  }
  return Out;
}

} // namespace qmtest
