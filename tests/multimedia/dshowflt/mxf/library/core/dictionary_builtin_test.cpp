// The installed built-in dictionary: what the registries hold after the install, and the entries
// that the rest of the system relies on by name, label, tag and value.
#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "core/label.h"
#include "core/mdotype.h"
#include "core/mdtype.h"
#include "core/primer.h"
#include "diagnostics.h"
#include "dictionary.h" // the test programs' one install

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

// The one install of this process, before any test; its messages are kept for a test.
std::vector<std::string> &InstallMessages() {
  static std::vector<std::string> Messages;
  return Messages;
}

class BuiltInDictionaryEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qmtest::DiagnosticRecorder Recorder;
    const Int32 Result = qmtest::InstallBuiltInDictionary();
    InstallMessages() = Recorder.Messages();
    ASSERT_EQ(Result, 0);
  }
};

::testing::Environment *const Installed = ::testing::AddGlobalTestEnvironment(new BuiltInDictionaryEnvironment);

MDOTypePtr Class(const std::string &Path) { return MDOType::FindInDefaultSpace(Path); }

ULPtr LabelOf(const char *Text) { return ULFromText(Text); }

bool IsGuidLabel(const ULPtr &L) { return L && (L->GetValue()[0] & 0x80) != 0; }

// The registries' entries in definition order, cut into the tables that made them.
template <class T> std::vector<T> Slice(const std::list<T> &All, size_t From, size_t Count) {
  std::vector<T> Out;
  size_t i = 0;
  for (const T &Entry : All) {
    if (i >= From && i < From + Count) Out.push_back(Entry);
    i++;
  }
  return Out;
}

} // namespace

// Types, by the table that defined them. AllTypes keeps definition order, and no table refers
// forward beyond its own end, so the registry splits into: the loader's own 2 (Internal-UInt8,
// UnknownType), the 64 of the main type table, the 16 of the JPEG 2000 table. Labels are in
// their own table and make no types.
TEST(BuiltInCensus, TypesPerTableAndKind) {
  ASSERT_EQ(AllTypes().size(), 2u + 64u + 16u);
  struct Table {
    const char *What;
    size_t From, Count;
    size_t Basic, Interpretation, Multiple, Compound, Enumeration;
    size_t Generated; // labels not given in the table (GUID form)
    size_t Members, LabelledMembers, Values;
  };
  const Table Tables[] = {
      // Internal-UInt8 and UnknownType: labels of the system's own, in GUID form too.
      {"built-in", 0, 2, 1, 0, 1, 0, 0, 2, 0, 0, 0},
      // 95 rows: 14 + 22 + 21 + 5 + 2 types and their 19 member and 12 value rows; 23 types have
      // no label; of the member rows only Indirect's 3 and RGBALayoutItem's 2 have none.
      {"main", 2, 64, 14, 22, 21, 5, 2, 23, 19, 14, 12},
      // 33 rows: 9 + 2 + 5 types and 17 member rows, none of them with a label.
      {"JPEG 2000", 66, 16, 0, 9, 2, 5, 0, 16, 17, 0, 0},
  };
  for (const Table &T : Tables) {
    SCOPED_TRACE(T.What);
    std::map<MDTypeClass, size_t> Kinds;
    size_t Generated = 0, Members = 0, Labelled = 0, Values = 0;
    for (const MDTypePtr &Type : Slice(AllTypes(), T.From, T.Count)) {
      Kinds[Type->Class]++;
      Generated += IsGuidLabel(Type->TypeUL);
      Values += Type->EnumValues.size();
      for (const std::string &Member : Type->MemberOrder) {
        Members++;
        Labelled += bool(DefaultSymbolSpace()->FindName(Type->Name + "/" + Member));
        EXPECT_EQ(DefaultSymbolSpace()->count(Type->Name + "/" + Member), 1u) << Type->Name << "/" << Member;
      }
      ULPtr Symbol = DefaultSymbolSpace()->FindName(Type->Name);
      ASSERT_TRUE(Symbol) << Type->Name;
      EXPECT_EQ(*Symbol, *Type->TypeUL) << Type->Name;
    }
    EXPECT_EQ(Kinds[MDTypeClass::Basic], T.Basic);
    EXPECT_EQ(Kinds[MDTypeClass::Interpretation], T.Interpretation);
    EXPECT_EQ(Kinds[MDTypeClass::Multiple], T.Multiple);
    EXPECT_EQ(Kinds[MDTypeClass::Compound], T.Compound);
    EXPECT_EQ(Kinds[MDTypeClass::Enumeration], T.Enumeration);
    EXPECT_EQ(Generated, T.Generated);
    EXPECT_EQ(Members, T.Members);
    EXPECT_EQ(Labelled, T.LabelledMembers);
    EXPECT_EQ(Values, T.Values);
  }
  // Batches: Int32Batch, UInt32Batch, RAWBatch, ChannelStatusModeTypeBatch, LabelBatch,
  // StrongRefBatch, WeakRefBatch.
  size_t Batches = 0;
  for (const MDTypePtr &Type : AllTypes()) Batches += Type->ArrayKind == 1;
  EXPECT_EQ(Batches, 7u);
}

// 44 label rows: 29 with a mask go to the masked registry (the two named MXFGCD10 among them),
// the 15 without to the exact one; 43 names reach the symbol space, the second MXFGCD10 not.
TEST(BuiltInCensus, Labels) {
  EXPECT_EQ(ExactLabels().size(), 15u);
  EXPECT_EQ(MaskedLabels().size(), 29u);
  std::set<std::string> Names;
  for (const auto &Entry : ExactLabels()) Names.insert(Entry.second->Name);
  for (const auto &Entry : MaskedLabels()) Names.insert(Entry.second->Name);
  EXPECT_EQ(Names.size(), 43u);
  for (const std::string &Name : Names) EXPECT_TRUE(DefaultSymbolSpace()->FindName(Name)) << Name;
}

// Classes, by the table that defined them. AllClasses is in the order definitions complete, each
// class once here (no record redefines another), so it splits into: Unknown; the main class
// table's 269 records plus Tracks_Item, the one child that a record makes of its own
// (GenericPackage/Tracks, an item of a batch of strong references, becomes a batch); the 15 of
// the JPEG 2000 table; the 2 of the XML-document table.
TEST(BuiltInCensus, ClassesPerTableAndKind) {
  ASSERT_EQ(AllClasses().size(), 1u + 270u + 15u + 2u);
  std::set<MDOType *> Distinct;
  for (const MDOTypePtr &C : AllClasses()) Distinct.insert(C.GetPtr());
  EXPECT_EQ(Distinct.size(), AllClasses().size());

  struct Table {
    const char *What;
    size_t From, Count;
    size_t Items, Sets, Packs, Batches, Arrays;
    size_t TopLevel, GuidLabels;
  };
  const Table Tables[] = {
      {"built-in", 0, 1, 1, 0, 0, 0, 0, 1, 1},
      // Items: the 190 item records, less Tracks (now a batch), plus Tracks_Item. Batches: the
      // 19 vector records and Tracks. Top level: KLVFill, 14 packs and 42 sets. Labels in GUID
      // form: 23 records without a label, and 3 that carry constants of the system's own
      // (GenerationInterchangeObject, RandomIndexMetadata/PartitionArray,
      // ContentStorage/EssenceContainerData/EssenceContainer).
      {"main", 1, 270, 190, 42, 14, 20, 4, 57, 26},
      // JPEG2000PictureSubDescriptor, its 12 items and 1 vector with its item (unlabelled).
      {"JPEG 2000", 271, 15, 13, 1, 0, 1, 0, 1, 1},
      {"XML document", 286, 2, 2, 0, 0, 0, 0, 2, 0},
  };
  for (const Table &T : Tables) {
    SCOPED_TRACE(T.What);
    std::map<Int32, size_t> Kinds;
    size_t TopLevel = 0, Guid = 0;
    for (const MDOTypePtr &C : Slice(AllClasses(), T.From, T.Count)) {
      Kinds[C->ContainerType]++;
      TopLevel += !C->Parent;
      Guid += IsGuidLabel(C->TypeUL);
      EXPECT_EQ(MDOType::FindByUL(C->TypeUL).IsNull(), false) << C->FullName();
    }
    EXPECT_EQ(Kinds[ContainerItem], T.Items);
    EXPECT_EQ(Kinds[ContainerSet], T.Sets);
    EXPECT_EQ(Kinds[ContainerPack], T.Packs);
    EXPECT_EQ(Kinds[ContainerBatch], T.Batches);
    EXPECT_EQ(Kinds[ContainerArray], T.Arrays);
    EXPECT_EQ(TopLevel, T.TopLevel);
    EXPECT_EQ(Guid, T.GuidLabels);
  }
}

// The install reports nothing but the main type table's two forward references (RAWBatch and
// ChannelStatusModeTypeBatch come before RAW and ChannelStatusModeType, so each waits one pass)
// and one debug line per derived class (52).
TEST(BuiltInCensus, InstallMessages) {
  std::vector<std::string> Other;
  size_t Derived = 0;
  for (const std::string &M : InstallMessages()) {
    if (M.compare(0, 9, "Deriving ") == 0)
      Derived++;
    else
      Other.push_back(M);
  }
  const std::vector<std::string> Expected = {
      "Multiple \"RAWBatch\" is based on (as yet) undefined base \"RAW\"\n",
      "Multiple \"ChannelStatusModeTypeBatch\" is based on (as yet) undefined base \"ChannelStatusModeType\"\n",
  };
  EXPECT_EQ(Other, Expected);
  size_t WithBase = 0;
  for (const MDOTypePtr &C : AllClasses()) WithBase += bool(C->Base);
  EXPECT_EQ(Derived, WithBase);
  EXPECT_EQ(Derived, 52u);
}

// The static primer holds one entry per distinct 2-byte tag of the classes (ContentStorage and
// ContentStorageKludge share 1901, the two index segment forms 3F09 and 3F0A, the index segment
// and EssenceContainerData 3F06 and 3F07, GenericPackage/Tracks its batch and Tracks_Item 4403);
// the items of packs have no tag and so no entry.
TEST(BuiltInDictionary, StaticPrimerEntries) {
  PrimerPtr Static = MDOType::StaticPrimer();
  ASSERT_TRUE(Static);
  std::set<Tag> Tags;
  std::multiset<Tag> Uses;
  for (const MDOTypePtr &C : AllClasses()) {
    if (C->Key.GetSize() != 2) continue;
    const Tag T = static_cast<Tag>(C->Key.GetData()[0] << 8 | C->Key.GetData()[1]);
    Tags.insert(T);
    Uses.insert(T);
  }
  EXPECT_EQ(Static->size(), Tags.size());
  for (Tag T : {0x1901, 0x3F06, 0x3F07, 0x3F09, 0x3F0A, 0x4403}) EXPECT_EQ(Uses.count(T), 2u) << std::hex << T;
  EXPECT_EQ(Uses.size(), Tags.size() + 6);

  struct Case {
    Tag LocalTag;
    const char *Path; // the class whose label the tag names
  };
  const Case Cases[] = {
      {0x3C0A, "InterchangeObject/InstanceUID"},
      {0x1901, "ContentStorage/Packages"},
      {0x3B02, "Preface/LastModifiedDate"},
      {0x3F06, "EssenceContainerData/IndexSID"},
      {0x4403, "GenericPackage/Tracks"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Path);
    MDOTypePtr Named = Class(C.Path);
    ASSERT_TRUE(Named);
    auto Entry = Static->find(C.LocalTag);
    ASSERT_NE(Entry, Static->end());
    EXPECT_EQ(Entry->second, *Named->TypeUL);
  }
  EXPECT_EQ(MDOType::FindByTag(0x3C0A), Class("InterchangeObject/InstanceUID"));
  // Both labels of 1901 map to it; the tag names the one entered first.
  EXPECT_EQ(Static->TagLookup[*Class("ContentStorage/Packages")->TypeUL], 0x1901);
  EXPECT_EQ(Static->TagLookup[*Class("ContentStorageKludge/V10Packages")->TypeUL], 0x1901);

  size_t PackItems = 0;
  for (const MDOTypePtr &C : AllClasses()) {
    MDOTypePtr Top = C;
    while (Top->Parent) Top = MDOTypePtr(Top->Parent);
    if (Top == C || Top->ContainerType != ContainerPack) continue;
    PackItems++;
    EXPECT_EQ(C->Key.GetSize(), 16u) << C->FullName();
  }
  // PartitionMetadata's 13 and EssenceContainer, Primer's batch with its 2, RandomIndexMetadata's
  // PartitionArray with its 2 and Length.
  EXPECT_EQ(PackItems, 14u + 3u + 4u);
}

// Preface: a set of 2-byte tags and lengths, its inherited children first.
TEST(BuiltInDictionary, PrefaceChildrenInOrder) {
  MDOTypePtr Preface = Class("Preface");
  ASSERT_TRUE(Preface);
  EXPECT_EQ(Preface->ContainerType, ContainerSet);
  EXPECT_EQ(Preface->KeyFormat, FormatLocalTag);
  EXPECT_EQ(Preface->LenFormat, FormatTwoBytes);
  const std::list<std::string> Expected = {"InstanceUID",       "GenerationUID",      "LastModifiedDate",
                                           "Version",           "ObjectModelVersion", "PrimaryPackage",
                                           "Identifications",   "ContentStorage",     "OperationalPattern",
                                           "EssenceContainers", "DMSchemes"};
  EXPECT_EQ(Preface->ChildNames, Expected);
  ASSERT_EQ(Preface->Children.size(), Expected.size());
  EXPECT_EQ(Preface->Children.front(), Class("InterchangeObject/InstanceUID")) << "inherited, shared";
  EXPECT_EQ(MDOTypePtr(Preface->Base), Class("GenerationInterchangeObject"));
  EXPECT_TRUE(Preface->DerivesFromName("InterchangeObject"));
}

// Items that share one label: the registry, and so any lookup by name, names the class defined
// last, while each container finds its own item among its children.
TEST(BuiltInDictionary, SharedLabels) {
  struct Case {
    const char *Label;
    const char *Last;
    std::vector<std::pair<const char *, const char *>> Owners; // container path, its item's name
  };
  const Case Cases[] = {
      {"06 0E 2B 34 01 01 01 04 01 03 04 05 00 00 00 00", "EssenceContainerData/IndexSID",
       {{"PartitionMetadata", "IndexSID"}, {"IndexTableSegmentBase", "IndexSID"}}},
      {"06 0E 2B 34 01 01 01 04 01 03 04 04 00 00 00 00", "EssenceContainerData/BodySID",
       {{"PartitionMetadata", "BodySID"}, {"IndexTableSegmentBase", "BodySID"},
        {"RandomIndexMetadata/PartitionArray", "BodySID"}}},
      {"06 0E 2B 34 01 01 01 05 01 02 02 03 00 00 00 00", "Preface/OperationalPattern",
       {{"PartitionMetadata", "OperationalPattern"}}},
      {"06 0E 2B 34 01 01 01 05 01 02 02 10 02 01 00 00", "Preface/EssenceContainers",
       {{"PartitionMetadata", "EssenceContainers"}}},
      {"06 0E 2B 34 01 01 01 05 04 04 04 02 05 00 00 00", "IndexTableSegment/IndexEntryArray",
       {{"V10IndexTableSegment", "V10IndexEntryArray"}}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Last);
    ULPtr L = LabelOf(C.Label);
    MDOTypePtr Last = MDOType::FindByUL(L);
    ASSERT_TRUE(Last);
    EXPECT_EQ(Last->FullName(), C.Last);
    for (const auto &Owner : C.Owners) {
      MDOTypePtr Container = Class(Owner.first);
      ASSERT_TRUE(Container) << Owner.first;
      auto Own = Container->find(Owner.second);
      ASSERT_NE(Own, Container->end()) << Owner.first;
      EXPECT_NE(Own->second, Last) << Owner.first;
      EXPECT_EQ(Container->FindChildByUL(L), Own->second) << Owner.first;
      EXPECT_EQ(Class(Own->second->FullName()), Last) << "the path name goes through the label";
    }
  }
}

// Label lookups: an exact label first, else the masked one that leaves the fewest bits free; the
// name MXFGCD10 stands for the D-10 mapping, the D-11 one keeps the name with its own detail.
TEST(BuiltInDictionary, LabelLookups) {
  struct Case {
    const char *Value;
    const char *Name;
    const char *Detail;
  };
  const Case Cases[] = {
      {"06 0E 2B 34 04 01 01 01 0D 01 02 01 01 01 09 00", "MXFOP1a", "MXF OP1a SingleItem SinglePackage"},
      {"06 0E 2B 34 04 01 01 01 0D 01 03 01 02 01 01 00", "MXFGCD10", "MXF-GC SMPTE D-10 Mappings"},
      {"06 0E 2B 34 04 01 01 01 0D 01 03 01 02 03 01 00", "MXFGCD10", "MXF-GC SMPTE D-11 Mappings"},
      {"06 0E 2B 34 04 01 01 03 0D 01 03 01 02 10 01 00", "MXFGC", "MXF Generic Container"},
      {"06 0E 2B 34 04 01 01 03 0D 01 03 01 02 7F 01 00", "MXFGCMultiple", "MXF-GC Generic Essence Multiple Mappings"},
      {"06 0E 2B 34 04 01 01 01 01 03 02 02 01 00 00 00", "PictureEssenceTrack", "Picture Essence Track"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Value);
    LabelPtr Found = Label::FindByUL(*LabelOf(C.Value));
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Name, C.Name);
    EXPECT_EQ(Found->Detail, C.Detail);
  }
  EXPECT_FALSE(Label::FindByUL(*LabelOf("06 0E 2B 34 04 01 01 01 0D 01 7F 00 00 00 00 00")));
  ULPtr D10 = DefaultSymbolSpace()->FindName("MXFGCD10");
  ASSERT_TRUE(D10);
  EXPECT_EQ(*D10, *LabelOf("06 0E 2B 34 04 01 01 00 0D 01 03 01 02 01 00 00"));
}

// Class and type lookups: a SMPTE label is found whatever its byte 7, another label only
// exactly; names may name their space ("space::name", "::name" for the default one).
TEST(BuiltInDictionary, ClassAndTypeLookups) {
  MDOTypePtr InstanceUID = Class("InterchangeObject/InstanceUID");
  ASSERT_TRUE(InstanceUID);
  for (const char *Text : {"06 0E 2B 34 01 01 01 01 01 01 15 02 00 00 00 00",
                           "06 0E 2B 34 01 01 01 02 01 01 15 02 00 00 00 00",
                           "06 0E 2B 34 01 01 01 7F 01 01 15 02 00 00 00 00"})
    EXPECT_EQ(MDOType::FindByUL(LabelOf(Text)), InstanceUID) << Text;
  MDOTypePtr Generation = Class("GenerationInterchangeObject");
  ASSERT_TRUE(Generation);
  UInt8 Changed[16];
  std::copy(Generation->TypeUL->GetValue(), Generation->TypeUL->GetValue() + 16, Changed);
  Changed[7] ^= 0x01;
  EXPECT_FALSE(MDOType::FindByUL(UL(Changed))) << "not a SMPTE label: exact only";

  SymbolSpacePtr Other = new SymbolSpace("BuiltInLookupOther");
  const std::string Qualified = DefaultSymbolSpace()->Name + "::Preface";
  struct Case {
    std::string Name;
    const SymbolSpacePtr *Space;
    const char *Expected; // null: none
  };
  const Case Cases[] = {
      {"Preface", &DefaultSymbolSpace(), "Preface"},
      {"Preface", &Other, nullptr},
      {"::Preface", &Other, "Preface"},
      {Qualified, &Other, "Preface"},
      {"NoSuchSpace::Preface", &DefaultSymbolSpace(), nullptr},
      {"GenericPackage/Tracks", &DefaultSymbolSpace(), "GenericPackage/Tracks"},
      {"MaterialPackage/Tracks", &DefaultSymbolSpace(), nullptr}, // inherited, not entered
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    MDOTypePtr Found = MDOType::FindByName(C.Name, *C.Space);
    if (!C.Expected) {
      EXPECT_FALSE(Found);
      continue;
    }
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->FullName(), C.Expected);
  }
  MDOTypePtr Any = MDOType::FindByName("Preface", Other, true);
  EXPECT_EQ(Any, Class("Preface")) << "search-all tries every space";

  MDTypePtr UInt8Type = MDType::FindByName("::UInt8", Other);
  ASSERT_TRUE(UInt8Type);
  EXPECT_EQ(UInt8Type->TypeUL->ToText(), "[060e2b34.0104.0101.01010100.00000000]");
  EXPECT_EQ(MDType::FindByUL(LabelOf("06 0E 2B 34 01 04 01 05 01 01 01 00 00 00 00 00")), UInt8Type);
  EXPECT_EQ(MDTypePtr(MDType::FindInDefaultSpace("Boolean")->Base), UInt8Type) << "based on UInt8's label";
}

// Default and distinguished values are stored as the item's type writes them.
TEST(BuiltInDictionary, DefaultAndDistinguishedValues) {
  struct Case {
    const char *Path;
    const char *Default;
    const char *DValue;
  };
  const Case Cases[] = {
      {"PartitionMetadata/MajorVersion", "00 01", ""},
      {"PartitionMetadata/MinorVersion", "00 02", ""},
      {"PartitionMetadata/HeaderByteCount", "00 00 00 00 00 00 00 00", ""},
      {"Preface/Version", "01 02", ""},
      {"V10IndexTableSegment/V10IndexEntryArray/Flags", "80", ""},
      {"V10IndexTableSegment/V10DeltaEntryArray/Reorder", "00", ""},
      {"GenericSoundEssenceDescriptor/AudioSamplingRate", "00 00 bb 80 00 00 00 01", "00 00 00 00 00 00 00 00"},
      {"StructuralComponent/Duration", "", "ff ff ff ff ff ff ff ff"},
      {"GenericPictureEssenceDescriptor/FrameLayout", "", "ff"},
      {"RGBAEssenceDescriptor/ComponentMaxRef", "00 00 00 ff", ""},
      {"RGBAEssenceDescriptor/PixelLayout", "", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"GenericTrack/TrackID", "", ""},
      {"Preface", "", ""}, // a container has neither
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Path);
    MDOTypePtr Item = Class(C.Path);
    ASSERT_TRUE(Item);
    EXPECT_EQ(Item->Default.HexText(), C.Default);
    EXPECT_EQ(Item->DValue.HexText(), C.DValue);
  }
}

// Reference kinds and bound targets: from the class table, from the item's type, and handed by
// a vector or batch to its item.
TEST(BuiltInDictionary, ReferenceTargetsBound) {
  MDOTypePtr Tracks = Class("GenericPackage/Tracks");
  ASSERT_TRUE(Tracks);
  EXPECT_EQ(Tracks->ContainerType, ContainerBatch);
  EXPECT_EQ(Tracks->RefType, RefNone);
  EXPECT_FALSE(Tracks->ValueType);
  ASSERT_EQ(Tracks->Children.size(), 1u);
  // Tracks_Item shares the label of its batch, which completes last and so owns the label.
  const MDOTypePtr TracksItem = Tracks->Children.front();
  EXPECT_EQ(TracksItem->Name, "Tracks_Item");
  ASSERT_TRUE(TracksItem->ValueType);
  EXPECT_EQ(TracksItem->ValueType->Name, "StrongReferenceTrack");
  EXPECT_EQ(TracksItem->Key.HexText(), "44 03");
  EXPECT_EQ(*TracksItem->TypeUL, *Tracks->TypeUL);

  MDOTypePtr Identifications = Class("Preface/Identifications");
  ASSERT_TRUE(Identifications);
  EXPECT_EQ(Identifications->RefType, RefNone) << "handed to its item";
  ASSERT_EQ(Identifications->Children.size(), 1u);

  struct Case {
    const char *Path;
    MDOTypePtr Item;
    Int32 Kind;
    const char *Target; // null: none
  };
  const Case Cases[] = {
      {"Preface/ContentStorage", Class("Preface/ContentStorage"), RefStrong, "ContentStorage"},
      {"Preface/PrimaryPackage", Class("Preface/PrimaryPackage"), RefWeak, "GenericPackage"},
      {"Preface/Identifications/Identification", Identifications->Children.front(), RefStrong, "Identification"},
      {"ContentStorage/Packages/Package", Class("ContentStorage/Packages/Package"), RefStrong, "GenericPackage"},
      {"GenericPackage/Tracks/Tracks_Item", TracksItem, RefStrong, "GenericTrack"},
      {"GenericTrack/Sequence", Class("GenericTrack/Sequence"), RefStrong, "StructuralComponent"},
      {"InterchangeObject/InstanceUID", Class("InterchangeObject/InstanceUID"), RefTarget, nullptr},
      {"StructuralComponent/DataDefinition", Class("StructuralComponent/DataDefinition"), RefGlobal, nullptr},
      {"SourceClip/SourcePackageID", Class("SourceClip/SourcePackageID"), RefNone, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Path);
    ASSERT_TRUE(C.Item);
    EXPECT_EQ(C.Item->FullName(), C.Path);
    EXPECT_EQ(C.Item->RefType, C.Kind);
    if (C.Target) {
      EXPECT_EQ(C.Item->RefTargetName, C.Target);
      EXPECT_EQ(MDOTypePtr(C.Item->RefTarget), Class(C.Target));
    } else {
      EXPECT_FALSE(C.Item->RefTarget);
    }
  }
}
