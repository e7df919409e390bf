// Object classes: construction, children, the lookups by label (version byte ignored for SMPTE
// labels), by name (qualified, path names), by local tag, the derivation tests and the binding
// of reference targets. Classes are made and registered by hand here; the definitions from
// records are tested beside mdotype_define.cpp.
#include <gtest/gtest.h>

#include "core/mdotype.h"
#include "core/primer.h"
#include "core/symbolspace.h"
#include "diagnostics.h"
#include "testtypes.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

// A label of this test's family with the given first byte and version byte.
ULPtr FamilyLabel(UInt8 First, UInt8 Version, UInt8 Serial) {
  // First lands at index 0, Version at index 7 and Serial at index 15. Two calls that differ just
  // in Version, such as (0x06, 0x7F, 1) and (0x06, 0x05, 1), therefore give labels that are equal
  // once byte 7 is ignored.
  UInt8 Bytes[16] = {First, 0x0E, 0x2B, 0x34, 0x7E, 0x6D, 0x6F, Version, 0x01, 0x02, 0, 0, 0, 0, 0, Serial};
  return new UL(Bytes);
}

// Works on a copy, because the label passed in is shared with registered classes and map keys.
// Index goes straight into the 16-byte array and must be 0 to 15.
ULPtr WithByte(const ULPtr &Label, int Index, UInt8 Value) {
  UInt8 Bytes[16];
  std::copy(Label->GetValue(), Label->GetValue() + 16, Bytes);
  Bytes[Index] = Value;
  return new UL(Bytes);
}

// Registered as a definition registers a class: by label, normalised label, path name and in
// AllClasses.
MDOTypePtr Registered(const std::string &Root, const std::string &Name, const ULPtr &Label,
                      const SymbolSpacePtr &Space = DefaultSymbolSpace()) {
  MDOTypePtr Class = new MDOType(ContainerSet, Root, Name, "", nullptr, FormatLocalTag, FormatTwoBytes, 0, 0, 0);
  Class->TypeUL = Label;
  Class->GlobalKey.SetBytes(16, Label->GetValue());
  // The key starts as the full 16-byte label. The tag test later replaces it with a two-byte local
  // tag, and the scan for used tags there looks at two-byte keys alone.
  Class->Key.SetBytes(16, Label->GetValue());
  ClassesByUL()[*Label] = Class;
  // A label that is not SMPTE gets no normalised entry, so a lookup must match all 16 of its
  // bytes.
  if (IsSMPTELabel(*Label)) ClassesByNormalisedUL()[NormalisedLabel(*Label)] = Class;
  // The symbol is the root and name joined, so a nested class is known as "MdoTest.P/Item" and not
  // as "Item".
  Space->InsertName(Root + Name, Label);
  // The fixture takes back just this list entry. The label maps and the symbol space keep theirs,
  // so tests must use names and labels that do not collide with those of other tests.
  AllClasses().push_back(Class);
  return Class;
}

// The class is not put in the label maps, the symbol space or AllClasses, so a test can reach it
// through its parent. Label may be null, which makes a child without a label.
MDOTypePtr Child(const std::string &Name, const ULPtr &Label) {
  MDOTypePtr Class = new MDOType(ContainerItem, "MdoTest.Children/", Name, "", nullptr, 0, 0, 0, 0, 0);
  Class->TypeUL = Label;
  return Class;
}

// Comparing names instead of pointers makes a failed lookup print which class came back, and a
// null result prints as "(null)". Two classes with the same full name would compare equal, so the
// cases of one table need distinct names.
std::string NameOf(const MDOTypePtr &Class) { return Class ? Class->FullName() : std::string("(null)"); }

// The space is made on the first call and lives until the program ends. A lookup qualified with
// its name can succeed only after that call, which the name test makes when it registers a class
// here.
const SymbolSpacePtr &TestSpace() {
  static const SymbolSpacePtr Space = new SymbolSpace("mdotype_test.space");
  return Space;
}

// Classes registered by a test leave AllClasses when it ends, so that later whole-registry walks
// (primers, reference binding) do not meet them.
class MDOTypeRegistry : public ::testing::Test {
protected:
  void SetUp() override { Mark = AllClasses().size(); }
  void TearDown() override {
    // Without the size check, a list that had become shorter than Mark would be grown again with
    // empty entries.
    if (AllClasses().size() > Mark) AllClasses().resize(Mark);
  }
  size_t Mark = 0;
};

} // namespace

TEST(MDOTypeConstruction, DefaultsAndTheFullConstructorWhichEntersThePath) {
  MDOTypePtr Plain = new MDOType;
  EXPECT_EQ(ContainerItem, Plain->ContainerType);
  EXPECT_EQ(FormatNone, Plain->KeyFormat);
  EXPECT_EQ(FormatBER, Plain->LenFormat);
  EXPECT_EQ(0u, Plain->MinLength);
  EXPECT_EQ(0xFFFFFFFFu, Plain->MaxLength);
  EXPECT_EQ(RefNone, Plain->RefType);
  EXPECT_FALSE(Plain->TypeUL || Plain->ValueType || Plain->Base || Plain->Parent || Plain->RefTarget);

  const MDTypePtr &UInt16 = qmtest::TestTypes::Get().UInt16;
  struct Case {
    const char *Name;
    MDTypePtr Type;
    // A MaxLen of 0 stands for no limit: the first case passes 0 and expects 0xFFFFFFFF, the
    // second passes 8 and gets 8 back.
    UInt32 MaxLen, ExpectMax;
    // The type name comes from the value type when there is one, here "UInt16". Without a value
    // type it falls back to the class's own name, without the root.
    const char *ExpectTypeName;
  };
  const Case Cases[] = {
      {"MdoTest.Typed", UInt16, 0, 0xFFFFFFFFu, "UInt16"},
      {"MdoTest.Untyped", nullptr, 8, 8, "MdoTest.Untyped"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Takes the path first, so that the last check of the loop can tell a replaced entry from a
    // kept one. Holding the pointer keeps this object alive, so the two classes cannot share an
    // address.
    MDOTypePtr Earlier = new MDOType(ContainerSet, "MdoTest.Root/", C.Name, "", nullptr, 0, 0, 0, 0, 0);
    MDOTypePtr Class = new MDOType(ContainerItem, "MdoTest.Root/", C.Name, "detail", C.Type, 1, 2, 3, C.MaxLen, 4);
    EXPECT_EQ("MdoTest.Root/", Class->RootName);
    EXPECT_EQ("detail", Class->Detail);
    EXPECT_TRUE(Class->ValueType == C.Type);
    EXPECT_EQ(C.ExpectTypeName, Class->TypeName);
    EXPECT_EQ(1, Class->KeyFormat);
    EXPECT_EQ(2, Class->LenFormat);
    EXPECT_EQ(3u, Class->MinLength);
    EXPECT_EQ(C.ExpectMax, Class->MaxLength);
    EXPECT_EQ(4, Class->Use);
    EXPECT_EQ(RefNone, Class->RefType);
    // The later class of a path replaces the earlier one.
    EXPECT_TRUE(ClassesByPath().at(std::string("MdoTest.Root/") + C.Name) == Class);
  }
}

TEST(MDOTypeChildren, InsertChildKeepsTheFirstClassOfANameButListsEvery) {
  MDOTypePtr Parent = new MDOType;
  MDOTypePtr First = Child("Same", qmtest::NewTestLabel());
  MDOTypePtr Second = Child("Same", qmtest::NewTestLabel());
  MDOTypePtr Other = Child("Other", qmtest::NewTestLabel());
  Parent->InsertChild(First);
  Parent->InsertChild(Second);
  Parent->InsertChild(Other);
  Parent->InsertChild(nullptr);

  // The map has one entry per name, "Same" and "Other", while the lists below keep three children
  // in the order of insertion. The null child adds to neither.
  EXPECT_EQ(2u, Parent->size());
  EXPECT_TRUE(Parent->at("Same") == First);
  EXPECT_EQ((std::list<MDOTypePtr>{First, Second, Other}), Parent->Children);
  EXPECT_EQ((std::list<std::string>{"Same", "Same", "Other"}), Parent->ChildNames);
}

TEST(MDOTypeChildren, FindChildByULTakesTheFirstMatchInNameOrder) {
  ULPtr Shared = qmtest::NewTestLabel(), Own = qmtest::NewTestLabel();
  MDOTypePtr Parent = new MDOType;
  // The child "b" goes in before "a" although both carry the shared label, so a search in
  // insertion order would return "b" and fail the first case. "n" has no label: the search must
  // pass over it, and a null label must not match it.
  MDOTypePtr B = Child("b", Shared), A = Child("a", Shared), C = Child("c", Own), Bare = Child("n", nullptr);
  for (const MDOTypePtr &Each : {B, Bare, A, C}) Parent->InsertChild(Each);

  struct Case {
    const char *Name;
    ULPtr Label;
    MDOTypePtr Expected;
  };
  const Case Cases[] = {
      {"shared label: first by name", Shared, A},
      {"own label", new UL(*Own), C},
      {"version byte differs: all 16 bytes count", WithByte(Own, 7, 0x02), nullptr},
      {"unknown label", qmtest::NewTestLabel(), nullptr},
      {"no label", nullptr, nullptr},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    EXPECT_EQ(NameOf(Each.Expected), NameOf(Parent->FindChildByUL(Each.Label)));
  }
}

TEST_F(MDOTypeRegistry, FindByULIgnoresTheVersionByteOfSMPTELabelsOnly) {
  ULPtr Smpte = FamilyLabel(0x06, 0x7F, 1);
  ULPtr Exact = FamilyLabel(0x06, 0x05, 1); // same family, another version, entered exactly
  ULPtr Private = FamilyLabel(0x0A, 0x7F, 1);
  MDOTypePtr S = Registered("", "MdoTest.Smpte", Smpte);
  // This class goes into the exact map alone. Its label normalises to the same value as that of
  // the first class, so the lookup must try the exact map first; otherwise version 05 would return
  // the first class.
  MDOTypePtr E = new MDOType;
  E->Name = "MdoTest.Exact";
  ClassesByUL()[*Exact] = E;
  MDOTypePtr P = Registered("", "MdoTest.Private", Private);

  struct Case {
    const char *Name;
    ULPtr Label;
    MDOTypePtr Expected;
  };
  const Case Cases[] = {
      {"exact", new UL(*Smpte), S},
      {"version byte 02", WithByte(Smpte, 7, 0x02), S},
      {"exact entry beats the normalised one", new UL(*Exact), E},
      {"byte 6 differs", WithByte(Smpte, 6, 0x00), nullptr},
      {"not SMPTE: exact", new UL(*Private), P},
      {"not SMPTE: version byte differs", WithByte(Private, 7, 0x01), nullptr},
      {"unknown", FamilyLabel(0x06, 0x01, 99), nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(NameOf(C.Expected), NameOf(MDOType::FindByUL(C.Label)));
    // The pointer form and the reference form of the lookup must agree. The null label after the
    // loop can be tried with the pointer form alone, as there is nothing to dereference.
    EXPECT_EQ(NameOf(C.Expected), NameOf(MDOType::FindByUL(*C.Label)));
  }
  EXPECT_FALSE(MDOType::FindByUL(ULPtr()));
}

TEST_F(MDOTypeRegistry, FindByNameQualifiedPathAndSearchAllForms) {
  MDOTypePtr P = Registered("", "MdoTest.P", qmtest::NewTestLabel());
  MDOTypePtr Item = Registered("MdoTest.P/", "Item", qmtest::NewTestLabel());
  // Registered in the test space, so the plain name is found from the default space only when all
  // spaces are searched.
  MDOTypePtr Q = Registered("", "MdoTest.Q", qmtest::NewTestLabel(), TestSpace());
  // A name whose label no class has.
  DefaultSymbolSpace()->InsertName("MdoTest.Dangling", qmtest::NewTestLabel());

  struct Case {
    const char *Name;
    // The space given applies to unqualified names. A name with "::" picks its own space, which is
    // why "::MdoTest.P" is found both with the test space and with none, and why an unknown space
    // part fails instead of falling back to the given one.
    SymbolSpacePtr Space;
    bool SearchAll;
    MDOTypePtr Expected;
  };
  const Case Cases[] = {
      {"MdoTest.P", DefaultSymbolSpace(), false, P},
      {"::MdoTest.P", TestSpace(), false, P}, // an empty space part is the default space
      {"::MdoTest.P", nullptr, false, P},
      {"NoSuchSpace::MdoTest.P", DefaultSymbolSpace(), false, nullptr},
      {"mdotype_test.space::MdoTest.Q", DefaultSymbolSpace(), false, Q},
      {"MdoTest.P/Item", DefaultSymbolSpace(), false, Item},
      {"Item", DefaultSymbolSpace(), false, nullptr},
      {"MdoTest.Q", DefaultSymbolSpace(), false, nullptr},
      {"MdoTest.Q", DefaultSymbolSpace(), true, Q},
      {"MdoTest.P", nullptr, false, nullptr},
      {"MdoTest.Dangling", DefaultSymbolSpace(), false, nullptr},
      {":", DefaultSymbolSpace(), false, nullptr},
      {"", DefaultSymbolSpace(), false, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + (C.SearchAll ? " (all spaces)" : "") + (C.Space ? "" : " (no space)"));
    EXPECT_EQ(NameOf(C.Expected), NameOf(MDOType::FindByName(C.Name, C.Space, C.SearchAll)));
  }
  EXPECT_TRUE(MDOType::FindInDefaultSpace("MdoTest.P/Item") == Item);
  EXPECT_FALSE(MDOType::FindInDefaultSpace("MdoTest.Q"));
  EXPECT_TRUE(MDOType::FindInDefaultSpace("MdoTest.Q", true) == Q);
}

TEST_F(MDOTypeRegistry, FindByTagThroughTheGivenPrimerOrTheStaticOne) {
  ULPtr Label = qmtest::NewTestLabel();
  MDOTypePtr Class = Registered("", "MdoTest.Tagged", Label);
  // A tag no other class has, so that the static primer gives it this class's label.
  auto Used = [](Tag Candidate) {
    // Joins a two-byte key with the high byte first, so the bytes 7B 00 compare equal to the tag
    // 0x7B00. Keys of other lengths are skipped.
    for (const MDOTypePtr &Other : AllClasses())
      if (Other->Key.GetSize() == 2 && ((Other->Key.GetData()[0] << 8) | Other->Key.GetData()[1]) == Candidate)
        return true;
    return false;
  };
  Tag Free = 0x7B00;
  while (Used(Free)) Free++;
  UInt8 TagBytes[2] = {static_cast<UInt8>(Free >> 8), static_cast<UInt8>(Free)};
  // Replaces the 16-byte key by the tag. The label stays in TypeUL and in the label maps, so a
  // primer that turns a tag into this label still leads to the class.
  Class->Key.Resize(0);
  Class->Key.SetBytes(2, TagBytes);

  // This primer has no entry for Free although the class carries that tag as its key. The last
  // case thus shows that a given primer is used alone, without help from the static one.
  PrimerPtr File = new Primer;
  File->AddEntry(0x0101, *Label);
  File->AddEntry(0x0102, *WithByte(Label, 7, 0x03));
  File->AddEntry(0x0103, *qmtest::NewTestLabel());
  struct Case {
    const char *Name;
    Tag LocalTag;
    MDOTypePtr Expected;
  };
  const Case Cases[] = {
      {"tag of the label", 0x0101, Class},
      {"tag of the label with another version byte", 0x0102, Class},
      {"tag of a label no class has", 0x0103, nullptr},
      {"tag not in the primer", Free, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(NameOf(C.Expected), NameOf(MDOType::FindByTag(C.LocalTag, File)));
  }

  // Without a primer the static one, made from the classes' local tags, is used.
  PrimerPtr Static = MDOType::BuildPrimer(true);
  EXPECT_TRUE(MDOType::StaticPrimer() == Static);
  EXPECT_TRUE(MDOType::FindByTag(Free) == Class);
  // Some other class may own the tag 0x0101 in the static primer, so the check is just that the
  // entry of the file's primer plays no part.
  EXPECT_FALSE(MDOType::FindByTag(0x0101) == Class);

  // The class has to leave the list before the primer is rebuilt. TearDown shortens the list but
  // does not rebuild, so the static primer would otherwise keep the tag of this test's class.
  AllClasses().resize(Mark);
  MDOType::BuildPrimer(true);
  EXPECT_FALSE(MDOType::FindByTag(Free));
}

TEST(MDOTypeDerivation, TheTestsWalkTheWholeBaseChain) {
  ULPtr RootLabel = FamilyLabel(0x06, 0x01, 10), MidLabel = FamilyLabel(0x06, 0x01, 11);
  // None of these four classes is registered, so the answers have to come from the Base links:
  // Leaf to Mid to Root, with Stranger outside the chain.
  MDOTypePtr Root = new MDOType, Mid = new MDOType, Leaf = new MDOType, Stranger = new MDOType;
  Root->Name = "MdoTest.Root";
  Root->TypeUL = RootLabel;
  Mid->Name = "MdoTest.Mid";
  Mid->RootName = "MdoTest.Parent/";
  Mid->TypeUL = MidLabel;
  Mid->Base = Root;
  Leaf->Name = "MdoTest.Leaf";
  Leaf->TypeUL = FamilyLabel(0x06, 0x01, 12);
  Leaf->Base = Mid;
  Stranger->Name = "MdoTest.Stranger";
  Stranger->TypeUL = FamilyLabel(0x06, 0x01, 13);

  EXPECT_TRUE(Leaf->DerivesFromType(Leaf));
  EXPECT_TRUE(Leaf->DerivesFromType(Mid));
  EXPECT_TRUE(Leaf->DerivesFromType(Root));
  EXPECT_FALSE(Root->DerivesFromType(Leaf));
  EXPECT_FALSE(Leaf->DerivesFromType(Stranger));
  EXPECT_FALSE(Leaf->DerivesFromType(nullptr));

  struct LabelCase {
    const char *Name;
    ULPtr Label;
    bool Expected;
  };
  // Byte 7 is ignored in the comparison, while a change in byte 6 or byte 15 makes a different
  // label. The labels are copies, so the match rests on the bytes and not on the pointer.
  const LabelCase Labels[] = {
      {"base of the base", new UL(*RootLabel), true},
      {"base, version byte changed", WithByte(MidLabel, 7, 0x0D), true},
      {"base, byte 6 changed", WithByte(MidLabel, 6, 0x00), false},
      {"base, byte 15 changed", WithByte(RootLabel, 15, 0xEE), false},
      {"unrelated class", new UL(*Stranger->TypeUL), false},
  };
  for (const LabelCase &C : Labels) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Expected, Leaf->DerivesFromUL(*C.Label));
  }

  EXPECT_TRUE(Leaf->DerivesFromName("MdoTest.Leaf"));
  EXPECT_TRUE(Leaf->DerivesFromName("MdoTest.Root"));
  EXPECT_TRUE(Leaf->DerivesFromName("MdoTest.Mid"));
  EXPECT_FALSE(Leaf->DerivesFromName("MdoTest.Parent/MdoTest.Mid")); // the name, not the path
  EXPECT_FALSE(Leaf->DerivesFromName("Unknown"));
  EXPECT_FALSE(Mid->DerivesFromName("MdoTest.Leaf"));
}

TEST_F(MDOTypeRegistry, ResolveRefTargetsBindsByPathAndReportsUnknownTargetsOnce) {
  // The constructor enters this class and the nested one by path, which is all the binding needs:
  // neither is put in AllClasses or in a symbol space.
  MDOTypePtr Target = new MDOType(ContainerSet, "", "MdoTest.Target", "", nullptr, 2, 2, 0, 0, 0);
  MDOTypePtr Nested = new MDOType(ContainerItem, "MdoTest.Target/", "Nested", "", nullptr, 0, 0, 0, 0, 0);
  MDOTypePtr Elsewhere = new MDOType;

  struct Case {
    const char *Name;
    const char *TargetName;
    // A target that is already set must be left alone, even though the name beside it would
    // resolve to another class.
    MDOTypePtr Prebound;
    MDOTypePtr Expected;
    bool Reported;
  };
  const Case Cases[] = {
      {"MdoTest.ToTarget", "MdoTest.Target", nullptr, Target, false},
      {"MdoTest.ToNested", "MdoTest.Target/Nested", nullptr, Nested, false},
      {"MdoTest.ToNowhere", "MdoTest.Nowhere", nullptr, nullptr, true},
      {"MdoTest.AlreadyBound", "MdoTest.Target", Elsewhere, Elsewhere, false},
      {"MdoTest.NoTarget", "", nullptr, nullptr, false},
  };
  std::vector<MDOTypePtr> Classes;
  for (const Case &C : Cases) {
    MDOTypePtr Class = new MDOType;
    Class->Name = C.Name;
    Class->RefType = RefStrong;
    Class->RefTargetName = C.TargetName;
    Class->RefTarget = C.Prebound;
    // ResolveRefTargets takes no argument and finds its work in AllClasses, so the classes must be
    // listed there before the call.
    AllClasses().push_back(Class);
    Classes.push_back(Class);
  }

  // Must exist before the call below, or the message about the unknown target would not be
  // recorded.
  qmtest::DiagnosticRecorder Log;
  MDOType::ResolveRefTargets();
  for (size_t i = 0; i < Classes.size(); i++) {
    const Case &C = Cases[i];
    SCOPED_TRACE(C.Name);
    EXPECT_TRUE(Classes[i]->RefTarget == C.Expected);
    std::string Text =
        std::string("Type ") + C.Name + " specifies an unknown reference target type of " + C.TargetName + "\n";
    // Counts exact texts instead of checking the total, since other registered classes may add
    // messages of their own. An unknown target must give one message, the other cases none.
    EXPECT_EQ(C.Reported ? 1 : 0, std::count(Log.Messages().begin(), Log.Messages().end(), Text));
  }
  EXPECT_TRUE(Log.Saw("Type %s specifies an unknown reference target type of %s\n"));
}
