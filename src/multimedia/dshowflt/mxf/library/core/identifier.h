// Fixed-size identifiers in file order: the universal label UL, UUID and UMID.
#pragma once

#include "mxftypes.h"
#include "refcount.h"

#include <cstring>
#include <string>

namespace mxfcore {

template <int N> class Identifier {
public:
  Identifier() { std::memset(Ident, 0, N); }
  explicit Identifier(const UInt8 *Bytes) { Set(Bytes); }

  void Set(const UInt8 *Bytes) {
    if (Bytes)
      std::memcpy(Ident, Bytes, N);
    else
      std::memset(Ident, 0, N);
  }
  const UInt8 *GetValue() const { return Ident; }
  static constexpr int Size() { return N; }

  bool operator==(const Identifier &Other) const { return std::memcmp(Ident, Other.Ident, N) == 0; }
  bool operator!=(const Identifier &Other) const { return !(*this == Other); }
  // Unsigned byte-wise order, byte 0 most significant: eight bytes at a time as big-endian
  // words (maps of identities compare them often, and most share their first bytes).
  bool operator<(const Identifier &Other) const {
    static_assert(N % 8 == 0, "identifiers are whole words");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");
    for (int i = 0; i < N; i += 8) {
      UInt64 Mine, Theirs;
      std::memcpy(&Mine, Ident + i, 8);
      std::memcpy(&Theirs, Other.Ident + i, 8);
      if (Mine != Theirs) return __builtin_bswap64(Mine) < __builtin_bswap64(Theirs);
    }
    return false;
  }

protected:
  UInt8 Ident[N];
};

class UL : public RefCount<UL>, public Identifier<16> {
public:
  UL() {}
  explicit UL(const UInt8 *Bytes) : Identifier<16>(Bytes) {}
  // A program-wide constant: its count is never given back.
  UL(const UInt8 *Bytes, PermanentObject Tag) : RefCount<UL>(Tag), Identifier<16>(Bytes) {}
  explicit UL(const SmartPtr<UL> &Other) : Identifier<16>(Other ? Other->GetValue() : nullptr) {}
  UL(const UL &Other) : RefCount<UL>(), Identifier<16>(Other.GetValue()) {}
  UL &operator=(const UL &Other) {
    Set(Other.GetValue());
    return *this;
  }
  ~UL() override {}

  // [060e2b34.0205.0101.0d010201.01020400], or {...} when the label was made from a GUID.
  std::string ToText() const;
  // Byte 7, the version byte, is not compared.
  bool EqualIgnoringVersion(const UL &Other) const;
};

typedef SmartPtr<UL> ULPtr;

// For hashed lookups by label: labels share their first bytes, so all 16 are mixed.
struct ULHash {
  size_t operator()(const UL &Label) const {
    UInt64 Front, Back;
    std::memcpy(&Front, Label.GetValue(), 8);
    std::memcpy(&Back, Label.GetValue() + 8, 8);
    const UInt64 Mixed = (Front ^ (Back * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(Mixed ^ (Mixed >> 29));
  }
};

class UUID : public Identifier<16>, public RefCount<UUID> {
public:
  UUID() {}
  explicit UUID(const UInt8 *Bytes) : Identifier<16>(Bytes) {}
  UUID(const UUID &Other) : Identifier<16>(Other.GetValue()), RefCount<UUID>() {}
  UUID &operator=(const UUID &Other) {
    Set(Other.GetValue());
    return *this;
  }
  ~UUID() override {}
};

typedef SmartPtr<UUID> UUIDPtr;

class UMID : public Identifier<32>, public RefCount<UMID> {
public:
  UMID() {}
  explicit UMID(const UInt8 *Bytes) : Identifier<32>(Bytes) {}
  UMID(const UMID &Other) : Identifier<32>(Other.GetValue()), RefCount<UMID>() {}
  UMID &operator=(const UMID &Other) {
    Set(Other.GetValue());
    return *this;
  }
  ~UMID() override {}
};

typedef SmartPtr<UMID> UMIDPtr;

// A new label from any text that ParseULText accepts; never null.
ULPtr ULFromText(const std::string &Text);

} // namespace mxfcore
