// The file structure the core reads: partition records with their essence ranges and the
// index tables per index stream, checked against an independent walk of the real files, and
// the layouts that change how the structure is found.
#include "opencore.h"

#include "klvwalk.h"
#include "outputpin.h"

#include "core/helper.h"

#include "bytes.h"
#include "dictionary.h"
#include "fixtures.h"
#include "klvbuilder.h"

#include "builtin_labels.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace mxfcore;
using namespace qmtest;

class CoreStructure : public WithBuiltInDictionary {};

// The partition records equal the walk: one per partition, each essence range from after the
// pack, fill, header metadata and index to the next partition (the file's end for the last).
void ExpectPartitionsAsWalked(const CQMMxfDmxCore &Core, const WalkedFile &Walk) {
  ASSERT_EQ(Core.Partitions.size(), Walk.Partitions.size());
  for (size_t i = 0; i < Walk.Partitions.size(); i++) {
    SCOPED_TRACE("partition " + std::to_string(i));
    const PartitionDataPtr &Record = Core.Partitions[i];
    EXPECT_EQ(Record->ThePartition->Object->Location, Walk.Partitions[i].Offset);
    EXPECT_EQ(Record->EssenceOffset, Walk.Partitions[i].EssenceStart);
    EXPECT_EQ(Record->EssenceSize, Walk.Partitions[i].EssenceEnd - Walk.Partitions[i].EssenceStart);
  }
}

TEST_F(CoreStructure, PartitionRecordsAndIndexTablesEqualAWalkOfEachFixture) {
  for (const std::string &Name : FixtureNames()) {
    SCOPED_TRACE(Name);
    const std::vector<uint8_t> Bytes = ReadFixtureBytes(Name + ".mxf");
    const WalkedFile Walk = WalkFile(Bytes);
    ConnectedCore Opened = ConnectBytes(Bytes);
    ASSERT_EQ(Opened.Result, S_OK);
    ExpectPartitionsAsWalked(*Opened.Core, Walk);

    // One table per (IndexSID, BodySID) of the first segment of each partition with segments,
    // at the edit rate of the first such segment.
    std::map<std::pair<UInt32, UInt32>, WalkedIndexSegment> Expected;
    for (const WalkedPartition &Part : Walk.Partitions)
      if (!Part.IndexSegments.empty()) {
        const WalkedIndexSegment &First = Part.IndexSegments.front();
        Expected.insert(std::make_pair(std::make_pair(First.IndexSID, First.BodySID), First));
      }
    ASSERT_EQ(Opened.Core->IndexTables.size(), Expected.size());
    for (const auto &Entry : Expected) {
      auto Table = Opened.Core->IndexTables.find(Entry.first);
      ASSERT_NE(Table, Opened.Core->IndexTables.end());
      EXPECT_EQ(Table->second->EditRate.Numerator, Entry.second.RateNumerator);
      EXPECT_EQ(Table->second->EditRate.Denominator, Entry.second.RateDenominator);
    }
    EXPECT_TRUE(Opened.Core->FileMetadata);
    EXPECT_TRUE(Opened.Core->MetadataPartition);
  }
}

// The random index pack: key, length, (BodySID, offset) pairs, the pack's whole length.
Bytes RandomIndex(const std::vector<std::pair<UInt32, UInt64>> &Entries) {
  Bytes Value;
  for (const auto &Entry : Entries) {
    AppendBE(Value, Entry.first, 4);
    AppendBE(Value, Entry.second, 8);
  }
  const UInt64 Whole = 16 + 4 + Value.size() + 4;
  AppendBE(Value, Whole, 4);
  return KLV(Key("06 0E 2B 34 02 05 01 01 0D 01 02 01 01 11 01 00"), Value);
}

// The file without its random index pack, and the pack's offset.
Bytes WithoutRandomIndex(const Bytes &File, size_t &PackOffset) {
  const UInt64 Whole = GetBigEndian(File.data() + File.size() - 4, 4);
  PackOffset = File.size() - static_cast<size_t>(Whole);
  return Bytes(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(PackOffset));
}

TEST_F(CoreStructure, ARandomIndexOfOnePartitionGivesItTheRestOfTheFile) {
  // mpeg2_intra with its random index cut to the header partition.
  size_t PackOffset = 0;
  Bytes File = WithoutRandomIndex(ReadFixtureBytes("mpeg2_intra.mxf"), PackOffset);
  Append(File, RandomIndex({{0, 0}}));
  ConnectedCore Opened = ConnectBytes(File);
  ASSERT_EQ(Opened.Result, S_OK);
  ASSERT_EQ(Opened.Core->Partitions.size(), 1u);
  const PartitionDataPtr &Only = Opened.Core->Partitions[0];
  EXPECT_EQ(Only->EssenceOffset, WalkFile(File).Partitions[0].EssenceStart);
  EXPECT_EQ(Only->EssenceOffset + Only->EssenceSize, static_cast<Int64>(File.size()));
}

TEST_F(CoreStructure, AnOpenHeaderWithoutFooterIsReadFromOffsetZero) {
  // mpeg2_intra cut before its footer, with the header marked open and complete: no closed
  // header, no footer, no random index.
  Bytes File = ReadFixtureBytes("mpeg2_intra.mxf");
  const WalkedFile Whole = WalkFile(File);
  ASSERT_EQ(Whole.Partitions.back().Kind, 4);
  File.resize(static_cast<size_t>(Whole.Partitions.back().Offset));
  File[14] = 0x03;
  ConnectedCore Opened = ConnectBytes(File);
  ASSERT_EQ(Opened.Result, S_OK);
  ASSERT_TRUE(Opened.Core->MetadataPartition);
  EXPECT_EQ(Opened.Core->MetadataPartition->Object->Location, 0);
  ExpectPartitionsAsWalked(*Opened.Core, WalkFile(File));
  EXPECT_FALSE(Opened.Core->PackageTracks.empty());
}

TEST_F(CoreStructure, ARandomIndexEntryWithoutPartitionIsSkipped) {
  // An extra entry at the offset of an essence element of the body partition: no partition
  // pack is there. The other records keep their offsets and essence ranges.
  const Bytes Original = ReadFixtureBytes("mpeg2_intra.mxf");
  const WalkedFile Walk = WalkFile(Original);
  ASSERT_EQ(Walk.Partitions.size(), 3u);
  const Int64 Inside = Walk.Partitions[1].EssenceStart;
  size_t PackOffset = 0;
  Bytes File = WithoutRandomIndex(Original, PackOffset);
  std::vector<std::pair<UInt32, UInt64>> Entries;
  for (const WalkedPartition &Part : Walk.Partitions) {
    Entries.push_back(std::make_pair(Part.BodySID, static_cast<UInt64>(Part.Offset)));
    if (Part.Kind == 3) Entries.push_back(std::make_pair(Part.BodySID, static_cast<UInt64>(Inside)));
  }
  // Beyond the end, too.
  Entries.push_back(std::make_pair(0u, static_cast<UInt64>(Original.size()) * 2));
  Append(File, RandomIndex(Entries));

  ConnectedCore Opened = ConnectBytes(File);
  ASSERT_EQ(Opened.Result, S_OK);
  ASSERT_EQ(Opened.Core->Partitions.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Opened.Core->Partitions[i]->ThePartition->Object->Location, Walk.Partitions[i].Offset);
    EXPECT_EQ(Opened.Core->Partitions[i]->EssenceOffset, Walk.Partitions[i].EssenceStart);
  }
  EXPECT_EQ(Opened.Core->Partitions[1]->EssenceSize, Walk.Partitions[1].EssenceEnd - Walk.Partitions[1].EssenceStart);
  EXPECT_EQ(Opened.Core->Partitions[2]->EssenceOffset + Opened.Core->Partitions[2]->EssenceSize,
            static_cast<Int64>(File.size()));
}

// A hand-made file of index segments: packs without header metadata, VBR segments (one entry
// each) whose identities and rates differ.
Bytes PackValue(UInt64 IndexBytes, UInt32 IndexSID, UInt32 BodySID) {
  Bytes V;
  AppendBE(V, 1, 2);
  AppendBE(V, 3, 2);
  AppendBE(V, 1, 4);
  AppendBE(V, 0, 8); // this partition
  AppendBE(V, 0, 8); // previous
  AppendBE(V, 0, 8); // footer
  AppendBE(V, 0, 8); // header bytes
  AppendBE(V, IndexBytes, 8);
  AppendBE(V, IndexSID, 4);
  AppendBE(V, 0, 8);
  AppendBE(V, BodySID, 4);
  Append(V, Key("06 0E 2B 34 04 01 01 01 0D 01 02 01 01 01 09 00"));
  AppendBE(V, 0, 4);
  AppendBE(V, 16, 4);
  return V;
}

Bytes Number(UInt64 Value, int Count) {
  Bytes Out;
  AppendBE(Out, Value, Count);
  return Out;
}

Bytes IndexSegment(UInt32 IndexSID, UInt32 BodySID, Int32 Rate, Int64 Start) {
  Bytes V;
  Append(V, LocalItem(0x3C0A, Bytes(16, static_cast<UInt8>(Start + 1))));
  Append(V, LocalItem(0x3F0B, Concat(Number(static_cast<UInt32>(Rate), 4), Number(1, 4))));
  Append(V, LocalItem(0x3F0C, Number(static_cast<UInt64>(Start), 8)));
  Append(V, LocalItem(0x3F0D, Number(1, 8)));
  Append(V, LocalItem(0x3F05, Number(0, 4)));
  Append(V, LocalItem(0x3F06, Number(IndexSID, 4)));
  Append(V, LocalItem(0x3F07, Number(BodySID, 4)));
  Bytes Entries = Concat(Number(1, 4), Number(11, 4));
  Append(Entries, Bytes(11, 0));
  Append(V, LocalItem(0x3F0A, Entries));
  return KLV(Key("06 0E 2B 34 02 53 01 01 0D 01 02 01 01 10 01 00"), V);
}

struct SegmentSpec {
  UInt32 IndexSID, BodySID;
  Int32 Rate;
  Int64 Start;
};

Bytes IndexFile(const std::vector<std::vector<SegmentSpec>> &Partitions) {
  Bytes File;
  std::vector<std::pair<UInt32, UInt64>> Entries;
  for (size_t p = 0; p < Partitions.size(); p++) {
    Bytes Index;
    for (const SegmentSpec &S : Partitions[p]) Append(Index, IndexSegment(S.IndexSID, S.BodySID, S.Rate, S.Start));
    const UInt8 Kind = p == 0 ? 0x02 : p + 1 == Partitions.size() ? 0x04 : 0x03;
    Entries.push_back(std::make_pair(1u, static_cast<UInt64>(File.size())));
    Append(File, KLV(PackKey(Kind), PackValue(Index.size(), Partitions[p].empty() ? 0 : Partitions[p][0].IndexSID, 1)));
    Append(File, Index);
  }
  Append(File, RandomIndex(Entries));
  return File;
}

TEST_F(CoreStructure, IndexTablesTakeEveryPartitionsSegmentsUnderTheFirstSegmentsKey) {
  struct Case {
    const char *What;
    std::vector<std::vector<SegmentSpec>> Partitions;
    // Expected: keys with their rate numerator and segment count.
    std::map<std::pair<UInt32, UInt32>, std::pair<Int32, size_t>> Tables;
  };
  // Expected values follow from the layouts: a table per first-segment key, the rate of the
  // first partition read, every segment of a partition in its first segment's table.
  const Case Cases[] = {
      {"two partitions of one index stream", {{{1, 1, 25, 0}}, {{1, 1, 50, 10}}, {}}, {{{1, 1}, {25, 2}}}},
      {"different IndexSIDs in one partition", {{{1, 1, 25, 0}, {9, 1, 30, 10}}, {}}, {{{1, 1}, {25, 2}}}},
      {"two index streams", {{{1, 1, 25, 0}}, {{2, 3, 48000, 0}}, {}}, {{{1, 1}, {25, 1}}, {{2, 3}, {48000, 1}}}},
      {"no segments", {{}, {}}, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    CQMMxfDmxCore Core(nullptr);
    TestReaderHold Reader(TestReader::OverMemory(IndexFile(C.Partitions)));
    ASSERT_EQ(Core.GetInputPin()->OpenFile(Reader.Get()), S_OK);
    Core.GetInputPin()->File->EnsureRIP(0x100000);
    PartitionList Partitions;
    IndexTableMap Tables;
    ASSERT_EQ(Core.ScanPartitions(Partitions), S_OK);
    ASSERT_EQ(Partitions.size(), C.Partitions.size());
    ASSERT_EQ(Core.BuildIndexTables(Partitions, Tables), S_OK);
    ASSERT_EQ(Tables.size(), C.Tables.size());
    for (const auto &Want : C.Tables) {
      auto Found = Tables.find(Want.first);
      ASSERT_NE(Found, Tables.end());
      EXPECT_EQ(Found->second->EditRate.Numerator, Want.second.first);
      EXPECT_EQ(Found->second->Segments.size(), Want.second.second);
    }
  }
}

TEST_F(CoreStructure, WithoutHeaderMetadataTheStructureIsNotRead) {
  // Index partitions only: no Preface anywhere.
  ConnectedCore Opened = ConnectBytes(IndexFile({{{1, 1, 25, 0}}, {}}));
  EXPECT_EQ(Opened.Result, E_FAIL);
  EXPECT_TRUE(Opened.Core->Partitions.empty());
  EXPECT_TRUE(Opened.Core->IndexTables.empty());
  // Nor from bytes that are no MXF at all, or from nothing.
  EXPECT_EQ(ConnectBytes(Bytes(1000, 0x47)).Result, E_FAIL);
  EXPECT_EQ(ConnectBytes(Bytes()).Result, E_FAIL);
}

// A core that takes pins made by the test.
TEST_F(CoreStructure, GetPinAnswersOnlyInsideTheList) {
  ConnectedCore Opened = ConnectFixture("mpeg2_longgop_pcm");
  ASSERT_EQ(Opened.Result, S_OK);
  CQMMxfDmxCore &Core = *Opened.Core;
  ASSERT_GE(Core.PackageTracks.size(), 2u);
  Core.ReleaseOutputPins();
  for (const PackageTrackPtr &Track : Core.PackageTracks) Core.AddOutputPin(new CQMMxfDmxOutputPin(&Core, Track));
  const LONG Count = Core.GetPinCount();
  ASSERT_EQ(Count, static_cast<LONG>(Core.PackageTracks.size()));
  struct Row {
    LONG Index;
    bool Found;
  };
  const Row Rows[] = {{-1, false}, {0, true}, {Count - 1, true}, {Count, false}, {INT32_MIN, false}, {INT32_MAX, false}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Index);
    CQMMxfDmxOutputPin *Pin = Core.GetPin(R.Index);
    EXPECT_EQ(Pin != nullptr, R.Found);
    if (Pin) {
      EXPECT_EQ(Pin->PinTrack, Core.PackageTracks[static_cast<size_t>(R.Index)]);
    }
  }
  // The file's times span the pins' tracks.
  EXPECT_EQ(Core.FileStart, 0);
  EXPECT_EQ(Core.FileEnd, 16000000);
  Core.ReleaseOutputPins();
  EXPECT_EQ(Core.GetPinCount(), 0);
  EXPECT_EQ(Core.GetPin(0), nullptr);
  EXPECT_EQ(Core.FileEnd, 0);
}

} // namespace
