// DataChunk: construction and copies, growth in steps, appends and writes (including from the
// chunk itself), refusals that leave the chunk unchanged, foreign buffers and the hex text.
#include <gtest/gtest.h>

#include "core/datachunk.h"

#include <cstring>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

const UInt8 Bytes10[10] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};

std::string Content(const DataChunk &Chunk) {
  return std::string(reinterpret_cast<const char *>(Chunk.GetData()), Chunk.GetSize());
}

std::string Content(const UInt8 *Bytes, size_t Count) {
  return std::string(reinterpret_cast<const char *>(Bytes), Count);
}

// The state that a refused operation must leave exactly as it was.
struct Snapshot {
  explicit Snapshot(const DataChunk &Chunk)
      : Size(Chunk.GetSize()), Capacity(Chunk.GetCapacity()), Data(Chunk.GetData()),
        NotOwned(Chunk.IsBufferNotOwned()), Bytes(Content(Chunk)) {}
  bool operator==(const Snapshot &Other) const {
    return Size == Other.Size && Capacity == Other.Capacity && Data == Other.Data &&
           NotOwned == Other.NotOwned && Bytes == Other.Bytes;
  }
  UInt32 Size, Capacity;
  const UInt8 *Data;
  bool NotOwned;
  std::string Bytes;
};

void ExpectInvariants(const DataChunk &Chunk) {
  EXPECT_LE(Chunk.GetSize(), Chunk.GetCapacity());
  if (Chunk.GetSize() > 0) {
    EXPECT_NE(Chunk.GetData(), nullptr);
  }
}

} // namespace

TEST(DataChunk, NewChunkIsEmptyAndOwned) {
  DataChunk Chunk;
  EXPECT_EQ(Chunk.GetSize(), 0u);
  EXPECT_EQ(Chunk.GetCapacity(), 0u);
  EXPECT_EQ(Chunk.GetGranularity(), 0u);
  EXPECT_FALSE(Chunk.IsBufferNotOwned());
  EXPECT_EQ(Chunk.GetData(), nullptr);
  EXPECT_EQ(Chunk.HexText(), "");
  EXPECT_EQ(Chunk.GetRefCount(), 0);
}

TEST(DataChunk, ConstructorsCopyIntoABufferOfTheirOwn) {
  DataChunk FromBytes(10, Bytes10);
  EXPECT_EQ(FromBytes.GetSize(), 10u);
  EXPECT_EQ(Content(FromBytes), Content(Bytes10, 10));
  EXPECT_NE(FromBytes.GetData(), Bytes10);
  EXPECT_FALSE(FromBytes.IsBufferNotOwned());

  DataChunkPtr Source = new DataChunk(10, Bytes10);
  DataChunk FromPtr(Source);
  EXPECT_EQ(Content(FromPtr), Content(Bytes10, 10));
  EXPECT_NE(FromPtr.GetData(), Source->GetData());
  Source->GetData()[0] = 0xAA; // the copy does not share the bytes
  EXPECT_EQ(FromPtr.GetData()[0], 0x00);

  DataChunk FromNull{DataChunkPtr()};
  EXPECT_EQ(FromNull.GetSize(), 0u);
  DataChunk FromZero(0, nullptr);
  EXPECT_EQ(FromZero.GetSize(), 0u);
}

TEST(DataChunk, CopyTakesBytesButNotCountOrWatchers) {
  DataChunkPtr Original = new DataChunk(10, Bytes10);
  DataChunkPtr Second = Original;
  ParentPtr<DataChunk> Watcher(Original);
  ASSERT_EQ(Original->GetRefCount(), 2);

  {
    DataChunk Copy(*Original);
    EXPECT_EQ(Content(Copy), Content(Bytes10, 10));
    EXPECT_NE(Copy.GetData(), Original->GetData());
    EXPECT_EQ(Copy.GetRefCount(), 0);
    EXPECT_EQ(Copy.GetWatcherCount(), 0u);
  }
  // The copy's end touched neither the original's bytes nor its watcher.
  EXPECT_TRUE(Watcher.GetPtr() == Original.GetPtr());
  EXPECT_EQ(Original->GetWatcherCount(), 1u);
  EXPECT_EQ(Content(*Original), Content(Bytes10, 10));

  // Assignment: the bytes, into a buffer of its own; count and watchers stay.
  DataChunkPtr Target = new DataChunk(3, Bytes10 + 7);
  ParentPtr<DataChunk> TargetWatcher(Target);
  *Target = *Original;
  EXPECT_EQ(Content(*Target), Content(Bytes10, 10));
  EXPECT_NE(Target->GetData(), Original->GetData());
  EXPECT_EQ(Target->GetRefCount(), 1);
  EXPECT_EQ(Target->GetWatcherCount(), 1u);
  EXPECT_EQ(Original->GetRefCount(), 2);

  DataChunk Empty;
  *Target = Empty;
  EXPECT_EQ(Target->GetSize(), 0u);
}

TEST(DataChunk, ResizeGrowsInStepsAndShrinksInPlace) {
  DataChunk Chunk;
  Chunk.SetGranularity(4);
  ASSERT_TRUE(Chunk.Resize(10));
  EXPECT_EQ(Chunk.GetSize(), 10u);
  EXPECT_EQ(Chunk.GetCapacity(), 12u);
  std::memcpy(Chunk.GetData(), Bytes10, 10);
  const UInt8 *Buffer = Chunk.GetData();

  ASSERT_TRUE(Chunk.Resize(5));
  EXPECT_EQ(Chunk.GetSize(), 5u);
  EXPECT_EQ(Chunk.GetCapacity(), 12u);
  EXPECT_EQ(Chunk.GetData(), Buffer);
  ASSERT_TRUE(Chunk.Resize(5)); // the same size again: nothing happens
  EXPECT_EQ(Chunk.GetSize(), 5u);
  EXPECT_EQ(Chunk.GetData(), Buffer);

  // Growing within the capacity keeps the buffer.
  ASSERT_TRUE(Chunk.Resize(12));
  EXPECT_EQ(Chunk.GetData(), Buffer);
  EXPECT_EQ(Chunk.GetCapacity(), 12u);
  EXPECT_EQ(Content(Chunk.GetData(), 5), Content(Bytes10, 5));

  // Past it: the next step of 4, bytes kept.
  ASSERT_TRUE(Chunk.Resize(5));
  ASSERT_TRUE(Chunk.Resize(13));
  EXPECT_EQ(Chunk.GetCapacity(), 16u);
  EXPECT_EQ(Content(Chunk.GetData(), 5), Content(Bytes10, 5));
  ASSERT_TRUE(Chunk.Resize(16));
  EXPECT_EQ(Chunk.GetCapacity(), 16u); // a multiple already is not rounded further

  ASSERT_TRUE(Chunk.Resize(0));
  EXPECT_EQ(Chunk.GetSize(), 0u);
  EXPECT_EQ(Chunk.GetCapacity(), 16u);
  ExpectInvariants(Chunk);
}

TEST(DataChunk, ResizeRoundsUpToTheGranularity) {
  struct Row {
    UInt32 Granularity, NewSize, Capacity;
  };
  const Row Rows[] = {{0, 1, 1},   {0, 10, 10},  {0, 4096, 4096}, {1, 7, 7},
                      {16, 1, 16}, {16, 17, 32}, {1000, 999, 1000}, {1000, 1001, 2000}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::to_string(R.Granularity) + " " + std::to_string(R.NewSize));
    DataChunk Chunk;
    Chunk.SetGranularity(R.Granularity);
    ASSERT_TRUE(Chunk.Resize(R.NewSize));
    EXPECT_EQ(Chunk.GetSize(), R.NewSize);
    EXPECT_EQ(Chunk.GetCapacity(), R.Capacity);
    ASSERT_NE(Chunk.GetData(), nullptr);
    std::memset(Chunk.GetData(), 0x5A, Chunk.GetCapacity()); // the whole capacity is usable
  }

  // The keep flag: the old bytes move into the larger buffer; without it only the size counts.
  for (UInt32 Count : {1u, 10u}) {
    DataChunk Kept(Count, Bytes10 + 10 - Count);
    ASSERT_TRUE(Kept.Resize(20));
    EXPECT_EQ(Content(Kept.GetData(), Count), Content(Bytes10 + 10 - Count, Count)) << Count;
  }
  DataChunk Dropped(10, Bytes10);
  ASSERT_TRUE(Dropped.Resize(20, false));
  EXPECT_EQ(Dropped.GetSize(), 20u);
  EXPECT_GE(Dropped.GetCapacity(), 20u);
  ASSERT_TRUE(Dropped.Resize(3, false)); // shrinking without keep still keeps the buffer
  EXPECT_EQ(Dropped.GetSize(), 3u);
  EXPECT_EQ(Dropped.GetCapacity(), 20u);
}

TEST(DataChunk, AppendsGrowAndKeepTheOldBytes) {
  DataChunk Chunk;
  Chunk.SetGranularity(16);
  ASSERT_TRUE(Chunk.AppendBytes(3, Bytes10));
  EXPECT_EQ(Chunk.GetSize(), 3u);
  EXPECT_EQ(Chunk.GetCapacity(), 16u);
  ASSERT_TRUE(Chunk.AppendBytes(10, Bytes10));
  EXPECT_EQ(Chunk.GetCapacity(), 16u);
  DataChunkPtr Other = new DataChunk(7, Bytes10 + 3);
  ASSERT_TRUE(Chunk.AppendChunk(Other));
  EXPECT_EQ(Chunk.GetSize(), 20u);
  EXPECT_EQ(Chunk.GetCapacity(), 32u);
  EXPECT_EQ(Content(Chunk),
            Content(Bytes10, 3) + Content(Bytes10, 10) + Content(Bytes10 + 3, 7));
  ExpectInvariants(Chunk);

  // Appending nothing changes nothing.
  Snapshot Before(Chunk);
  DataChunkPtr Empty = new DataChunk();
  EXPECT_TRUE(Chunk.AppendBytes(0, Bytes10));
  EXPECT_TRUE(Chunk.AppendBytes(0, nullptr));
  EXPECT_TRUE(Chunk.AppendChunk(Empty));
  EXPECT_TRUE(Chunk.AppendChunk(DataChunkPtr()));
  EXPECT_TRUE(Snapshot(Chunk) == Before);

  // Many single-byte appends.
  DataChunk Growing;
  Growing.SetGranularity(64);
  std::string Expected;
  for (int i = 0; i < 1000; i++) {
    UInt8 Byte = static_cast<UInt8>(i * 13);
    ASSERT_TRUE(Growing.AppendBytes(1, &Byte));
    Expected += static_cast<char>(Byte);
  }
  EXPECT_EQ(Content(Growing), Expected);
  EXPECT_EQ(Growing.GetCapacity(), 1024u);
}

TEST(DataChunk, AppendingItselfWorks) {
  struct Row {
    UInt32 Granularity; // 0: the append must move the buffer; 64: it stays in place
  };
  const Row Rows[] = {{0}, {64}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Granularity);
    DataChunkPtr Chunk = new DataChunk();
    Chunk->SetGranularity(R.Granularity);
    ASSERT_TRUE(Chunk->AppendBytes(10, Bytes10));
    ASSERT_TRUE(Chunk->AppendChunk(Chunk));
    EXPECT_EQ(Content(*Chunk), Content(Bytes10, 10) + Content(Bytes10, 10));
    // A part of itself, from its own buffer.
    ASSERT_TRUE(Chunk->AppendBytes(3, Chunk->GetData() + 17));
    EXPECT_EQ(Content(*Chunk),
              Content(Bytes10, 10) + Content(Bytes10, 10) + Content(Bytes10 + 7, 3));
    // Written onto itself further on.
    ASSERT_TRUE(Chunk->SetAt(Chunk, 20));
    EXPECT_EQ(Chunk->GetSize(), 43u);
    EXPECT_EQ(Content(Chunk->GetData() + 20, 23),
              Content(Chunk->GetData(), 20) + Content(Bytes10 + 7, 3));
    ExpectInvariants(*Chunk);
  }

  // A chunk of three bytes written onto itself at 2 grows to five.
  DataChunkPtr Small = new DataChunk(3, Bytes10 + 1);
  ASSERT_TRUE(Small->SetAt(Small, 2));
  EXPECT_EQ(Small->HexText(), "11 22 11 22 33");
}

TEST(DataChunk, SetAtCopiesAndGrowsOnlyWhenNeeded) {
  DataChunkPtr Three = new DataChunk(3, Bytes10 + 7); // 77 88 99

  DataChunk Long(10, Bytes10);
  ASSERT_TRUE(Long.SetAt(Three));
  EXPECT_EQ(Long.HexText(), "77 88 99 33 44 55 66 77 88 99"); // size and the rest kept
  ASSERT_TRUE(Long.SetAt(Three, 7));
  EXPECT_EQ(Long.GetSize(), 10u);
  EXPECT_EQ(Long.HexText(), "77 88 99 33 44 55 66 77 88 99");
  ASSERT_TRUE(Long.SetAt(Three, 8)); // reaches past the end by one
  EXPECT_EQ(Long.HexText(), "77 88 99 33 44 55 66 77 77 88 99");

  DataChunk Short(2, Bytes10);
  ASSERT_TRUE(Short.SetAt(Three));
  EXPECT_EQ(Short.HexText(), "77 88 99");

  DataChunk Empty;
  ASSERT_TRUE(Empty.SetAt(Three));
  EXPECT_EQ(Empty.HexText(), "77 88 99");

  // Beyond the end: the size is offset plus count; the gap's content is not checked.
  DataChunk Gap(2, Bytes10);
  ASSERT_TRUE(Gap.SetAt(Three, 5));
  EXPECT_EQ(Gap.GetSize(), 8u);
  EXPECT_EQ(Content(Gap.GetData(), 2), Content(Bytes10, 2));
  EXPECT_EQ(Content(Gap.GetData() + 5, 3), Content(Bytes10 + 7, 3));

  Snapshot Before(Long);
  EXPECT_TRUE(Long.SetAt(DataChunkPtr()));
  EXPECT_TRUE(Snapshot(Long) == Before);

  // SetBytes is the same with plain bytes.
  DataChunk Plain(4, Bytes10);
  ASSERT_TRUE(Plain.SetBytes(2, Bytes10 + 8, 1));
  EXPECT_EQ(Plain.HexText(), "00 88 99 33");
  ASSERT_TRUE(Plain.SetBytes(2, Bytes10 + 8, 3));
  EXPECT_EQ(Plain.HexText(), "00 88 99 88 99");
}

TEST(DataChunk, ImpossibleSizesAreRefusedAndLeaveTheChunkUnchanged) {
  UInt8 Source[0x20] = {};
  struct Row {
    const char *Name;
    bool (*Operation)(DataChunk &, const UInt8 *);
  };
  const Row Rows[] = {
      // 10 + 0xFFFFFFFF and 10 + 0xFFFFFFF6 do not fit in 32 bits.
      {"append 0xFFFFFFFF",
       [](DataChunk &C, const UInt8 *S) { return C.AppendBytes(0xFFFFFFFFu, S); }},
      {"append 0xFFFFFFF6",
       [](DataChunk &C, const UInt8 *S) { return C.AppendBytes(0xFFFFFFF6u, S); }},
      {"set 0x20 at 0xFFFFFFF0",
       [](DataChunk &C, const UInt8 *S) { return C.SetBytes(0x20, S, 0xFFFFFFF0u); }},
      {"set 1 at 0xFFFFFFFF",
       [](DataChunk &C, const UInt8 *S) { return C.SetBytes(1, S, 0xFFFFFFFFu); }},
      {"set 0xFFFFFFFF at 1",
       [](DataChunk &C, const UInt8 *S) { return C.SetBytes(0xFFFFFFFFu, S, 1); }},
      // Bytes that are not there.
      {"append from null", [](DataChunk &C, const UInt8 *) { return C.AppendBytes(4, nullptr); }},
      {"set from null", [](DataChunk &C, const UInt8 *) { return C.SetBytes(4, nullptr, 0); }},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    for (UInt32 Granularity : {0u, 16u}) {
      DataChunk Chunk;
      Chunk.SetGranularity(Granularity);
      ASSERT_TRUE(Chunk.AppendBytes(10, Bytes10));
      Snapshot Before(Chunk);
      EXPECT_FALSE(R.Operation(Chunk, Source));
      EXPECT_TRUE(Snapshot(Chunk) == Before);
      ExpectInvariants(Chunk);
      // Still a working chunk.
      ASSERT_TRUE(Chunk.AppendBytes(2, Bytes10));
      EXPECT_EQ(Chunk.GetSize(), 12u);
    }
  }

  // The same for an empty chunk.
  DataChunk Empty;
  EXPECT_FALSE(Empty.SetBytes(0x20, Source, 0xFFFFFFF0u));
  EXPECT_EQ(Empty.GetSize(), 0u);
  EXPECT_EQ(Empty.GetData(), nullptr);
}

TEST(DataChunk, WrapsAForeignBufferWithoutEverFreeingIt) {
  // A vector's storage: freeing it as an array, or twice, is caught by the address checker.
  std::vector<UInt8> Foreign(Bytes10, Bytes10 + 10);
  {
    DataChunk Chunk;
    Chunk.WrapBuffer(Foreign.data(), 10);
    EXPECT_TRUE(Chunk.IsBufferNotOwned());
    EXPECT_EQ(Chunk.GetData(), Foreign.data());
    EXPECT_EQ(Chunk.GetSize(), 10u);
    EXPECT_EQ(Chunk.GetCapacity(), 10u);
    EXPECT_EQ(Chunk.HexText(), "00 11 22 33 44 55 66 77 88 99");

    // Shrinking and writing within the buffer stay in it.
    ASSERT_TRUE(Chunk.Resize(4));
    ASSERT_TRUE(Chunk.SetBytes(2, Bytes10 + 8, 6));
    EXPECT_EQ(Chunk.GetData(), Foreign.data());
    EXPECT_TRUE(Chunk.IsBufferNotOwned());
    EXPECT_EQ(Foreign[6], 0x88);
    EXPECT_EQ(Foreign[7], 0x99);
  } // destroyed while wrapping: the vector still owns its storage
  EXPECT_EQ(Foreign[0], 0x00);

  std::vector<UInt8> Original(Foreign);
  {
    DataChunk Chunk;
    Chunk.WrapBuffer(Foreign.data(), 10);
    ASSERT_TRUE(Chunk.AppendBytes(3, Bytes10)); // past the buffer: moves into its own
    EXPECT_FALSE(Chunk.IsBufferNotOwned());
    EXPECT_NE(Chunk.GetData(), Foreign.data());
    EXPECT_EQ(Chunk.GetSize(), 13u);
    EXPECT_EQ(Content(Chunk), Content(Original.data(), 10) + Content(Bytes10, 3));
    Chunk.GetData()[0] = 0xEE;
    EXPECT_EQ(Foreign[0], Original[0]); // the foreign buffer is no longer shown
    ExpectInvariants(Chunk);
  } // now the chunk frees its own buffer

  // Appending a wrapped chunk to itself.
  {
    DataChunkPtr Chunk = new DataChunk();
    Chunk->WrapBuffer(Foreign.data(), 4);
    ASSERT_TRUE(Chunk->AppendChunk(Chunk));
    EXPECT_EQ(Content(*Chunk), Content(Original.data(), 4) + Content(Original.data(), 4));
    EXPECT_FALSE(Chunk->IsBufferNotOwned());
  }

  // Wrapping frees an owned buffer (the leak checker sees one that is not) and never the
  // foreign one when it is replaced or resized without keeping.
  {
    DataChunkPtr Chunk = new DataChunk(10, Bytes10);
    Chunk->WrapBuffer(Foreign.data(), 10);
    EXPECT_EQ(Chunk->GetData(), Foreign.data());
    std::vector<UInt8> Second(5, 0x42);
    Chunk->WrapBuffer(Second.data(), 5);
    EXPECT_EQ(Chunk->HexText(), "42 42 42 42 42");
    ASSERT_TRUE(Chunk->Resize(50, false));
    EXPECT_FALSE(Chunk->IsBufferNotOwned());
    Chunk->WrapBuffer(nullptr, 7);
    EXPECT_EQ(Chunk->GetSize(), 0u);
    EXPECT_EQ(Chunk->GetData(), nullptr);
  }
  EXPECT_EQ(Foreign.size(), 10u);
}

TEST(DataChunk, HexText) {
  struct Row {
    std::vector<UInt8> Bytes;
    const char *Text;
  };
  const Row Rows[] = {
      {{}, ""},
      {{0x0A}, "0a"},
      {{0x06, 0x0E, 0x2B}, "06 0e 2b"},
      {{0x00, 0x7F, 0x80, 0xFF, 0xAB, 0xCD}, "00 7f 80 ff ab cd"},
  };
  for (const Row &R : Rows) {
    DataChunk Chunk(static_cast<UInt32>(R.Bytes.size()), R.Bytes.data());
    EXPECT_EQ(Chunk.HexText(), R.Text);
  }
  // Only the bytes in use.
  DataChunk Shrunk(3, Bytes10 + 1);
  ASSERT_TRUE(Shrunk.Resize(1));
  EXPECT_EQ(Shrunk.HexText(), "11");
  ASSERT_TRUE(Shrunk.Resize(0));
  EXPECT_EQ(Shrunk.HexText(), "");
}

TEST(DataChunk, HeldBySmartPointersAndDestroyedByTheLast) {
  DataChunkPtr First = new DataChunk(10, Bytes10);
  ParentPtr<DataChunk> Watcher(First);
  {
    DataChunkPtr Second = First;
    First = nullptr;
    EXPECT_EQ(Second->GetRefCount(), 1);
    EXPECT_EQ(Content(*Second), Content(Bytes10, 10));
  }
  EXPECT_TRUE(Watcher.IsNull());
}
