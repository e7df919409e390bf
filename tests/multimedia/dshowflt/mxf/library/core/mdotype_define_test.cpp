// Classes defined from dictionary records: new items and containers, derived classes sharing
// their base's children, batches of references with their "_Item" child, reference kinds handed
// down, default values, redefinitions and their extension into derived classes, generated
// labels, and records that cannot be defined yet (including a retry after a child failed).
#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "core/mdotype.h"
#include "core/symbolspace.h"
#include "diagnostics.h"
#include "testtypes.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

// These are the unexpanded formats, which Log.Saw is asked for. HasMessage takes the finished text
// instead, with the names filled in.
const char *UnknownType = "Item %s is of type %s which is not known\n";
const char *BadTagSize = "Item %s has an invalid tag size of %u\n";
const char *BadLenSize = "Item %s has an invalid length size of %u\n";
const char *UnknownRedefine = "Attempt to redefine %s to be of type %s which is not known\n";
const char *Deriving = "Deriving %s from %s\n";

// The type under a name of this test in the default space, where records find types.
std::string Alias(const std::string &Name, const MDTypePtr &Type) {
  // The name is tied to the label of the type, not to the type object. It stays in the default
  // space after the test, since the fixture does not take symbols out; hence the "DefTest."
  // prefix. Returning the name lets a static be initialised from the call.
  DefaultSymbolSpace()->InsertName(Name, Type->TypeUL);
  return Name;
}

const std::string &UInt16Name() {
  // The static inside the function is set up at the first call, once, so the test types and the
  // symbol space are not touched while the program is still initialising its globals.
  static const std::string Name = Alias("DefTest.UInt16", qmtest::TestTypes::Get().UInt16);
  return Name;
}
const std::string &UInt32Name() {
  static const std::string Name = Alias("DefTest.UInt32", qmtest::TestTypes::Get().UInt32);
  return Name;
}
const std::string &UUIDName() {
  static const std::string Name = Alias("DefTest.UUID", qmtest::TestTypes::Get().UUID);
  return Name;
}
const std::string &StringName() {
  static const std::string Name = Alias("DefTest.ISO7String", qmtest::TestTypes::Get().ISO7String);
  return Name;
}

// The default label is made anew at each call, so two records never share one by accident. An
// explicit nullptr is something else: a record without a label, for which the definition generates
// one.
ClassRecordPtr Item(const std::string &Name, const std::string &Type, UInt16 LocalTag = 0,
                    ULPtr Label = qmtest::NewTestLabel()) {
  ClassRecordPtr Record = new ClassRecord;
  Record->Class = 5;
  Record->Name = Name;
  // Base has two uses: in an item record (Class 5) it names the value type, in a container record
  // it names the class to derive from.
  Record->Base = Type;
  Record->LocalTag = LocalTag;
  Record->UL = Label;
  return Record;
}

// A local set with 2-byte tags and lengths unless told otherwise.
ClassRecordPtr Container(const std::string &Name, std::vector<ClassRecordPtr> Children = {},
                         const std::string &Base = "", ULPtr Label = qmtest::NewTestLabel(), Int32 Class = 2,
                         Int32 MinSize = 2, Int32 MaxSize = 2) {
  ClassRecordPtr Record = new ClassRecord;
  Record->Class = Class;
  Record->Name = Name;
  Record->Base = Base;
  Record->UL = Label;
  // For a set the two sizes are the widths of tag and length; for an item the same fields give the
  // smallest and largest value length.
  Record->MinSize = MinSize;
  Record->MaxSize = MaxSize;
  for (const ClassRecordPtr &Child : Children) Record->Children.push_back(Child);
  return Record;
}

// Records are looked up and registered in the default space, the one Alias writes to. Any other
// space would not know the "DefTest." type names.
MDOTypePtr Define(const ClassRecordPtr &Record) {
  return MDOType::DefineFromRecord(Record, DefaultSymbolSpace(), nullptr);
}

std::vector<std::string> ChildNames(const MDOTypePtr &Class) {
  return std::vector<std::string>(Class->ChildNames.begin(), Class->ChildNames.end());
}

// The result can be above 1 for a sound class, because a redefinition lists the existing class
// again.
size_t CountInAllClasses(const MDOTypePtr &Class) {
  return static_cast<size_t>(std::count(AllClasses().begin(), AllClasses().end(), Class));
}

// The whole message is compared, including its final newline.
bool HasMessage(const qmtest::DiagnosticRecorder &Log, const std::string &Text) {
  return std::find(Log.Messages().begin(), Log.Messages().end(), Text) != Log.Messages().end();
}

// Whether anything of a definition is still registered under the path or the label.
bool Registered(const std::string &Path, const ULPtr &Label) {
  // The four lookups cover the path and the label in each registry, so a partly undone definition
  // is noticed wherever it left an entry. The label is dereferenced and must not be null.
  // AllClasses is not looked at here; tests compare its size or count for that.
  return ClassesByPath().count(Path) || DefaultSymbolSpace()->count(Path) || ClassesByUL().count(*Label) ||
         ClassesByNormalisedUL().count(NormalisedLabel(*Label));
}

// Classes defined by a test leave AllClasses when it ends, so that later whole-registry walks
// (primers, reference binding) do not meet them.
class DefineFromRecord : public ::testing::Test {
protected:
  // Only AllClasses is rolled back. Entries by path and by label, and the symbols, outlive the
  // test, so a test must use class names that no other one uses, or its record would redefine a
  // class from elsewhere.
  void SetUp() override { Mark = AllClasses().size(); }
  void TearDown() override {
    // Definitions append to the list, so cutting it back to the mark drops exactly what the test
    // added. The check matters because resize would otherwise fill a shorter list up with null
    // pointers.
    if (AllClasses().size() > Mark) AllClasses().resize(Mark);
  }
  size_t Mark = 0;
  qmtest::DiagnosticRecorder Log;
};

} // namespace

TEST_F(DefineFromRecord, ANewItemTakesItsFieldsFromTheRecordAndIsRegistered) {
  struct Case {
    const char *Name;
    UInt16 LocalTag;
    const char *Key; // hex of Key; null: the label bytes
  };
  // A local tag becomes a two-byte key with the high byte first, so 0x3C0A gives "3c 0a". Tag 0
  // means no tag, and the key is then the 16 label bytes.
  const Case Cases[] = {{"DefTest.TaggedItem", 0x3C0A, "3c 0a"}, {"DefTest.UntaggedItem", 0, nullptr}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ULPtr Label = qmtest::NewTestLabel();
    ClassRecordPtr Record = Item(C.Name, UInt16Name(), C.LocalTag, Label);
    Record->Detail = "an item";
    Record->MinSize = 2;
    Record->Usage = 4;
    MDOTypePtr Class = Define(Record);
    ASSERT_TRUE(Class);
    EXPECT_EQ(ContainerItem, Class->ContainerType);
    EXPECT_EQ("", Class->RootName);
    EXPECT_EQ(C.Name, Class->Name);
    EXPECT_EQ("an item", Class->Detail);
    EXPECT_TRUE(Class->ValueType == qmtest::TestTypes::Get().UInt16);
    // The record asked for "DefTest.UInt16", yet the class carries the type's own name: the alias
    // serves the lookup alone.
    EXPECT_EQ("UInt16", Class->TypeName);
    EXPECT_EQ(FormatNone, Class->KeyFormat);
    EXPECT_EQ(FormatNone, Class->LenFormat);
    EXPECT_EQ(2u, Class->MinLength);
    // The record gives no MaxSize, which leaves the length without an upper limit. MinSize was
    // given and arrives as MinLength.
    EXPECT_EQ(0xFFFFFFFFu, Class->MaxLength);
    EXPECT_EQ(4, Class->Use);
    EXPECT_EQ(RefNone, Class->RefType);
    ASSERT_TRUE(Class->TypeUL);
    EXPECT_TRUE(*Class->TypeUL == *Label);
    DataChunkPtr LabelBytes = new DataChunk(16, Label->GetValue());
    // GlobalKey holds the label bytes in both cases, whether or not a tag has replaced them in
    // Key.
    EXPECT_EQ(LabelBytes->HexText(), Class->GlobalKey.HexText());
    EXPECT_EQ(C.Key ? std::string(C.Key) : LabelBytes->HexText(), Class->Key.HexText());

    // A finished class can be reached by its label, its normalised label, its path and its symbol,
    // and it is the last entry of the list.
    EXPECT_TRUE(ClassesByUL().at(*Label) == Class);
    EXPECT_TRUE(ClassesByNormalisedUL().at(NormalisedLabel(*Label)) == Class);
    EXPECT_TRUE(ClassesByPath().at(C.Name) == Class);
    EXPECT_TRUE(MDOType::FindInDefaultSpace(C.Name) == Class);
    EXPECT_TRUE(AllClasses().back() == Class);
  }

  // A type name that cannot be resolved gives null and a message, and the record's path and label
  // must not be registered.
  ClassRecordPtr Orphan = Item("DefTest.Orphan", "DefTest.NoSuchType");
  EXPECT_FALSE(Define(Orphan));
  EXPECT_TRUE(Log.Saw(UnknownType));
  EXPECT_TRUE(HasMessage(Log, "Item DefTest.Orphan is of type DefTest.NoSuchType which is not known\n"));
  EXPECT_FALSE(Registered("DefTest.Orphan", Orphan->UL));
}

TEST_F(DefineFromRecord, ContainerKindsAndTheirKeyAndLengthFormats) {
  struct Case {
    const char *Name;
    Int32 Class, MinSize, MaxSize;
    bool Made;
    Int32 Container, KeyFormat, LenFormat;
    const char *Message, *Text;
  };
  // For a set, MinSize selects the key format (2 local tag, 4 four bytes) and MaxSize the length
  // format (2 two bytes, 3 BER, 4 four bytes). A pack has no keys, so its MinSize of 9 is ignored,
  // but its MaxSize is checked. Vectors and arrays use neither. A size of -1 is reported through
  // %u as 4294967295, which is 2^32 - 1.
  const Case Cases[] = {
      {"DefTest.Set", 2, 2, 3, true, ContainerSet, FormatLocalTag, FormatBER, nullptr, nullptr},
      {"DefTest.SetFourByteKeys", 2, 4, 4, true, ContainerSet, FormatFourBytes, FormatFourBytes, nullptr, nullptr},
      {"DefTest.Pack", 1, 9, 2, true, ContainerPack, FormatNone, FormatTwoBytes, nullptr, nullptr},
      {"DefTest.Vector", 3, 2, 3, true, ContainerBatch, FormatNone, FormatNone, nullptr, nullptr},
      {"DefTest.Array", 4, 2, 3, true, ContainerArray, FormatNone, FormatNone, nullptr, nullptr},
      {"DefTest.SetTagSize5", 2, 5, 2, false, 0, 0, 0, BadTagSize,
       "Item DefTest.SetTagSize5 has an invalid tag size of 5\n"},
      {"DefTest.SetTagSizeMinus1", 2, -1, 2, false, 0, 0, 0, BadTagSize,
       "Item DefTest.SetTagSizeMinus1 has an invalid tag size of 4294967295\n"},
      {"DefTest.SetLenSize5", 2, 2, 5, false, 0, 0, 0, BadLenSize,
       "Item DefTest.SetLenSize5 has an invalid length size of 5\n"},
      {"DefTest.PackLenSize7", 1, 0, 7, false, 0, 0, 0, BadLenSize,
       "Item DefTest.PackLenSize7 has an invalid length size of 7\n"},
      {"DefTest.Kind0", 0, 2, 2, false, 0, 0, 0, nullptr, nullptr},
      {"DefTest.Kind6", 6, 2, 2, false, 0, 0, 0, nullptr, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Messages of the preceding row would otherwise satisfy the message checks, or break the check
    // that an unknown kind is refused without any message.
    Log.Clear();
    ClassRecordPtr Record = Container(C.Name, {Item("Member", UInt16Name(), 0x0101)}, "", qmtest::NewTestLabel(),
                                      C.Class, C.MinSize, C.MaxSize);
    Record->Usage = 3;
    MDOTypePtr Class = Define(Record);
    ASSERT_EQ(C.Made, static_cast<bool>(Class));
    if (!C.Made) {
      EXPECT_FALSE(Registered(C.Name, Record->UL));
      // The member has a valid type, so it must not be left behind when its container is refused.
      EXPECT_FALSE(ClassesByPath().count(std::string(C.Name) + "/Member"));
      if (C.Message) {
        EXPECT_TRUE(Log.Saw(C.Message));
        EXPECT_TRUE(HasMessage(Log, C.Text));
      } else {
        EXPECT_TRUE(Log.Messages().empty());
      }
      continue;
    }
    EXPECT_EQ(C.Container, Class->ContainerType);
    EXPECT_EQ(C.KeyFormat, Class->KeyFormat);
    EXPECT_EQ(C.LenFormat, Class->LenFormat);
    // A container holds no value of its own, so there is no value type, and its own name stands as
    // the type name.
    EXPECT_FALSE(Class->ValueType);
    EXPECT_EQ(C.Name, Class->TypeName);
    EXPECT_EQ(0xFFFFFFFFu, Class->MaxLength);
    EXPECT_EQ(3, Class->Use);
    ASSERT_EQ(1u, Class->Children.size());
    MDOTypePtr Member = Class->Children.front();
    EXPECT_TRUE(Member->Parent == Class);
    EXPECT_EQ(std::string(C.Name) + "/", Member->RootName);
    EXPECT_TRUE(MDOType::FindInDefaultSpace(std::string(C.Name) + "/Member") == Member);
    // Children complete before their parent.
    EXPECT_TRUE(AllClasses().back() == Class);
    // Stepping once from the reverse beginning gives the last but one entry, which is where the
    // only child belongs.
    EXPECT_TRUE(*std::next(AllClasses().rbegin()) == Member);
  }
}

TEST_F(DefineFromRecord, ADerivedClassSharesItsBasesChildObjects) {
  ClassRecordPtr BaseRecord = Container("DefTest.PartitionMetadata", {Item("MajorVersion", UInt16Name(), 0),
                                                                      Item("MinorVersion", UInt16Name(), 0)});
  // The base differs on purpose from what Container sets by default (a set with two-byte lengths),
  // so that the derived class can show which side its kind and formats come from.
  BaseRecord->Class = 1; // a pack
  BaseRecord->MaxSize = 4;
  BaseRecord->Detail = "base";
  MDOTypePtr Base = Define(BaseRecord);
  ASSERT_TRUE(Base);

  ULPtr Label = qmtest::NewTestLabel();
  // This record itself says set, with sizes 2 and 2. The checks below find a pack with four-byte
  // lengths: kind and formats come from the base, while label, detail and usage come from the
  // record.
  ClassRecordPtr Record =
      Container("DefTest.OpenHeader", {Item("Extra", UInt32Name(), 0)}, "DefTest.PartitionMetadata", Label);
  Record->Detail = "derived";
  Record->Usage = 2;
  Log.Clear();
  MDOTypePtr Derived = Define(Record);
  ASSERT_TRUE(Derived);
  EXPECT_TRUE(HasMessage(Log, "Deriving DefTest.OpenHeader from DefTest.PartitionMetadata\n"));

  EXPECT_TRUE(Derived->Base == Base);
  EXPECT_TRUE(Derived->DerivesFromType(Base));
  EXPECT_TRUE(Derived->DerivesFromName("DefTest.PartitionMetadata"));
  EXPECT_TRUE(*Derived->TypeUL == *Label);
  EXPECT_EQ(ContainerPack, Derived->ContainerType);
  EXPECT_EQ(Base->KeyFormat, Derived->KeyFormat);
  EXPECT_EQ(FormatFourBytes, Derived->LenFormat);
  EXPECT_EQ("derived", Derived->Detail);
  EXPECT_EQ(2, Derived->Use);

  // The inherited children are the base's objects; the derived class's own child follows them.
  EXPECT_EQ((std::vector<std::string>{"MajorVersion", "MinorVersion", "Extra"}), ChildNames(Derived));
  std::vector<MDOTypePtr> Kids(Derived->Children.begin(), Derived->Children.end());
  ASSERT_EQ(3u, Kids.size());
  // Identity is compared, not content. Since the objects are shared, a later change to a child of
  // the base is seen through the derived class too, and the child's Parent remains the base.
  EXPECT_TRUE(Kids[0] == Base->Children.front());
  EXPECT_TRUE(Kids[1] == Base->Children.back());
  EXPECT_TRUE(Kids[0]->Parent == Base);
  EXPECT_TRUE(Kids[2]->Parent == Derived);
  EXPECT_EQ("DefTest.OpenHeader/", Kids[2]->RootName);
  EXPECT_TRUE(Derived->at("MajorVersion") == Kids[0]);

  // Both paths name the shared object; only the base's path is a symbol.
  EXPECT_TRUE(ClassesByPath().at("DefTest.OpenHeader/MajorVersion") == Kids[0]);
  EXPECT_TRUE(ClassesByPath().at("DefTest.PartitionMetadata/MajorVersion") == Kids[0]);
  EXPECT_TRUE(ClassesByPath().at("DefTest.OpenHeader") == Derived);
  EXPECT_TRUE(MDOType::FindInDefaultSpace("DefTest.PartitionMetadata/MajorVersion") == Kids[0]);
  // An inherited child has a path entry under the derived class but no symbol, so a lookup by
  // symbol has to use the base's path.
  EXPECT_FALSE(MDOType::FindInDefaultSpace("DefTest.OpenHeader/MajorVersion"));
  EXPECT_TRUE(MDOType::FindInDefaultSpace("DefTest.OpenHeader/Extra") == Kids[2]);
  EXPECT_EQ(2u, Base->Children.size()); // the base gained nothing
}

TEST_F(DefineFromRecord, ABaseDefinedLaterYieldsNullFirstAndTheClassOnRetry) {
  ULPtr Label = qmtest::NewTestLabel();
  ClassRecordPtr Record = Container("DefTest.EarlyDerived", {Item("Own", UInt16Name())}, "DefTest.LateBase", Label);
  // A missing base is not a final error: the result is null, no "Deriving" message has been
  // logged, and neither the class nor its child "Own" is registered, so the same record can be
  // tried again later.
  EXPECT_FALSE(Define(Record));
  EXPECT_FALSE(Log.Saw(Deriving));
  EXPECT_FALSE(Registered("DefTest.EarlyDerived", Label));
  EXPECT_FALSE(ClassesByPath().count("DefTest.EarlyDerived/Own"));

  MDOTypePtr Base = Define(Container("DefTest.LateBase", {Item("Inherited", UInt16Name())}));
  ASSERT_TRUE(Base);
  // The very same record object is used for the retry. The inherited child comes first although
  // "Own" was the one given in the record, and the class is listed once in spite of two attempts.
  MDOTypePtr Derived = Define(Record);
  ASSERT_TRUE(Derived);
  EXPECT_TRUE(Derived->Base == Base);
  EXPECT_EQ((std::vector<std::string>{"Inherited", "Own"}), ChildNames(Derived));
  EXPECT_EQ(1u, CountInAllClasses(Derived));
}

TEST_F(DefineFromRecord, AnItemOverAMultipleOfReferencesBecomesABatchWithOneItemChild) {
  // StrongRef (strong) <- interpretation naming its target <- a batch of those.
  const qmtest::TestTypes &T = qmtest::TestTypes::Get();
  // The types are static so that they are built and named once, on the first run of the test. They
  // need a lambda because their fields are filled in after construction.
  static const MDTypePtr StrongRef = [] {
    MDTypePtr Type = qmtest::MakeInterpretation("DefTest.StrongRef", qmtest::TestTypes::Get().UUID);
    Type->RefType = RefStrong;
    return Type;
  }();
  // The "_Item" child names its type by the element's own name.
  static const MDTypePtr TrackRef = [] {
    // No reference kind is set on this type. It is found through the chain of interpretations,
    // from StrongRef, while the target name is given here; the item ends up with RefStrong and
    // this target.
    MDTypePtr Type = qmtest::MakeInterpretation("DefTest.StrongReferenceTrack", StrongRef);
    Type->SetRefTargetName("DefTest.GenericTrack");
    Alias(Type->Name, Type);
    return Type;
  }();
  static const MDTypePtr Identifier = [] {
    MDTypePtr Type = qmtest::MakeInterpretation("DefTest.Identifier", qmtest::TestTypes::Get().UUID);
    Alias(Type->Name, Type);
    return Type;
  }();
  static const MDTypePtr TrackVector = qmtest::MakeMultiple("DefTest.StrongReferenceVectorTrack", TrackRef, 0, true);
  // Here the multiple is a reference but its element is not. The multiple's own kind is enough to
  // make a batch, yet it is not passed to the "_Item" child, which follows its element type and
  // has RefNone.
  static const MDTypePtr OwnKind = [] {
    MDTypePtr Type = qmtest::MakeMultiple("DefTest.WeakVector", Identifier, 0, true);
    Type->RefType = RefWeak;
    return Type;
  }();
  static const MDTypePtr NoKind = [] {
    MDTypePtr Type = qmtest::MakeMultiple("DefTest.PlainVector", StrongRef, 0, true);
    Type->RefType = RefNone; // the multiple's own kind overrides its element's
    return Type;
  }();

  struct Case {
    const char *Name;
    MDTypePtr Type;
    bool Batch;
    MDTypePtr ItemType; // of the item, or of the "_Item" child of a batch
    Int32 RefType;
    const char *Target;
  };
  // A batch arises when the type is a multiple and a reference kind applies to it. "PackageUID" is
  // a multiple without a kind and "Single" has a kind but is no multiple, so both remain plain
  // items.
  const Case Cases[] = {
      {"Tracks", TrackVector, true, TrackRef, RefStrong, "DefTest.GenericTrack"},
      {"Weak", OwnKind, true, Identifier, RefNone, ""},
      {"PackageUID", T.UUID, false, T.UUID, RefNone, ""}, // a multiple of UInt8 by interpretation
      {"Plain", NoKind, false, NoKind, RefNone, ""},
      {"Single", TrackRef, false, TrackRef, RefStrong, "DefTest.GenericTrack"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ULPtr Label = qmtest::NewTestLabel();
    std::string TypeAlias = Alias(std::string("DefTest.Alias.") + C.Type->Name, C.Type);
    // Each row gets a container path of its own, since a second record for the same path would
    // redefine the container of the row before.
    std::string Path = std::string("DefTest.GenericPackage.") + C.Name;
    MDOTypePtr Package = Define(Container(Path, {Item(C.Name, TypeAlias, 0x4403, Label)}));
    ASSERT_TRUE(Package);
    ASSERT_EQ(1u, Package->Children.size());
    MDOTypePtr Class = Package->Children.front();
    EXPECT_EQ(Path + "/", Class->RootName);
    EXPECT_EQ("44 03", Class->Key.HexText());
    EXPECT_TRUE(*Class->TypeUL == *Label);
    EXPECT_TRUE(ClassesByUL().at(*Label) == Class); // the batch completes after its child
    // Leaf is the class that carries the value: the item itself or, for a batch, its "_Item"
    // child. The checks after the branch then hold for both shapes.
    MDOTypePtr Leaf = Class;
    if (C.Batch) {
      EXPECT_EQ(ContainerBatch, Class->ContainerType);
      EXPECT_FALSE(Class->ValueType);
      EXPECT_EQ(RefNone, Class->RefType);
      ASSERT_EQ((std::vector<std::string>{std::string(C.Name) + "_Item"}), ChildNames(Class));
      Leaf = Class->Children.front();
      EXPECT_TRUE(Leaf->Parent == Class);
      EXPECT_EQ(Path + "/" + C.Name + "/", Leaf->RootName);
      // Batch and child share key and label. Only one of them can be found by that label, so the
      // order in which they complete decides which one it is.
      EXPECT_EQ("44 03", Leaf->Key.HexText());
      EXPECT_TRUE(*Leaf->TypeUL == *Label);
      auto LeafAt = std::find(AllClasses().begin(), AllClasses().end(), Leaf);
      auto BatchAt = std::find(AllClasses().begin(), AllClasses().end(), Class);
      // A positive distance means that the child was listed before its batch.
      EXPECT_TRUE(std::distance(LeafAt, BatchAt) > 0);
      // The symbol gives the label and not the class. As the batch has the same label, the
      // comparison is made on labels here; looking the label up would lead to the batch.
      EXPECT_TRUE(*DefaultSymbolSpace()->FindName(Leaf->FullName()) == *Label);
    } else {
      EXPECT_TRUE(Class->Children.empty());
    }
    EXPECT_EQ(ContainerItem, Leaf->ContainerType);
    EXPECT_TRUE(Leaf->ValueType == C.ItemType);
    EXPECT_EQ(C.RefType, Leaf->RefType);
    EXPECT_EQ(C.Target, Leaf->RefTargetName);
  }
}

TEST_F(DefineFromRecord, AVectorRecordHandsItsReferenceKindToItsItem) {
  ClassRecordPtr Vector = Container("DefTest.Identifications", {Item("Identification", UUIDName())}, "",
                                    qmtest::NewTestLabel(), 3);
  // The kind and target are set on the vector record, and the type of its item, a plain UUID, has
  // none. The definition moves them to the member, which holds the references, and leaves the
  // vector itself with RefNone.
  Vector->RefType = RefStrong;
  Vector->RefTarget = "DefTest.Identification";
  MDOTypePtr Class = Define(Vector);
  ASSERT_TRUE(Class);
  EXPECT_EQ(RefNone, Class->RefType);
  ASSERT_EQ(1u, Class->Children.size());
  MDOTypePtr Member = Class->Children.front();
  EXPECT_EQ(RefStrong, Member->RefType);
  EXPECT_EQ("DefTest.Identification", Member->RefTargetName);

  // A record's own kind on an item wins over its type's.
  ClassRecordPtr Weak = Item("DefTest.WeakItem", UUIDName());
  Weak->RefType = RefWeak;
  Weak->RefTarget = "DefTest.Somewhere";
  MDOTypePtr WeakClass = Define(Weak);
  ASSERT_TRUE(WeakClass);
  EXPECT_EQ(RefWeak, WeakClass->RefType);
  EXPECT_EQ("DefTest.Somewhere", WeakClass->RefTargetName);
}

TEST_F(DefineFromRecord, DefaultAndDistinguishedValuesAreSerialisedByTheItemsType) {
  struct Case {
    const char *Name;
    Int32 Class;
    std::string Type;
    const char *Default, *DValue;
    const char *DefaultHex, *DValueHex;
  };
  // Values are given as text and stored as the bytes the type writes, high byte first: 258 is
  // 0x0102 and gives "01 02", and 7 as a UInt32 fills four bytes. The two values are independent,
  // so either can be present without the other.
  const Case Cases[] = {
      {"DefTest.Version", 5, UInt16Name(), "258", "65535", "01 02", "ff ff"},
      {"DefTest.Text", 5, StringName(), "abc", nullptr, "61 62 63", ""},
      {"DefTest.NoDefault", 5, UInt32Name(), nullptr, "7", "", "00 00 00 07"},
      {"DefTest.SetWithDefault", 2, "", "258", "1", "", ""}, // containers ignore both
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ClassRecordPtr Record = C.Class == 5 ? Item(C.Name, C.Type) : Container(C.Name);
    // Presence has a flag of its own, because an empty text could not be told from a value that
    // was not given.
    Record->HasDefault = C.Default != nullptr;
    Record->Default = C.Default ? C.Default : "";
    Record->HasDValue = C.DValue != nullptr;
    Record->DValue = C.DValue ? C.DValue : "";
    MDOTypePtr Class = Define(Record);
    ASSERT_TRUE(Class);
    EXPECT_EQ(C.DefaultHex, Class->Default.HexText());
    EXPECT_EQ(C.DValueHex, Class->DValue.HexText());
  }
}

TEST_F(DefineFromRecord, ARecordForAnExistingItemRedefinesIt) {
  ULPtr ItemLabel = qmtest::NewTestLabel(), SetLabel = qmtest::NewTestLabel();
  ClassRecordPtr First = Item("Value", UInt16Name(), 0x1001, ItemLabel);
  First->Detail = "old";
  First->MinSize = 2;
  First->MaxSize = 2;
  First->HasDefault = true;
  // 513 is 0x0201, so the stored default is "02 01", the starting point for the rows below.
  First->Default = "513";
  MDOTypePtr Set = Define(Container("DefTest.Redef", {First}, "", SetLabel));
  ASSERT_TRUE(Set);
  MDOTypePtr Original = Set->Children.front();

  struct Case {
    const char *Name;
    const char *Detail;
    std::string Type;
    Int32 MinSize, MaxSize;
    const char *Default; // null: none given
    // expected
    const char *ExpectDetail;
    MDTypePtr ExpectType;
    UInt32 ExpectMin, ExpectMax;
    const char *ExpectDefault;
    const char *Message;
  };
  const qmtest::TestTypes &T = qmtest::TestTypes::Get();
  // The rows build on each other: each one starts from what the one before left. Empty text and
  // size 0 mean "not given" and keep the old value. Changing the type to UInt32 leaves the old
  // default bytes "02 01" alone; only a new default is written by the new type, so "1" becomes "00
  // 00 00 01". Back at UInt16, "3" becomes "00 03" with nothing left of the four bytes.
  const Case Cases[] = {
      {"nothing given changes nothing", "", "", 0, 0, nullptr, "old", T.UInt16, 2, 2, "02 01", nullptr},
      {"detail, type and max", "new", UInt32Name(), 0, 8, nullptr, "new", T.UInt32, 2, 8, "02 01", nullptr},
      {"min, and a default by the new type", "", "", 4, 0, "1", "new", T.UInt32, 4, 8, "00 00 00 01", nullptr},
      {"shorter default replaces the whole value", "", UInt16Name(), 0, 0, "3", "new", T.UInt16, 4, 8, "00 03",
       nullptr},
      {"unknown type", "", "DefTest.Missing", 0, 0, nullptr, "new", T.UInt16, 4, 8, "00 03",
       "Attempt to redefine DefTest.Redef/Value to be of type DefTest.Missing which is not known\n"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Log.Clear();
    // The tag is 0 this time, yet the key checked below is still "10 01": a redefinition without a
    // tag does not take the existing one away.
    ClassRecordPtr Again = Item("Value", C.Type, 0, ItemLabel);
    Again->Detail = C.Detail;
    Again->MinSize = C.MinSize;
    Again->MaxSize = C.MaxSize;
    Again->HasDefault = C.Default != nullptr;
    Again->Default = C.Default ? C.Default : "";
    // The count is taken just before the definition, because it grows by one with each row.
    size_t Before = CountInAllClasses(Original);
    MDOTypePtr Redone = Define(Container("DefTest.Redef", {Again}, "", SetLabel));
    // This holds for the unknown type too: unlike a new item, an existing one keeps its old type,
    // a message is logged, and the definition as a whole succeeds.
    ASSERT_TRUE(Redone == Set);
    ASSERT_EQ(1u, Set->Children.size());
    EXPECT_TRUE(Set->Children.front() == Original);
    EXPECT_EQ(C.ExpectDetail, Original->Detail);
    EXPECT_TRUE(Original->ValueType == C.ExpectType);
    EXPECT_EQ("UInt16", Original->TypeName); // the type name stays
    EXPECT_EQ(C.ExpectMin, Original->MinLength);
    EXPECT_EQ(C.ExpectMax, Original->MaxLength);
    EXPECT_EQ("10 01", Original->Key.HexText());
    EXPECT_EQ(C.ExpectDefault, Original->Default.HexText());
    // Every completed definition is listed, the existing ones again.
    EXPECT_EQ(Before + 1, CountInAllClasses(Original));
    if (C.Message) {
      EXPECT_TRUE(Log.Saw(UnknownRedefine));
      EXPECT_TRUE(HasMessage(Log, C.Message));
    } else {
      EXPECT_FALSE(Log.Saw(UnknownRedefine));
    }
  }
}

TEST_F(DefineFromRecord, ARecordForAnExistingContainerChangesOnlyItsDetail) {
  ULPtr Label = qmtest::NewTestLabel();
  ClassRecordPtr First = Container("DefTest.Kept", {}, "", Label, 2, 2, 2);
  First->Detail = "first";
  First->LocalTag = 0;
  MDOTypePtr Class = Define(First);
  ASSERT_TRUE(Class);

  struct Case {
    const char *Name;
    const char *Detail, *Expected;
  };
  const Case Cases[] = {{"new detail", "second", "second"}, {"empty detail keeps", "", "second"}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Another kind and other formats: ignored for an existing class.
    ClassRecordPtr Again = Container("DefTest.Kept", {}, "", Label, 1, 0, 4);
    Again->Detail = C.Detail;
    ASSERT_TRUE(Define(Again) == Class);
    EXPECT_EQ(C.Expected, Class->Detail);
    EXPECT_EQ(ContainerSet, Class->ContainerType);
    EXPECT_EQ(FormatLocalTag, Class->KeyFormat);
    EXPECT_EQ(FormatTwoBytes, Class->LenFormat);
  }
}

// No fixture is needed: the classes are built by hand and joined with InsertChild, and none of
// them is registered.
TEST(MDOTypeInheritChildren, BaseChildrenAfterTheCommonPrefixAreMergedBehindIt) {
  // Children by letter: lower case are shared objects, upper case the derived class's own.
  std::map<char, MDOTypePtr> Pool;
  auto Get = [&](char Letter) {
    // Slot is a reference into the map, so filling it stores the object. Asking for the same
    // letter again gives the same object, which makes "a" in the base and "a" in the derived class
    // one shared child.
    MDOTypePtr &Slot = Pool[Letter];
    if (!Slot) {
      Slot = new MDOType;
      Slot->Name = std::string(1, Letter);
    }
    return Slot;
  };
  auto Make = [&](const std::string &Letters) {
    MDOTypePtr Class = new MDOType;
    for (char Letter : Letters) Class->InsertChild(Get(Letter));
    return Class;
  };
  // Children and ChildNames must agree in order, and size() must equal the number of different
  // letters. A child that was merged twice or entered in just one of the lists is caught here.
  auto Names = [](const MDOTypePtr &Class) {
    std::string Out;
    for (const MDOTypePtr &Child : Class->Children) Out += Child->Name;
    std::string FromNames;
    for (const std::string &Name : Class->ChildNames) FromNames += Name;
    EXPECT_EQ(Out, FromNames);
    EXPECT_EQ(Class->size(), std::set<char>(Out.begin(), Out.end()).size());
    return Out;
  };
  struct Case {
    const char *Base, *Derived, *Expected;
  };
  // For "abcd" into "abX" the common prefix is "ab"; c and d go in behind it and push X back,
  // giving "abcdX". For "zab" into "abX" there is no common prefix, so z goes to the front, while
  // a and b are already present and are not added again. A derived class longer than its base, or
  // an empty base, leaves the result as it was.
  const Case Cases[] = {
      {"abc", "abX", "abcX"},  {"abcd", "abX", "abcdX"}, {"ab", "abX", "abX"},  {"ab", "", "ab"},
      {"ab", "a", "ab"},       {"zab", "abX", "zabX"},   {"abc", "abcX", "abcX"}, {"", "aX", "aX"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Base) + " into " + C.Derived);
    MDOTypePtr Base = Make(C.Base), Derived = Make(C.Derived);
    Derived->InheritChildren(Base);
    EXPECT_EQ(C.Expected, Names(Derived));
    // A second merge finds nothing new.
    Derived->InheritChildren(Base);
    EXPECT_EQ(C.Expected, Names(Derived));
  }
}

TEST_F(DefineFromRecord, ExtendingABaseExtendsItsDerivedClassesUnlessExtendSubsIsOff) {
  ULPtr BaseLabel = qmtest::NewTestLabel();
  MDOTypePtr Base = Define(Container("DefTest.ExtBase", {Item("b1", UInt16Name()), Item("b2", UInt16Name())}, "",
                                     BaseLabel));
  ASSERT_TRUE(Base);
  MDOTypePtr Derived = Define(Container("DefTest.ExtDerived", {Item("d1", UInt16Name())}, "DefTest.ExtBase"));
  // A grandchild without children of its own shows whether an extension travels through more than
  // one level of derivation.
  MDOTypePtr Grand = Define(Container("DefTest.ExtGrand", {}, "DefTest.ExtDerived"));
  ASSERT_TRUE(Derived && Grand);
  ASSERT_EQ((std::vector<std::string>{"b1", "b2", "d1"}), ChildNames(Derived));

  MDOTypePtr Extended = Define(Container("DefTest.ExtBase", {Item("n1", UInt16Name())}, "", BaseLabel));
  ASSERT_TRUE(Extended == Base);
  EXPECT_EQ((std::vector<std::string>{"b1", "b2", "n1"}), ChildNames(Base));
  // The new child lands behind the base's earlier children and before the derived class's own, so
  // the inherited part keeps the order of the base.
  EXPECT_EQ((std::vector<std::string>{"b1", "b2", "n1", "d1"}), ChildNames(Derived));
  EXPECT_TRUE(Derived->at("n1") == Base->at("n1"));
  EXPECT_EQ((std::vector<std::string>{"b1", "b2", "n1", "d1"}), ChildNames(Grand));

  ClassRecordPtr Quiet = Container("DefTest.ExtBase", {Item("n2", UInt16Name())}, "", BaseLabel);
  // With the flag off the base still gains n2, but the derived class keeps its old list. From here
  // on the two differ, although n1 was passed on before.
  Quiet->ExtendSubs = false;
  ASSERT_TRUE(Define(Quiet) == Base);
  EXPECT_EQ((std::vector<std::string>{"b1", "b2", "n1", "n2"}), ChildNames(Base));
  EXPECT_EQ((std::vector<std::string>{"b1", "b2", "n1", "d1"}), ChildNames(Derived));
  // Nothing in this test sets the flag on the child record, so the definition has written to the
  // record it was given.
  EXPECT_FALSE(Quiet->Children.front()->ExtendSubs); // handed down to the child record
}

TEST_F(DefineFromRecord, ClassesSharingALabelLeaveTheLastDefinedInTheRegistry) {
  ULPtr Shared = qmtest::NewTestLabel();
  MDOTypePtr Partition =
      Define(Container("DefTest.PartitionPack", {Item("OperationalPattern", UUIDName(), 0, Shared)}));
  MDOTypePtr Preface = Define(Container("DefTest.Preface", {Item("OperationalPattern", UUIDName(), 0x3B09, Shared)}));
  ASSERT_TRUE(Partition && Preface);
  MDOTypePtr Later = Preface->Children.front();
  // A shared label does not turn the second item into a redefinition of the first: the paths
  // differ, and two separate classes result.
  EXPECT_FALSE(Partition->Children.front() == Later);
  EXPECT_TRUE(MDOType::FindByUL(*Shared) == Later);
  UInt8 Bytes[16];
  std::copy(Shared->GetValue(), Shared->GetValue() + 16, Bytes);
  // The byte at index 7 is overwritten, and the lookup must still reach the same class: a label
  // that differs there is found through its normalised form.
  Bytes[7] = 0x01;
  EXPECT_TRUE(MDOType::FindByUL(ULPtr(new UL(Bytes))) == Later);
  // A path's symbol leads to the label, so to the later class; ClassesByPath keeps each.
  EXPECT_TRUE(MDOType::FindInDefaultSpace("DefTest.PartitionPack/OperationalPattern") == Later);
  EXPECT_TRUE(ClassesByPath().at("DefTest.PartitionPack/OperationalPattern") == Partition->Children.front());
}

TEST_F(DefineFromRecord, RecordsWithoutALabelGetAGeneratedOneThatIsNeverNormalised) {
  // The null labels are passed explicitly, because leaving the argument out would give the records
  // test labels.
  ClassRecordPtr Record = Container("DefTest.Generated", {Item("First", UInt16Name(), 0, nullptr),
                                                          Item("Second", UInt16Name(), 0x1234, nullptr)},
                                    "", nullptr);
  MDOTypePtr Class = Define(Record);
  ASSERT_TRUE(Class);
  std::vector<MDOTypePtr> All = {Class, Class->Children.front(), Class->Children.back()};
  std::set<UL> Seen;
  for (const MDOTypePtr &Each : All) {
    SCOPED_TRACE(Each->FullName());
    ASSERT_TRUE(Each->TypeUL);
    const UL &Label = *Each->TypeUL;
    // The high bit of the first byte marks a generated label, and its text form starts with a
    // brace. Such a label is registered by its exact value and has no entry among the normalised
    // ones.
    EXPECT_TRUE(Label.GetValue()[0] & 0x80);
    EXPECT_EQ('{', Label.ToText()[0]);
    EXPECT_TRUE(ClassesByUL().at(Label) == Each);
    EXPECT_FALSE(ClassesByNormalisedUL().count(NormalisedLabel(Label)));
    EXPECT_EQ(Each->GlobalKey.GetSize(), 16u);
    Seen.insert(Label);
  }
  EXPECT_EQ(3u, Seen.size());
  // The container has no tag, so its key falls back to the generated label, just as it would to a
  // given one.
  EXPECT_EQ(Class->GlobalKey.HexText(), Class->Key.HexText());
  EXPECT_EQ("12 34", Class->Children.back()->Key.HexText());

  // Without a label of its own a record finds its class by path name.
  ClassRecordPtr Again = Container("DefTest.Generated", {Item("First", UInt16Name(), 0, nullptr)}, "", nullptr);
  Again->Children.front()->Detail = "again";
  ASSERT_TRUE(Define(Again) == Class);
  // "First" was found by its path below the container, so it was redefined and not added a second
  // time; "Second", which this record does not mention, stays.
  EXPECT_EQ(2u, Class->Children.size());
  EXPECT_EQ("again", Class->Children.front()->Detail);
}

// A child whose type is not known yet fails the whole record; the retry must meet no remains of
// the first try (no second class for the path or label, no duplicate children, no duplicates in
// AllClasses).
TEST_F(DefineFromRecord, ARecordWhoseChildFailsLeavesNothingForTheRetryToDuplicate) {
  ULPtr Top = qmtest::NewTestLabel(), A = qmtest::NewTestLabel(), S = qmtest::NewTestLabel(),
        SA = qmtest::NewTestLabel(), SL = qmtest::NewTestLabel(), B = qmtest::NewTestLabel();
  // Half: A, S { SA, SL (late) }, B (late). The type DefTest.Late is known only on the retry.
  ClassRecordPtr Nested =
      Container("S", {Item("SA", UInt16Name(), 0x2002, SA), Item("SL", "DefTest.Late", 0, SL)}, "", S);
  ClassRecordPtr Record = Container(
      "DefTest.Half", {Item("A", UInt16Name(), 0x2001, A), Nested, Item("B", "DefTest.Late", 0x2003, B)}, "", Top);
  const std::vector<std::pair<std::string, ULPtr>> Paths = {
      {"DefTest.Half", Top}, {"DefTest.Half/A", A}, {"DefTest.Half/S", S}, {"DefTest.Half/S/SA", SA}};
  size_t Listed = AllClasses().size();

  EXPECT_FALSE(Define(Record));
  EXPECT_TRUE(HasMessage(Log, "Item SL is of type DefTest.Late which is not known\n"));
  // The size is compared because a leftover entry would have no name to look for; the loop after
  // it checks paths, symbols and labels.
  EXPECT_EQ(Listed, AllClasses().size());
  for (const auto &P : Paths) EXPECT_FALSE(Registered(P.first, P.second)) << P.first;

  // Naming the type is the only change between the two attempts; the record is handed in again as
  // it is.
  Alias("DefTest.Late", qmtest::TestTypes::Get().UInt32);
  MDOTypePtr Half = Define(Record);
  ASSERT_TRUE(Half);
  EXPECT_EQ((std::vector<std::string>{"A", "S", "B"}), ChildNames(Half));
  MDOTypePtr Set = Half->at("S");
  EXPECT_EQ((std::vector<std::string>{"SA", "SL"}), ChildNames(Set));
  // Each class once in AllClasses, and the one each registry names.
  EXPECT_EQ(Listed + 6, AllClasses().size());
  std::vector<MDOTypePtr> Classes = {Half, Half->at("A"), Set, Set->at("SA"), Set->at("SL"), Half->at("B")};
  for (const MDOTypePtr &Each : Classes) {
    SCOPED_TRACE(Each->FullName());
    EXPECT_EQ(1u, CountInAllClasses(Each));
    EXPECT_TRUE(ClassesByPath().at(Each->FullName()) == Each);
    EXPECT_TRUE(MDOType::FindInDefaultSpace(Each->FullName()) == Each);
  }

  // The same for a redefinition of the existing class that adds a set without a label whose
  // item is late: the class is not left with the new set attached, nor its detail changed.
  ClassRecordPtr More =
      Container("DefTest.Half", {Container("U", {Item("UL", "DefTest.Later", 0x2004)}, "", nullptr)}, "", Top);
  More->Detail = "extended";
  // The mark is renewed, because the successful definition above has made the list longer.
  Listed = AllClasses().size();
  EXPECT_FALSE(Define(More));
  EXPECT_EQ((std::vector<std::string>{"A", "S", "B"}), ChildNames(Half));
  // size() is checked next to the child names, since a child could be gone from the ordered list
  // and still be found by name.
  EXPECT_EQ(3u, Half->size());
  // The detail is empty as in the first record: the new text must not stick when a child of the
  // same record fails.
  EXPECT_EQ("", Half->Detail);
  EXPECT_EQ(Listed, AllClasses().size());
  EXPECT_FALSE(ClassesByPath().count("DefTest.Half/U"));

  Alias("DefTest.Later", qmtest::TestTypes::Get().UInt32);
  // On the retry the same record adds U behind the existing children and only now changes the
  // detail, with Half still the same object.
  ASSERT_TRUE(Define(More) == Half);
  EXPECT_EQ((std::vector<std::string>{"A", "S", "B", "U"}), ChildNames(Half));
  EXPECT_EQ("extended", Half->Detail);
  ASSERT_EQ(1u, Half->at("U")->Children.size());
  EXPECT_EQ(Listed + 3, AllClasses().size()); // UL, U, and Half once more
}
