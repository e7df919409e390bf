/*
 * Builds a small set of metadata types by hand, so tests can make and read values without loading
 * a dictionary. Each maker defines a type under a fresh label and then binds traits to it by name.
 * TestTypes::Get assembles the common ones once, and the helpers at the end fill, read and print
 * values of such types.
 */
#include "testtypes.h"

#include <cstring>

namespace qmtest {

using namespace mxfcore;

ULPtr NewTestLabel() {
  // The counter lasts for the whole program, so types that share a name still get different
  // labels.
  static UInt64 Counter = 0;
  UInt8 Bytes[16] = {0x06, 0x0E, 0x2B, 0x34, 0x7F, 0x7F, 0x7F, 0x7F};
  UInt64 n = ++Counter;
  // The counter fills bytes 15 down to 8, lowest byte last: 258 ends in 01 02.
  for (int i = 15; i >= 8; i--, n >>= 8) Bytes[i] = static_cast<UInt8>(n);
  return new UL(Bytes);
}

namespace {
void Bind(const MDTypePtr &Type, const char *Fallback) {
  // Names must be registered before the lookup below can find them.
  RegisterBuiltInTraitsNames();
  // The type's own name is passed along with a fallback name that the caller picks by kind of
  // type.
  MDTraitsPtr Coder = MDType::TraitsForName(Type->Name, Fallback);
  // When the lookup gives nothing, the type keeps whatever traits it had.
  if (Coder) Type->AttachTraits(Coder);
}
} // namespace

MDTypePtr MakeBasic(const std::string &Name, UInt32 Size) {
  RegisterBuiltInTraitsNames();
  MDTypePtr Type = MDType::DefineBasic(Name, NewTestLabel(), Size);
  Bind(Type, "Default-Basic");
  return Type;
}

MDTypePtr MakeInterpretation(const std::string &Name, const MDTypePtr &Base, UInt32 Size) {
  MDTypePtr Type = MDType::DefineInterpretation(Name, Base, NewTestLabel(), Size);
  // An interpretation names no default traits of its own, unlike the other makers.
  Bind(Type, "");
  return Type;
}

MDTypePtr MakeMultiple(const std::string &Name, const MDTypePtr &Element, UInt32 Count, bool Batch) {
  MDTypePtr Type = MDType::DefineMultiple(Name, Element, NewTestLabel(), Count);
  // The batch flag is set on the type before its traits are bound.
  Type->ArrayKind = Batch ? 1 : 0;
  Bind(Type, "Default-Array");
  return Type;
}

MDTypePtr MakeCompound(const std::string &Name, const std::vector<std::pair<std::string, MDTypePtr>> &Members) {
  MDTypePtr Type = MDType::DefineCompound(Name, NewTestLabel());
  for (const auto &Member : Members) {
    (*Type)[Member.first] = Member.second;
    // Members are reached by name, so their sequence is recorded separately here.
    Type->MemberOrder.push_back(Member.first);
  }
  Bind(Type, "Default-Compound");
  return Type;
}

MDTypePtr MakeEnumeration(const std::string &Name, const MDTypePtr &Base) {
  MDTypePtr Type = MDType::DefineEnumeration(Name, Base, NewTestLabel());
  Bind(Type, "Default-Enum");
  return Type;
}

const TestTypes &TestTypes::Get() {
  // Built on the first call and shared from then on, so tests that compare types see the same
  // objects.
  static const TestTypes Types = [] {
    TestTypes T;
    T.Int8 = MakeBasic("Int8", 1);
    T.UInt8 = MakeBasic("UInt8", 1);
    T.Int16 = MakeBasic("Int16", 2);
    T.UInt16 = MakeBasic("UInt16", 2);
    T.Int32 = MakeBasic("Int32", 4);
    T.UInt32 = MakeBasic("UInt32", 4);
    T.Int64 = MakeBasic("Int64", 8);
    T.UInt64 = MakeBasic("UInt64", 8);
    T.ISO7 = MakeBasic("ISO7", 1);
    T.UTF16 = MakeBasic("UTF16", 2);
    T.Raw = MakeBasic("RAW", 0);
    // Order matters from here on: arrays, interpretations and compounds take the types assigned
    // above as their elements, bases or members.
    T.UInt8Array = MakeMultiple("UInt8Array", T.UInt8);
    T.UUID = MakeInterpretation("UUID", MakeMultiple("UInt8Array16", T.UInt8, 16), 16);
    // Each 16-byte interpretation gets a base array of its own; the two share a name but not a
    // label.
    T.Label = MakeInterpretation("Label", MakeMultiple("UInt8Array16", T.UInt8, 16), 16);
    T.UMID = MakeInterpretation("UMID", MakeMultiple("UInt8Array32", T.UInt8, 32), 32);
    T.ISO7String = MakeMultiple("ISO7String", T.ISO7);
    T.UTF16String = MakeMultiple("UTF16String", T.UTF16);
    T.UInt32Batch = MakeMultiple("UInt32Batch", T.UInt32, 0, true);
    T.LabelBatch = MakeMultiple("LabelBatch", T.Label, 0, true);
    T.LabelCollection = MakeMultiple("LabelCollection", T.Label);
    T.Rational = MakeCompound("Rational", {{"Numerator", T.Int32}, {"Denominator", T.Int32}});
    // One two-byte year and six one-byte members make 8 bytes.
    T.Timestamp = MakeCompound("Timestamp", {{"Year", T.UInt16},
                                             {"Month", T.UInt8},
                                             {"Day", T.UInt8},
                                             {"Hours", T.UInt8},
                                             {"Minutes", T.UInt8},
                                             {"Seconds", T.UInt8},
                                             {"msBy4", T.UInt8}});
    return T;
  }();
  return Types;
}

std::string HexOf(const MDValuePtr &Value) { return Value->Serialise()->HexText(); }

MDValuePtr ValueWith(const MDTypePtr &Type, const Bytes &Content) {
  MDValuePtr Value = NewValue(Type);
  // The buffer takes the size of the content, whatever size the new value started with, so the
  // copy below fits exactly.
  Value->Bytes.Resize(static_cast<UInt32>(Content.size()));
  // Empty content skips the copy, as data() of an empty vector may be null.
  if (!Content.empty()) std::memcpy(Value->Bytes.GetData(), Content.data(), Content.size());
  return Value;
}

UInt32 ReadInto(const MDValuePtr &Value, const Bytes &In, UInt32 Requested) {
  // Empty input is passed as a null pointer with size 0, while Requested still goes through
  // unchanged.
  return Value->ReadValue(In.empty() ? nullptr : In.data(), static_cast<UInt32>(In.size()), Requested);
}

} // namespace qmtest
