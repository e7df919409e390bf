// Coders of plain blocks of bytes: raw bytes, UUIDs, labels and UMIDs.
#include "mdtraits.h"

#include "helper.h"
#include "label.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace mxfcore {

namespace {

// The raw integer forms: 1 byte, 2 bytes (for 2-3), 4 bytes (for 4-7) or 8 bytes, by length.
// Width and Bits of the form used.
UInt32 RawForm(const MDValuePtr &Object, UInt64 &Bits) {
  UInt32 Length = Object->Bytes.GetSize();
  UInt32 Width = Length >= 8 ? 8 : Length >= 4 ? 4 : Length >= 2 ? 2 : Length;
  Bits = GetBigEndian(Object->Bytes.GetData(), Width);
  return Width;
}

Int64 SignExtended(UInt64 Bits, UInt32 Width) {
  if (Width == 2) return static_cast<Int16>(static_cast<UInt16>(Bits));
  if (Width == 4) return static_cast<Int32>(static_cast<UInt32>(Bits));
  return static_cast<Int64>(Bits); // 0, 1 (unsigned) or 8 bytes
}

// Sixteen bytes braced as a UUID or bracketed as a label: First gives bytes 0-7 of the text,
// Second bytes 8-15.
std::string SixteenText(bool Braced, const UInt8 *First, const UInt8 *Second) {
  const UInt8 *a = First, *b = Second;
  char Buffer[48];
  if (Braced)
    std::snprintf(Buffer, sizeof(Buffer), "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  else
    std::snprintf(Buffer, sizeof(Buffer), "[%02x%02x%02x%02x.%02x%02x.%02x%02x.%02x%02x%02x%02x.%02x%02x%02x%02x]",
                  a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  return Buffer;
}

// What the label scanner learnt besides the bytes.
struct ScanResult {
  std::vector<UInt8> Bytes;
  bool Decimal = false;
  bool Marked = false; // the marker character was met at the marker position
};

// Reads Count bytes of one or two digits each from Text, starting at Start; bytes beyond the
// end of the text are 0. MarkerChar met between bytes when MarkerAt bytes are done sets Marked.
ScanResult ScanBytes(const std::string &Text, size_t Start, UInt32 Count, bool Decimal, char MarkerChar,
                     UInt32 MarkerAt) {
  ScanResult Result;
  Result.Decimal = Decimal;
  Result.Bytes.assign(Count, 0);
  const UInt32 Base = Decimal ? 10 : 16;
  UInt32 Made = 0, Number = 0, Digits = 0;
  for (size_t i = Start; i < Text.size() && Made < Count; i++) {
    int Digit = HexDigitValue(Text[i]);
    if (Digit >= 0) {
      Number = Number * Base + static_cast<UInt32>(Digit);
      if (++Digits == 2) {
        Result.Bytes[Made++] = static_cast<UInt8>(Number);
        Number = Digits = 0;
      }
    } else if (Digits) {
      Result.Bytes[Made++] = static_cast<UInt8>(Number);
      Number = Digits = 0;
    } else if (Text[i] == MarkerChar && Made == MarkerAt) {
      Result.Marked = true;
    }
  }
  if (Digits && Made < Count) Result.Bytes[Made] = static_cast<UInt8>(Number);
  return Result;
}

// The label scanner's start: the text cut to 255 characters, "urn:" forms read after their
// last ':'. Tells whether the text names the exchanged form (SwapPrefixes) or is an object id.
struct UrnStart {
  std::string Text;
  size_t Start = 0;
  bool Decimal = false;
  bool Exchanged = false;
};

UrnStart ReadUrn(const std::string &Text, const char *const *SwapPrefixes) {
  UrnStart Result;
  // The last ':' is looked for in the part that is scanned at all.
  Result.Text = Text.substr(0, 255);
  const std::string &Cut = Result.Text;
  for (const char *const *Prefix = SwapPrefixes; *Prefix; Prefix++) {
    if (StartsWithNoCase(Cut.c_str(), *Prefix)) Result.Exchanged = true;
  }
  if (!Result.Exchanged && StartsWithNoCase(Cut.c_str(), "urn:oid:")) Result.Decimal = true;
  if (StartsWithNoCase(Cut.c_str(), "urn:")) Result.Start = Cut.rfind(':') + 1;
  return Result;
}

// Only a value of 16 bytes can become a label.
bool SmpteFromOid(std::vector<UInt8> &Bytes) { return Bytes.size() == 16 && SmpteLabelFromOid(Bytes.data()); }

void Store(const MDValuePtr &Object, const std::vector<UInt8> &Bytes) {
  if (!Bytes.empty() && Object->Bytes.GetSize() >= Bytes.size())
    std::memcpy(Object->Bytes.GetData(), Bytes.data(), Bytes.size());
}

} // namespace

// MDTraits_Raw

Int32 MDTraits_Raw::GetInt(const MDValuePtr &Object) {
  UInt64 Bits;
  UInt32 Width = RawForm(Object, Bits);
  return static_cast<Int32>(static_cast<UInt32>(static_cast<UInt64>(SignExtended(Bits, Width))));
}

Int64 MDTraits_Raw::GetInt64(const MDValuePtr &Object) {
  UInt64 Bits;
  UInt32 Width = RawForm(Object, Bits);
  return SignExtended(Bits, Width);
}

UInt32 MDTraits_Raw::GetUInt(const MDValuePtr &Object) {
  UInt64 Bits;
  RawForm(Object, Bits);
  return static_cast<UInt32>(Bits);
}

UInt64 MDTraits_Raw::GetUInt64(const MDValuePtr &Object) {
  UInt64 Bits;
  RawForm(Object, Bits);
  return Bits;
}

std::string MDTraits_Raw::GetString(const MDValuePtr &Object) { return Object->Bytes.HexText(); }

// Each run of hex digits is one byte (its low 8 bits); the value keeps its length.
void MDTraits_Raw::SetString(const MDValuePtr &Object, const std::string &Text) {
  UInt32 Count = Object->Bytes.GetSize();
  if (!Count) return;
  std::vector<UInt8> Bytes(Count, 0);
  UInt32 Made = 0, Number = 0;
  bool InRun = false;
  for (size_t i = 0; i <= Text.size() && Made < Count; i++) {
    int Digit = i < Text.size() ? HexDigitValue(Text[i]) : -1;
    if (Digit >= 0) {
      Number = ((Number << 4) | static_cast<UInt32>(Digit)) & 0xFF;
      InRun = true;
    } else if (InRun) {
      Bytes[Made++] = static_cast<UInt8>(Number);
      Number = 0;
      InRun = false;
    }
  }
  Store(Object, Bytes);
}

// MDTraits_UUID: an ordinary UUID in braces; a label held in a UUID (byte 8 below 0x80) in
// brackets, in the label's own order.

std::string MDTraits_UUID::GetString(const MDValuePtr &Object) {
  if (Object->Bytes.GetSize() < 16) return MDTraits_Raw::GetString(Object);
  const UInt8 *b = Object->Bytes.GetData();
  if (b[8] & 0x80) return SixteenText(true, b, b + 8);
  return SixteenText(false, b + 8, b);
}

void MDTraits_UUID::SetString(const MDValuePtr &Object, const std::string &Text) {
  UInt32 Count = Object->Bytes.GetSize();
  if (!Count) return;
  static const char *const LabelUrns[] = {"urn:ul:", "urn:smpte-ul:", "urn:smpte:ul:", "urn:x-ul:", nullptr};
  UrnStart Urn = ReadUrn(Text, LabelUrns);
  ScanResult Scan = ScanBytes(Urn.Text, Urn.Start, Count, Urn.Decimal, '[', 0);
  bool IsLabel = Urn.Exchanged || Scan.Marked;
  if (Scan.Decimal && SmpteFromOid(Scan.Bytes)) SwapHalves(Scan.Bytes.data(), 8);
  if (IsLabel && Count == 16) SwapHalves(Scan.Bytes.data(), 8);
  Store(Object, Scan.Bytes);
}

// MDTraits_Label: a known label shows its detail text; otherwise brackets, or braces (in the
// UUID's own order) for a UUID held in a label.

std::string MDTraits_Label::GetString(const MDValuePtr &Object) {
  UInt32 Length = Object->Bytes.GetSize();
  if (Length < 16) return MDTraits_Raw::GetString(Object);
  const UInt8 *b = Object->Bytes.GetData();
  if (Length == 16) {
    LabelPtr Known = Label::FindByUL(UL(b));
    if (Known) return Known->Detail;
  }
  if (b[0] & 0x80) return SixteenText(true, b + 8, b);
  return SixteenText(false, b, b + 8);
}

void MDTraits_Label::SetString(const MDValuePtr &Object, const std::string &Text) {
  UInt32 Count = Object->Bytes.GetSize();
  if (!Count) return;
  static const char *const UUIDUrns[] = {"urn:uuid:", nullptr};
  UrnStart Urn = ReadUrn(Text, UUIDUrns);
  ScanResult Scan = ScanBytes(Urn.Text, Urn.Start, Count, Urn.Decimal, '{', 0);
  bool IsUUID = Urn.Exchanged || Scan.Marked;
  if (Scan.Decimal) SmpteFromOid(Scan.Bytes);
  if (IsUUID && Count == 16) SwapHalves(Scan.Bytes.data(), 8);
  Store(Object, Scan.Bytes);
}

// MDTraits_UMID: the 12-byte universal label, length and instance bytes, then the material
// number as a UUID or as an exchanged label.

std::string MDTraits_UMID::GetString(const MDValuePtr &Object) {
  if (Object->Bytes.GetSize() < 32) return MDTraits_Raw::GetString(Object);
  const UInt8 *b = Object->Bytes.GetData();
  char Buffer[64];
  std::snprintf(Buffer, sizeof(Buffer), "[%02x%02x%02x%02x.%02x%02x.%02x%02x.%02x%02x%02x%02x],%02x,%02x,%02x,%02x,",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  std::string Text = Buffer;
  if (b[24] & 0x80) return Text + SixteenText(true, b + 16, b + 24);
  return Text + SixteenText(false, b + 24, b + 16);
}

void MDTraits_UMID::SetString(const MDValuePtr &Object, const std::string &Text) {
  UInt32 Count = Object->Bytes.GetSize();
  if (!Count) return;
  ScanResult Scan = ScanBytes(Text.substr(0, 255), 0, Count, false, '[', 16);
  if (Scan.Marked && Count == 32) SwapHalves(Scan.Bytes.data() + 16, 8);
  Store(Object, Scan.Bytes);
}

} // namespace mxfcore
