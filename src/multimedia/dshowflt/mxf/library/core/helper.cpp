#include "helper.h"

#include "diagnostic.h"
#include "keys.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace mxfcore {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Bytes written as digits: two make a byte (the first the high one), and a lone digit that
// another character ends is a byte of its own.
struct DigitPairs {
  int Value = 0;
  bool Pending = false;

  // The byte Digit completes, -1 when it is the first of a pair.
  int Take(int Digit, int Base) {
    Pending = !Pending;
    if (Pending) Value = Digit;
    return Pending ? -1 : Value * Base + Digit;
  }
  // The lone digit's byte, -1 when none is pending.
  int Flush() {
    if (!Pending) return -1;
    Pending = false;
    return Value;
  }
};

} // namespace

// Text's terminating NUL never matches a letter of Prefix, so a short Text is refused.
bool StartsWithNoCase(const char *Text, const char *Prefix) {
  for (; *Prefix; Prefix++, Text++) {
    char c = *Text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *Prefix) return false;
  }
  return true;
}

void SwapHalves(UInt8 *Bytes, UInt32 Half) {
  for (UInt32 i = 0; i < Half; i++) {
    UInt8 Byte = Bytes[i];
    Bytes[i] = Bytes[Half + i];
    Bytes[Half + i] = Byte;
  }
}

bool SmpteLabelFromOid(UInt8 *Bytes) {
  if (Bytes[0] != 0x01 || Bytes[1] != 0x03 || Bytes[2] != 0x34) return false;
  std::memmove(Bytes + 4, Bytes + 3, 12);
  std::memcpy(Bytes, SmpteLabelPrefix, sizeof(SmpteLabelPrefix));
  return true;
}

bool ParseULText(UInt8 *Dest, const char *Text) {
  std::memset(Dest, 0, 16);
  if (!Text) return true;
  size_t Len = strnlen(Text, 255);
  const char *End = Text + Len;

  bool UUIDForm = false, OIDForm = false, GUIDForm = false;
  const char *p = Text;
  if (Len >= 4 && StartsWithNoCase(Text, "urn:")) {
    if (Len >= 9 && StartsWithNoCase(Text, "urn:uuid:"))
      UUIDForm = true;
    else if (Len >= 8 && StartsWithNoCase(Text, "urn:oid:"))
      OIDForm = true;
    for (const char *q = Text; q < End; q++)
      if (*q == ':') p = q + 1;
  }

  const int Base = OIDForm ? 10 : 16;
  int Stored = 0;
  DigitPairs Pairs;
  for (; p < End && Stored < 16; p++) {
    int Digit = HexDigitValue(*p);
    if (Digit >= 0) {
      int Byte = Pairs.Take(Digit, Base);
      if (Byte >= 0) Dest[Stored++] = static_cast<UInt8>(Byte);
    } else if (Pairs.Pending) {
      Dest[Stored++] = static_cast<UInt8>(Pairs.Flush());
    } else if (*p == '{' && Stored == 0) {
      GUIDForm = true;
    }
  }
  if (Pairs.Pending && Stored < 16) Dest[Stored++] = static_cast<UInt8>(Pairs.Flush());

  if (OIDForm) SmpteLabelFromOid(Dest);
  if (UUIDForm || GUIDForm) SwapHalves(Dest, 8);
  return true;
}

int ParseHexBytes(const char *&Text, int MaxBytes, UInt8 *Dest, const char *Separators) {
  if (!Text) return 0;
  while (*Text == ' ' || *Text == '\t') Text++;
  if (std::strncmp(Text, "urn:x-ul:", 9) == 0) Text += 9;
  if (!Separators) Separators = " \t";

  int Stored = 0;
  DigitPairs Pairs;
  // Bytes past the limit are read and dropped.
  auto Store = [&](int Byte) {
    if (Byte >= 0 && Stored < MaxBytes) Dest[Stored++] = static_cast<UInt8>(Byte);
  };
  for (; *Text; Text++) {
    int Digit = HexDigitValue(*Text);
    if (Digit >= 0)
      Store(Pairs.Take(Digit, 16));
    else if (std::strchr(Separators, *Text))
      Store(Pairs.Flush());
    else
      break;
  }
  Store(Pairs.Flush());
  return Stored;
}

int ParseKeyText(const char *Text, int MaxBytes, UInt8 *Dest, const char *Separators) {
  if (!Text) return 0;
  if (MaxBytes >= 16 && StartsWithNoCase(Text, "urn:")) {
    ParseULText(Dest, Text);
    return 16;
  }
  const char *Cursor = Text;
  return ParseHexBytes(Cursor, MaxBytes, Dest, Separators);
}

std::string TagToText(UInt16 Tag) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof(Buffer), "%02x.%02x", Tag >> 8, Tag & 0xFF);
  return Buffer;
}

std::string Int64ToHexText(Int64 Value, int Width) {
  if (Width > 30) Width = 30;
  if (Width < 0) Width = 0;
  char Buffer[40];
  std::snprintf(Buffer, sizeof(Buffer), "%0*" PRIx64, Width, static_cast<UInt64>(Value));
  return Buffer;
}

std::string Hex8(Int64 Value) { return Int64ToHexText(Value, 8); }

std::string Int64ToText(Int64 Value) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof(Buffer), "%" PRId64, Value);
  return Buffer;
}

std::string UInt64ToText(UInt64 Value) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof(Buffer), "%" PRIu64, Value);
  return Buffer;
}

UInt32 GetU32BE(const UInt8 *Bytes) { return static_cast<UInt32>(GetBigEndian(Bytes, 4)); }

UInt64 GetU64BE(const UInt8 *Bytes) { return GetBigEndian(Bytes, 8); }

UInt64 GetBigEndian(const UInt8 *Bytes, UInt32 Count) {
  UInt64 Value = 0;
  for (UInt32 i = 0; i < Count; i++) Value = (Value << 8) | Bytes[i];
  return Value;
}

void PutBigEndian(UInt8 *Dest, UInt64 Value, UInt32 Count) {
  for (UInt32 i = Count; i > 0; i--, Value >>= 8) Dest[i - 1] = static_cast<UInt8>(Value);
}

UInt32 MakeBER(UInt8 *Buffer, int BufferSize, UInt64 Length, UInt32 Size) {
  if (Size > 9) {
    EmitDiagnostic("Maximum BER size is 9 bytes, however %d bytes specified in call to MakeBER()\n",
                   static_cast<int>(Size));
    Size = 9;
  }
  if (Size > 0) {
    bool Fits;
    if (Size == 1)
      Fits = Length < 0x80;
    else if (Size == 9)
      Fits = true;
    else
      Fits = Length < (static_cast<UInt64>(1) << (8 * (Size - 1)));
    if (!Fits) {
      EmitDiagnostic("BER size specified in call to MakeBER() is %d, however length 0x%s will not "
                     "fit in that size\n",
                     static_cast<int>(Size), Int64ToHexText(static_cast<Int64>(Length), 0).c_str());
      Size = 0;
    }
  }
  if (Size == 0) {
    if (Length < (static_cast<UInt64>(1) << 24))
      Size = 4;
    else if (Length < (static_cast<UInt64>(1) << 56))
      Size = 8;
    else
      Size = 9;
  }
  if (!Buffer || BufferSize < 0 || Size > static_cast<UInt32>(BufferSize)) {
    EmitDiagnostic("Buffer size given to MakeBER() is %d, however length 0x%s will not fit in that "
                   "size\n",
                   BufferSize, Int64ToHexText(static_cast<Int64>(Length), 0).c_str());
    return 0;
  }
  if (Size == 1) {
    Buffer[0] = static_cast<UInt8>(Length);
    return 1;
  }
  Buffer[0] = static_cast<UInt8>(0x80 + (Size - 1));
  PutBigEndian(Buffer + 1, Length, Size - 1);
  return Size;
}

} // namespace mxfcore
