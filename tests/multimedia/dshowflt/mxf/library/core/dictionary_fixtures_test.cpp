// The installed dictionary against the real files: the tags of their primers, the keys of their
// header metadata, and the Identification set read through the dictionary's own classes.
#include <gtest/gtest.h>

#include "core/datachunk.h"
#include "core/dictionary.h"
#include "core/helper.h"
#include "core/keys.h"
#include "core/mdotype.h"
#include "core/mdvalue.h"
#include "core/primer.h"
#include "file/mxffile.h"
#include "fixtures.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

bool SameIgnoringVersion(const UL &A, const UL &B) {
  for (int i = 0; i < 16; i++)
    if (i != 7 && A.GetValue()[i] != B.GetValue()[i]) return false;
  return true;
}

struct KLV {
  ULPtr Key;
  DataChunkPtr Value;
};

// The header partition of a file as the bytes give it: its pack, the primer read from the primer
// pack, and the KLVs of the header metadata after the primer (fill included).
struct HeaderMetadata {
  DataChunkPtr Pack;
  PrimerPtr FilePrimer = new Primer;
  std::vector<KLV> Sets;
};

// One KLV at the current position; false when the file cannot give all of it.
bool ReadKLV(const MXFFilePtr &File, KLV &Out) {
  Out.Key = File->ReadKeyUL();
  if (!Out.Key) return false;
  Length Len = File->ReadBERLength();
  if (Len < 0 || Len > 0xFFFFFFFF) return false;
  Out.Value = File->ReadChunk(static_cast<UInt32>(Len));
  return Out.Value && Out.Value->GetSize() == static_cast<UInt32>(Len);
}

bool IsFill(const UL &Key) {
  static const UInt8 Fill[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
  return SameIgnoringVersion(Key, UL(Fill));
}

void ReadHeaderMetadata(const std::string &Base, HeaderMetadata &Out) {
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  KLV Pack;
  ASSERT_TRUE(ReadKLV(File, Pack));
  ASSERT_TRUE(IsPartitionKey(Pack.Key->GetValue()));
  ASSERT_EQ(Pack.Key->GetValue()[13], 0x02) << "not a header partition";
  ASSERT_GE(Pack.Value->GetSize(), 40u);
  Out.Pack = Pack.Value;
  // Major, minor, KAG size, this, previous and footer partition: then the header byte count.
  const UInt64 HeaderByteCount = GetU64BE(Pack.Value->GetData() + 32);

  // Fill may stand between the pack and the primer, whose key starts the counted bytes.
  KLV K;
  Position Start;
  do {
    Start = File->Tell();
    ASSERT_TRUE(ReadKLV(File, K));
  } while (IsFill(*K.Key));
  ASSERT_EQ(K.Key->GetValue()[13], 0x05) << "no primer pack after the partition pack";
  ASSERT_EQ(Out.FilePrimer->ReadValue(K.Value->GetData(), K.Value->GetSize()), K.Value->GetSize());

  const Position End = Start + static_cast<Position>(HeaderByteCount);
  // Every KLV takes at least 17 bytes, so the walk ends.
  while (File->Tell() < End) {
    ASSERT_TRUE(ReadKLV(File, K)) << "broken KLV at " << File->Tell();
    Out.Sets.push_back(K);
  }
  EXPECT_EQ(File->Tell(), End);
}

class FixtureDictionary : public ::testing::TestWithParam<std::string> {};

// Static tags the dictionary has no item for, or gives another label; each with the reason.
struct TagException {
  Tag LocalTag;
  const char *Why;
};
const TagException TagExceptions[] = {
    // GenericPictureEssenceDescriptor's ColorPrimaries and CodingEquations came into MXF after
    // the item list that the dictionary follows; ffmpeg lists them in every primer it writes
    // but uses them in none of these files.
    {0x3219, "ColorPrimaries: not in the dictionary"},
    {0x321A, "CodingEquations: not in the dictionary"},
};

// Every static tag of the file's primer names, in the static primer, the same label, byte 7
// aside.
TEST_P(FixtureDictionary, StaticTagsAgreeWithTheFilePrimer) {
  HeaderMetadata H;
  ReadHeaderMetadata(GetParam(), H);
  if (HasFatalFailure()) return;
  PrimerPtr Static = MDOType::StaticPrimer();
  ASSERT_TRUE(Static);
  std::set<Tag> Excepted;
  for (const TagException &E : TagExceptions) Excepted.insert(E.LocalTag);
  size_t Checked = 0;
  for (const auto &Entry : *H.FilePrimer) {
    if (Entry.first >= 0x8000) continue;
    if (Excepted.count(Entry.first)) {
      EXPECT_EQ(Static->count(Entry.first), 0u) << "tag " << TagToText(Entry.first) << " is known now";
      continue;
    }
    Checked++;
    auto Ours = Static->find(Entry.first);
    if (Ours == Static->end()) {
      ADD_FAILURE() << "tag " << TagToText(Entry.first) << " (" << Entry.second.ToText()
                    << ") is not in the dictionary";
      continue;
    }
    EXPECT_TRUE(SameIgnoringVersion(Ours->second, Entry.second))
        << "tag " << TagToText(Entry.first) << ": file " << Entry.second.ToText() << ", dictionary "
        << Ours->second.ToText();
  }
  EXPECT_GT(Checked, 50u);
}

// Every key of the header metadata names a class of the dictionary.
TEST_P(FixtureDictionary, EveryHeaderKeyHasAClass) {
  HeaderMetadata H;
  ReadHeaderMetadata(GetParam(), H);
  if (HasFatalFailure()) return;
  EXPECT_GT(H.Sets.size(), 10u);
  for (const KLV &K : H.Sets) {
    if (qmtest::IsUndefinedFixtureSet(K.Key->GetValue())) {
      EXPECT_FALSE(MDOType::FindByUL(K.Key)) << K.Key->ToText() << " is known now";
      continue;
    }
    MDOTypePtr Class = MDOType::FindByUL(K.Key);
    ASSERT_TRUE(Class) << K.Key->ToText();
    EXPECT_NE(Class->Name, "Unknown") << K.Key->ToText();
    EXPECT_TRUE(IsFill(*K.Key) ? Class->ContainerType == ContainerItem : Class->ContainerType == ContainerSet)
        << Class->FullName();
  }
}

// Every item of every local set, found by tag through the file's primer, is a child of the set's
// class (byte 7 aside): dynamic tags included, which ffmpeg gives to the MPEG-2 descriptor items.
TEST_P(FixtureDictionary, EveryItemIsAChildOfItsSet) {
  HeaderMetadata H;
  ReadHeaderMetadata(GetParam(), H);
  if (HasFatalFailure()) return;
  size_t Items = 0, Dynamic = 0;
  for (const KLV &K : H.Sets) {
    MDOTypePtr Set = MDOType::FindByUL(K.Key);
    if (!Set || Set->ContainerType != ContainerSet) continue;
    ASSERT_EQ(Set->KeyFormat, FormatLocalTag) << Set->Name;
    ASSERT_EQ(Set->LenFormat, FormatTwoBytes) << Set->Name;
    const UInt8 *p = K.Value->GetData();
    const UInt8 *End = p + K.Value->GetSize();
    while (End - p >= 4) {
      const Tag ItemTag = static_cast<Tag>(p[0] << 8 | p[1]);
      const UInt32 Size = static_cast<UInt32>(p[2] << 8 | p[3]);
      p += 4;
      ASSERT_LE(Size, static_cast<UInt32>(End - p)) << Set->Name << " " << TagToText(ItemTag);
      p += Size;
      auto Entry = H.FilePrimer->find(ItemTag);
      ASSERT_NE(Entry, H.FilePrimer->end()) << Set->Name << " " << TagToText(ItemTag);
      bool Found = false;
      for (const MDOTypePtr &Child : Set->Children) Found = Found || SameIgnoringVersion(*Child->TypeUL, Entry->second);
      EXPECT_TRUE(Found) << Set->Name << " has no item " << TagToText(ItemTag) << " " << Entry->second.ToText();
      Items++;
      Dynamic += ItemTag >= 0x8000;
    }
    EXPECT_EQ(p, End) << Set->Name;
  }
  EXPECT_GT(Items, 50u);
  // ffmpeg gives the 6 MPEG items of its MPEG-2 descriptor dynamic tags (not in D-10 files), and
  // the SubDescriptors item of its H.264 descriptor.
  const std::string Base = GetParam();
  const bool Mpeg = (Base.find("mpeg2") == 0 || Base.find("runin") == 0 || Base == "norip" ||
                     Base == "pcm24" || Base == "opatom_mpeg2" || Base == "identification_utf8" || Base == "openheader");
  EXPECT_EQ(Dynamic, Mpeg ? 6u : Base == "h264" ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureDictionary, ::testing::ValuesIn(qmtest::FixtureNames()));

// The Identification set of an ffmpeg file read through the dictionary: each item's class found
// by tag through the file's primer, a value of the class's type read from the item's bytes.
TEST(FixtureIdentification, ReadThroughTheDictionary) {
  HeaderMetadata H;
  ReadHeaderMetadata("mpeg2_longgop_pcm", H);
  if (HasFatalFailure()) return;
  MDOTypePtr Identification = MDOType::FindInDefaultSpace("Identification");
  ASSERT_TRUE(Identification);
  const KLV *Set = nullptr;
  for (const KLV &K : H.Sets)
    if (MDOType::FindByUL(K.Key) == Identification) Set = &K;
  ASSERT_TRUE(Set) << "no Identification set";
  ASSERT_EQ(Identification->KeyFormat, FormatLocalTag);
  ASSERT_EQ(Identification->LenFormat, FormatTwoBytes);

  std::map<std::string, MDValuePtr> Values;
  const UInt8 *p = Set->Value->GetData();
  const UInt8 *End = p + Set->Value->GetSize();
  while (End - p >= 4) {
    const Tag ItemTag = static_cast<Tag>(p[0] << 8 | p[1]);
    const UInt32 Size = static_cast<UInt32>(p[2] << 8 | p[3]);
    p += 4;
    ASSERT_LE(Size, static_cast<UInt32>(End - p)) << TagToText(ItemTag);
    MDOTypePtr Item = MDOType::FindByTag(ItemTag, H.FilePrimer);
    ASSERT_TRUE(Item) << TagToText(ItemTag);
    EXPECT_EQ(Identification->FindChildByUL(Item->TypeUL), Item) << Item->FullName();
    ASSERT_TRUE(Item->ValueType) << Item->FullName();
    MDValuePtr Value = new MDValue(Item->ValueType);
    EXPECT_EQ(Value->ReadValue(p, Size), Size) << Item->FullName();
    Values[Item->Name] = Value;
    p += Size;
  }
  EXPECT_EQ(p, End);

  std::map<std::string, std::string> View = qmtest::ReadFlatView("mpeg2_longgop_pcm.format.txt");
  ASSERT_TRUE(Values.count("ModificationDate"));
  EXPECT_EQ(Values["ModificationDate"]->GetString(), "2009-03-05 9:07:02.120");
  ASSERT_TRUE(Values.count("CompanyName"));
  EXPECT_EQ(Values["CompanyName"]->GetString(), View["format.tags.company_name"]);
  ASSERT_TRUE(Values.count("ProductName"));
  EXPECT_EQ(Values["ProductName"]->GetString(), View["format.tags.product_name"]);

  ASSERT_TRUE(Values.count("ProductVersion"));
  const MDValuePtr &Version = Values["ProductVersion"];
  std::string Numbers;
  for (const std::string &Member : Version->Type->MemberOrder) {
    MDValuePtr Part = Version->ChildByName(Member);
    ASSERT_TRUE(Part) << Member;
    Numbers += (Numbers.empty() ? "" : ".") + std::to_string(static_cast<unsigned long long>(Part->GetUInt()));
  }
  EXPECT_EQ(Numbers, View["format.tags.product_version_num"]);
}

} // namespace
