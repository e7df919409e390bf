// The real files read through MXFFile agree with what ffprobe saw in them.
#include "core/helper.h"
#include "core/keys.h"
#include "file/mxffile.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using namespace mxfcore;

std::string HexOf(const UInt8 *Bytes, int Count) {
  std::string Text;
  for (int i = 0; i < Count; i++) Text += Int64ToHexText(Bytes[i], 2);
  return Text;
}

// ffprobe writes labels as 060e2b34.04010101.0d010201.01010900.
std::string DigitsOnly(std::string Text) {
  std::string Digits;
  for (char c : Text)
    if (std::isxdigit(static_cast<unsigned char>(c))) Digits += static_cast<char>(std::tolower(c));
  return Digits;
}

class FixtureFile : public ::testing::TestWithParam<std::string> {};

// The header partition pack's operational pattern, read at its place in the pack.
TEST_P(FixtureFile, OperationalPatternIsTheOneFfprobeReports) {
  const std::string Base = GetParam();
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  ULPtr Key = File->ReadKeyUL();
  ASSERT_FALSE(Key.IsNull());
  EXPECT_TRUE(IsPartitionKey(Key->GetValue()));
  Length Len = File->ReadBERLength();
  ASSERT_GE(Len, 88);
  DataChunkPtr Pack = File->ReadChunk(static_cast<UInt32>(Len));
  ASSERT_EQ(Pack->GetSize(), static_cast<UInt32>(Len));
  // Major, minor, KAG, this, previous, footer, header bytes, index bytes, index SID, body offset, body SID.
  const UInt32 PatternOffset = 2 + 2 + 4 + 8 * 5 + 4 + 8 + 4;
  std::string Ours = HexOf(Pack->GetData() + PatternOffset, 16);
  std::map<std::string, std::string> Format = qmtest::ReadFlatView(Base + ".format.txt");
  ASSERT_TRUE(Format.count("format.tags.operational_pattern_ul"));
  EXPECT_EQ(Ours, DigitsOnly(Format["format.tags.operational_pattern_ul"]));
}

// Walking key, BER length and value from the first partition to the end tiles the file exactly,
// and every packet ffprobe found lies in one of the KLVs walked: a frame-wrapped video packet is a
// whole element, the frames of a clip-wrapped one tile its value, a clip-wrapped sound element
// holds many packets.
TEST_P(FixtureFile, KLVWalkMeetsEveryPacket) {
  const std::string Base = GetParam();
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  File->SeekEnd();
  const Position End = File->Tell();

  struct KLV {
    Position ValueStart;
    Length Len;
  };
  std::map<Position, KLV> KLVs;
  int Partitions = 0;
  Position Here = 0;
  while (Here < End) {
    ASSERT_EQ(File->Seek(Here), 0);
    ULPtr Key = File->ReadKeyUL();
    ASSERT_FALSE(Key.IsNull()) << Here;
    if (IsPartitionKey(Key->GetValue()) && Key->GetValue()[13] != 0x05) Partitions++;
    Length Len = File->ReadBERLength();
    ASSERT_GE(Len, 0) << Here;
    KLVs[Here] = {File->Tell(), Len};
    Here = File->Tell() + Len;
  }
  EXPECT_EQ(Here, End);
  EXPECT_GE(Partitions, 2);

  std::vector<qmtest::FfprobePacket> Packets = qmtest::ReadFfprobePackets(Base);
  ASSERT_FALSE(Packets.empty());
  std::map<std::string, std::string> Streams = qmtest::ReadFlatView(Base + ".streams.txt");
  // The packets of each stream by the KLV that holds them.
  std::map<std::pair<int, Position>, std::vector<qmtest::FfprobePacket>> Held;
  for (const qmtest::FfprobePacket &P : Packets) {
    Position Pos = P.Pos - File->RunInSize;
    auto Holder = KLVs.upper_bound(Pos);
    ASSERT_NE(Holder, KLVs.begin()) << Base << " packet at " << P.Pos;
    --Holder;
    Held[{P.Stream, Holder->first}].push_back(P);
  }
  for (const auto &Entry : Held) {
    const Position Key = Entry.first.second;
    const KLV &Element = KLVs[Key];
    const std::vector<qmtest::FfprobePacket> &Own = Entry.second;
    SCOPED_TRACE(Base + " stream " + std::to_string(Entry.first.first) + " element at " + std::to_string(Key));
    if (Streams["streams.stream." + std::to_string(Entry.first.first) + ".codec_type"] == "video") {
      if (Own.size() == 1) {
        // Frame wrapping: the packet is the element's value.
        EXPECT_EQ(Key, Own[0].Pos - File->RunInSize);
        EXPECT_EQ(Element.Len, Own[0].Size);
      } else {
        // Clip wrapping (OP-Atom): the frames tile the one element's value in order.
        Position Expected = Element.ValueStart;
        for (const qmtest::FfprobePacket &P : Own) {
          EXPECT_EQ(Expected, P.Pos - File->RunInSize);
          Expected += P.Size;
        }
        EXPECT_EQ(Expected, Element.ValueStart + Element.Len);
      }
      continue;
    }
    // A frame-wrapped sound packet starts at its element's key, a clip-wrapped one inside the
    // value; sizes are those of the decoded samples, which may differ from the stored ones.
    for (const qmtest::FfprobePacket &P : Own) {
      const Position Pos = P.Pos - File->RunInSize;
      bool Inside = Pos >= Element.ValueStart && Pos < Element.ValueStart + Element.Len;
      EXPECT_TRUE(Key == Pos || Inside) << "packet at " << P.Pos;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureFile, ::testing::ValuesIn(qmtest::FixtureNames()));

} // namespace
