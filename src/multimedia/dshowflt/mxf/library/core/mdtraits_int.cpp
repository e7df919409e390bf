// Coders of single integers of 8 to 64 bits, ISO 7 characters and UTF-16 code units.
#include "mdtraits.h"

#include "diagnostic.h"
#include "helper.h"

#include <cstdio>

namespace mxfcore {

namespace {

// Gives the value exactly Width bytes, or reports and leaves it as it was.
bool SizeForSet(const MDValuePtr &Object, UInt32 Width) {
  UInt32 OldSize = Object->Bytes.GetSize();
  if (OldSize == Width) return true;
  if (Object->FixSize(Width) == Width) return true;
  // A type of another fixed size: undo the resize, whose new bytes are not cleared (a shrink
  // keeps the buffer, so growing back restores the old bytes).
  if (Object->Bytes.GetSize() != OldSize) Object->Bytes.Resize(OldSize);
  switch (Width) {
  case 1:
    EmitDiagnostic("Tried to set an MDValue to a 1-byte value, but could not set length to 1\n");
    break;
  case 2:
    EmitDiagnostic("Tried to set an MDValue to a 2-byte value, but could not set length to 2\n");
    break;
  case 4:
    EmitDiagnostic("Tried to set an MDValue to a 4-byte value, but could not set length to 4\n");
    break;
  default:
    EmitDiagnostic("Tried to set an MDValue to a 8-byte value, but could not set length to 8\n");
    break;
  }
  return false;
}

void ReportReadSize(UInt32 Width, UInt32 Length) {
  const unsigned Size = Length;
  switch (Width) {
  case 1:
    EmitDiagnostic("Tried to read a 1-byte value from an MDValue that has size %u\n", Size);
    break;
  case 2:
    EmitDiagnostic("Tried to read a 2-byte value from an MDValue that has size %u\n", Size);
    break;
  case 4:
    EmitDiagnostic("Tried to read a 4-byte value from an MDValue that has size %u\n", Size);
    break;
  default:
    EmitDiagnostic("Tried to read an 8-byte value from an MDValue that has size %u\n", Size);
    break;
  }
}

// Stores the low Width bytes of Bits, most significant first.
void StoreBigEndian(const MDValuePtr &Object, UInt64 Bits, UInt32 Width) {
  if (!SizeForSet(Object, Width)) return;
  PutBigEndian(Object->Bytes.GetData(), Bits, Width);
}

Int64 SignExtend(UInt64 Bits, UInt32 Width) {
  if (Width == 0 || Width >= 8) return static_cast<Int64>(Bits);
  UInt64 Sign = UInt64(1) << (Width * 8 - 1);
  return static_cast<Int64>((Bits ^ Sign) - Sign);
}

// The value's Width bytes as an unsigned number; 0 without bytes, 0 and a report for a wrong size.
bool LoadValue(const MDValuePtr &Object, UInt32 Width, UInt64 &Bits) {
  Bits = 0;
  UInt32 Length = Object->Bytes.GetSize();
  if (Length == 0) return false;
  if (Length != Width) {
    ReportReadSize(Width, Length);
    return false;
  }
  Bits = GetBigEndian(Object->Bytes.GetData(), Width);
  return true;
}

Int32 GetSigned(const MDValuePtr &Object, UInt32 Width) {
  UInt64 Bits;
  if (!LoadValue(Object, Width, Bits)) return 0;
  return static_cast<Int32>(SignExtend(Bits, Width));
}

UInt32 GetUnsigned(const MDValuePtr &Object, UInt32 Width) {
  UInt64 Bits;
  if (!LoadValue(Object, Width, Bits)) return 0;
  return static_cast<UInt32>(Bits);
}

// Reads the widest of 8, 4, 2 or 1 bytes that the buffer (cut to the type's size) holds, and
// stores the number through the value's own coder.
UInt32 ReadInteger(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, bool Signed) {
  UInt32 Available = Buffer ? Size : 0;
  if (Object->Type && Object->Type->Size && Object->Type->Size < Available) Available = Object->Type->Size;
  UInt32 Width = Available >= 8 ? 8 : Available >= 4 ? 4 : Available >= 2 ? 2 : Available;
  UInt64 Bits = Width ? GetBigEndian(Buffer, Width) : 0;
  if (Signed)
    Object->SetInt64(SignExtend(Bits, Width));
  else
    Object->SetUInt64(Bits);
  return Width;
}

} // namespace

// MDTraits_BasicInt: the wider setters go through the class's own SetInt.

void MDTraits_BasicInt::SetInt64(const MDValuePtr &Object, Int64 Value) {
  SetInt(Object, static_cast<Int32>(static_cast<UInt32>(Value)));
}

void MDTraits_BasicInt::SetUInt64(const MDValuePtr &Object, UInt64 Value) {
  SetInt(Object, static_cast<Int32>(static_cast<UInt32>(Value)));
}

void MDTraits_BasicInt::SetUInt(const MDValuePtr &Object, UInt32 Value) { SetInt(Object, static_cast<Int32>(Value)); }

// Saturated at the signed 32-bit limits for the unsigned classes too.
void MDTraits_BasicInt::SetString(const MDValuePtr &Object, const std::string &Text) {
  SetInt(Object, ParseDecimal32(Text));
}

Int64 MDTraits_BasicInt::GetInt64(const MDValuePtr &Object) { return GetInt(Object); }

UInt64 MDTraits_BasicInt::GetUInt64(const MDValuePtr &Object) { return GetUInt(Object); }

std::string MDTraits_BasicInt::GetString(const MDValuePtr &Object) {
  char Buffer[16];
  if (IsSigned())
    std::snprintf(Buffer, sizeof(Buffer), "%d", static_cast<int>(GetInt(Object)));
  else
    std::snprintf(Buffer, sizeof(Buffer), "%u", static_cast<unsigned>(GetUInt(Object)));
  return Buffer;
}

UInt32 MDTraits_BasicInt::ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32) {
  return ReadInteger(Object, Buffer, Size, IsSigned());
}

// Fixed widths. SetInt truncates; GetInt sign-extends the 1- and 2-byte forms for every class.

void MDTraits_Int8::SetInt(const MDValuePtr &Object, Int32 Value) {
  StoreBigEndian(Object, static_cast<UInt32>(Value), 1);
}
Int32 MDTraits_Int8::GetInt(const MDValuePtr &Object) { return GetSigned(Object, 1); }
UInt32 MDTraits_Int8::GetUInt(const MDValuePtr &Object) { return GetUnsigned(Object, 1); }

void MDTraits_Int16::SetInt(const MDValuePtr &Object, Int32 Value) {
  StoreBigEndian(Object, static_cast<UInt32>(Value), 2);
}
Int32 MDTraits_Int16::GetInt(const MDValuePtr &Object) { return GetSigned(Object, 2); }
UInt32 MDTraits_Int16::GetUInt(const MDValuePtr &Object) { return GetUnsigned(Object, 2); }

void MDTraits_Int32::SetInt(const MDValuePtr &Object, Int32 Value) {
  StoreBigEndian(Object, static_cast<UInt32>(Value), 4);
}
Int32 MDTraits_Int32::GetInt(const MDValuePtr &Object) { return GetSigned(Object, 4); }
UInt32 MDTraits_Int32::GetUInt(const MDValuePtr &Object) { return GetUnsigned(Object, 4); }

// MDTraits_ISO7: one byte, one character.

void MDTraits_ISO7::SetString(const MDValuePtr &Object, const std::string &Text) {
  SetInt(Object, Text.empty() ? 0 : static_cast<Int32>(static_cast<signed char>(Text[0])));
}

std::string MDTraits_ISO7::GetString(const MDValuePtr &Object) {
  char Code = static_cast<char>(GetInt(Object) & 0xFF);
  if (!Code) return std::string();
  return std::string(1, Code);
}

// MDTraits_UTF16: one code unit, written and read as UTF-8.

void MDTraits_UTF16::SetString(const MDValuePtr &Object, const std::string &Text) {
  auto ByteAt = [&Text](size_t i) -> UInt32 { return i < Text.size() ? static_cast<UInt8>(Text[i]) : 0u; };
  UInt32 First = ByteAt(0);
  UInt32 Unit;
  if (First < 0x80)
    Unit = First;
  else if (First >= 0xC0 && First <= 0xDF)
    Unit = ((First & 0x1F) << 6) | (ByteAt(1) & 0x3F);
  else if (First >= 0xE0 && First <= 0xEF)
    Unit = ((First & 0x0F) << 12) | ((ByteAt(1) & 0x3F) << 6) | (ByteAt(2) & 0x3F);
  else
    Unit = 0xFFFD; // a continuation byte first, or a unit beyond 16 bits
  SetUInt(Object, Unit);
}

std::string MDTraits_UTF16::GetString(const MDValuePtr &Object) {
  UInt32 Unit = static_cast<UInt16>(GetInt(Object));
  std::string Text;
  if (Unit == 0) return Text;
  if (Unit < 0x80) {
    Text += static_cast<char>(Unit);
  } else if (Unit < 0x800) {
    Text += static_cast<char>(0xC0 | (Unit >> 6));
    Text += static_cast<char>(0x80 | (Unit & 0x3F));
  } else {
    Text += static_cast<char>(0xE0 | (Unit >> 12));
    Text += static_cast<char>(0x80 | ((Unit >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (Unit & 0x3F));
  }
  return Text;
}

// MDTraits_Int64 and MDTraits_UInt64: eight bytes.

void MDTraits_Int64::SetInt64(const MDValuePtr &Object, Int64 Value) {
  StoreBigEndian(Object, static_cast<UInt64>(Value), 8);
}
void MDTraits_Int64::SetUInt64(const MDValuePtr &Object, UInt64 Value) { StoreBigEndian(Object, Value, 8); }
void MDTraits_Int64::SetInt(const MDValuePtr &Object, Int32 Value) { SetInt64(Object, static_cast<Int64>(Value)); }
void MDTraits_Int64::SetUInt(const MDValuePtr &Object, UInt32 Value) { SetUInt64(Object, static_cast<UInt64>(Value)); }

// Saturated at the signed 64-bit limits for the unsigned class too.
void MDTraits_Int64::SetString(const MDValuePtr &Object, const std::string &Text) {
  SetInt64(Object, ParseDecimal64(Text));
}

Int64 MDTraits_Int64::GetInt64(const MDValuePtr &Object) {
  UInt64 Bits;
  LoadValue(Object, 8, Bits);
  return static_cast<Int64>(Bits);
}

UInt64 MDTraits_Int64::GetUInt64(const MDValuePtr &Object) {
  UInt64 Bits;
  LoadValue(Object, 8, Bits);
  return Bits;
}

Int32 MDTraits_Int64::GetInt(const MDValuePtr &Object) {
  return static_cast<Int32>(static_cast<UInt32>(static_cast<UInt64>(GetInt64(Object))));
}

UInt32 MDTraits_Int64::GetUInt(const MDValuePtr &Object) { return static_cast<UInt32>(GetUInt64(Object)); }

std::string MDTraits_Int64::GetString(const MDValuePtr &Object) {
  return Int64ToText(GetInt64(Object));
}

std::string MDTraits_UInt64::GetString(const MDValuePtr &Object) {
  return UInt64ToText(GetUInt64(Object));
}

UInt32 MDTraits_UInt64::ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32) {
  return ReadInteger(Object, Buffer, Size, false);
}

} // namespace mxfcore
