// Coders of compounds (with the rational and time-stamp text forms) and of enumerations.
#include "mdtraits.h"

#include "diagnostic.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace mxfcore {

namespace {

const std::list<std::string> &Members(const MDValuePtr &Object) { return Object->Type->ResolvedType()->MemberOrder; }

UInt32 MemberUInt(const MDValuePtr &Object, const char *Member, UInt32 Missing) {
  MDValuePtr Child = Object->ChildByName(Member);
  return Child ? Child->GetUInt() : Missing;
}

void SetMemberUInt(const MDValuePtr &Object, const char *Member, UInt32 Value) {
  MDValuePtr Child = Object->ChildByName(Member);
  if (Child) Child->SetUInt(Value);
}

// One "%d" of a scanf pattern: white space, an optional sign and at least one digit; saturated
// at the signed 32-bit limits rather than left undefined.
bool ScanInt(const char *&p, Int32 &Out) {
  const char *q = p;
  while (*q && std::isspace(static_cast<unsigned char>(*q))) q++;
  bool Negative = false;
  if (*q == '+' || *q == '-') Negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  Int64 Value = 0;
  for (; *q >= '0' && *q <= '9'; q++) {
    if (Value <= std::numeric_limits<Int32>::max()) Value = Value * 10 + (*q - '0');
  }
  if (Negative) Value = -Value;
  if (Value > std::numeric_limits<Int32>::max()) Value = std::numeric_limits<Int32>::max();
  if (Value < std::numeric_limits<Int32>::min()) Value = std::numeric_limits<Int32>::min();
  Out = static_cast<Int32>(Value);
  p = q;
  return true;
}

// Fields separated by the given literal characters, as "%d-%d-%d" or "%d:%d:%d.%d" read them:
// fields after the first mismatch stay as they were.
void ScanFields(const char *p, const char *Separators, Int32 *Fields, int FieldCount) {
  for (int k = 0; k < FieldCount; k++) {
    if (k > 0) {
      if (*p != Separators[k - 1]) return;
      p++;
    }
    if (!ScanInt(p, Fields[k])) return;
  }
}

bool SameEnumValue(const MDValuePtr &Object, const MDValuePtr &Candidate) {
  if (!Candidate) return false;
  if (Candidate->Type->ResolvedType() != Object->Type->ResolvedType()) return false;
  UInt32 Size = Object->Bytes.GetSize();
  if (Candidate->Bytes.GetSize() != Size) return false;
  return Size == 0 || std::memcmp(Candidate->Bytes.GetData(), Object->Bytes.GetData(), Size) == 0;
}

} // namespace

// Compounds: members walked in definition order and found by name.

std::string MDTraits_BasicCompound::GetString(const MDValuePtr &Object) {
  std::string Text;
  for (const std::string &Member : Members(Object)) {
    MDValuePtr Child = Object->ChildByName(Member);
    if (!Child) {
      EmitDiagnostic("Missing sub-item %s in compound\n", Member.c_str());
      continue;
    }
    if (!Text.empty()) Text += ", ";
    Text += Member + "=\"" + Child->GetString() + "\"";
  }
  return Text;
}

void MDTraits_BasicCompound::SetString(const MDValuePtr &Object, const std::string &Text) {
  const std::list<std::string> &Order = Members(Object);
  auto Member = Order.begin();
  size_t Start = 0;
  std::string Inner;
  while (NextEnclosed(Text, '"', '"', Start, Inner)) {
    if (Member == Order.end()) {
      EmitDiagnostic("Extra parameters found parsing string in MDTraits_BasicCompound::SetString()\n");
      return;
    }
    MDValuePtr Child = Object->ChildByName(*Member);
    if (Child)
      Child->SetString(Inner);
    else
      EmitDiagnostic("Missing sub-item %s in compound\n", Member->c_str());
    ++Member;
  }
}

UInt32 MDTraits_BasicCompound::ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32) {
  if (!Buffer) Size = 0;
  UInt32 Used = 0;
  UInt32 Left = Size;
  for (const std::string &Member : Members(Object)) {
    if (Left == 0) {
      EmitDiagnostic("Not enough bytes in buffer in MDTraits_BasicCompound::ReadValue()\n");
      break;
    }
    MDValuePtr Child = Object->ChildByName(Member);
    if (!Child) {
      EmitDiagnostic("Missing sub-item %s in compound\n", Member.c_str());
      continue;
    }
    UInt32 ChildUsed = Child->ReadValue(Buffer + Used, Left, 0);
    if (ChildUsed > Left) ChildUsed = Left;
    Used += ChildUsed;
    Left -= ChildUsed;
  }
  return Used;
}

// Rationals: numerator/denominator.

std::string MDTraits_Rational::GetString(const MDValuePtr &Object) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof(Buffer), "%u/%u", static_cast<unsigned>(MemberUInt(Object, "Numerator", 0)),
                static_cast<unsigned>(MemberUInt(Object, "Denominator", 1)));
  return Buffer;
}

void MDTraits_Rational::SetString(const MDValuePtr &Object, const std::string &Text) {
  Int32 Numerator = ParseDecimal32(Text);
  size_t Slash = Text.find('/');
  Int32 Denominator = Slash == std::string::npos ? 1 : ParseDecimal32(Text.substr(Slash + 1));
  SetMemberUInt(Object, "Numerator", static_cast<UInt32>(Numerator));
  SetMemberUInt(Object, "Denominator", static_cast<UInt32>(Denominator));
}

// Time stamps: date and time with milliseconds, stored as milliseconds / 4.

std::string MDTraits_TimeStamp::GetString(const MDValuePtr &Object) {
  char Buffer[128];
  UInt64 Milliseconds = static_cast<UInt64>(MemberUInt(Object, "msBy4", 0)) * 4;
  std::snprintf(Buffer, sizeof(Buffer), "%u-%02u-%02u %u:%02u:%02u.%03" PRIu64,
                static_cast<unsigned>(MemberUInt(Object, "Year", 0)),
                static_cast<unsigned>(MemberUInt(Object, "Month", 0)),
                static_cast<unsigned>(MemberUInt(Object, "Day", 0)),
                static_cast<unsigned>(MemberUInt(Object, "Hours", 0)),
                static_cast<unsigned>(MemberUInt(Object, "Minutes", 0)),
                static_cast<unsigned>(MemberUInt(Object, "Seconds", 0)), Milliseconds);
  return Buffer;
}

void MDTraits_TimeStamp::SetString(const MDValuePtr &Object, const std::string &Text) {
  Int32 Date[3] = {0, 0, 0};
  Int32 Time[4] = {0, 0, 0, 0};
  const char *p = Text.c_str();
  ScanFields(p, "--", Date, 3);
  const char *Split = std::strchr(p, 'T');
  if (!Split) Split = std::strchr(p, ' ');
  if (Split) ScanFields(Split + 1, "::.", Time, 4);
  SetMemberUInt(Object, "Year", static_cast<UInt32>(Date[0]));
  SetMemberUInt(Object, "Month", static_cast<UInt32>(Date[1]));
  SetMemberUInt(Object, "Day", static_cast<UInt32>(Date[2]));
  SetMemberUInt(Object, "Hours", static_cast<UInt32>(Time[0]));
  SetMemberUInt(Object, "Minutes", static_cast<UInt32>(Time[1]));
  SetMemberUInt(Object, "Seconds", static_cast<UInt32>(Time[2]));
  SetMemberUInt(Object, "msBy4", static_cast<UInt32>(Time[3]) / 4);
}

// Enumerations: the value's own bytes, named by the type's values.

std::string MDTraits_BasicEnum::GetString(const MDValuePtr &Object) {
  for (const auto &Entry : Object->Type->EnumValues) {
    if (SameEnumValue(Object, MDValuePtr(Entry.second))) return Entry.first;
  }
  return "[Unknown Value " + Object->Serialise()->HexText() + "]";
}

void MDTraits_BasicEnum::SetString(const MDValuePtr &Object, const std::string &Text) {
  const auto &Values = Object->Type->EnumValues;
  for (const auto &Entry : Values) {
    if (Entry.first == Text && Entry.second) {
      Object->CopyFrom(MDValuePtr(Entry.second));
      return;
    }
  }
  MDValuePtr Parsed = new MDValue(Object->Type->ResolvedType());
  Parsed->SetString(Text);
  for (const auto &Entry : Values) {
    if (SameEnumValue(Parsed, MDValuePtr(Entry.second))) {
      Object->CopyFrom(MDValuePtr(Entry.second));
      return;
    }
  }
  EmitDiagnostic("Attempted to set unknown value %s for enumerated value of type %s\n", Text.c_str(),
                 Object->Type->Name.c_str());
}

} // namespace mxfcore
