// Value types: the factories, the label maps (the version byte ignored for SMPTE labels), lookups
// by name through symbol spaces, fixed sizes, resolution through interpretations, enumeration
// values, and the binding of coders to type names with the coder registry behind it.
#include <gtest/gtest.h>

#include "core/mdtraits.h"
#include "core/mdtype.h"
#include "core/mdvalue.h"
#include "core/symbolspace.h"
#include "diagnostics.h"
#include "testtypes.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

// A label from "06 0e 2b 34 ..." (16 bytes).
ULPtr LabelFromHex(const std::string &Text) {
  // The resize gives the UL constructor its 16 bytes whatever the text holds: short text is filled
  // up with zeros and long text is cut.
  qmtest::Bytes Bytes = qmtest::FromHex(Text);
  Bytes.resize(16, 0);
  return new UL(Bytes.data());
}

// A coder that only has a name, to tell coders apart by identity.
class NamedTraits : public MDTraits {
public:
  // Own must be set at construction, since registration reads the name through Name(). Two objects
  // may carry the same name, which lets tests check which of them a lookup returns.
  explicit NamedTraits(const std::string &ClassName) : Own(ClassName) {}
  std::string Name() const override { return Own; }

private:
  std::string Own;
};

// Registered once under its name, so a repeated run finds the same object.
MDTraitsPtr RegisteredMarker() {
  // AddTraits refuses a second object under a name already taken. Without the static, a later call
  // would return a new coder that differs from the registered one, and the identity checks would
  // fail.
  static const MDTraitsPtr Marker = [] {
    MDTraitsPtr Coder = new NamedTraits("mdtype_test::MarkerTraits");
    AddTraits(Coder->Name(), Coder);
    return Coder;
  }();
  return Marker;
}

// A member has to go into both the map and MemberOrder. The map finds it by name, and the list
// keeps the order of definition, which the names alone would not give.
void AddMember(const MDTypePtr &Compound, const std::string &Name, const MDTypePtr &Member) {
  (*Compound)[Name] = Member;
  Compound->MemberOrder.push_back(Name);
}

const char *ClassText(MDTypeClass Class) {
  switch (Class) {
  case MDTypeClass::Basic: return "Basic";
  case MDTypeClass::Interpretation: return "Interpretation";
  case MDTypeClass::Multiple: return "Multiple";
  case MDTypeClass::Compound: return "Compound";
  case MDTypeClass::Enumeration: return "Enumeration";
  }
  // Reached when the value matches none of the enumerators above. Leaving out a default case lets
  // the compiler warn when a new enumerator has no text here.
  return "?";
}

// Names make a failed comparison readable, and a null type gets a text of its own. Two types may
// share a name, so tests that care about identity compare the pointers as well.
std::string TypeText(const MDTypePtr &Type) { return Type ? Type->Name : std::string("(null)"); }

} // namespace

TEST(MDTypeFindByUL, SMPTELabelsIgnoreTheVersionByteAndAnExactMatchWins) {
  // Labels of this test only: 06 0e 2b 34 7e 54 79 <version> then a family byte.
  auto L = [](const char *Version, const char *Family) {
    // The version is byte 7 and the family byte 8, counting from 0. Types stay registered for the
    // whole program, so a separate family for each case keeps one registration from disturbing
    // another.
    return LabelFromHex(std::string("06 0e 2b 34 7e 54 79 ") + Version + " " + Family + " 00 00 00 00 00 00 01");
  };
  // Family a1: one type, registered under version 05.
  MDTypePtr Alone = MDType::DefineBasic("MdTypeTest.Alone", L("05", "a1"), 4);
  // Family a2: version 05, then another type exactly at version 0a; the later one takes over
  // the normalised entry.
  MDTypePtr First = MDType::DefineBasic("MdTypeTest.First", L("05", "a2"), 4);
  // Both a2 types share one normalised entry, which now leads here, while the exact entry for
  // version 05 still leads to First.
  MDTypePtr Later = MDType::DefineBasic("MdTypeTest.Later", L("0a", "a2"), 4);
  // Not SMPTE: found only exactly.
  MDTypePtr Foreign = MDType::DefineBasic(
      "MdTypeTest.Foreign", LabelFromHex("80 0e 2b 34 7e 54 79 05 a3 00 00 00 00 00 00 01"), 4);
  // Differs from the SMPTE prefix in its fourth byte alone, 35 in place of 34, which shows that
  // all four bytes must match before the version is ignored.
  MDTypePtr NearlySMPTE = MDType::DefineBasic(
      "MdTypeTest.NearlySMPTE", LabelFromHex("06 0e 2b 35 7e 54 79 05 a4 00 00 00 00 00 00 01"), 4);

  struct Row {
    const char *What;
    ULPtr Query;
    MDTypePtr Expected;
  };
  // The exact label is tried before the normalised one. Version 05 of family a2 therefore gives
  // First although Later was defined after it, and version 01, which nobody registered, gives
  // Later. Byte 6 is not part of the version: 78 in place of 79 finds nothing.
  const Row Rows[] = {
      {"exact", L("05", "a1"), Alone},
      {"normalised 01", L("01", "a1"), Alone},
      {"normalised 0a", L("0a", "a1"), Alone},
      {"normalised ff", L("ff", "a1"), Alone},
      {"byte 6 differs", LabelFromHex("06 0e 2b 34 7e 54 78 05 a1 00 00 00 00 00 00 01"), nullptr},
      {"exact beats the newer normalised entry", L("05", "a2"), First},
      {"exact later one", L("0a", "a2"), Later},
      {"normalised entry replaced by the later type", L("01", "a2"), Later},
      {"foreign exact", LabelFromHex("80 0e 2b 34 7e 54 79 05 a3 00 00 00 00 00 00 01"), Foreign},
      {"foreign other version", LabelFromHex("80 0e 2b 34 7e 54 79 01 a3 00 00 00 00 00 00 01"), nullptr},
      {"06 0e 2b 35 exact", LabelFromHex("06 0e 2b 35 7e 54 79 05 a4 00 00 00 00 00 00 01"), NearlySMPTE},
      {"06 0e 2b 35 other version", LabelFromHex("06 0e 2b 35 7e 54 79 01 a4 00 00 00 00 00 00 01"), nullptr},
      {"unknown", L("01", "a5"), nullptr},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    EXPECT_EQ(TypeText(MDType::FindByUL(*R.Query)), TypeText(R.Expected));
    EXPECT_TRUE(MDType::FindByUL(R.Query) == R.Expected);
  }
  // The overload taking a pointer accepts a null label and finds nothing.
  EXPECT_TRUE(MDType::FindByUL(ULPtr()) == nullptr);
}

TEST(MDTypeFindByUL, TypesOfOneNameOrOneLabelAllStayAlive) {
  ULPtr LabelA = qmtest::NewTestLabel();
  ULPtr LabelB = qmtest::NewTestLabel();
  // A repeated name is no conflict in itself, because lookup by label tells the two types apart.
  MDTypePtr TwinA = MDType::DefineBasic("MdTypeTest.Twin", LabelA, 2);
  MDTypePtr TwinB = MDType::DefineBasic("MdTypeTest.Twin", LabelB, 2);
  EXPECT_TRUE(MDType::FindByUL(*LabelA) == TwinA);
  EXPECT_TRUE(MDType::FindByUL(*LabelB) == TwinB);

  // A third type takes over the first label; the first type is still owned by AllTypes.
  MDType *Raw = TwinA.GetPtr();
  MDTypePtr Taker = MDType::DefineBasic("MdTypeTest.Taker", LabelA, 2);
  EXPECT_TRUE(MDType::FindByUL(*LabelA) == Taker);
  auto Owned = std::find_if(AllTypes().begin(), AllTypes().end(),
                            [Raw](const MDTypePtr &T) { return T.GetPtr() == Raw; });
  EXPECT_TRUE(Owned != AllTypes().end());
}

TEST(MDTypeFactories, EachSetsClassSizeCoderAndBaseAndRegistersTheType) {
  MDTraitsPtr Marker = new NamedTraits("mdtype_test::WordTraits");
  MDTypePtr Word = MDType::DefineBasic("MdTypeTest.Word", qmtest::NewTestLabel(), 4);
  // A coder of its own lets the rows below tell an inherited coder from the default one:
  // interpretations and arrays over Word must carry Marker.
  Word->AttachTraits(Marker);
  MDTypePtr Short = MDType::DefineBasic("MdTypeTest.Short", qmtest::NewTestLabel(), 2);

  // The shared signature lets one loop check every factory. Bases and sizes are bound inside the
  // lambdas, so a row passes in just the name and the label.
  typedef std::function<MDTypePtr(const std::string &, const ULPtr &)> Factory;
  struct Row {
    const char *What;
    Factory Make;
    MDTypeClass Class;
    UInt32 Size;
    MDTraitsPtr Traits;
    MDTypePtr Base;
  };
  // For an array, Size holds the element count and not a byte length: three Words give 3, not 12,
  // and 0 stands for any count. For an interpretation, size 0 means that the size of the base is
  // copied, here 4.
  const Row Rows[] = {
      {"basic 4", [](const std::string &N, const ULPtr &L) { return MDType::DefineBasic(N, L, 4); },
       MDTypeClass::Basic, 4, DefaultTraits(), nullptr},
      {"basic 0", [](const std::string &N, const ULPtr &L) { return MDType::DefineBasic(N, L, 0); },
       MDTypeClass::Basic, 0, DefaultTraits(), nullptr},
      {"interpretation size 0 takes the base size",
       [&](const std::string &N, const ULPtr &L) { return MDType::DefineInterpretation(N, Word, L, 0); },
       MDTypeClass::Interpretation, 4, Marker, Word},
      {"interpretation size 16",
       [&](const std::string &N, const ULPtr &L) { return MDType::DefineInterpretation(N, Word, L, 16); },
       MDTypeClass::Interpretation, 16, Marker, Word},
      {"multiple count 3",
       [&](const std::string &N, const ULPtr &L) { return MDType::DefineMultiple(N, Word, L, 3); },
       MDTypeClass::Multiple, 3, Marker, Word},
      {"multiple any count",
       [&](const std::string &N, const ULPtr &L) { return MDType::DefineMultiple(N, Word, L, 0); },
       MDTypeClass::Multiple, 0, Marker, Word},
      {"compound", [](const std::string &N, const ULPtr &L) { return MDType::DefineCompound(N, L); },
       MDTypeClass::Compound, 0, DefaultTraits(), nullptr},
      {"enumeration over 2 bytes",
       [&](const std::string &N, const ULPtr &L) { return MDType::DefineEnumeration(N, Short, L); },
       MDTypeClass::Enumeration, 2, DefaultTraits(), Short},
  };
  int Index = 0;
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    // A new name for each row also keeps clear of the type names that other tests map to coders,
    // so the basic and compound rows see the default coder.
    std::string Name = "MdTypeTest.Made" + std::to_string(Index++);
    ULPtr Label = qmtest::NewTestLabel();
    MDTypePtr Type = R.Make(Name, Label);
    ASSERT_TRUE(Type);
    EXPECT_EQ(Type->Name, Name);
    EXPECT_STREQ(ClassText(Type->Class), ClassText(R.Class));
    EXPECT_EQ(Type->Size, R.Size);
    EXPECT_TRUE(Type->Traits == R.Traits) << (Type->Traits ? Type->Traits->Name() : "(null)");
    EXPECT_EQ(TypeText(MDTypePtr(Type->Base)), TypeText(R.Base));
    EXPECT_TRUE(MDTypePtr(Type->Base) == R.Base);
    ASSERT_TRUE(Type->TypeUL);
    // Compares the label bytes, not the pointers, so the check holds whether or not the type keeps
    // the same label object.
    EXPECT_TRUE(*Type->TypeUL == *Label);
    EXPECT_EQ(Type->ArrayKind, 0);
    EXPECT_EQ(Type->RefType, -1);
    EXPECT_EQ(Type->RefTargetName, "");
    EXPECT_TRUE(Type->empty());
    EXPECT_TRUE(Type->EnumValues.empty());
    EXPECT_TRUE(Type->MemberOrder.empty());
    // New types are appended, so this has to be checked before anything else is defined.
    EXPECT_TRUE(AllTypes().back() == Type);
    EXPECT_TRUE(MDType::FindByUL(*Label) == Type);
  }
}

// FixedSize gives the byte length that a value of the type must have, or 0 when the length can
// vary. One member or element of varying length makes the whole type vary.
TEST(MDTypeFixedSize, ByClass) {
  auto Basic = [](const char *Name, UInt32 Size) { return MDType::DefineBasic(Name, qmtest::NewTestLabel(), Size); };
  auto Multiple = [](const char *Name, const MDTypePtr &Element, UInt32 Count) {
    return MDType::DefineMultiple(Name, Element, qmtest::NewTestLabel(), Count);
  };
  MDTypePtr Byte = Basic("MdTypeTest.Fix1", 1);
  MDTypePtr Two = Basic("MdTypeTest.Fix2", 2);
  MDTypePtr Four = Basic("MdTypeTest.Fix4", 4);
  MDTypePtr Any = Basic("MdTypeTest.FixAny", 0);
  MDTypePtr FourByFour = Multiple("MdTypeTest.Fix4x4", Four, 4);
  MDTypePtr FourAnyCount = Multiple("MdTypeTest.Fix4xAny", Four, 0);
  MDTypePtr AnyByThree = Multiple("MdTypeTest.FixAnyx3", Any, 3);
  MDTypePtr Pair = MDType::DefineCompound("MdTypeTest.FixPair", qmtest::NewTestLabel());
  // B goes in before A, so the order of definition differs from the alphabetical one; the total of
  // 4 + 2 = 6 does not depend on it.
  AddMember(Pair, "B", Four);
  AddMember(Pair, "A", Two);
  MDTypePtr WithAny = MDType::DefineCompound("MdTypeTest.FixWithAny", qmtest::NewTestLabel());
  AddMember(WithAny, "A", Two);
  AddMember(WithAny, "V", Any);
  MDTypePtr Empty = MDType::DefineCompound("MdTypeTest.FixEmpty", qmtest::NewTestLabel());
  MDTypePtr Nested = MDType::DefineCompound("MdTypeTest.FixNested", qmtest::NewTestLabel());
  AddMember(Nested, "Inner", Pair);
  AddMember(Nested, "Tail", Byte);
  MDTypePtr PairByTwo = Multiple("MdTypeTest.FixPairx2", Pair, 2);
  // A size stated on an interpretation counts even though the array beneath it has no fixed
  // length.
  MDTypePtr Sized16 = MDType::DefineInterpretation("MdTypeTest.Fix16", FourAnyCount, qmtest::NewTestLabel(), 16);
  MDTypePtr Unsized = MDType::DefineInterpretation("MdTypeTest.FixUnsized", FourAnyCount, qmtest::NewTestLabel(), 0);
  // Size 0 copies the base's Size, which for an array is its count: 4, not the 16 bytes.
  MDTypePtr OverCounted =
      MDType::DefineInterpretation("MdTypeTest.FixOverCounted", FourByFour, qmtest::NewTestLabel(), 0);
  MDTypePtr Enum = MDType::DefineEnumeration("MdTypeTest.FixEnum", Two, qmtest::NewTestLabel());

  struct Row {
    MDTypePtr Type;
    UInt32 Expected;
  };
  // FourByFour is 4 × 4 = 16. Nested is 6 for the inner pair plus 1 for the tail, and PairByTwo is
  // 6 × 2 = 12. WithAny gives 0 and not 2, because a partial sum would pass for a real length. An
  // empty compound is 0 as well.
  const Row Rows[] = {
      {Four, 4},         {Any, 0},        {FourByFour, 16}, {FourAnyCount, 0}, {AnyByThree, 0},
      {Pair, 6},         {WithAny, 0},    {Empty, 0},       {Nested, 7},       {PairByTwo, 12},
      {Sized16, 16},     {Unsized, 0},    {OverCounted, 4}, {Enum, 2},
  };
  for (const Row &R : Rows) EXPECT_EQ(R.Type->FixedSize(), R.Expected) << R.Type->Name;
}

TEST(MDTypeResolved, FollowsInterpretationsAndEnumerationsOnly) {
  auto Label = [] { return qmtest::NewTestLabel(); };
  MDTypePtr Plain = MDType::DefineBasic("MdTypeTest.ResPlain", Label(), 4);
  MDTypePtr Strong = MDType::DefineBasic("MdTypeTest.ResStrong", Label(), 16);
  Strong->RefType = RefStrong;
  Strong->SetRefTargetName("MdTypeTest.TargetClass");
  MDTypePtr OverStrong = MDType::DefineInterpretation("MdTypeTest.ResOverStrong", Strong, Label());
  MDTypePtr WeakOverStrong = MDType::DefineInterpretation("MdTypeTest.ResWeakOverStrong", OverStrong, Label());
  // The reference kind and target set on this type win over those of Strong further down, although
  // the resolved type is still Strong. OverStrong sets neither and so takes both from Strong.
  WeakOverStrong->RefType = RefWeak;
  WeakOverStrong->SetRefTargetName("MdTypeTest.OtherClass");
  MDTypePtr StrongArray = MDType::DefineMultiple("MdTypeTest.ResStrongArray", Strong, Label());
  MDTypePtr Byte = MDType::DefineBasic("MdTypeTest.ResByte", Label(), 1);
  MDTypePtr Bytes = MDType::DefineMultiple("MdTypeTest.ResBytes", Byte, Label());
  MDTypePtr Opaque = MDType::DefineInterpretation("MdTypeTest.ResOpaque", Bytes, Label());
  // Two interpretations lie between this type and the array. Resolution passes through both, and
  // the size of 16 stated here does not stop it.
  MDTypePtr Id = MDType::DefineInterpretation("MdTypeTest.ResId", Opaque, Label(), 16);
  MDTypePtr Enum = MDType::DefineEnumeration("MdTypeTest.ResEnum", Plain, Label());
  // An interpretation over an enumeration passes through both layers to Plain, so its resolved
  // class is Basic. Code that needs to recognise an enumeration can't rely on the resolved class.
  MDTypePtr EnumView = MDType::DefineInterpretation("MdTypeTest.ResEnumView", Enum, Label());
  MDTypePtr Compound = MDType::DefineCompound("MdTypeTest.ResCompound", Label());

  struct Row {
    MDTypePtr Type;
    MDTypePtr Resolved;
    MDTypeClass Class;
    MDTypePtr Base;
    Int32 RefType;
    const char *Target;
  };
  // The Base column is the base of the resolved type, not of the type asked. OverStrong has Strong
  // as its own base, yet its resolved base is null because Strong is a basic type.
  const Row Rows[] = {
      {Plain, Plain, MDTypeClass::Basic, nullptr, RefNone, ""},
      {Strong, Strong, MDTypeClass::Basic, nullptr, RefStrong, "MdTypeTest.TargetClass"},
      {OverStrong, Strong, MDTypeClass::Basic, nullptr, RefStrong, "MdTypeTest.TargetClass"},
      {WeakOverStrong, Strong, MDTypeClass::Basic, nullptr, RefWeak, "MdTypeTest.OtherClass"},
      // An array of references is not itself a reference.
      {StrongArray, StrongArray, MDTypeClass::Multiple, Strong, RefNone, ""},
      {Id, Bytes, MDTypeClass::Multiple, Byte, RefNone, ""},
      {Enum, Plain, MDTypeClass::Basic, nullptr, RefNone, ""},
      {EnumView, Plain, MDTypeClass::Basic, nullptr, RefNone, ""},
      {Compound, Compound, MDTypeClass::Compound, nullptr, RefNone, ""},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Type->Name);
    EXPECT_EQ(TypeText(R.Type->ResolvedType()), TypeText(R.Resolved));
    EXPECT_STREQ(ClassText(R.Type->ResolvedClass()), ClassText(R.Class));
    EXPECT_EQ(TypeText(R.Type->ResolvedBase()), TypeText(R.Base));
    EXPECT_EQ(R.Type->ResolvedRefType(), R.RefType);
    EXPECT_EQ(R.Type->ResolvedRefTargetName(), R.Target);
  }
}

TEST(MDTypeEnumeration, ValuesAreRefusedByNameThenValueInDefinitionOrder) {
  const qmtest::TestTypes &T = qmtest::TestTypes::Get();
  // The base type turns the texts into values, so "1" is stored as the two bytes 00 01.
  MDTypePtr Colour = MDType::DefineEnumeration("MdTypeTest.Colour", T.UInt16, qmtest::NewTestLabel());
  const std::string Named = "Attempted to add enumerated value named %s to type %s, which already has a value of "
                            "this name\n";
  const std::string Valued = "Attempted to add enumerated value of %s to type %s, which already has this value\n";

  struct Row {
    const char *Name;
    const char *Text;
    bool Accepted;
    std::string Format; // empty: no message
    const char *Message;
  };
  // Names are compared with regard to case, so red is accepted beside Red. Its value 3 is still
  // free because the earlier attempt at Red with 3 was refused and left nothing behind.
  const Row Rows[] = {
      {"Red", "1", true, "", ""},
      {"Green", "2", true, "", ""},
      {"Red", "3", false, Named,
       "Attempted to add enumerated value named Red to type MdTypeTest.Colour, which already has a value of this "
       "name\n"},
      {"Blue", "1", false, Valued,
       "Attempted to add enumerated value of 1 to type MdTypeTest.Colour, which already has this value\n"},
      // Red is compared first, by name and then by value, so the value decides before Green's name.
      {"Green", "1", false, Valued,
       "Attempted to add enumerated value of 1 to type MdTypeTest.Colour, which already has this value\n"},
      {"red", "3", true, "", ""},
  };
  qmtest::DiagnosticRecorder Recorder;
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::string(R.Name) + "=" + R.Text);
    // Drops the messages of the row before, so that the count below belongs to this attempt.
    Recorder.Clear();
    EXPECT_EQ(Colour->DefineEnumerationValueText(R.Name, R.Text), R.Accepted);
    if (R.Format.empty()) {
      EXPECT_TRUE(Recorder.Messages().empty());
    } else {
      EXPECT_TRUE(Recorder.Saw(R.Format));
      // One refusal gives one message: the search stops at the first clash, even where both the
      // name and the value are taken.
      ASSERT_EQ(Recorder.Messages().size(), 1u);
      EXPECT_EQ(Recorder.Messages()[0], R.Message);
    }
  }
  std::string Listed;
  for (const auto &Entry : Colour->EnumValues) {
    EXPECT_TRUE(Entry.second->Type == T.UInt16) << Entry.first; // values of the base type
    Listed += Entry.first + "=" + qmtest::HexOf(Entry.second) + ";";
  }
  // The list keeps the order of definition and holds the accepted values alone.
  EXPECT_EQ(Listed, "Red=00 01;Green=00 02;red=00 03;");

  // Equal bytes of another resolved type are another value; a type over the same resolved type
  // is not.
  MDValuePtr Signed = qmtest::NewValue(T.Int16);
  Signed->SetInt(1);
  EXPECT_TRUE(Colour->DefineEnumerationValue("SignedOne", Signed));
  EXPECT_TRUE(Colour->EnumValues.back().second == Signed); // shared, not copied
  // Hue resolves to UInt16, the type the enumeration is built on, so its 2 equals the value of
  // Green and is refused although HueTwo is a new name.
  MDTypePtr Hue = qmtest::MakeInterpretation("MdTypeTest.Hue", T.UInt16);
  MDValuePtr HueTwo = qmtest::NewValue(Hue);
  HueTwo->SetUInt(2);
  Recorder.Clear();
  EXPECT_FALSE(Colour->DefineEnumerationValue("HueTwo", HueTwo));
  EXPECT_TRUE(Recorder.Saw(Valued));
  // Red, Green, red and SignedOne; the refused attempts added nothing.
  EXPECT_EQ(Colour->EnumValues.size(), 4u);

  MDTypePtr NotEnum = qmtest::MakeBasic("MdTypeTest.NotAnEnum", 2);
  const std::string NotEnumFormat = "Attempted to add enumerated value %s to type %s, which is not an enumeration\n";
  Recorder.Clear();
  // The class of the type is checked on both ways of adding a value, from text and from a ready
  // value. The message carries the name of the entry, not its value.
  EXPECT_FALSE(NotEnum->DefineEnumerationValueText("One", "1"));
  EXPECT_TRUE(Recorder.Saw(NotEnumFormat));
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0],
            "Attempted to add enumerated value One to type MdTypeTest.NotAnEnum, which is not an enumeration\n");
  Recorder.Clear();
  EXPECT_FALSE(NotEnum->DefineEnumerationValue("Two", Signed));
  EXPECT_TRUE(Recorder.Saw(NotEnumFormat));
  EXPECT_TRUE(NotEnum->EnumValues.empty());
}

TEST(MDTypeFindByName, SpacesQualifiedNamesAndSearchAll) {
  struct Setup {
    SymbolSpacePtr Space, Other;
    MDTypePtr Widget, DefaultOnly, Colon, Nested, Versioned;
  };
  // Spaces are registered program-wide: made once.
  static const Setup S = [] {
    Setup N;
    N.Space = new SymbolSpace("mdtype_test.Space");
    N.Other = new SymbolSpace("mdtype_test.Other");
    auto Define = [](const char *Name) { return MDType::DefineBasic(Name, qmtest::NewTestLabel(), 1); };
    N.Widget = Define("MdTypeTest.Widget");
    // A space maps a name to a label, and the label then leads to the type. The name in the space
    // is therefore free to differ from the Name of the type, as it does here.
    N.Space->InsertName("Widget", N.Widget->TypeUL);
    N.DefaultOnly = Define("MdTypeTest.DefaultOnly");
    DefaultSymbolSpace()->InsertName("MdTypeTest.DefaultOnly", N.DefaultOnly->TypeUL);
    N.Colon = Define("MdTypeTest.Colon");
    // A single colon is an ordinary name, as the separator needs two.
    N.Space->InsertName(":", N.Colon->TypeUL);
    N.Nested = Define("MdTypeTest.Nested");
    N.Space->InsertName("a::b", N.Nested->TypeUL);
    // The space holds the label with another version byte: the type is found through FindByUL.
    N.Versioned = MDType::DefineBasic("MdTypeTest.Versioned",
                                      LabelFromHex("06 0e 2b 34 7e 54 79 01 b1 00 00 00 00 00 00 01"), 1);
    // The type is registered with version 01 and the space holds 0d, so the lookup succeeds
    // through the normalised entry.
    N.Space->InsertName("Versioned", LabelFromHex("06 0e 2b 34 7e 54 79 0d b1 00 00 00 00 00 00 01"));
    // No type is defined for this label, so the name is found in the space but the lookup still
    // ends in null.
    N.Space->InsertName("Dangling", LabelFromHex("06 0e 2b 34 7e 54 79 01 b2 00 00 00 00 00 00 01"));
    return N;
  }();

  struct Row {
    const char *Name;
    SymbolSpacePtr Space;
    bool SearchAll;
    MDTypePtr Expected;
  };
  // A qualified name is split at its first "::", so mdtype_test.Space::a::b looks for a::b in
  // mdtype_test.Space. Nothing before the separator means the default space. The named space
  // replaces the one passed in. Searching all spaces helps when the name is missing from an
  // existing space, but a space that does not exist gives null even then.
  const Row Rows[] = {
      {"Widget", S.Space, false, S.Widget},
      {"Widget", S.Other, false, nullptr},
      {"Widget", S.Other, true, S.Widget},
      {"mdtype_test.Space::Widget", S.Other, false, S.Widget},
      {"mdtype_test.Other::Widget", S.Space, false, nullptr},
      {"mdtype_test.Other::Widget", S.Space, true, S.Widget},
      {"mdtype_test.NoSuchSpace::Widget", S.Space, true, nullptr},
      {"::MdTypeTest.DefaultOnly", S.Space, false, S.DefaultOnly},
      {"MdTypeTest.DefaultOnly", S.Space, false, nullptr},
      {"::Widget", S.Space, false, nullptr},
      {":", S.Space, false, S.Colon},
      {"mdtype_test.Space::a::b", S.Other, false, S.Nested},
      {"Versioned", S.Space, false, S.Versioned},
      {"Dangling", S.Space, false, nullptr},
      {"MdTypeTest.Unknown", S.Space, true, nullptr},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::string(R.Name) + " in " + R.Space->Name + (R.SearchAll ? ", search all" : ""));
    EXPECT_EQ(TypeText(MDType::FindByName(R.Name, R.Space, R.SearchAll)), TypeText(R.Expected));
  }
  EXPECT_TRUE(MDType::FindInDefaultSpace("MdTypeTest.DefaultOnly") == S.DefaultOnly);
  EXPECT_TRUE(MDType::FindInDefaultSpace("Widget") == nullptr);
  // Widget is not in the default space; the flag lets the search go on into the other spaces.
  EXPECT_TRUE(MDType::FindInDefaultSpace("Widget", true) == S.Widget);
}

TEST(MDTypeTraitsNames, MappingAndLookupWithFallbacks) {
  // The Default-Array row needs the built-in coders in the registry. Calling this from several
  // tests does no harm, since repeated calls change nothing.
  RegisterBuiltInTraitsNames();
  MDTraitsPtr Marker = RegisteredMarker();
  // Mapping succeeds even though no coder has this name; the lookup then gives the default coder.
  EXPECT_TRUE(MDType::MapTraitsName("MdTypeTest.Unregistered", "mdtype_test::NoSuchTraits"));
  EXPECT_TRUE(MDType::MapTraitsName("MdTypeTest.EmptyTraits", ""));
  EXPECT_TRUE(MDType::MapTraitsName("MdTypeTest.Marked", "mdtype_test::MarkerTraits"));
  EXPECT_TRUE(MDType::MapTraitsName("MdTypeTest.Remapped", "mdtype_test::MarkerTraits"));
  // The later mapping replaces the earlier one, and an empty coder name leads back to the default
  // coder.
  EXPECT_TRUE(MDType::MapTraitsName("MdTypeTest.Remapped", ""));

  struct Row {
    const char *TypeName;
    const char *Fallback;
    MDTraitsPtr Expected;
  };
  // A mapped type never gets as far as the fallback: Marked keeps its coder although Default-Basic
  // is offered. A fallback may be a type name that has a mapping or the name of a coder class.
  // Null comes back when neither the type nor the fallback is known, which differs from a mapping
  // to an unknown coder.
  const Row Rows[] = {
      {"MdTypeTest.Unregistered", "", DefaultTraits()},
      {"MdTypeTest.EmptyTraits", "", DefaultTraits()},
      {"MdTypeTest.Marked", "", Marker},
      {"MdTypeTest.Marked", "Default-Basic", Marker},
      {"MdTypeTest.Remapped", "", DefaultTraits()},
      {"MdTypeTest.Unmapped", "", nullptr},
      {"MdTypeTest.Unmapped", "MdTypeTest.Marked", Marker},
      {"MdTypeTest.Unmapped", "mdtype_test::MarkerTraits", Marker},
      {"MdTypeTest.Unmapped", "Default-Array", LookupTraits("mxfcore::MDTraits_BasicArray")},
      {"MdTypeTest.Unmapped", "MdTypeTest.NoSuchFallback", nullptr},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::string(R.TypeName) + " / " + R.Fallback);
    MDTraitsPtr Got = MDType::TraitsForName(R.TypeName, R.Fallback);
    EXPECT_EQ(Got ? Got->Name() : "(null)", R.Expected ? R.Expected->Name() : "(null)");
    EXPECT_TRUE(Got == R.Expected);
  }
  // A type made afterwards under the unregistered mapping gets the default coder.
  EXPECT_TRUE(qmtest::MakeBasic("MdTypeTest.Unregistered", 2)->Traits == DefaultTraits());
}

TEST(MDTraitsRegistry, BuiltInNamesShareOneCoderPerClassAndRegisterOnce) {
  RegisterBuiltInTraitsNames();
  struct Row {
    const char *TypeName;
    const char *ClassName;
    bool Whole; // codes the whole value as one block
  };
  const Row Rows[] = {
      {"Default-Basic", "mxfcore::MDTraits_Raw", false},
      {"Default-Array", "mxfcore::MDTraits_BasicArray", false},
      {"Default-Compound", "mxfcore::MDTraits_BasicCompound", false},
      {"Default-Enum", "mxfcore::MDTraits_BasicEnum", false},
      {"RAW", "mxfcore::MDTraits_Raw", false},
      {"UnknownType", "mxfcore::MDTraits_Raw", false},
      {"Int8", "mxfcore::MDTraits_Int8", false},
      {"UInt8", "mxfcore::MDTraits_UInt8", false},
      {"Uint8", "mxfcore::MDTraits_UInt8", false},
      {"Internal-UInt8", "mxfcore::MDTraits_UInt8", false},
      {"Int16", "mxfcore::MDTraits_Int16", false},
      {"UInt16", "mxfcore::MDTraits_UInt16", false},
      {"Uint16", "mxfcore::MDTraits_UInt16", false},
      {"Int32", "mxfcore::MDTraits_Int32", false},
      {"UInt32", "mxfcore::MDTraits_UInt32", false},
      {"Uint32", "mxfcore::MDTraits_UInt32", false},
      {"Int64", "mxfcore::MDTraits_Int64", false},
      {"UInt64", "mxfcore::MDTraits_UInt64", false},
      {"Uint64", "mxfcore::MDTraits_UInt64", false},
      {"ISO7", "mxfcore::MDTraits_ISO7", false},
      {"UTF16", "mxfcore::MDTraits_UTF16", false},
      {"ISO7String", "mxfcore::MDTraits_BasicStringArray", false},
      {"UTF16String", "mxfcore::MDTraits_UTF16String", false},
      {"UTF", "mxfcore::MDTraits_ISO7", false},
      {"UTFString", "mxfcore::MDTraits_BasicStringArray", false},
      {"UInt8Array", "mxfcore::MDTraits_RawArray", false},
      {"Uint8Array", "mxfcore::MDTraits_RawArray", false},
      {"UUID", "mxfcore::MDTraits_UUID", true},
      {"Label", "mxfcore::MDTraits_Label", true},
      {"UMID", "mxfcore::MDTraits_UMID", true},
      {"LabelCollection", "mxfcore::MDTraits_RawArrayArray", false},
      {"Rational", "mxfcore::MDTraits_Rational", false},
      {"Timestamp", "mxfcore::MDTraits_TimeStamp", false},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.TypeName);
    // With an empty fallback, a coder found here must come from the mapping of the type name
    // itself.
    MDTraitsPtr Coder = MDType::TraitsForName(R.TypeName, "");
    ASSERT_TRUE(Coder);
    EXPECT_EQ(Coder->Name(), R.ClassName);
    // Every type name of a class maps to the one object registered for the class.
    EXPECT_TRUE(Coder == LookupTraits(R.ClassName));
    EXPECT_EQ(Coder->CodesWholeValue(), R.Whole);
  }
  MDTraitsPtr UInt8Coder = LookupTraits("mxfcore::MDTraits_UInt8");
  ASSERT_TRUE(UInt8Coder);
  EXPECT_TRUE(MDType::TraitsForName("Uint8", "") == UInt8Coder);
  EXPECT_TRUE(MDType::TraitsForName("Internal-UInt8", "") == UInt8Coder);
  EXPECT_TRUE(TraitsByTypeName()["UInt8"] == UInt8Coder);
  EXPECT_FALSE(DefaultTraits()->CodesWholeValue());
  EXPECT_EQ(DefaultTraits()->Name(), "mxfcore::MDTraits_DefaultTraits");
  // The default coder is not entered in the registry, so it is reached through DefaultTraits() and
  // not by its class name.
  EXPECT_TRUE(LookupTraits("mxfcore::MDTraits_DefaultTraits") == nullptr);

  // A second call does nothing: a mapping changed in between stays changed.
  MDTraitsPtr Saved = TraitsByTypeName()["UnknownType"];
  TraitsByTypeName()["UnknownType"] = RegisteredMarker();
  size_t Registered = TraitsRegistry().size();
  RegisterBuiltInTraitsNames();
  // Had the second call mapped the names again, this entry would be back at the raw coder.
  EXPECT_TRUE(TraitsByTypeName()["UnknownType"] == RegisteredMarker());
  EXPECT_EQ(TraitsRegistry().size(), Registered);
  TraitsByTypeName()["UnknownType"] = Saved;
}

TEST(MDTraitsRegistry, AddTraitsKeepsTheFirstAndRegisterTraitsNameSharesIt) {
  qmtest::DiagnosticRecorder Recorder;
  // The two objects differ in identity alone, so the lookup further down shows which of them was
  // kept.
  MDTraitsPtr First = new NamedTraits("mdtype_test::Twice");
  MDTraitsPtr Second = new NamedTraits("mdtype_test::Twice");
  EXPECT_TRUE(AddTraits("mdtype_test::Twice", First));
  EXPECT_TRUE(Recorder.Messages().empty());
  // A clash is reported and refused, and the first coder stays in place. Types that already use it
  // are not affected.
  EXPECT_FALSE(AddTraits("mdtype_test::Twice", Second));
  EXPECT_TRUE(Recorder.Saw("Internal error - two traits defined with the name \"%s\"\n"));
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0], "Internal error - two traits defined with the name \"mdtype_test::Twice\"\n");
  EXPECT_TRUE(LookupTraits("mdtype_test::Twice") == First);
  EXPECT_TRUE(LookupTraits("mdtype_test::Never") == nullptr);

  // A later object of a registered class is not kept: both type names get the first one.
  MDTraitsPtr Early = new NamedTraits("mdtype_test::ViaRegister");
  MDTraitsPtr Late = new NamedTraits("mdtype_test::ViaRegister");
  // Clears the message about Twice, so that the check for silence below covers the two
  // registrations that follow.
  Recorder.Clear();
  // The class name is returned in both cases, so the result does not tell whether the object
  // passed in was kept. Unlike AddTraits, this call gives no message when the class is already
  // registered.
  EXPECT_EQ(RegisterTraitsName("MdTypeTest.Via1", Early), "mdtype_test::ViaRegister");
  EXPECT_EQ(RegisterTraitsName("MdTypeTest.Via2", Late), "mdtype_test::ViaRegister");
  EXPECT_TRUE(Recorder.Messages().empty());
  EXPECT_TRUE(LookupTraits("mdtype_test::ViaRegister") == Early);
  EXPECT_TRUE(MDType::TraitsForName("MdTypeTest.Via1", "") == Early);
  // Via2 was registered with Late but leads to Early, so code must not count on the coder it
  // passed in being the one in use.
  EXPECT_TRUE(MDType::TraitsForName("MdTypeTest.Via2", "") == Early);
}
