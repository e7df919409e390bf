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
    if (Flat.Header) EXPECT_EQ(Describe(Flat.Header), Describe(AtOnce.Header));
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

} // namespace
