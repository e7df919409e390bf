// A real file: the Identification set of an ffmpeg-made MXF file, found by walking the KLVs of
// its header partition and read item by item with hand-made types, against ffprobe's view.
#include <gtest/gtest.h>

#include "core/datachunk.h"
#include "core/mdvalue.h"
#include "fixtures.h"
#include "testtypes.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace mxfcore;
using qmtest::Bytes;

namespace {

struct KLV {
  size_t Key;   // offset of the key
  size_t Value; // offset of the value
  size_t Length;
};

// The KLV at Offset; false when its key, length or value do not fit in the file.
bool ReadKLV(const Bytes &File, size_t Offset, KLV &Out) {
  if (Offset > File.size() || File.size() - Offset < 17) return false;
  size_t p = Offset + 16;
  UInt8 First = File[p++];
  UInt64 Length = First;
  if (First & 0x80) {
    size_t Count = First & 0x7F;
    if (Count == 0 || Count > 8 || File.size() - p < Count) return false;
    Length = 0;
    for (size_t i = 0; i < Count; i++) Length = (Length << 8) | File[p++];
  }
  if (Length > File.size() - p) return false;
  Out.Key = Offset;
  Out.Value = p;
  Out.Length = static_cast<size_t>(Length);
  return true;
}

// Header (02), body (03) and footer (04) partition packs; the primer pack (05) shares the prefix.
bool IsPartitionPack(const Bytes &File, const KLV &K) {
  static const UInt8 Prefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                   0x0D, 0x01, 0x02, 0x01, 0x01};
  const UInt8 Kind = File[K.Key + 13];
  return std::memcmp(&File[K.Key], Prefix, 13) == 0 && Kind >= 0x02 && Kind <= 0x04;
}

// The Identification set key, byte 7 (the version) not compared.
bool IsIdentification(const Bytes &File, const KLV &K) {
  static const UInt8 Key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x30, 0x00};
  for (int i = 0; i < 16; i++)
    if (i != 7 && File[K.Key + i] != Key[i]) return false;
  return true;
}

// The Identification set of the header partition; Found stays false when there is none.
void FindIdentification(const Bytes &File, KLV &Set, bool &Found) {
  Found = false;
  KLV K;
  ASSERT_TRUE(ReadKLV(File, 0, K));
  ASSERT_TRUE(IsPartitionPack(File, K));
  ASSERT_EQ(File[K.Key + 13], 0x02) << "not a header partition";
  // The header metadata of this small file fits in a few dozen KLVs.
  for (int Walked = 0; Walked < 1000; Walked++) {
    size_t Next = K.Value + K.Length;
    if (Next == File.size()) return;
    ASSERT_TRUE(ReadKLV(File, Next, K)) << "broken KLV at " << Next;
    if (IsPartitionPack(File, K)) return; // the header partition ends
    if (IsIdentification(File, K)) {
      Set = K;
      Found = true;
      return;
    }
  }
  FAIL() << "too many KLVs in the header partition";
}

struct Item {
  const UInt8 *Data;
  UInt32 Size;
};

// Items of a local set: 2-byte tags and 2-byte lengths, big-endian.
void ReadItems(const Bytes &File, const KLV &Set, std::map<UInt16, Item> &Items) {
  size_t p = Set.Value;
  const size_t End = Set.Value + Set.Length;
  while (End - p >= 4) {
    UInt16 Tag = static_cast<UInt16>(File[p] << 8 | File[p + 1]);
    size_t Length = static_cast<size_t>(File[p + 2] << 8 | File[p + 3]);
    p += 4;
    ASSERT_LE(Length, End - p) << "item " << std::hex << Tag << " runs past its set";
    Items[Tag] = Item{&File[p], static_cast<UInt32>(Length)};
    p += Length;
  }
  EXPECT_EQ(p, End) << "bytes left over in the set";
}

const MDTypePtr &ProductVersion() {
  const qmtest::TestTypes &T = qmtest::TestTypes::Get();
  static const MDTypePtr Type = qmtest::MakeCompound(
      "IdentificationTest.ProductVersion",
      {{"Major", T.UInt16}, {"Minor", T.UInt16}, {"Patch", T.UInt16}, {"Build", T.UInt16}, {"Release", T.UInt16}});
  return Type;
}

std::string Hex(const Item &I) {
  DataChunkPtr Chunk = new DataChunk(I.Size, I.Data);
  return Chunk->HexText();
}

} // namespace

TEST(IdentificationSet, FfmpegFileMatchesFfprobe) {
  const Bytes File = qmtest::ReadFixtureBytes("mpeg2_longgop_pcm.mxf");
  std::map<std::string, std::string> View = qmtest::ReadFlatView("mpeg2_longgop_pcm.format.txt");
  KLV Set{};
  bool Found = false;
  FindIdentification(File, Set, Found);
  ASSERT_TRUE(Found) << "no Identification set in the header partition";
  std::map<UInt16, Item> Items;
  ReadItems(File, Set, Items);
  if (HasFatalFailure()) return;
  const qmtest::TestTypes &T = qmtest::TestTypes::Get();

  // Reads one item into a new value; every value must take all of its bytes and give them back.
  auto Read = [&](UInt16 Tag, const MDTypePtr &Type) -> MDValuePtr {
    auto It = Items.find(Tag);
    if (It == Items.end()) {
      ADD_FAILURE() << "no item " << std::hex << Tag;
      return nullptr;
    }
    MDValuePtr Value = qmtest::NewValue(Type);
    EXPECT_EQ(Value->ReadValue(It->second.Data, It->second.Size, 0), It->second.Size) << std::hex << Tag;
    EXPECT_EQ(Value->Serialise()->HexText(), Hex(It->second)) << std::hex << Tag;
    return Value;
  };

  struct Text {
    UInt16 Tag;
    const char *What;
    const char *Key;
  };
  const Text Texts[] = {
      {0x3C01, "CompanyName", "format.tags.company_name"},
      {0x3C02, "ProductName", "format.tags.product_name"},
      {0x3C04, "VersionString", "format.tags.product_version"},
      {0x3C08, "Platform", "format.tags.application_platform"},
  };
  for (const Text &X : Texts) {
    SCOPED_TRACE(X.What);
    ASSERT_EQ(View.count(X.Key), 1u) << X.Key;
    MDValuePtr Value = Read(X.Tag, T.UTF16String);
    if (Value) {
      EXPECT_EQ(Value->GetString(), View[X.Key]);
    }
  }

  MDValuePtr Date = Read(0x3C06, T.Timestamp);
  ASSERT_TRUE(Date);
  EXPECT_EQ(Date->GetString(), "2009-03-05 9:07:02.120");

  MDValuePtr Version = Read(0x3C03, ProductVersion());
  ASSERT_TRUE(Version);
  std::string Numbers;
  for (const char *Member : {"Major", "Minor", "Patch", "Build", "Release"}) {
    MDValuePtr Part = Version->ChildByName(Member);
    ASSERT_TRUE(Part) << Member;
    Numbers += (Numbers.empty() ? "" : ".") + std::to_string(static_cast<unsigned long long>(Part->GetUInt()));
  }
  EXPECT_EQ(Numbers, View["format.tags.product_version_num"]);
}
