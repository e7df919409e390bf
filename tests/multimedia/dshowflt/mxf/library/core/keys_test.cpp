// The key tests against the real files: every key of every fixture is judged as the installed
// dictionary classes it (and, for essence, as ffprobe found packets in it); keys one byte away
// from real ones are refused.
#include <gtest/gtest.h>

#include "builtin_labels.h"
#include "bytes.h"
#include "core/keys.h"
#include "core/mdotype.h"
#include "dictionary.h"
#include "file/mxffile.h"
#include "fixtures.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace mxfcore;
using qmtest::Hex;

namespace {

TEST(IsPartitionKey, PartitionPacksAndPrimerOnly) {
  struct Row {
    UInt8 Byte13, Byte14;
    int Index; // another byte to change (-1: none)
    UInt8 Value;
    bool Expected;
  };
  const Row Rows[] = {
      // Header, body and footer: open/closed, incomplete/complete.
      {0x02, 0x01, -1, 0, true}, {0x02, 0x02, -1, 0, true}, {0x02, 0x03, -1, 0, true},
      {0x02, 0x04, -1, 0, true}, {0x03, 0x01, -1, 0, true}, {0x03, 0x02, -1, 0, true},
      {0x03, 0x03, -1, 0, true}, {0x03, 0x04, -1, 0, true}, {0x04, 0x02, -1, 0, true},
      {0x04, 0x04, -1, 0, true},
      // Primer pack.
      {0x05, 0x01, -1, 0, true},
      // Random index pack.
      {0x11, 0x01, -1, 0, false},
      // Version byte 7 other than 0x01.
      {0x02, 0x04, 7, 0x02, false}, {0x02, 0x04, 7, 0x00, false}, {0x05, 0x01, 7, 0x7F, false},
      // Anything else in the first 13 bytes.
      {0x02, 0x04, 0, 0x07, false}, {0x02, 0x04, 4, 0x53, false}, {0x03, 0x04, 12, 0x02, false},
      {0x04, 0x04, 11, 0x00, false},
  };
  for (const Row &R : Rows) {
    UInt8 Key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                     0x0D, 0x01, 0x02, 0x01, 0x01, R.Byte13, R.Byte14, 0x00};
    if (R.Index >= 0) Key[R.Index] = R.Value;
    EXPECT_EQ(IsPartitionKey(Key), R.Expected) << Hex(Key, 16);
  }
}

typedef std::array<UInt8, 16> KeyBytes;

// The kinds of KLV a file holds, as the dictionary and ffprobe tell them apart.
// Unknown: neither the dictionary nor ffprobe knows the KLV (system items, sets the dictionary
// lacks).
enum class Seen { HeaderPack, BodyPack, FooterPack, Primer, RandomIndex, Fill, IndexSegment, Essence, OtherSet, Unknown };

bool ClassIs(const MDOTypePtr &Class, const UL &Label) { return Class && Class->DerivesFromUL(Label); }

// What a KLV is by its dictionary class (the partition packs by their class names), else by
// ffprobe: a KLV that holds a packet is essence.
Seen KindOf(const UL &Key, bool HoldsPacket) {
  const MDOTypePtr Class = MDOType::FindByUL(Key);
  if (ClassIs(Class, PartitionMetadata_UL)) {
    if (Class->Name.find("Header") != std::string::npos) return Seen::HeaderPack;
    if (Class->Name.find("Body") != std::string::npos) return Seen::BodyPack;
    EXPECT_NE(Class->Name.find("Footer"), std::string::npos) << Class->Name;
    return Seen::FooterPack;
  }
  if (ClassIs(Class, Primer_UL)) return Seen::Primer;
  if (ClassIs(Class, RandomIndexMetadata_UL)) return Seen::RandomIndex;
  if (ClassIs(Class, KLVFill_UL)) return Seen::Fill;
  if (ClassIs(Class, IndexTableSegment_UL) || ClassIs(Class, V10IndexTableSegment_UL)) return Seen::IndexSegment;
  if (HoldsPacket) return Seen::Essence;
  return Class ? Seen::OtherSet : Seen::Unknown;
}

// Every KLV of a fixture from its header pack to the end, with the kind of each.
struct KLVKey {
  KeyBytes Key;
  Seen Kind;
};

std::vector<KLVKey> WalkKeys(const std::string &Base) {
  std::vector<KLVKey> Keys;
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  File->SeekEnd();
  const Position End = File->Tell();
  std::set<Position> Packets;
  for (const qmtest::FfprobePacket &P : qmtest::ReadFfprobePackets(Base)) Packets.insert(P.Pos - File->RunInSize);
  for (Position Here = 0; Here < End;) {
    File->Seek(Here);
    ULPtr Key = File->ReadKeyUL();
    const Length Len = Key ? File->ReadBERLength() : -1;
    if (Len < 0) {
      ADD_FAILURE() << Base << ": no KLV at " << Here;
      break;
    }
    const Position Next = File->Tell() + Len;
    // A packet of a frame-wrapped element starts at its key, of a clip-wrapped one inside it.
    auto Packet = Packets.lower_bound(Here);
    const bool HoldsPacket = Packet != Packets.end() && *Packet < Next;
    KLVKey Entry;
    std::copy(Key->GetValue(), Key->GetValue() + 16, Entry.Key.begin());
    Entry.Kind = KindOf(*Key, HoldsPacket);
    Keys.push_back(Entry);
    Here = Next;
  }
  return Keys;
}

class KeysOfFixtures : public qmtest::WithBuiltInDictionary {};

// Each test agrees with the dictionary's class (or ffprobe's packets) on every key of every
// fixture, and the fixtures hold every kind the tests tell apart.
TEST_F(KeysOfFixtures, EveryKeyIsJudgedAsTheDictionaryClassesIt) {
  const std::map<Seen, PackKind> KindByte = {{Seen::HeaderPack, PackKind::Header},
                                             {Seen::BodyPack, PackKind::Body},
                                             {Seen::FooterPack, PackKind::Footer},
                                             {Seen::Primer, PackKind::Primer},
                                             {Seen::RandomIndex, PackKind::RandomIndex}};
  std::map<Seen, int> Counts;
  for (const std::string &Base : qmtest::FixtureNames()) {
    SCOPED_TRACE(Base);
    const std::vector<KLVKey> Keys = WalkKeys(Base);
    ASSERT_FALSE(Keys.empty());
    EXPECT_EQ(Keys.front().Kind, Seen::HeaderPack);
    for (const KLVKey &K : Keys) {
      const UInt8 *Key = K.Key.data();
      SCOPED_TRACE(Hex(Key, 16));
      Counts[K.Kind]++;
      const bool Pack = K.Kind == Seen::HeaderPack || K.Kind == Seen::BodyPack || K.Kind == Seen::FooterPack;
      EXPECT_TRUE(IsSMPTELabel(Key));
      EXPECT_TRUE(StartsLikeSmpteKey(Key));
      EXPECT_EQ(IsPartitionPackKey(Key), Pack);
      EXPECT_EQ(IsPartitionKey(Key), Pack || K.Kind == Seen::Primer);
      EXPECT_EQ(StartsLikePartitionKey(Key), Pack || K.Kind == Seen::Primer || K.Kind == Seen::RandomIndex);
      EXPECT_EQ(IsFillKey(Key), K.Kind == Seen::Fill);
      if (K.Kind != Seen::Unknown) {
        EXPECT_EQ(IsGenericContainerKey(Key), K.Kind == Seen::Essence);
      }
      auto Byte13 = KindByte.find(K.Kind);
      if (Byte13 != KindByte.end()) {
        EXPECT_EQ(Key[13], static_cast<UInt8>(Byte13->second));
      }
    }
  }
  for (Seen Kind : {Seen::HeaderPack, Seen::BodyPack, Seen::FooterPack, Seen::Primer, Seen::RandomIndex, Seen::Fill,
                    Seen::IndexSegment, Seen::Essence, Seen::OtherSet, Seen::Unknown})
    EXPECT_GT(Counts[Kind], 0) << "no KLV of kind " << static_cast<int>(Kind) << " in the fixtures";
}

// A real key of each kind changed in one byte: the byte that makes the kind refuses it, the
// version byte (and, for essence, the mapping kind) does not.
TEST_F(KeysOfFixtures, KeysOneByteAwayAreRefused) {
  std::map<Seen, KeyBytes> Real;
  for (const KLVKey &K : WalkKeys("mpeg2_longgop_pcm")) Real.emplace(K.Kind, K.Key);
  for (Seen Kind : {Seen::HeaderPack, Seen::BodyPack, Seen::FooterPack, Seen::Primer, Seen::Fill, Seen::Essence})
    ASSERT_TRUE(Real.count(Kind)) << "mpeg2_longgop_pcm has no KLV of kind " << static_cast<int>(Kind);

  enum Test { Smpte, PartitionStart, Partition, PartitionPack, Fill, GenericContainer };
  struct Row {
    const char *What;
    Seen From;
    int Index;
    UInt8 Value;
    Test Asked;
    bool Expected;
  };
  const Row Rows[] = {
      {"prefix byte 3", Seen::HeaderPack, 3, 0x35, Smpte, false},
      {"prefix byte 0", Seen::Essence, 0, 0x07, Smpte, false},
      {"prefix byte 1", Seen::HeaderPack, 1, 0x0F, PartitionStart, false},
      {"registry byte 5 (a set's)", Seen::FooterPack, 5, 0x53, PartitionStart, false},
      {"partition byte 10", Seen::BodyPack, 10, 0x03, PartitionStart, false},
      {"pack version byte 7", Seen::HeaderPack, 7, 0x02, Partition, false},
      {"pack byte 12", Seen::FooterPack, 12, 0x02, Partition, false},
      {"random index kind", Seen::HeaderPack, 13, static_cast<UInt8>(PackKind::RandomIndex), Partition, false},
      {"primer kind", Seen::BodyPack, 13, static_cast<UInt8>(PackKind::Primer), Partition, true},
      {"primer kind", Seen::BodyPack, 13, static_cast<UInt8>(PackKind::Primer), PartitionPack, false},
      {"kind byte 13 = 0x06", Seen::FooterPack, 13, 0x06, PartitionPack, false},
      {"kind byte 13 = 0x01", Seen::HeaderPack, 13, 0x01, PartitionPack, false},
      {"pack status byte 14", Seen::HeaderPack, 14, 0x7F, PartitionPack, true},
      {"primer version byte 7", Seen::Primer, 7, 0x02, Partition, false},
      {"fill byte 11", Seen::Fill, 11, 0x11, Fill, false},
      {"fill byte 15", Seen::Fill, 15, 0x01, Fill, false},
      {"fill version byte 7", Seen::Fill, 7, 0x05, Fill, true},
      {"element byte 10", Seen::Essence, 10, 0x02, GenericContainer, false},
      {"element byte 8", Seen::Essence, 8, 0x0E, GenericContainer, false},
      {"element byte 6", Seen::Essence, 6, 0x02, GenericContainer, false},
      {"element version byte 7", Seen::Essence, 7, 0x7F, GenericContainer, true},
      {"element mapping byte 11", Seen::Essence, 11, 0x7F, GenericContainer, true},
  };
  for (const Row &R : Rows) {
    KeyBytes Key = Real[R.From];
    ASSERT_NE(Key[R.Index], R.Value) << R.What;
    Key[R.Index] = R.Value;
    SCOPED_TRACE(std::string(R.What) + ": " + Hex(Key.data(), 16));
    switch (R.Asked) {
    case Smpte:
      EXPECT_EQ(IsSMPTELabel(Key.data()), R.Expected);
      EXPECT_EQ(IsSMPTELabel(UL(Key.data())), R.Expected);
      EXPECT_FALSE(IsGenericContainerKey(Key.data()));
      EXPECT_FALSE(IsPartitionKey(Key.data()));
      break;
    case PartitionStart:
      EXPECT_EQ(StartsLikePartitionKey(Key.data()), R.Expected);
      EXPECT_FALSE(IsPartitionKey(Key.data()));
      break;
    case Partition:
      EXPECT_EQ(IsPartitionKey(Key.data()), R.Expected);
      if (!R.Expected) {
        EXPECT_FALSE(IsPartitionPackKey(Key.data()));
      }
      break;
    case PartitionPack:
      EXPECT_EQ(IsPartitionPackKey(Key.data()), R.Expected);
      break;
    case Fill:
      EXPECT_EQ(IsFillKey(Key.data()), R.Expected);
      EXPECT_EQ(IsFillKey(UL(Key.data())), R.Expected);
      break;
    case GenericContainer:
      EXPECT_EQ(IsGenericContainerKey(Key.data()), R.Expected);
      break;
    }
  }
}

// The two-byte look-ahead: 06 0E and nothing else.
TEST(StartsLikeSmpteKey, FirstTwoPrefixBytesOnly) {
  const struct {
    UInt8 Bytes[2];
    bool Expected;
  } Rows[] = {{{0x06, 0x0E}, true}, {{0x06, 0x0F}, false}, {{0x0E, 0x06}, false}, {{0x07, 0x0E}, false}};
  for (const auto &R : Rows) EXPECT_EQ(StartsLikeSmpteKey(R.Bytes), R.Expected) << Hex(R.Bytes, 2);
}

} // namespace
