// The coder base behaviour, the coder registry and the built-in type names.
#include "mdtraits.h"

#include "diagnostic.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace mxfcore {

#define MXF_UNSUPPORTED(Op)                                                                                   \
  EmitDiagnostic("Called " #Op "() on %s which has traits of %s and does not support " #Op "()\n",            \
                 Object->Type->Name.c_str(), Name().c_str())

void MDTraits::SetInt(const MDValuePtr &Object, Int32) { MXF_UNSUPPORTED(SetInt); }
void MDTraits::SetInt64(const MDValuePtr &Object, Int64) { MXF_UNSUPPORTED(SetInt64); }
void MDTraits::SetUInt(const MDValuePtr &Object, UInt32) { MXF_UNSUPPORTED(SetUInt); }
void MDTraits::SetUInt64(const MDValuePtr &Object, UInt64) { MXF_UNSUPPORTED(SetUInt64); }
void MDTraits::SetString(const MDValuePtr &Object, const std::string &) { MXF_UNSUPPORTED(SetString); }
// A getter the coder lacks answers zero (text: "Base") after the message.
Int32 MDTraits::GetInt(const MDValuePtr &Object) { MXF_UNSUPPORTED(GetInt); return 0; }
Int64 MDTraits::GetInt64(const MDValuePtr &Object) { MXF_UNSUPPORTED(GetInt64); return 0; }
UInt32 MDTraits::GetUInt(const MDValuePtr &Object) { MXF_UNSUPPORTED(GetUInt); return 0; }
UInt64 MDTraits::GetUInt64(const MDValuePtr &Object) { MXF_UNSUPPORTED(GetUInt64); return 0; }
std::string MDTraits::GetString(const MDValuePtr &Object) { MXF_UNSUPPORTED(GetString); return "Base"; }

#undef MXF_UNSUPPORTED

UInt32 MDTraits::ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32) {
  if (!Buffer) Size = 0;
  // The type's fixed size wins over the bytes offered; missing bytes become zeros.
  UInt32 Used = Object->FixSize(Size);
  UInt32 Copied = Used < Size ? Used : Size;
  if (Copied) std::memcpy(Object->Bytes.GetData(), Buffer, Copied);
  if (Used > Copied) std::memset(Object->Bytes.GetData() + Copied, 0, Used - Copied);
  return Copied;
}

const MDTraitsPtr &DefaultTraits() {
  static const MDTraitsPtr Traits = new MDTraits_DefaultTraits();
  return Traits;
}

std::map<std::string, MDTraitsPtr> &TraitsRegistry() {
  static std::map<std::string, MDTraitsPtr> Registry;
  return Registry;
}

bool AddTraits(const std::string &TraitsName, const MDTraitsPtr &Coder) {
  std::map<std::string, MDTraitsPtr> &Registry = TraitsRegistry();
  if (Registry.count(TraitsName)) {
    EmitDiagnostic("Internal error - two traits defined with the name \"%s\"\n", TraitsName.c_str());
    return false;
  }
  Registry[TraitsName] = Coder;
  return true;
}

MDTraitsPtr LookupTraits(const std::string &TraitsName) {
  std::map<std::string, MDTraitsPtr> &Registry = TraitsRegistry();
  auto It = Registry.find(TraitsName);
  return It == Registry.end() ? MDTraitsPtr() : It->second;
}

std::string RegisterTraitsName(const std::string &TypeName, const MDTraitsPtr &Coder) {
  std::string ClassName = Coder->Name();
  if (!LookupTraits(ClassName)) AddTraits(ClassName, Coder);
  if (!MDType::MapTraitsName(TypeName, ClassName)) return std::string();
  return ClassName;
}

void RegisterBuiltInTraitsNames() {
  static bool Pending = true;
  if (!Pending) return;
  Pending = false;
  struct BuiltIn {
    const char *TypeName;
    MDTraits *(*Make)();
  };
#define MXF_MAKE(Class) [](void) -> MDTraits * { return new Class(); }
  static const BuiltIn Table[] = {
      {"Default-Basic", MXF_MAKE(MDTraits_Raw)},
      {"Default-Array", MXF_MAKE(MDTraits_BasicArray)},
      {"Default-Compound", MXF_MAKE(MDTraits_BasicCompound)},
      {"Default-Enum", MXF_MAKE(MDTraits_BasicEnum)},
      {"RAW", MXF_MAKE(MDTraits_Raw)},
      {"UnknownType", MXF_MAKE(MDTraits_Raw)},
      {"Int8", MXF_MAKE(MDTraits_Int8)},
      {"UInt8", MXF_MAKE(MDTraits_UInt8)},
      {"Uint8", MXF_MAKE(MDTraits_UInt8)},
      {"Internal-UInt8", MXF_MAKE(MDTraits_UInt8)},
      {"Int16", MXF_MAKE(MDTraits_Int16)},
      {"UInt16", MXF_MAKE(MDTraits_UInt16)},
      {"Uint16", MXF_MAKE(MDTraits_UInt16)},
      {"Int32", MXF_MAKE(MDTraits_Int32)},
      {"UInt32", MXF_MAKE(MDTraits_UInt32)},
      {"Uint32", MXF_MAKE(MDTraits_UInt32)},
      {"Int64", MXF_MAKE(MDTraits_Int64)},
      {"UInt64", MXF_MAKE(MDTraits_UInt64)},
      {"Uint64", MXF_MAKE(MDTraits_UInt64)},
      {"ISO7", MXF_MAKE(MDTraits_ISO7)},
      {"UTF16", MXF_MAKE(MDTraits_UTF16)},
      {"ISO7String", MXF_MAKE(MDTraits_BasicStringArray)},
      {"UTF16String", MXF_MAKE(MDTraits_UTF16String)},
      {"UTF", MXF_MAKE(MDTraits_ISO7)},
      {"UTFString", MXF_MAKE(MDTraits_BasicStringArray)},
      {"UInt8Array", MXF_MAKE(MDTraits_RawArray)},
      {"Uint8Array", MXF_MAKE(MDTraits_RawArray)},
      {"UUID", MXF_MAKE(MDTraits_UUID)},
      {"Label", MXF_MAKE(MDTraits_Label)},
      {"UMID", MXF_MAKE(MDTraits_UMID)},
      {"LabelCollection", MXF_MAKE(MDTraits_RawArrayArray)},
      {"Rational", MXF_MAKE(MDTraits_Rational)},
      {"Timestamp", MXF_MAKE(MDTraits_TimeStamp)},
  };
#undef MXF_MAKE
  for (const BuiltIn &Row : Table) RegisterTraitsName(Row.TypeName, MDTraitsPtr(Row.Make()));
}

namespace {

// Reads an optional sign and decimal digits after white space, saturating at the limits.
template <typename T> T ParseDecimal(const std::string &Text) {
  const char *p = Text.c_str();
  while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
  bool Negative = false;
  if (*p == '+' || *p == '-') Negative = *p++ == '-';
  // Accumulate the magnitude as a negative number: the negative range is the larger one.
  const T Min = std::numeric_limits<T>::min();
  const T Max = std::numeric_limits<T>::max();
  T Value = 0;
  bool Saturated = false;
  for (; *p >= '0' && *p <= '9'; p++) {
    T Digit = static_cast<T>(*p - '0');
    if (Value < (Min + Digit) / 10) {
      Saturated = true;
      Value = Min;
      continue;
    }
    if (!Saturated) Value = static_cast<T>(Value * 10 - Digit);
  }
  if (Negative) return Value;
  if (Value == Min) return Max;
  return static_cast<T>(-Value);
}

} // namespace

Int32 ParseDecimal32(const std::string &Text) { return ParseDecimal<Int32>(Text); }
Int64 ParseDecimal64(const std::string &Text) { return ParseDecimal<Int64>(Text); }

bool NextEnclosed(const std::string &Text, char Open, char Close, size_t &Start, std::string &Inner) {
  const size_t First = Text.find(Open, Start);
  if (First == std::string::npos) return false;
  const size_t Last = Text.find(Close, First + 1);
  if (Last == std::string::npos) return false;
  Inner = Text.substr(First + 1, Last - First - 1);
  Start = Last + 1;
  return true;
}

} // namespace mxfcore
