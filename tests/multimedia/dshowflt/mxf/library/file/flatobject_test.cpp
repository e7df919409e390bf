// Sets and packs read flat (their bytes kept, their children made when first asked for) give
// what a read done at once gives: every fixture's header sets, links, top-level sets,
// partition packs and index segments are compared with a read under an observer of
// diagnostics, which reads at once. And what a flat read makes, in objects, grows by one a set.
#include "core/objectbudget.h"
#include "file/indextable.h"
#include "file/mdobject.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "builtin_labels.h"
#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "fixtures.h"
#include "klvbuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mxfcore;
using qmtest::Bytes;

class FlatObjectTest : public qmtest::WithBuiltInDictionary {};

std::string HexOf(const DataChunkPtr &Chunk) {
  return qmtest::Hex(Chunk->GetData(), static_cast<int>(Chunk->GetSize()));
}

// What the header metadata of a partition reads as: each set's KLV as written back, the link of
// every item at any depth (by set number), the top-level sets and the waiting references.
std::string Describe(const PartitionPtr &Part) {
  std::map<const MDObject *, size_t> Number;
  for (const MDObjectPtr &Set : Part->AllMetadata) Number.emplace(Set.GetPtr(), Number.size());
  auto NumberOf = [&](const MDObject *Set) {
    auto Found = Number.find(Set);
    return Found == Number.end() ? std::string("?") : std::to_string(Found->second);
  };
  std::string Out;
  for (const MDObjectPtr &Set : Part->AllMetadata) {
    Out += Set->Name + " " + HexOf(Set->WriteToChunk(Part->HeaderPrimer)) + "\n";
    std::vector<const MDObject *> Stack{Set.GetPtr()};
    while (!Stack.empty()) {
      const MDObject *Top = Stack.back();
      Stack.pop_back();
      if (MDObjectPtr Link = Top->GetLink()) Out += " " + Top->Name + ">" + NumberOf(Link.GetPtr()) + "\n";
      for (auto It = Top->Children.rbegin(); It != Top->Children.rend(); ++It)
        if (It->second) Stack.push_back(It->second.GetPtr());
    }
  }
  Out += "top:";
  for (const MDObjectPtr &Set : Part->TopLevelMetadata) Out += " " + NumberOf(Set.GetPtr());
  Out += "\nwaiting:";
  for (const auto &Entry : Part->UnmatchedRefs)
    Out += " " + qmtest::Hex(Entry.first.GetValue(), 16) + "=" + NumberOf(Entry.second->ParentObject.GetPtr()) +
           "." + Entry.second->Name;
  Out += "\ntargets: " + std::to_string(Part->RefTargets.size()) + "\n";
  return Out;
}

// The items of a partition pack as the getters give them, by the pack class's child labels.
std::string PackItems(const PartitionPtr &Part) {
  std::string Out;
  for (const MDOTypePtr &ChildClass : Part->Object->ObjectClass->Children) {
    if (!ChildClass || !ChildClass->TypeUL) continue;
    const UL &Label = *ChildClass->TypeUL;
    Out += ChildClass->Name + "=" + std::to_string(Part->Object->GetInt64ByUL(Label, -1)) + "/" +
           std::to_string(Part->Object->GetUIntByUL(Label, 7)) + "/" + std::to_string(Part->GetUInt64(Label, 9)) + "/" +
           Part->Object->GetStringByUL(Label, "none") + " ";
  }
  return Out;
}

// A partition's index segments as read (each written back) and as a table takes them.
std::string IndexOf(const PartitionPtr &Part, size_t &FlatSegments) {
  std::string Out;
  IndexTablePtr Table = new IndexTable();
  MDObjectListPtr Segments = Part->ReadIndex();
  for (const MDObjectPtr &Segment : *Segments) {
    Table->AddSegmentFromObject(Segment);
    // Taken into the table without making its children.
    FlatSegments += Segment->Children.IsFlat();
  }
  Out += "table " + std::to_string(Table->IndexSID) + " " + std::to_string(Table->BodySID) + " " +
         std::to_string(Table->EditRate.Numerator) + "/" + std::to_string(Table->EditRate.Denominator) + " " +
         std::to_string(Table->EditUnitByteCount) + " " + std::to_string(Table->BaseDeltaCount) + " " +
         std::to_string(Table->IndexEntrySize) + "\n";
  for (const auto &Entry : Table->Segments) {
    const IndexSegment &Segment = *Entry.second;
    Out += "segment " + std::to_string(Segment.StartPosition) + " " + std::to_string(Segment.EntryCount) + " " +
           std::to_string(Segment.DeltaCount) + " " + HexOf(Segment.EntryBytes) + "\n";
    for (const IndexDelta &Delta : Segment.DeltaArray)
      Out += " delta " + std::to_string(Delta.PosTableIndex) + " " + std::to_string(Delta.Slice) + " " +
             std::to_string(Delta.ElementDelta) + "\n";
  }
  for (const MDObjectPtr &Segment : *Segments) Out += HexOf(Segment->WriteToChunk()) + "\n";
  return Out;
}

struct FileRead {
  MXFFilePtr File;
  PartitionPtr Header;
  std::vector<PartitionPtr> Packs;
  size_t FlatSets = 0;
  size_t FlatPacks = 0;
};

// The header metadata and every partition pack of the random index; an observed read reads
// every value at once.
FileRead ReadFile(const MXFFilePtr &File, bool Observed) {
  std::unique_ptr<qmtest::DiagnosticRecorder> Recorder;
  if (Observed) Recorder.reset(new qmtest::DiagnosticRecorder());
  FileRead Result;
  Result.File = File;
  File->EnsureRIP(0x100000);
  Result.Header = File->ReadMetadataPartition(0x100000);
  if (Result.Header) {
    Result.Header->ReadMetadata();
    for (const MDObjectPtr &Set : Result.Header->AllMetadata) Result.FlatSets += Set->Children.IsFlat();
  }
  for (const auto &Entry : File->FileRIP) {
    File->Seek(Entry.first);
    PartitionPtr Pack = File->ReadPartition();
    if (!Pack) continue;
    Result.FlatPacks += Pack->Object->Children.IsFlat();
    Result.Packs.push_back(Pack);
  }
  return Result;
}

MXFFilePtr OpenFixture(const std::string &Name) {
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->Open(qmtest::FixturePath(Name + ".mxf"), true));
  return File;
}

TEST_F(FlatObjectTest, FlatReadsGiveWhatReadsAtOnceGiveOnEveryFixture) {
  size_t FlatSets = 0, FlatPacks = 0, FlatSegments = 0, FlatSegmentsAtOnce = 0;
  for (const std::string &Name : qmtest::FixtureNames()) {
    SCOPED_TRACE(Name);
    FileRead Flat = ReadFile(OpenFixture(Name), false);
    FileRead AtOnce = ReadFile(OpenFixture(Name), true);
    EXPECT_EQ(AtOnce.FlatSets + AtOnce.FlatPacks, 0u);
    FlatSets += Flat.FlatSets;
    FlatPacks += Flat.FlatPacks;
    ASSERT_EQ(Flat.Packs.size(), AtOnce.Packs.size());
    for (size_t i = 0; i < Flat.Packs.size(); i++) {
      const PartitionPtr &Pack = Flat.Packs[i];
      std::string AtOnceIndex;
      {
        qmtest::DiagnosticRecorder Observed;
        AtOnceIndex = IndexOf(AtOnce.Packs[i], FlatSegmentsAtOnce);
      }
      EXPECT_EQ(IndexOf(Pack, FlatSegments), AtOnceIndex);
      const bool WasFlat = Pack->Object->Children.IsFlat();
      EXPECT_EQ(Pack->Object->Children.size(), AtOnce.Packs[i]->Object->Children.size());
      EXPECT_EQ(PackItems(Pack), PackItems(AtOnce.Packs[i]));
      // The getters and the count read the bytes: the pack is still flat.
      EXPECT_EQ(Pack->Object->Children.IsFlat(), WasFlat);
      EXPECT_EQ(HexOf(Pack->Object->WriteToChunk()), HexOf(AtOnce.Packs[i]->Object->WriteToChunk()));
      EXPECT_FALSE(Pack->Object->Children.IsFlat());
    }
    ASSERT_EQ(static_cast<bool>(Flat.Header), static_cast<bool>(AtOnce.Header));
    if (Flat.Header) {
      EXPECT_EQ(Describe(Flat.Header), Describe(AtOnce.Header));
    }
  }
  // The fixtures' packs, index segments and many of their sets are of fixed-size items.
  EXPECT_GT(FlatSets, 20u);
  EXPECT_GT(FlatPacks, 20u);
  EXPECT_GT(FlatSegments, 10u);
  EXPECT_EQ(FlatSegmentsAtOnce, 0u);
}

PartitionPtr ReadHeader(const Bytes &Header, bool Observed) {
  std::unique_ptr<qmtest::DiagnosticRecorder> Recorder;
  if (Observed) Recorder.reset(new qmtest::DiagnosticRecorder());
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(Header.size()), Header.data()), 0));
  PartitionPtr Part = new Partition(new UL(qmtest::PackKey(0x02).data()));
  EXPECT_EQ(Part->ReadMetadataFrom(File, Header.size()), Header.size());
  return Part;
}

// A chain of sets read flat is linked as a chain, its last reference (to a set that is not
// there) waits, and only the set that holds it is made: the others make one object each.
TEST_F(FlatObjectTest, ChainOfSetsIsLinkedFlatAtAnObjectASet) {
  UInt64 Made[2];
  const UInt32 Counts[2] = {1000, 2000};
  for (int i = 0; i < 2; i++) {
    const Bytes Header = qmtest::DescriptorChain(Counts[i]);
    const UInt64 Before = ObjectsMadeOnThisThread();
    PartitionPtr Part = ReadHeader(Header, false);
    Made[i] = ObjectsMadeOnThisThread() - Before;
    ASSERT_EQ(Part->AllMetadata.size(), Counts[i]);
    size_t Flat = 0;
    for (const MDObjectPtr &Set : Part->AllMetadata) Flat += Set->Children.IsFlat();
    EXPECT_EQ(Flat, Counts[i] - 1);
    EXPECT_EQ(Part->TopLevelMetadata.size(), 1u);
    ASSERT_EQ(Part->UnmatchedRefs.size(), 1u);
    EXPECT_EQ(Part->UnmatchedRefs.begin()->second->Name, "SubDescriptorUID");
    EXPECT_EQ(Describe(Part), Describe(ReadHeader(Header, true)));
  }
  // One object a set, and the few of the last.
  EXPECT_LE(Made[1] - Made[0], Counts[1] - Counts[0]);
  EXPECT_LE(Made[0], Counts[0] + 16);
}

// A pack made from its class and never read stands for its class defaults.
TEST_F(FlatObjectTest, PackMadeFromItsClassGivesItsDefaults) {
  MDObjectPtr Pack = new MDObject(UL(qmtest::PackKey(0x02).data()));
  ASSERT_TRUE(Pack->Children.IsFlat());
  EXPECT_EQ(Pack->GetUIntByUL(PartitionMetadata_MajorVersion_UL, 99), 1u);
  EXPECT_EQ(Pack->GetUIntByUL(PartitionMetadata_MinorVersion_UL, 99), 2u);
  const size_t Count = Pack->Children.size();
  EXPECT_TRUE(Pack->Children.IsFlat());
  size_t Walked = 0;
  for (const auto &Entry : Pack->Children) Walked += Entry.second != nullptr;
  EXPECT_EQ(Walked, Count);
  EXPECT_FALSE(Pack->Children.IsFlat());
  EXPECT_EQ(Pack->GetUIntByUL(PartitionMetadata_MinorVersion_UL, 99), 2u);
}

// Count body partitions, each a pack and one index table segment of Entries entries; the
// random index is left out (the test seeks to each pack).
Bytes BodyPartitions(UInt32 Count, UInt32 Entries, std::vector<UInt64> &Packs) {
  Bytes Out;
  for (UInt32 p = 0; p < Count; p++) {
    Bytes Segment;
    qmtest::Append(Segment, qmtest::LocalItem(0x3C0A, Bytes(16, static_cast<UInt8>(p))));
    Bytes Rate;
    qmtest::AppendBE(Rate, 25, 4);
    qmtest::AppendBE(Rate, 1, 4);
    qmtest::Append(Segment, qmtest::LocalItem(0x3F0B, Rate));
    Bytes Start, Duration, Zero, One, Deltas, Items;
    qmtest::AppendBE(Start, static_cast<UInt64>(p) * Entries, 8);
    qmtest::AppendBE(Duration, Entries, 8);
    qmtest::AppendBE(Zero, 0, 4);
    qmtest::AppendBE(One, 1, 4);
    qmtest::Append(Segment, qmtest::LocalItem(0x3F0C, Start));
    qmtest::Append(Segment, qmtest::LocalItem(0x3F0D, Duration));
    qmtest::Append(Segment, qmtest::LocalItem(0x3F05, Zero));
    qmtest::Append(Segment, qmtest::LocalItem(0x3F06, One));
    qmtest::Append(Segment, qmtest::LocalItem(0x3F07, One));
    qmtest::Append(Segment, qmtest::LocalItem(0x3F08, Bytes(1, 0)));
    qmtest::Append(Deltas, qmtest::FromHex("00 00 00 01 00 00 00 06 00 00 00 00 00 00"));
    qmtest::Append(Segment, qmtest::LocalItem(0x3F09, Deltas));
    qmtest::AppendBE(Items, Entries, 4);
    qmtest::AppendBE(Items, 11, 4);
    for (UInt32 e = 0; e < Entries; e++) {
      qmtest::Append(Items, qmtest::FromHex("00 00 80"));
      qmtest::AppendBE(Items, (static_cast<UInt64>(p) * Entries + e) * 1000, 8);
    }
    qmtest::Append(Segment, qmtest::LocalItem(0x3F0A, Items));
    const Bytes SegmentKLV = qmtest::KLV(qmtest::Key("06 0E 2B 34 02 53 01 01 0D 01 02 01 01 10 01 00"), Segment);

    Bytes Pack;
    const UInt64 Here = Out.size();
    qmtest::AppendBE(Pack, 1, 2);
    qmtest::AppendBE(Pack, 3, 2);
    qmtest::AppendBE(Pack, 1, 4);
    qmtest::AppendBE(Pack, Here, 8);
    qmtest::AppendBE(Pack, Packs.empty() ? 0 : Packs.back(), 8);
    qmtest::AppendBE(Pack, 0, 8);
    qmtest::AppendBE(Pack, 0, 8);
    qmtest::AppendBE(Pack, SegmentKLV.size(), 8);
    qmtest::AppendBE(Pack, 1, 4);
    qmtest::AppendBE(Pack, 0, 8);
    qmtest::AppendBE(Pack, 1, 4);
    qmtest::Append(Pack, qmtest::Key("06 0E 2B 34 04 01 01 01 0D 01 02 01 01 01 09 00"));
    qmtest::AppendBE(Pack, 0, 4);
    qmtest::AppendBE(Pack, 16, 4);
    Packs.push_back(Here);
    qmtest::Append(Out, qmtest::KLV(qmtest::PackKey(p == 0 ? 0x02 : 0x03), Pack));
    qmtest::Append(Out, SegmentKLV);
  }
  return Out;
}

struct PartitionsRead {
  UInt64 Objects = 0;
  Int32 Entries = 0;
  size_t Flat = 0;
};

// Every pack, its counts through the getters, and its index into one table.
PartitionsRead ReadPartitions(UInt32 Count, bool Observed) {
  std::vector<UInt64> Packs;
  const Bytes FileBytes = BodyPartitions(Count, 50, Packs);
  std::unique_ptr<qmtest::DiagnosticRecorder> Recorder;
  if (Observed) Recorder.reset(new qmtest::DiagnosticRecorder());
  PartitionsRead Result;
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(FileBytes.size()), FileBytes.data())));
  std::vector<PartitionPtr> Kept;
  IndexTablePtr Table = new IndexTable();
  const UInt64 Before = ObjectsMadeOnThisThread();
  for (UInt64 At : Packs) {
    File->Seek(static_cast<Position>(At));
    PartitionPtr Part = File->ReadPartition();
    if (!Part) continue;
    EXPECT_EQ(Part->Object->GetUIntByUL(PartitionMetadata_BodySID_UL), 1u);
    MDObjectListPtr Segments = Part->ReadIndex();
    for (const MDObjectPtr &Segment : *Segments) {
      IndexSegmentPtr Added = Table->AddSegmentFromObject(Segment);
      if (Added) Result.Entries += Added->EntryCount;
      Result.Flat += Segment->Children.IsFlat();
    }
    Result.Flat += Part->Object->Children.IsFlat();
    Kept.push_back(Part);
  }
  Result.Objects = ObjectsMadeOnThisThread() - Before;
  return Result;
}

// The partitions of a file: packs and index segments are read, and taken by a table, at a
// cost that grows by a few objects a partition (the values the getters read), a fraction of
// what reading them whole costs, and they stay flat.
TEST_F(FlatObjectTest, PartitionsAndIndexSegmentsCostAFewObjectsEach) {
  const PartitionsRead Small = ReadPartitions(40, false), Large = ReadPartitions(80, false);
  const PartitionsRead Whole = ReadPartitions(40, true), WholeLarge = ReadPartitions(80, true);
  EXPECT_EQ(Large.Entries, 80 * 50);
  EXPECT_EQ(WholeLarge.Entries, Large.Entries);
  EXPECT_EQ(Large.Flat, 2u * 80);
  EXPECT_EQ(WholeLarge.Flat, 0u);
  const UInt64 PerPartition = (Large.Objects - Small.Objects) / 40;
  const UInt64 WholePerPartition = (WholeLarge.Objects - Whole.Objects) / 40;
  EXPECT_LE(PerPartition * 2, WholePerPartition) << PerPartition << " " << WholePerPartition;
  EXPECT_LE(PerPartition, 24u) << PerPartition;
}

} // namespace
