#include "file/mxffile.h"

#include "diagnostics.h"
#include "fixtures.h"
#include "memoryfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace mxfcore;

DataChunkPtr Chunk(const std::vector<UInt8> &Bytes) {
  return new DataChunk(static_cast<UInt32>(Bytes.size()), Bytes.data());
}

MXFFilePtr MemoryFile(const std::vector<UInt8> &Bytes) {
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->OpenMemoryBuffer(Chunk(Bytes), 0));
  return File;
}

TEST(MXFFile, ClosedFileAnswersWithoutMoving) {
  MXFFilePtr File = new MXFFile();
  EXPECT_FALSE(File->IsOpen);
  EXPECT_EQ(File->Seek(100), 0);
  EXPECT_EQ(File->SeekEnd(), 0);
  EXPECT_EQ(File->Tell(), 0);
  EXPECT_TRUE(File->Eof());
  UInt8 Byte;
  EXPECT_EQ(File->ReadBytes(&Byte, 1), 0u);
  EXPECT_TRUE(File->ReadKeyUL().IsNull());
  EXPECT_TRUE(File->FileRIP.BuiltByScanning);
  EXPECT_TRUE(File->FileRIP.empty());
  EXPECT_TRUE(File->Close());
}

TEST(MXFFile, MemoryFileReadsWritesAndEnds) {
  qmtest::DiagnosticRecorder Messages;
  std::vector<UInt8> Ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  MXFFilePtr File = MemoryFile(Ten);
  EXPECT_EQ(File->Name, "Memory File");
  EXPECT_TRUE(File->IsMemoryFile);
  EXPECT_EQ(File->Buffer->GetGranularity(), 0x10000u);

  for (Position p = 0; p < 10; p++) {
    File->Seek(p);
    EXPECT_FALSE(File->Eof()) << p;
  }
  File->Seek(10);
  EXPECT_TRUE(File->Eof());
  EXPECT_TRUE(Messages.Saw("MXFFile::Eof() not supported on memory files\n"));

  UInt8 Buffer[4] = {};
  File->Seek(8);
  EXPECT_EQ(File->ReadBytes(Buffer, 4), 2u);
  EXPECT_EQ(Buffer[0], 8);
  EXPECT_EQ(Buffer[1], 9);
  EXPECT_EQ(File->Tell(), 10);
  EXPECT_EQ(File->ReadBytes(Buffer, 4), 0u);
  EXPECT_TRUE(Messages.Saw("Cannot currently read beyond the end of a memory file buffer\n"));

  const UInt8 New[4] = {0xA, 0xB, 0xC, 0xD};
  File->Seek(8);
  EXPECT_EQ(File->WriteBytes(New, 4), 4u);
  EXPECT_EQ(File->Buffer->GetSize(), 12u);
  EXPECT_EQ(File->Buffer->GetData()[11], 0xD);
  EXPECT_EQ(File->Buffer->GetData()[7], 7);

  File->SeekEnd();
  EXPECT_EQ(File->Tell(), 12);
  EXPECT_TRUE(Messages.Saw("MXFFile::SeekEnd() not supported on memory files\n"));
}

TEST(MXFFile, MemoryFileWithOffsetRefusesBytesBeforeItsStart) {
  qmtest::DiagnosticRecorder Messages;
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->OpenMemoryBuffer(Chunk({1, 2, 3}), 100));
  UInt8 Byte = 0;
  File->Seek(99);
  EXPECT_EQ(File->ReadBytes(&Byte, 1), 0u);
  EXPECT_TRUE(Messages.Saw("Cannot currently read from a memory file before the buffer start\n"));
  EXPECT_EQ(File->WriteBytes(&Byte, 1), 0u);
  EXPECT_TRUE(Messages.Saw("Cannot currently write to a memory file before the buffer start\n"));
  File->Seek(101);
  EXPECT_EQ(File->ReadBytes(&Byte, 1), 1u);
  EXPECT_EQ(Byte, 2);

  // No buffer given: an empty one of the file's own.
  ASSERT_TRUE(File->OpenMemoryBuffer(nullptr, 0));
  ASSERT_FALSE(File->Buffer.IsNull());
  EXPECT_EQ(File->Buffer->GetSize(), 0u);
  EXPECT_TRUE(File->Close());
  EXPECT_TRUE(File->Buffer.IsNull());
}

// Positions come from lengths in files: one that would leave the stream's range is refused, with
// and without a run-in, instead of wrapping.
TEST(MXFFile, SeekBeyondTheRangeOfPositionsFails) {
  std::vector<UInt8> Bytes(200, 0x55);
  const UInt8 Key[11] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
  std::memcpy(Bytes.data() + 100, Key, sizeof(Key));
  qmtest::MemoryFileFactory Factory(Bytes);
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(MakeObjectFileName(&Factory), true));
  ASSERT_EQ(File->RunInSize, 100u);
  EXPECT_EQ(File->Seek(INT64_MAX), -1);
  EXPECT_EQ(File->Seek(INT64_MAX - 100), 0);
  EXPECT_EQ(File->Seek(-1), -1);
  EXPECT_EQ(File->Seek(4), 0);
  EXPECT_EQ(File->Tell(), 4);

  MXFFilePtr Memory = MemoryFile(Bytes);
  EXPECT_EQ(Memory->Seek(INT64_MAX), 0);
  EXPECT_EQ(Memory->Seek(-5), -1);
}

// A stream file of Size bytes that begin with a partition key (no run-in), each byte from its
// position, so that any run read can be checked.
struct PatternStream {
  explicit PatternStream(size_t Size) : Factory(Pattern(Size)) {
    File = new MXFFile();
    Opened = File->Open(MakeObjectFileName(&Factory), true);
    Factory.Reads = 0;
    Factory.BytesRead = 0;
  }
  static std::vector<UInt8> Pattern(size_t Size) {
    std::vector<UInt8> Bytes(Size);
    for (size_t i = 0; i < Size; i++) Bytes[i] = static_cast<UInt8>(i * 7 + (i >> 9));
    const UInt8 Key[11] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
    std::memcpy(Bytes.data(), Key, sizeof(Key));
    return Bytes;
  }
  // Reads Size bytes at Pos and checks them against the pattern; returns the count read.
  UInt32 ReadAndCheck(Position Pos, UInt32 Size) {
    std::vector<UInt8> Got(Size);
    File->Seek(Pos);
    const UInt32 Count = File->ReadBytes(Got.data(), Size);
    const size_t Have = Factory.Data.size() > static_cast<size_t>(Pos) ? Factory.Data.size() - static_cast<size_t>(Pos) : 0;
    EXPECT_EQ(Count, std::min<size_t>(Size, Have));
    for (UInt32 i = 0; i < Count; i++)
      if (Got[i] != Factory.Data[static_cast<size_t>(Pos) + i]) {
        ADD_FAILURE() << "byte " << i << " of the read at " << Pos;
        break;
      }
    EXPECT_EQ(File->Tell(), Pos + static_cast<Position>(Count));
    return Count;
  }
  qmtest::MemoryFileFactory Factory;
  MXFFilePtr File;
  bool Opened = false;
};

// Reads of every shape against the read-ahead's two blocks (8 KiB after a jump, doubling up to
// 1 MiB while reads go on), in this order on one 400000-byte stream.
struct ReadAheadRow {
  Position Pos;
  UInt32 Size;
  const char *What;
};
const ReadAheadRow ReadAheadRows[] = {
    {1000, 16, "a key: the first block, 8 KiB from 1000"},
    {1016, 4, "inside the block"},
    {9180, 40, "across the block's end: the next block goes on from it"},
    {100000, 16, "a jump ahead: a block at 100000"},
    {1020, 98980, "a value that runs up to the block ahead, read straight"},
    {99990, 30, "from before the block ahead into it"},
    {50000, 16, "a key between the two blocks"},
    {49000, 60000, "across the gap, a block and the gap again"},
    {200000, 70000, "longer than a block"},
    {399990, 64, "cut short by the file's end"},
    {400000, 16, "at the end"},
    {0, 400000, "the whole file"},
};

// Every row on a fresh stream whose handler gives at most MaxRead bytes a read (0: all).
void ReadEveryRow(uint64_t MaxRead) {
  PatternStream Stream(400000);
  ASSERT_TRUE(Stream.Opened);
  Stream.Factory.MaxRead = MaxRead;
  for (const ReadAheadRow &R : ReadAheadRows) {
    SCOPED_TRACE(R.What);
    Stream.ReadAndCheck(R.Pos, R.Size);
  }
}

// The bytes are the file's wherever a read starts and ends.
TEST(MXFFile, StreamReadsGiveTheFilesBytesAcrossTheReadAhead) { ReadEveryRow(0); }

// A handler that gives fewer bytes than asked before the end (3000 at a time, under one block
// and under the first read-ahead): every read still gets all the bytes there are, whether it
// goes through a block or straight to the caller.
TEST(MXFFile, StreamReadsGoOnAfterShortReadsOfTheHandler) { ReadEveryRow(3000); }

// A step back to just before a held block (a seek that goes back a little, a key looked at
// before the one in hand) reads only up to that block: the bytes of both come once.
TEST(MXFFile, StepBackBeforeAHeldBlockReadsEachByteOnce) {
  PatternStream Stream(400000);
  ASSERT_TRUE(Stream.Opened);
  Stream.ReadAndCheck(100000, 16); // a jump: 8 KiB from 100000
  Stream.ReadAndCheck(96000, 16);  // 4000 bytes before it
  Stream.ReadAndCheck(96000, 4000 + 8192);
  EXPECT_EQ(Stream.Factory.BytesRead, 4000u + 8192u);
}

// Small reads going forward (keys and lengths of a walk) grow the read-ahead from 8 KiB to
// 1 MiB: an 8 MiB stream takes a handful of reads, each byte once, not one per 64 KiB.
TEST(MXFFile, ForwardReadsGrowTheReadAheadToLargeBlocks) {
  const size_t Size = 8 << 20;
  PatternStream Stream(Size);
  ASSERT_TRUE(Stream.Opened);
  for (Position At = 100; At + 40 < static_cast<Position>(Size); At += 4000) Stream.ReadAndCheck(At, 40);
  // 8, 16, ... 512 KiB (8 reads) up to 1 MiB, then 1 MiB blocks.
  EXPECT_LE(Stream.Factory.Reads, 8 + 8);
  EXPECT_LE(Stream.Factory.BytesRead, Size);
}

// The last position a seek accepts (a crafted offset may lead there): a read gives nothing and
// ends instead of looping on an empty stretch before the end of the range.
TEST(MXFFile, ReadAtTheLastPositionGivesNothing) {
  PatternStream Stream(1000);
  ASSERT_TRUE(Stream.Opened);
  Stream.ReadAndCheck(0, 16);
  for (const Position Pos : {INT64_MAX, INT64_MAX - 1, INT64_MAX - 16}) {
    SCOPED_TRACE(Pos);
    ASSERT_EQ(Stream.File->Seek(Pos), 0);
    UInt8 Key[16];
    EXPECT_EQ(Stream.File->ReadBytes(Key, sizeof(Key)), 0u);
    EXPECT_EQ(Stream.File->Tell(), Pos);
  }
}

// A read that fails part way gives the bytes before the failure and empties the blocks; once
// the handler reads again, what comes is the file's.
TEST(MXFFile, StreamReadThatFailsPartWayGivesTheBytesBefore) {
  qmtest::DiagnosticRecorder Messages;
  PatternStream Stream(400000);
  ASSERT_TRUE(Stream.Opened);
  Stream.ReadAndCheck(100000, 16); // a jump: the block [100000, 108192)
  Stream.Factory.FailReads = true;
  UInt8 Bytes[400];
  Stream.File->Seek(108000);
  EXPECT_EQ(Stream.File->ReadBytes(Bytes, sizeof(Bytes)), 192u);
  EXPECT_EQ(Stream.File->Tell(), 108192);
  EXPECT_TRUE(Messages.Saw("Error reading file \"%s\" at 0x%s - %s\n"));
  Stream.File->Seek(100000);
  EXPECT_EQ(Stream.File->ReadBytes(Bytes, 16), 0u);
  Stream.Factory.FailReads = false;
  Stream.ReadAndCheck(1000, 70000);
  Stream.ReadAndCheck(99990, 40);
}

// The demultiplexer's walk: the element's key, then the next element's key, then the element's
// value, for values small and large and straddling the blocks' edges. No byte of the file is
// read twice.
TEST(MXFFile, WalkAheadThenValueReadsEachByteOnce) {
  PatternStream Stream(2000000);
  ASSERT_TRUE(Stream.Opened);
  // Value lengths cycling through sizes below, at and above the blocks (8 KiB to 64 KiB).
  const UInt32 Lengths[] = {300, 1500, 8170, 8192, 9000, 20, 65516, 65536, 70000, 5000, 16000, 40000};
  Position At = 512;
  size_t Values = 0;
  for (size_t i = 0;; i++) {
    const Position Next = At + 20 + Lengths[i % (sizeof(Lengths) / sizeof(Lengths[0]))];
    if (Next + 20 > static_cast<Position>(Stream.Factory.Data.size())) break;
    SCOPED_TRACE("element at " + std::to_string(At));
    Stream.ReadAndCheck(At, 16);
    Stream.ReadAndCheck(Next, 16);
    Stream.ReadAndCheck(At + 20, static_cast<UInt32>(Next - At - 20));
    Values++;
    At = Next;
  }
  EXPECT_GT(Values, 50u);
  EXPECT_LE(Stream.Factory.BytesRead, Stream.Factory.Data.size());
}

TEST(MXFFile, ReadBERLength) {
  struct Case {
    std::vector<UInt8> Bytes;
    Length Expected;
    const char *Message;
  } Cases[] = {
      {{0x00}, 0, nullptr},
      {{0x7F}, 0x7F, nullptr},
      {{0x80}, 0, nullptr},
      {{0x81, 0x80}, 0x80, nullptr},
      {{0x83, 0x01, 0x02, 0x03}, 0x010203, nullptr},
      {{0x84, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFll, nullptr},
      {{0x88, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFFFFFFFFFFll, nullptr},
      {{}, -1, "Incomplete BER length in file \"%s\" at 0x%s\n"},
      {{0x82, 0x01}, -1, "Incomplete BER length in file \"%s\" at 0x%s\n"},
      // 2^63 and more would be a negative length.
      {{0x88, 0x80, 0, 0, 0, 0, 0, 0, 0}, -1, "BER length 0x%s in file \"%s\" at 0x%s is out of range\n"},
      {{0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1,
       "BER length 0x%s in file \"%s\" at 0x%s is out of range\n"},
      // More than 8 length bytes.
      {{0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}, -1, "BER length of %d bytes in file \"%s\" at 0x%s is not supported\n"},
      {{0xFF}, -1, "BER length of %d bytes in file \"%s\" at 0x%s is not supported\n"},
  };
  for (const Case &C : Cases) {
    qmtest::DiagnosticRecorder Messages;
    MXFFilePtr File = MemoryFile(C.Bytes);
    EXPECT_EQ(File->ReadBERLength(), C.Expected) << ::testing::PrintToString(C.Bytes);
    if (C.Message) {
      EXPECT_TRUE(Messages.Saw(C.Message)) << ::testing::PrintToString(C.Bytes);
    } else {
      EXPECT_TRUE(Messages.Messages().empty()) << ::testing::PrintToString(C.Bytes);
    }
  }
}

TEST(MXFFile, ReadKeyUL) {
  std::vector<UInt8> Bytes(17);
  for (size_t i = 0; i < Bytes.size(); i++) Bytes[i] = static_cast<UInt8>(0x10 + i);
  MXFFilePtr File = MemoryFile(Bytes);
  ULPtr Key = File->ReadKeyUL();
  ASSERT_FALSE(Key.IsNull());
  EXPECT_EQ(std::memcmp(Key->GetValue(), Bytes.data(), 16), 0);
  EXPECT_EQ(File->Tell(), 16);

  File->Seek(2);
  EXPECT_TRUE(File->ReadKeyUL().IsNull());
  EXPECT_EQ(File->Tell(), 17);
}

// A length from a file must not make a read allocate beyond what the file holds: under ASan an
// allocation of 4 GiB aborts the test.
TEST(MXFFile, ReadChunkNeverAllocatesBeyondTheFile) {
  std::vector<UInt8> Hundred(100);
  for (size_t i = 0; i < Hundred.size(); i++) Hundred[i] = static_cast<UInt8>(i);

  MXFFilePtr Memory = MemoryFile(Hundred);
  Memory->Seek(40);
  DataChunkPtr Got = Memory->ReadChunk(0xFFFFFFFFu);
  EXPECT_EQ(Got->GetSize(), 60u);
  EXPECT_LE(Got->GetCapacity(), 60u);
  EXPECT_EQ(Got->GetData()[0], 40);
  EXPECT_EQ(Memory->ReadChunk(0xFFFFFFFFu)->GetSize(), 0u);
  EXPECT_EQ(Memory->ReadChunk(0)->GetSize(), 0u);

  for (bool FailSeekEnd : {false, true}) {
    qmtest::MemoryFileFactory Factory(Hundred);
    Factory.FailSeekEnd = FailSeekEnd;
    MXFFilePtr Stream = new MXFFile();
    Stream->Open(MakeObjectFileName(&Factory), true);
    ASSERT_TRUE(Stream->IsOpen);
    Stream->Seek(10);
    DataChunkPtr Read = Stream->ReadChunk(0xFFFFFFF0u);
    EXPECT_EQ(Read->GetSize(), 90u) << FailSeekEnd;
    EXPECT_LE(Read->GetCapacity(), 0x100000u) << FailSeekEnd;
    EXPECT_EQ(Read->GetData()[89], 99) << FailSeekEnd;
    EXPECT_EQ(Stream->Tell(), 100);
    Stream->Seek(98);
    EXPECT_EQ(Stream->ReadChunk(5)->GetSize(), 2u);
  }
}

TEST(MXFFile, ReadErrorsGiveNoBytes) {
  qmtest::MemoryFileFactory Factory(std::vector<UInt8>(32, 0));
  MXFFilePtr File = new MXFFile();
  Factory.FailReads = true;
  qmtest::DiagnosticRecorder Messages;
  EXPECT_FALSE(File->Open(MakeObjectFileName(&Factory), true));
  EXPECT_TRUE(File->IsOpen);
  EXPECT_TRUE(Messages.Saw("Error reading file \"%s\" at 0x%s - %s\n"));
  EXPECT_EQ(File->ReadChunk(8)->GetSize(), 0u);
  EXPECT_EQ(File->ReadBERLength(), -1);
  File->Close();
  EXPECT_EQ(Factory.OpenHandlers, 0);
}

TEST(MXFFile, OpenFailsWithoutAFile) {
  qmtest::DiagnosticRecorder Messages;
  MXFFilePtr File = new MXFFile();
  EXPECT_FALSE(File->Open(qmtest::ScratchPath("absent.mxf"), true));
  EXPECT_FALSE(File->IsOpen);
  EXPECT_TRUE(Messages.Messages().empty());
}

TEST(MXFFile, NewFileIsWrittenAndReadBack) {
  std::string Path = qmtest::ScratchPath("new.mxf");
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->OpenNewFile(Path));
  EXPECT_EQ(File->RunInSize, 0u);
  // A header partition key behind 3 bytes of run-in.
  const UInt8 Bytes[] = {1, 2, 3, 0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D,
                         0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00, 0x83, 0x00, 0x00, 0x00};
  EXPECT_EQ(File->WriteBytes(Bytes, sizeof(Bytes)), sizeof(Bytes));
  EXPECT_TRUE(File->Close());
  EXPECT_FALSE(File->IsOpen);

  ASSERT_TRUE(File->Open(Path, false));
  EXPECT_EQ(File->RunInSize, 3u);
  EXPECT_EQ(File->RunInBytes.HexText(), "01 02 03");
  EXPECT_EQ(File->Tell(), 0);
  EXPECT_EQ(File->Name, Path);
  File->Seek(16);
  EXPECT_EQ(File->ReadBERLength(), 0);
  EXPECT_TRUE(File->Eof());
}

// Run-ins of 0, 100 and 65535 bytes are found in the real files; one of 65536 is not.
TEST(MXFFile, RunInOfTheRealFiles) {
  struct Case {
    const char *Fixture;
    UInt32 RunIn;
  } Cases[] = {{"mpeg2_intra.mxf", 0}, {"runin100.mxf", 100}, {"runin65535.mxf", 65535}};
  std::vector<UInt8> Base = qmtest::ReadFixtureBytes("mpeg2_intra.mxf");
  for (const Case &C : Cases) {
    MXFFilePtr File = new MXFFile();
    ASSERT_TRUE(File->Open(qmtest::FixturePath(C.Fixture), true)) << C.Fixture;
    EXPECT_EQ(File->RunInSize, C.RunIn) << C.Fixture;
    EXPECT_EQ(File->Tell(), 0) << C.Fixture;
    ASSERT_EQ(File->RunInBytes.GetSize(), C.RunIn);
    std::vector<UInt8> All = qmtest::ReadFixtureBytes(C.Fixture);
    if (C.RunIn) {
      EXPECT_EQ(std::memcmp(File->RunInBytes.GetData(), All.data(), C.RunIn), 0);
    }
    // Position 0 is the header partition key, whatever the run-in.
    File->Seek(0);
    ULPtr Key = File->ReadKeyUL();
    ASSERT_FALSE(Key.IsNull());
    EXPECT_EQ(std::memcmp(Key->GetValue(), Base.data(), 16), 0) << C.Fixture;
    File->SeekEnd();
    EXPECT_EQ(File->Tell(), static_cast<Position>(Base.size())) << C.Fixture;
  }

  qmtest::MemoryFileFactory TooLong(std::vector<UInt8>(65536, 0x55));
  TooLong.Data.insert(TooLong.Data.end(), Base.begin(), Base.end());
  qmtest::DiagnosticRecorder Messages;
  MXFFilePtr File = new MXFFile();
  EXPECT_FALSE(File->Open(MakeObjectFileName(&TooLong), true));
  EXPECT_TRUE(Messages.Saw("Cannot find valid key in first 65536 bytes of file \"%s\"\n"));

  // One byte less and the key is found.
  TooLong.Data.erase(TooLong.Data.begin());
  EXPECT_TRUE(File->Open(MakeObjectFileName(&TooLong), true));
  EXPECT_EQ(File->RunInSize, 65535u);
}

TEST(MXFFile, FileShorterThanAKey) {
  std::string Path = qmtest::ScratchPath("short.mxf");
  std::vector<UInt8> Base = qmtest::ReadFixtureBytes("mpeg2_intra.mxf");
  qmtest::WriteFile(Path, std::vector<UInt8>(Base.begin(), Base.begin() + 15));
  qmtest::DiagnosticRecorder Messages;
  MXFFilePtr File = new MXFFile();
  EXPECT_FALSE(File->Open(Path, true));
  EXPECT_TRUE(File->IsOpen);
  EXPECT_TRUE(Messages.Messages().empty());
}

} // namespace
