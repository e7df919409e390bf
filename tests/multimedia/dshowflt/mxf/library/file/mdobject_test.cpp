// Metadata objects made from tags, labels and classes, their names, positions, children and
// getters, over the built-in dictionary.
#include "core/helper.h"
#include "core/mdotype.h"
#include "file/mdobject.h"
#include "file/mxffile.h"

#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "testtypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mxfcore;

// Byte 7, counted from 0, is the version byte. InstanceUIDLabel has 01 there, as the program-wide
// primer gives it. The tests put 02 in that place to get a label that differs from it in version
// alone.
const char *const InstanceUIDLabel = "06 0E 2B 34 01 01 01 01 01 01 15 02 00 00 00 00";
const char *const PrefaceLabel = "06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 2F 00";
const char *const GenerationObjectLabel = "80 63 C1 08 FE 0D EB 7E 3A 9D C8 E1 A8 83 B6 4B";
const char *const IdentificationLabel = "06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 30 00";
const char *const UnknownLabel = "E0 72 D2 17 EF 1E FB 6E 9B 9E E1 A8 83 B6 4B 3C";
const char *const DurationLabel = "06 0E 2B 34 01 01 01 02 07 02 02 01 01 03 00 00";
const char *const StartPositionLabel = "06 0E 2B 34 01 01 01 02 07 02 01 03 01 04 00 00";
const char *const SourceTrackIDLabel = "06 0E 2B 34 01 01 01 02 06 01 01 03 02 00 00 00";
const char *const IdentificationsLabel = "06 0E 2B 34 01 01 01 02 06 01 01 04 06 04 00 00";
const char *const VersionLabel = "06 0E 2B 34 01 01 01 02 03 01 02 01 05 00 00 00";

// Text that does not give exactly 16 bytes yields a default label, so the constructor never reads
// from a buffer of the wrong length and a mistyped label shows up as a failed lookup or
// comparison.
ULPtr Label(const std::string &Hex) {
  qmtest::Bytes Bytes = qmtest::FromHex(Hex);
  return Bytes.size() == 16 ? new UL(Bytes.data()) : new UL();
}

// A missing label becomes the text "(none)", so a comparison with hex digits fails readably and no
// null pointer is followed.
std::string HexOfUL(const ULPtr &Value) { return Value ? qmtest::Hex(Value->GetValue(), 16) : "(none)"; }

MDOTypePtr ClassNamed(const std::string &Name) { return MDOType::FindInDefaultSpace(Name); }

class MDObjectTest : public qmtest::WithBuiltInDictionary {};

// Tags go through the given primer first, then the program-wide one; unknown keys still give an
// object, of the class Unknown, named after the key.
TEST_F(MDObjectTest, ConstructionFromTag) {
  // This is the unformatted message. The recorder's Saw takes it in this form, while Messages
  // holds finished texts with the tag filled in, which is why the count further down searches for
  // a fragment.
  const char *const Missing = "Metadata object with Tag \"%s\" doesn't exist in specified Primer\n";
  // The object's label comes from whichever primer resolved the tag. In the row with version 02
  // the class is found although its own label has version 01, and the object still keeps the 02
  // label. If no primer knows the tag, the object carries UnknownLabel and its name shows the tag
  // alone. If the primer has an entry of unknown class, the label is kept and added to the name in
  // brackets.
  struct Case {
    const char *Name;
    Tag LocalTag;
    bool WithPrimer;
    const char *PrimerLabel; // the primer's entry for the tag; null: the primer lacks the tag
    const char *Class;
    const char *ObjectName;
    const char *ObjectLabel;
    bool Reported;
  } Cases[] = {
      {"static primer", 0x3C0A, false, nullptr, "InstanceUID", "InstanceUID", InstanceUIDLabel, false},
      {"primer lacks the tag", 0x3C0A, true, nullptr, "InstanceUID", "InstanceUID", InstanceUIDLabel, true},
      {"primer label with version 02", 0x3C0A, true, "06 0E 2B 34 01 01 01 02 01 01 15 02 00 00 00 00",
       "InstanceUID", "InstanceUID", "06 0E 2B 34 01 01 01 02 01 01 15 02 00 00 00 00", false},
      {"dynamic tag in the primer", 0x8001, true, InstanceUIDLabel, "InstanceUID", "InstanceUID",
       InstanceUIDLabel, false},
      {"unknown everywhere", 0x7F01, false, nullptr, "Unknown", "Unknown 7f.01", UnknownLabel, false},
      {"unknown, primer lacks it", 0x7F01, true, nullptr, "Unknown", "Unknown 7f.01", UnknownLabel, true},
      {"primer entry, label unknown", 0x7F01, true, "06 0E 2B 34 01 01 01 01 0E 01 01 01 01 01 01 00", "Unknown",
       "Unknown 7f.01 [060e2b34.0101.0101.0e010101.01010100]", "06 0E 2B 34 01 01 01 01 0E 01 01 01 01 01 01 00",
       false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // The pointer stays null in the rows without a primer, and null sends the constructor straight
    // to the program-wide primer.
    PrimerPtr Map;
    if (C.WithPrimer) {
      Map = new Primer();
      // Another tag is entered in each row with a primer, so "lacks the tag" means a failed lookup
      // in a filled primer and not merely an empty one.
      Map->AddEntry(0x0102, *Label("06 0E 2B 34 01 01 01 02 05 20 07 01 08 00 00 00"));
      if (C.PrimerLabel) Map->AddEntry(C.LocalTag, *Label(C.PrimerLabel));
    }
    // Recording starts after the primer is filled, so the counts below belong to the construction
    // of the object alone.
    qmtest::DiagnosticRecorder Recorder;
    MDObjectPtr Object = new MDObject(C.LocalTag, Map);
    ASSERT_TRUE(Object->ObjectClass);
    EXPECT_EQ(Object->ObjectClass->Name, C.Class);
    EXPECT_EQ(Object->Name, C.ObjectName);
    // Both sides pass through the same hex formatter, so spacing and letter case in the table
    // cannot cause a mismatch.
    EXPECT_EQ(HexOfUL(Object->ObjectUL), qmtest::Hex(qmtest::FromHex(C.ObjectLabel)));
    EXPECT_EQ(Object->LocalTag, C.LocalTag);
    // An object that was not read from a file starts as modified and in memory, with position and
    // key-and-length size 0. Reading a value or setting a file source changes these later.
    EXPECT_TRUE(Object->IsModified);
    EXPECT_TRUE(Object->BuiltInMemory);
    EXPECT_EQ(Object->Location, 0);
    EXPECT_EQ(Object->KeyLengthSize, 0u);
    EXPECT_TRUE(Object->Children.empty());
    // Items get a fresh value of their type.
    EXPECT_TRUE(Object->Value);
    // The miss is reported exactly once, and only if a primer was given. A tag unknown to the
    // program-wide primer is not reported when that was the only one asked, as the row "unknown
    // everywhere" shows.
    int Reports = 0;
    for (const std::string &Text : Recorder.Messages())
      if (Text.find("doesn't exist in specified Primer") != std::string::npos) Reports++;
    EXPECT_EQ(Reports, C.Reported ? 1 : 0);
    if (C.Reported) {
      EXPECT_TRUE(Recorder.Saw(Missing));
    }
  }
}

TEST_F(MDObjectTest, ConstructionFromLabel) {
  struct Case {
    const char *Name;
    const char *Key;
    const char *Class;
    const char *ObjectName;
  } Cases[] = {
      {"exact", InstanceUIDLabel, "InstanceUID", "InstanceUID"},
      {"other version byte", "06 0E 2B 34 01 01 01 02 01 01 15 02 00 00 00 00", "InstanceUID", "InstanceUID"},
      {"a set", PrefaceLabel, "Preface", "Preface"},
      {"unknown", "06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 59 00", "Unknown",
       "Unknown [060e2b34.0253.0101.0d010101.01015900]"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ULPtr Key = Label(C.Key);
    // The two constructors differ in ownership. Given the pointer, the object holds the caller's
    // own label object; given the reference, it makes a separate one. The pointer comparisons
    // after the loop pin this down.
    MDObjectPtr Shared = new MDObject(Key);
    MDObjectPtr Copied = new MDObject(*Key);
    for (const MDObjectPtr &Object : {Shared, Copied}) {
      ASSERT_TRUE(Object->ObjectClass);
      EXPECT_EQ(Object->ObjectClass->Name, C.Class);
      EXPECT_EQ(Object->Name, C.ObjectName);
      EXPECT_EQ(HexOfUL(Object->ObjectUL), HexOfUL(Key)); // the key, even where the class label differs
      // A label gives no local tag, so the field is 0 even for InstanceUID, which has the static
      // tag 3c0a.
      EXPECT_EQ(Object->LocalTag, 0);
      EXPECT_TRUE(Object->IsModified);
    }
    EXPECT_EQ(Shared->ObjectUL.GetPtr(), Key.GetPtr());
    EXPECT_NE(Copied->ObjectUL.GetPtr(), Key.GetPtr());
  }
}

// A pack made from its class has one child per child class, in class order, with the class
// defaults; sets, batches and arrays start empty.
TEST_F(MDObjectTest, ConstructionFromClass) {
  // These 13 names are in the order of the pack's bytes. Fixed packs have no keys, so this order
  // alone decides which bytes belong to which child.
  const std::vector<std::string> PartitionItems = {
      "MajorVersion",   "MinorVersion",    "KAGSize",  "ThisPartition", "PreviousPartition",
      "FooterPartition", "HeaderByteCount", "IndexByteCount", "IndexSID", "BodyOffset",
      "BodySID",         "OperationalPattern", "EssenceContainers"};
  // The general partition class and two specific ones must all give the same 13 children with the
  // same defaults.
  for (const char *PackName : {"PartitionMetadata", "ClosedCompleteHeader", "Footer"}) {
    SCOPED_TRACE(PackName);
    MDOTypePtr Class = ClassNamed(PackName);
    ASSERT_TRUE(Class);
    MDObjectPtr Pack = new MDObject(Class);
    EXPECT_EQ(Pack->Name, PackName);
    // The pack shares the label object of its class. To give one object another label, replace the
    // pointer; writing into the shared label would change the class too.
    EXPECT_EQ(Pack->ObjectUL.GetPtr(), Class->TypeUL.GetPtr());
    // A pack has no value of its own; its data lies in its children.
    EXPECT_FALSE(Pack->Value);
    std::vector<std::string> Names;
    for (const auto &Entry : Pack->Children) {
      Names.push_back(Entry.second->Name);
      // Each entry of the list pairs a label with a child, and the two must agree because lookups
      // by label go through this list.
      EXPECT_TRUE(Entry.first == *Entry.second->ObjectUL);
      // Construction leaves the parent unset. A child gets its parent when a value is read into
      // the pack, or when the caller sets it.
      EXPECT_TRUE(Entry.second->ParentObject.IsNull());
    }
    EXPECT_EQ(Names, PartitionItems);
    // The fallback 99 cannot be mistaken for a default of the class, so 1 and 2 must come from the
    // children themselves.
    EXPECT_EQ(Pack->GetUIntByName("MajorVersion", 99), 1u);
    EXPECT_EQ(Pack->GetUIntByName("MinorVersion", 99), 2u);
    MDObjectPtr KAG = Pack->ChildByName("KAGSize");
    ASSERT_TRUE(KAG && KAG->Value);
    EXPECT_EQ(qmtest::HexOf(KAG->Value), "00 00 00 00");
    MDObjectPtr Containers = Pack->ChildByName("EssenceContainers");
    ASSERT_TRUE(Containers);
    // The batch child exists from the start but holds neither value nor items, so code may fetch
    // it from a fresh pack and must expect it to be empty.
    EXPECT_FALSE(Containers->Value);
    EXPECT_TRUE(Containers->Children.empty());
  }

  for (const char *Empty : {"Preface", "IndexTableSegment/IndexEntryArray", "RandomIndexMetadata/PartitionArray"}) {
    SCOPED_TRACE(Empty);
    MDOTypePtr Class = ClassNamed(Empty);
    ASSERT_TRUE(Class);
    MDObjectPtr Object = new MDObject(Class);
    EXPECT_FALSE(Object->Value);
    EXPECT_TRUE(Object->Children.empty());
    EXPECT_TRUE(Object->IsModified);
  }
}

// Path, absolute position and source of an object three levels down, with and without a file.
TEST_F(MDObjectTest, NamesAndPositions) {
  MDObjectPtr Segment = new MDObject(ClassNamed("IndexTableSegment"));
  MDObjectPtr Entries = new MDObject(ClassNamed("IndexTableSegment/IndexEntryArray"));
  MDObjectPtr Slices = new MDObject(ClassNamed("IndexTableSegment/IndexEntryArray/SliceOffsetArray"));
  MXFFilePtr File = new MXFFile();
  // The empty memory buffer serves only to give the objects a file whose name can be reported. No
  // bytes are read from it here.
  ASSERT_TRUE(File->OpenMemoryBuffer(new DataChunk()));

  // The last argument is the size of key and length together. Positions of children count from
  // behind these 20 bytes, not from the start of the segment.
  Segment->SetFileSource(File, 0x2000, 20);
  // The links are set by hand and the children are not put into any list, so the local pointers
  // are the only owners. The end of the test relies on that.
  Entries->ParentObject = Segment;
  Entries->Location = 10;
  Entries->KeyLengthSize = 4;
  Slices->ParentObject = Entries;
  Slices->Location = 7;
  EXPECT_FALSE(Segment->BuiltInMemory);

  struct Case {
    const char *Name;
    MDObject *Object;
    const char *Path;
    Int64 Where;
  } Cases[] = {
      {"top", Segment.GetPtr(), "IndexTableSegment", 0x2000},
      {"child", Entries.GetPtr(), "IndexTableSegment/IndexEntryArray", 0x2000 + 20 + 10},
      {"grandchild", Slices.GetPtr(), "IndexTableSegment/IndexEntryArray/SliceOffsetArray", 0x2000 + 20 + 10 + 4 + 7},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Object->PathName(), C.Path);
    // The position adds the parent's absolute position, the parent's key-and-length size and the
    // object's own Location. For the grandchild this is 0x2000 + 20 + 10 + 4 + 7 = 0x2029. Its own
    // KeyLengthSize is not part of the sum.
    EXPECT_EQ(C.Object->AbsoluteLocation(), C.Where);
    // Only the segment was given a file, so the children find the source name by way of their
    // parents.
    EXPECT_EQ(C.Object->SourceName(), "file \"Memory File\"");
    EXPECT_EQ(C.Object->SourceLocationText(), "0x" + Int64ToHexText(C.Where, 8) + " in file \"Memory File\"");
  }

  // Without a file; a re-sourced object is cut from its parent.
  MDObjectPtr Loose = new MDObject(ClassNamed("Preface"));
  EXPECT_EQ(Loose->SourceLocationText(), "0x00000000 in memory buffer");
  // The array becomes a top object at 0x30 with a key-and-length size of 0, replacing the earlier
  // 4. The child's position is therefore 0x30 + 0 + 7 = 0x37, and its path now starts at the
  // array.
  Entries->SetFileSource(nullptr, 0x30, 0);
  EXPECT_TRUE(Entries->ParentObject.IsNull());
  EXPECT_EQ(Slices->PathName(), "IndexEntryArray/SliceOffsetArray");
  EXPECT_EQ(Slices->SourceName(), "memory buffer");
  EXPECT_EQ(Slices->AbsoluteLocation(), 0x30 + 7);

  // A parent that dies leaves its child without parent.
  Entries = nullptr;
  // ParentObject does not keep the parent alive. Dropping the one local pointer destroys the
  // array, and the child then sees null instead of a stale address.
  EXPECT_TRUE(Slices->ParentObject.IsNull());
  EXPECT_EQ(Slices->PathName(), "SliceOffsetArray");
}

// ChildByUL finds the exact label first, else one that differs only in the version byte of a
// SMPTE label; the class test ignores the version byte and follows bases.
TEST_F(MDObjectTest, ChildByULAndClassTest) {
  MDObjectPtr Preface = new MDObject(ClassNamed("Preface"));
  MDObjectPtr Instance = Preface->AddChildByUL(*Label(InstanceUIDLabel));
  ASSERT_TRUE(Instance);
  ObjectInterface View(Preface);

  ULPtr Version02 = Label("06 0E 2B 34 01 01 01 02 01 01 15 02 00 00 00 00");
  EXPECT_EQ(Preface->ChildByUL(*Label(InstanceUIDLabel)), Instance);
  EXPECT_EQ(Preface->ChildByUL(*Version02), Instance);
  // Other bytes still count, and labels that are not SMPTE labels match only exactly.
  EXPECT_TRUE(Preface->ChildByUL(*Label("06 0E 2B 34 01 01 01 02 01 01 15 03 00 00 00 00")).IsNull());
  MDObjectPtr Private = new MDObject(ClassNamed("Preface"));
  // The first byte is 80 instead of 06, which takes the label out of the SMPTE form. A change in
  // byte 7 alone then makes it a different label.
  ULPtr Other = Label("80 0E 2B 34 01 01 01 01 01 01 15 02 00 00 00 00");
  MDObjectPtr OtherItem = new MDObject(*Other);
  Private->AppendChild(OtherItem);
  EXPECT_EQ(Private->ChildByUL(*Other), OtherItem);
  EXPECT_TRUE(Private->ChildByUL(*Label("80 0E 2B 34 01 01 01 02 01 01 15 02 00 00 00 00")).IsNull());
  // With both present, the exact label wins.
  MDObjectPtr Exact = new MDObject(*Version02);
  // The exact match is appended behind a child that already matches loosely. A search that stopped
  // at the first tolerable match would return Instance here.
  Preface->AppendChild(Exact);
  EXPECT_EQ(Preface->ChildByUL(*Version02), Exact);
  EXPECT_EQ(Preface->ChildByUL(*Label(InstanceUIDLabel)), Instance);
  EXPECT_EQ(MDObjectPtr(Preface).ChildByUL(*Label(InstanceUIDLabel)), Instance);
  EXPECT_EQ(View.ChildByUL(*Label(InstanceUIDLabel)), Instance);
  // The lookup may be called on a null object pointer and gives null, so callers can chain it
  // without a check.
  EXPECT_TRUE(MDObjectPtr().ChildByUL(*Label(InstanceUIDLabel)).IsNull());

  struct Case {
    const char *Name;
    const char *Key;
    bool Expected;
  } Cases[] = {
      {"own label", PrefaceLabel, true},
      {"version byte 7f", "06 0E 2B 34 02 53 01 7F 0D 01 01 01 01 01 2F 00", true},
      {"byte 6 differs", "06 0E 2B 34 02 53 02 01 0D 01 01 01 01 01 2F 00", false},
      {"base class", GenerationObjectLabel, true},
      {"unrelated set", IdentificationLabel, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Byte 7 may hold any value, here 7f, but a change in byte 6 makes the test fail. The label of
    // a base class also succeeds, and the interface must answer the same as the object.
    EXPECT_EQ(Preface->IsTypeOrDerived(*Label(C.Key)), C.Expected);
    EXPECT_EQ(View.IsA(*Label(C.Key)), C.Expected);
  }
}

TEST_F(MDObjectTest, AddingChildren) {
  MDObjectPtr Preface = new MDObject(ClassNamed("Preface"));
  // New objects start as modified, so the flag is cleared first to let the later checks show which
  // calls set it.
  Preface->IsModified = false;

  // No label, no child.
  MDObjectPtr Nameless = new MDObject(ClassNamed("Preface/Version"));
  Nameless->ObjectUL = nullptr;
  // Children are listed under their label, so one without a label is dropped silently.
  Preface->AppendChild(Nameless);
  EXPECT_TRUE(Preface->Children.empty());

  // Appending marks nothing and sets no parent; several children may share a label.
  MDObjectPtr First = new MDObject(ClassNamed("Preface/Version"));
  MDObjectPtr Second = new MDObject(ClassNamed("Preface/Version"));
  Preface->AppendChild(First);
  Preface->AddChildObject(Second);
  EXPECT_EQ(Preface->Children.size(), 2u);
  EXPECT_FALSE(Preface->IsModified);
  EXPECT_TRUE(First->ParentObject.IsNull());
  // With several children under one label, the lookup returns the one that was added first.
  EXPECT_EQ(Preface->ChildByUL(*Label(VersionLabel)), First);

  // Replacing removes every child of the same class object.
  MDObjectPtr Third = new MDObject(ClassNamed("Preface/Version"));
  MDObjectPtr Other = Preface->AddChildByUL(*Label(IdentificationsLabel));
  // The second argument asks for replacement. First and Second go, the unrelated child stays in
  // front, and Third is appended at the back, which leaves two entries.
  EXPECT_EQ(Preface->AddChildObject(Third, true), Third);
  EXPECT_TRUE(Preface->IsModified);
  ASSERT_EQ(Preface->Children.size(), 2u);
  EXPECT_EQ(Preface->Children.front().second, Other);
  EXPECT_EQ(Preface->Children.back().second, Third);

  // AddChildByUL: reuse, the set's own child class, or a class looked up by label.
  Preface->IsModified = false;
  EXPECT_EQ(Preface->AddChildByUL(*Label(VersionLabel)), Third);
  // Even a call that only finds an existing child marks the set as modified.
  EXPECT_TRUE(Preface->IsModified);
  // With false the existing child is not reused. The set then has two children of the same class,
  // and the older one still comes first in lookups.
  MDObjectPtr Fresh = Preface->AddChildByUL(*Label(VersionLabel), false);
  EXPECT_NE(Fresh, Third);
  EXPECT_EQ(Fresh->ObjectClass, Third->ObjectClass);
  EXPECT_EQ(Other->ObjectClass, ClassNamed("Preface/Identifications"));
  MDObjectPtr Stranger = Preface->AddChildByUL(*Label("06 0E 2B 34 01 01 01 01 0E 01 01 01 01 01 01 00"));
  EXPECT_EQ(Stranger->ObjectClass->Name, "Unknown");
  EXPECT_TRUE(Stranger->ParentObject.IsNull());
  // The four are Identifications, Third, Fresh and the child of the class Unknown.
  EXPECT_EQ(Preface->Children.size(), 4u);
}

// Getters give the caller's default for a missing child, 0 or "" for a child without value.
TEST_F(MDObjectTest, GetterDefaults) {
  MDObjectPtr Set = new MDObject(ClassNamed("SourceClip"));
  Set->SetChildInt64(*Label(StartPositionLabel), -5);
  Set->SetChildUInt(*Label(SourceTrackIDLabel), 7);
  // A child without value: a batch.
  MDObjectPtr Batch = Set->AddChildByUL(*Label(IdentificationsLabel));
  ASSERT_FALSE(Batch->Value);
  ULPtr Missing = Label("06 0E 2B 34 01 01 01 01 0E 01 01 01 01 01 01 00");

  // Each getter is given a different fallback, 91, 92 or 93, so a value taken from the wrong place
  // is noticed. The signed -5 read as unsigned wraps to 4294967291; no getter clamps it.
  struct Case {
    const char *Name;
    ULPtr Key;
    UInt32 UIntValue;
    Int64 Int64Value;
    Int32 IntValue;
    const char *Text;
  } Cases[] = {
      {"missing", Missing, 91, 92, 93, "dflt"},
      {"no value", Label(IdentificationsLabel), 0, 0, 0, ""},
      {"signed item", Label(StartPositionLabel), static_cast<UInt32>(-5), -5, -5, "-5"},
      {"unsigned item", Label(SourceTrackIDLabel), 7, 7, 7, "7"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Set->GetUIntByUL(*C.Key, 91), C.UIntValue);
    EXPECT_EQ(Set->GetInt64ByUL(*C.Key, 92), C.Int64Value);
    EXPECT_EQ(Set->GetIntByUL(*C.Key, 93), C.IntValue);
    EXPECT_EQ(Set->GetStringByUL(*C.Key, "dflt"), C.Text);
  }

  ObjectInterface View(Set);
  EXPECT_EQ(View.GetInt64(*Label(StartPositionLabel), 3), -5);
  EXPECT_EQ(View.GetInt64(*Missing, 3), 3);
  EXPECT_EQ(View.GetUInt64(*Label(SourceTrackIDLabel), 3), 7u);
  // The batch exists but has no value, so the result is 0. The fallback 3 is for a child that is
  // missing altogether.
  EXPECT_EQ(View.GetUInt64(*Label(IdentificationsLabel), 3), 0u);
  EXPECT_EQ(View.GetUInt64(*Missing, 3), 3u);
  EXPECT_EQ(View.Name(), "SourceClip");

  // Objects without value give the defaults of their own getters.
  EXPECT_EQ(Set->GetUInt(4), 4u);
  EXPECT_EQ(Set->GetUInt64Value(5), 5u);
  EXPECT_EQ(Set->GetString("none"), "none");
  // The data getter returns an empty chunk rather than null, so its size can be asked without a
  // check.
  EXPECT_EQ(Set->GetValueData()->GetSize(), 0u);

  // By name: a child, else a member of the object's own value, else the default.
  EXPECT_EQ(Set->GetUIntByName("SourceTrackID", 9), 7u);
  EXPECT_EQ(Set->GetIntByName("StartPosition", 9), -5);
  EXPECT_EQ(Set->GetUIntByName("Identifications", 9), 0u);
  EXPECT_EQ(Set->GetStringByName("Identifications", "d"), "");
  EXPECT_EQ(Set->GetUIntByName("Nothing", 9), 9u);
  EXPECT_EQ(Set->GetStringByName("Nothing", "d"), "d");

  MDObjectPtr Rate = new MDObject(ClassNamed("Track/EditRate"));
  ASSERT_TRUE(Rate->Value);
  const qmtest::Bytes RateBytes = qmtest::FromHex("00 00 75 30 00 00 03 e9");
  EXPECT_EQ(Rate->ReadValue(RateBytes.data(), 8), 8u);
  // EditRate has no children. Its names are found among the members of its own value: 0x7530 is
  // 30000 and 0x3e9 is 1001.
  EXPECT_EQ(Rate->GetUIntByName("Numerator", 1), 30000u);
  EXPECT_EQ(Rate->GetIntByName("Denominator", 1), 1001);
  EXPECT_EQ(Rate->GetUIntByName("Nothing", 1), 1u);
  EXPECT_EQ(Rate->GetStringByName("Nothing", "d"), "d");
  EXPECT_EQ(Rate->GetValueData()->GetSize(), 0u); // a compound keeps its bytes in its members

  MDObjectPtr Track = new MDObject(ClassNamed("GenericTrack/TrackID"));
  const qmtest::Bytes TrackBytes = qmtest::FromHex("00 00 01 02");
  Track->ReadValue(TrackBytes.data(), 4);
  EXPECT_EQ(qmtest::Hex(Track->GetValueData()->GetData(), 4), "00 00 01 02");
  // The stored bytes are big-endian, so 01 02 in the low half reads as 1 * 256 + 2 = 258.
  EXPECT_EQ(Track->GetUInt(), 258u);
  EXPECT_EQ(Track->GetUInt64Value(), 258u);
}

TEST_F(MDObjectTest, DistinguishedValues) {
  MDObjectPtr Duration = new MDObject(ClassNamed("StructuralComponent/Duration"));
  // A fresh Duration does not start at its distinguished value; that has to be loaded.
  EXPECT_FALSE(Duration->EqualsDValue());
  Duration->IsModified = false;
  EXPECT_TRUE(Duration->LoadDValue());
  EXPECT_FALSE(Duration->IsModified); // the read clears it again
  EXPECT_TRUE(Duration->EqualsDValue());
  EXPECT_EQ(Duration->Value->GetInt64(), -1);

  // Classes without a distinguished value: never equal, nothing to load.
  for (const char *Name : {"KLVFill", "InterchangeObject/InstanceUID", "Preface"}) {
    SCOPED_TRACE(Name);
    MDObjectPtr Object = new MDObject(ClassNamed(Name));
    EXPECT_FALSE(Object->EqualsDValue());
    EXPECT_FALSE(Object->LoadDValue());
  }

  // Through a set: the item is made once and reused.
  MDObjectPtr Clip = new MDObject(ClassNamed("SourceClip"));
  EXPECT_TRUE(Clip->SetChildDValue(*Label(DurationLabel)));
  Clip->SetChildInt64(*Label(DurationLabel), 25);
  // SetChildInt64 wrote into the item that SetChildDValue had made. A second item would hide the
  // new number, since lookups return the first one.
  ASSERT_EQ(Clip->Children.size(), 1u);
  EXPECT_EQ(Clip->GetInt64ByUL(*Label(DurationLabel)), 25);
  EXPECT_FALSE(Clip->ChildByUL(*Label(DurationLabel))->EqualsDValue());
  EXPECT_TRUE(Clip->SetChildDValue(*Label(DurationLabel)));
  EXPECT_TRUE(Clip->ChildByUL(*Label(DurationLabel))->EqualsDValue());
  // The result is false because StartPosition has no distinguished value to load.
  EXPECT_FALSE(Clip->SetChildDValue(*Label(StartPositionLabel)));
}

TEST_F(MDObjectTest, ValueSettersAndCopies) {
  MDObjectPtr Clip = new MDObject(ClassNamed("SourceClip"));
  DataChunkPtr Umid = new DataChunk();
  qmtest::Bytes UmidBytes(32);
  // The bytes run from 1 to 32, all different, so a swapped, shifted or cut copy cannot pass.
  for (size_t i = 0; i < UmidBytes.size(); i++) UmidBytes[i] = static_cast<UInt8>(i + 1);
  Umid->AppendBytes(32, UmidBytes.data());
  const char *const SourcePackageLabel = "06 0E 2B 34 01 01 01 02 06 01 01 03 01 00 00 00";
  Clip->SetChildValue(*Label(SourcePackageLabel), *Umid);
  MDObjectPtr Source = Clip->ChildByUL(*Label(SourcePackageLabel));
  ASSERT_TRUE(Source && Source->Value);
  EXPECT_EQ(qmtest::HexOf(Source->Value), qmtest::Hex(UmidBytes));
  // Setting a child from raw bytes leaves its own flag clear, so the child's flag does not reveal
  // that its value was just set.
  EXPECT_FALSE(Source->IsModified);

  MDObjectPtr Other = new MDObject(ClassNamed("SourceClip"));
  Other->CopyChildValue(*Label(SourcePackageLabel), Source);
  EXPECT_EQ(qmtest::HexOf(Other->ChildByUL(*Label(SourcePackageLabel))->Value), qmtest::Hex(UmidBytes));
}

TEST_F(MDObjectTest, ClearModifiedTree) {
  MDObjectPtr Pack = new MDObject(ClassNamed("PartitionMetadata"));
  ASSERT_FALSE(Pack->Children.empty());
  EXPECT_TRUE(Pack->IsModified);
  for (const auto &Entry : Pack->Children) EXPECT_TRUE(Entry.second->IsModified);
  // One call on the pack clears the flag of the pack and of each child.
  Pack->ClearModifiedTree();
  EXPECT_FALSE(Pack->IsModified);
  for (const auto &Entry : Pack->Children) EXPECT_FALSE(Entry.second->IsModified) << Entry.second->Name;
}

// The list and the interface own what they hold and give it back when they go.
TEST_F(MDObjectTest, ListsAndInterfacesOwnTheirObjects) {
  MDObjectPtr Object = new MDObject(ClassNamed("Preface"));
  {
    SmartPtr<MDObjectList> List = new MDObjectList();
    EXPECT_TRUE(List->empty());
    List->push_back(Object);
    List->push_back(Object);
    // The list counts a reference for each entry, even for the same object twice: one local
    // pointer plus two entries make 3.
    EXPECT_EQ(Object->GetRefCount(), 3);
  }
  EXPECT_EQ(Object->GetRefCount(), 1);
  {
    // The interface is made on the heap so that its end, and the reference it gives back, falls at
    // a visible point.
    ObjectInterface *View = new ObjectInterface(Object);
    EXPECT_EQ(Object->GetRefCount(), 2);
    delete View;
  }
  EXPECT_EQ(Object->GetRefCount(), 1);

  // An interface without an object answers with an empty name, false and the caller's fallbacks.
  ObjectInterface Empty;
  EXPECT_EQ(Empty.Name(), "");
  EXPECT_FALSE(Empty.IsA(*Label(PrefaceLabel)));
  EXPECT_EQ(Empty.GetInt64(*Label(PrefaceLabel), 6), 6);
  EXPECT_EQ(Empty.GetUInt64(*Label(PrefaceLabel), 6), 6u);
}

} // namespace
