/*
 * Allocates, measures and frees BSTRs, each a single malloc block whose users hold a pointer 4
 * bytes past its start. Freeing and measuring step back over those bytes, so they accept only
 * pointers made by the allocators here.
 */
#include "qmoleaut.h"

#ifndef _WIN32

#include <cstdlib>
#include <cstring>

namespace {

// The byte count sits in the 4 bytes before the characters, as the platform lays a BSTR out.
uint32_t *Header(BSTR Text) { return reinterpret_cast<uint32_t *>(Text) - 1; }

} // namespace

BSTR SysAllocStringLen(const OLECHAR *Text, UINT Count) {
  // Keeps prefix, characters and terminator within 32 bits; the largest Count is 0x7FFFFFFC.
  if (Count > (UINT32_MAX - sizeof(uint32_t) - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
  const size_t Bytes = static_cast<size_t>(Count) * sizeof(OLECHAR);
  void *Block = std::malloc(sizeof(uint32_t) + Bytes + sizeof(OLECHAR));
  if (!Block) return nullptr;
  uint32_t *Length = static_cast<uint32_t *>(Block);
  *Length = static_cast<uint32_t>(Bytes);
  BSTR Result = reinterpret_cast<BSTR>(Length + 1);
  if (Text) std::memcpy(Result, Text, Bytes);
  // The terminator is not counted: "abc" stores 6 in a 12-byte block.
  Result[Count] = 0;
  return Result;
}

BSTR SysAllocString(const OLECHAR *Text) {
  if (!Text) return nullptr;
  UINT Count = 0;
  while (Text[Count]) Count++;
  return SysAllocStringLen(Text, Count);
}

void SysFreeString(BSTR Text) {
  if (Text) std::free(Header(Text));
}

// Uses the stored count, so embedded zeros do not shorten the result.
UINT SysStringLen(BSTR Text) { return Text ? *Header(Text) / sizeof(OLECHAR) : 0; }

#endif
