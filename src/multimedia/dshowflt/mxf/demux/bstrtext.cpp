/*
 * Converts UTF-8 text to a UTF-16 BSTR. The text is decoded one code point at a time, with a
 * replacement character for bad input, so malformed text never makes the conversion fail.
 */
#include "bstrtext.h"

#include <vector>

namespace {

const char32_t Replacement = 0xFFFD;

// The code point at Text[i], moving i past it; an invalid or cut sequence, an overlong form, a
// surrogate or a value above U+10FFFF takes one byte and gives U+FFFD.
char32_t NextCodePoint(const std::string &Text, size_t &i) {
  const unsigned char Lead = static_cast<unsigned char>(Text[i]);
  i++;
  if (Lead < 0x80) return Lead;
  int More;
  char32_t Value, Least;
  if ((Lead & 0xE0) == 0xC0) {
    // Least is the smallest value that needs this length; a smaller result is an overlong form.
    More = 1, Value = Lead & 0x1F, Least = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    More = 2, Value = Lead & 0x0F, Least = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    More = 3, Value = Lead & 0x07, Least = 0x10000;
  } else {
    return Replacement;
  }
  // i already stands after the lead byte. This test keeps the loop from reading past the end of a
  // cut sequence.
  if (Text.size() - i < static_cast<size_t>(More)) return Replacement;
  for (int k = 0; k < More; k++) {
    const unsigned char Next = static_cast<unsigned char>(Text[i + k]);
    // i has not moved over the following bytes, so they are decoded afresh: C3 41 gives U+FFFD and
    // then "A".
    if ((Next & 0xC0) != 0x80) return Replacement;
    Value = (Value << 6) | (Next & 0x3F);
  }
  if (Value < Least || Value > 0x10FFFF || (Value >= 0xD800 && Value <= 0xDFFF)) return Replacement;
  i += static_cast<size_t>(More);
  return Value;
}

} // namespace

HRESULT Utf8ToBstr(const std::string &Text, BSTR *Result) {
  if (!Result) return E_POINTER;
  *Result = nullptr;
  std::vector<OLECHAR> Units;
  // No sequence yields more units than it has bytes, so the text's size is enough.
  Units.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    const char32_t Point = NextCodePoint(Text, i);
    if (Point < 0x10000) {
      Units.push_back(static_cast<OLECHAR>(Point));
    } else {
      // Above U+FFFF a surrogate pair is needed: U+1F600 becomes D83D DE00.
      Units.push_back(static_cast<OLECHAR>(0xD800 + ((Point - 0x10000) >> 10)));
      Units.push_back(static_cast<OLECHAR>(0xDC00 + ((Point - 0x10000) & 0x3FF)));
    }
  }
  *Result = SysAllocStringLen(Units.data(), static_cast<UINT>(Units.size()));
  return *Result ? S_OK : E_OUTOFMEMORY;
}
