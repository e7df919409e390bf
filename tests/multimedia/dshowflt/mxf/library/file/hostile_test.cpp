// Hostile files that cost far more than their size: each is opened the way the demultiplexer
// opens a file, and what it costs, counted in objects made and KLVs walked, stays in proportion
// to its bytes.
#include "builtin_labels.h"
#include "core/objectbudget.h"
#include "file/indextable.h"
#include "file/klvobject.h"
#include "file/mdobject.h"
#include "file/metadata.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "fixtures.h"
#include "klvbuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace mxfcore;
using qmtest::Bytes;

struct OpenCost {
  UInt64 Objects = 0;
  UInt64 Partitions = 0;
  UInt64 Elements = 0;
  UInt64 IndexEntries = 0;
  bool Metadata = false;
};

// The random index, the header metadata and its package tree, then every partition of the
// index: its index table segments and every essence element.
OpenCost OpenAndWalk(const Bytes &Data) {
  OpenCost Cost;
  const UInt64 Before = ObjectsMadeOnThisThread();
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(Data.size()), Data.data()), 0));
  File->EnsureRIP(0x100000);
  PartitionPtr Header = File->ReadMetadataPartition(0x100000);
  if (Header) {
    Header->ReadMetadata();
    Cost.Metadata = Header->BuildMetadata() != nullptr;
  }
  IndexTablePtr Table = new IndexTable();
  for (const auto &Entry : File->FileRIP) {
    File->Seek(Entry.first);
    PartitionPtr Part = File->ReadPartition();
    if (!Part) continue;
    Cost.Partitions++;
    MDObjectListPtr Segments = Part->ReadIndex();
    for (const MDObjectPtr &Segment : *Segments) {
      IndexSegmentPtr Added = Table->AddSegmentFromObject(Segment);
      if (Added) Cost.IndexEntries += static_cast<UInt64>(Added->EntryCount);
    }
    if (!Part->StartElements()) continue;
    while (KLVObjectPtr Element = Part->NextElement()) Cost.Elements++;
  }
  Cost.Objects = ObjectsMadeOnThisThread() - Before;
  return Cost;
}

class HostileFileTest : public qmtest::WithBuiltInDictionary {};

// Each file opens, or is refused, at a cost bounded by its bytes: no more objects than bytes,
// and no more KLVs walked than a 17-byte KLV a step allows (each byte once).
TEST_F(HostileFileTest, HostileFilesCostInProportionToTheirBytes) {
  const struct {
    const char *Name;
    UInt64 MaxPartitions;
    UInt64 IndexEntries; // as the file holds them, when they are read
  } Cases[] = {
      // 2,000 random index entries that point into the essence are no partitions.
      {"rip_entries_into_essence.mxf", 3, 0},
      // 5,900 entries of 11 bytes, 64,900 bytes: under the 65,535 of a segment, read whole.
      {"index_entries_5900.mxf", 3, 5900},
      // 65,536 one-byte references: refused as items shorter than a reference.
      {"batch_one_byte_items.mxf", 3, 0},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const Bytes Data = qmtest::ReadFixtureBytes(std::string("hostile/") + C.Name);
    const OpenCost Cost = OpenAndWalk(Data);
    EXPECT_LE(Cost.Objects, Data.size()) << Cost.Objects;
    EXPECT_LE(Cost.Partitions, C.MaxPartitions);
    EXPECT_LE(Cost.Elements, Data.size() / 17);
    EXPECT_EQ(Cost.IndexEntries, C.IndexEntries);
  }
}

struct HeaderRead {
  UInt64 Used = 0;
  UInt64 Objects = 0;
  size_t Sets = 0;
};

HeaderRead ReadHeaderBytes(const Bytes &Header) {
  HeaderRead Result;
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(Header.size()), Header.data()), 0));
  PartitionPtr Part = new Partition(new UL(qmtest::PackKey(0x02).data()));
  const UInt64 Before = ObjectsMadeOnThisThread();
  Result.Used = Part->ReadMetadataFrom(File, Header.size());
  Result.Objects = ObjectsMadeOnThisThread() - Before;
  Result.Sets = Part->AllMetadata.size();
  return Result;
}

// The chain of 100,000 sets (7 MB): every set read and linked, at a few objects a set.
TEST_F(HostileFileTest, ChainOfDescriptorsIsReadInProportion) {
  const UInt32 Count = 100000;
  const Bytes Header = qmtest::DescriptorChain(Count);
  const HeaderRead Read = ReadHeaderBytes(Header);
  EXPECT_EQ(Read.Used, Header.size());
  EXPECT_EQ(Read.Sets, Count);
  // The set, its identity and its batch with one reference, each with its value.
  EXPECT_LE(Read.Objects, 8u * Count);
  EXPECT_LE(Read.Objects, Header.size() / 8);
}

// Header metadata that makes objects faster than its bytes (1-byte PixelLayout items, each a
// fixed array of eight compounds) stops at its budget with a message and leaves no sets.
TEST_F(HostileFileTest, HeaderMetadataHasABudget) {
  const Bytes SetKey = qmtest::Key("06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 44 00");
  Bytes Items;
  for (int i = 0; i < 13000; i++) qmtest::Append(Items, qmtest::FromHex("34 01 00 01 00"));
  const Bytes Header = qmtest::KLV(SetKey, Items);
  qmtest::DiagnosticRecorder Recorder;
  const HeaderRead Read = ReadHeaderBytes(Header);
  EXPECT_EQ(Read.Used, 0u);
  EXPECT_EQ(Read.Sets, 0u);
  EXPECT_TRUE(Recorder.Saw("Header metadata at 0x%s makes more than %s objects from 0x%s bytes; it is not read\n"));
  // The read stopped at the budget, one item's objects past it at most.
  EXPECT_LE(Read.Objects, Header.size() + 4096 + 64);

  // The same items, few enough, are read.
  Bytes Few;
  for (int i = 0; i < 50; i++) qmtest::Append(Few, qmtest::FromHex("34 01 00 01 00"));
  const HeaderRead Small = ReadHeaderBytes(qmtest::KLV(SetKey, Few));
  EXPECT_EQ(Small.Sets, 1u);
}

// Items of fixed size are kept as bytes until asked for, and the objects they will make count
// against the budget all the same: a Preface of 130 EssenceContainers batches of 4,095 labels
// (8.5 MB; about two objects a label, over a million in all) is refused as it was when every
// label was made at once, and 100 such batches are read.
TEST_F(HostileFileTest, ItemsKeptAsBytesCountAgainstTheBudget) {
  const Bytes PrefaceKey = qmtest::Key("06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 2F 00");
  Bytes Batch = qmtest::FromHex("3B 0A FF F8 00 00 0F FF 00 00 00 10");
  for (int i = 0; i < 4095; i++) qmtest::Append(Batch, qmtest::FromHex("06 0E 2B 34 04 01 01 01 0D 01 03 01 02 01 01 01"));
  for (const int Count : {100, 130}) {
    SCOPED_TRACE(Count);
    Bytes Items;
    for (int i = 0; i < Count; i++) qmtest::Append(Items, Batch);
    // No observer of the messages: an observed read keeps nothing as bytes.
    const HeaderRead Read = ReadHeaderBytes(qmtest::KLV(PrefaceKey, Items));
    EXPECT_EQ(Read.Used == 0, Count == 130);
    EXPECT_EQ(Read.Sets, Count == 130 ? 0u : 1u);
  }
}

// A budget limits what is made after it, the tighter of two nested ones holds, and leaving
// one gives the outer limit back.
TEST(ObjectBudget, NestsAndEnds) {
  EXPECT_FALSE(ObjectBudgetSpent());
  {
    ObjectBudget Outer(3);
    {
      ObjectBudget Inner(1);
      EXPECT_FALSE(Inner.Spent());
      CountObjectMade();
      EXPECT_TRUE(Inner.Spent());
      EXPECT_TRUE(ObjectBudgetSpent());
      EXPECT_FALSE(Outer.Spent());
    }
    EXPECT_FALSE(ObjectBudgetSpent());
    {
      ObjectBudget Wider(100);
      CountObjectMade();
      CountObjectMade();
      EXPECT_TRUE(ObjectBudgetSpent());
      EXPECT_FALSE(Wider.Spent());
    }
  }
  EXPECT_FALSE(ObjectBudgetSpent());
}

} // namespace
