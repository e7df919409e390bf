// The input side: the media types it takes, the file handler over the reader, and connecting
// and disconnecting a core.
#include "opencore.h"

#include "metaobjects.h"
#include "outputpin.h"

#include "dictionary.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace mxfcore;
using namespace qmtest;

// Two of the four rows are taken: the major type must be stream and the subtype one of the two MXF
// ones. A refusal is S_FALSE, which the SUCCEEDED macro counts as success, so each result is
// compared with the exact code.
TEST(InputPin, TakesOnlyStreamsOfMxf) {
  const GUID Other = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  struct Row {
    const char *What;
    GUID Major, Sub;
    HRESULT Expected;
  };
  const Row Rows[] = {
      {"stream, FourCC subtype", MEDIATYPE_Stream, MEDIASUBTYPE_MxfFourCC, S_OK},
      {"stream, our subtype", MEDIATYPE_Stream, MEDIASUBTYPE_QMMxfStream, S_OK},
      {"stream, another subtype", MEDIATYPE_Stream, Other, S_FALSE},
      {"another major type", Other, MEDIASUBTYPE_MxfFourCC, S_FALSE},
  };
  CQMMxfDmxCore Core(nullptr);
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    // The format type is not looked at.
    for (const GUID &Format : {GUID_NULL, FORMAT_WaveFormatEx}) {
      AM_MEDIA_TYPE Type = {};
      Type.majortype = R.Major;
      Type.subtype = R.Sub;
      Type.formattype = Format;
      EXPECT_EQ(Core.GetInputPin()->CheckMediaType(&Type), R.Expected);
    }
  }
  EXPECT_EQ(Core.GetInputPin()->CheckMediaType(nullptr), E_POINTER);
}

// Byte i holds i * 7 modulo 256. As 7 is odd, the pattern repeats only after 256 bytes, so data
// read from a slightly wrong offset does not compare equal.
std::vector<uint8_t> Counting(size_t Size) {
  std::vector<uint8_t> Bytes(Size);
  for (size_t i = 0; i < Size; i++) Bytes[i] = static_cast<uint8_t>(i * 7);
  return Bytes;
}

TEST(AsyncFileHandler, ReadsStopAtTheReadersLength) {
  TestReaderHold Reader(TestReader::OverMemory(Counting(1000)));
  SmartPtr<AsyncFileHandler> Handler(new AsyncFileHandler(Reader.Get()));
  EXPECT_EQ(Handler->Size, 1000);
  UInt8 Buffer[100] = {};
  // From 990 only 10 of the 1000 bytes are left, so a request for 100 is cut to 10. The first is
  // 990 * 7 = 6930, kept as 18 in a byte, and the last 6993, kept as 81.
  ASSERT_EQ(Handler->Seek(990), 0);
  EXPECT_EQ(Handler->Read(Buffer, 100), 10);
  EXPECT_EQ(Buffer[0], static_cast<UInt8>(990 * 7));
  EXPECT_EQ(Buffer[9], static_cast<UInt8>(999 * 7));
  EXPECT_EQ(Handler->Tell(), 1000);
  EXPECT_EQ(Handler->Read(Buffer, 100), 0);
  EXPECT_TRUE(Handler->Eof());
  EXPECT_EQ(Handler->SeekEnd(), 0);
  EXPECT_EQ(Handler->Tell(), 1000);
  // Nothing is asked of the reader for a read at or past the end, nor for an empty one.
  const int Reads = Reader->SyncReads;
  // A position beyond the length can be set; it is the read from there that gives 0 bytes.
  // SyncReads was noted before this so that the check below covers both reads.
  Handler->Seek(5000);
  EXPECT_EQ(Handler->Read(Buffer, 100), 0);
  Handler->Seek(0);
  EXPECT_EQ(Handler->Read(Buffer, 0), 0);
  EXPECT_EQ(Reader->SyncReads, Reads);
  // The empty read at 0 also returned 0, but that does not count as the end: Eof goes with the
  // position, which is now the start.
  EXPECT_FALSE(Handler->Eof());
}

// A failed read looks to the caller like a read of 0 bytes. Since the position stays at 100, the
// same request can be made again once the reader recovers: it then gets bytes 100 to 115 and ends
// at 116.
TEST(AsyncFileHandler, AFailedReadGivesNothingAndLeavesThePosition) {
  TestReaderHold Reader(TestReader::OverMemory(Counting(1000)));
  SmartPtr<AsyncFileHandler> Handler(new AsyncFileHandler(Reader.Get()));
  UInt8 Buffer[16];
  Handler->Seek(100);
  Reader->FailReads = true;
  EXPECT_EQ(Handler->Read(Buffer, 16), 0);
  EXPECT_EQ(Handler->Tell(), 100);
  Reader->FailReads = false;
  EXPECT_EQ(Handler->Read(Buffer, 16), 16);
  EXPECT_EQ(Handler->Tell(), 116);
}

TEST(AsyncFileHandler, WritesNeverReachTheReader) {
  const std::vector<uint8_t> Original = Counting(64);
  TestReaderHold Reader(TestReader::OverMemory(Original));
  SmartPtr<AsyncFileHandler> Handler(new AsyncFileHandler(Reader.Get()));
  const UInt8 Bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A write reports 0 bytes taken and does not move the position, so the read at the end of the
  // test starts at 0 without a seek.
  EXPECT_EQ(Handler->Write(Bytes, 8), 0);
  EXPECT_EQ(Handler->Tell(), 0);
  // The handler stands for the one reader it was given: no name opens or creates another file, yet
  // Exists says yes to a name it has never seen.
  EXPECT_EQ(Handler->Open("x"), nullptr);
  EXPECT_EQ(Handler->Create("x"), nullptr);
  EXPECT_TRUE(Handler->Exists("anything"));
  // The counters are checked before the read back below, which has to go to the reader itself.
  EXPECT_EQ(Reader->SyncReads, 0);
  EXPECT_EQ(Reader->OtherCalls, 0);
  UInt8 Back[64];
  ASSERT_EQ(Handler->Read(Back, 64), 64);
  EXPECT_EQ(std::vector<uint8_t>(Back, Back + 64), Original);
}

TEST(AsyncFileHandler, AReaderWithoutLengthGivesAnEmptyFile) {
  TestReaderHold Reader(TestReader::OverMemory(Counting(1000)));
  // Set before the handler is built, so the length query fails from the start. The 1000 bytes
  // behind the reader then stay out of reach: Size is 0 and position 0 is already the end.
  Reader->FailLength = true;
  SmartPtr<AsyncFileHandler> Handler(new AsyncFileHandler(Reader.Get()));
  EXPECT_EQ(Handler->Size, 0);
  UInt8 Buffer[4];
  EXPECT_EQ(Handler->Read(Buffer, 4), 0);
  EXPECT_TRUE(Handler->Eof());
}

// The tests from here on open real files and run with the built-in dictionary; those above open
// none and are plain TESTs.
class InputPinConnect : public WithBuiltInDictionary {};

TEST_F(InputPinConnect, TheHandlerHoldsTheReaderUntilTheFileCloses) {
  TestReaderHold Reader(TestReader::OverMemory(ReadFixtureBytes("mpeg2_longgop_pcm.mxf")));
  {
    CQMMxfDmxCore Core(nullptr);
    ASSERT_EQ(Core.GetInputPin()->Connect(Reader.Get()), S_OK);
    // One reference is the test's own hold, the other was taken by connecting.
    EXPECT_EQ(Reader->RefCount(), 2);
    // Only the synchronous read and the length are used.
    EXPECT_GT(Reader->SyncReads, 0);
    EXPECT_EQ(Reader->OtherCalls, 0);
    EXPECT_EQ(Core.GetInputPin()->Disconnect(), S_OK);
    EXPECT_EQ(Reader->RefCount(), 1);
    EXPECT_FALSE(Core.GetInputPin()->File);
    // A second disconnect has nothing left to do.
    EXPECT_EQ(Core.GetInputPin()->Disconnect(), S_OK);
  }
  {
    // This core is never disconnected by hand. The count is checked after the block, so it can be
    // back at 1 only if destroying the core lets go of the reader. Connecting again also shows
    // that the first core left the reader usable.
    CQMMxfDmxCore Core(nullptr);
    ASSERT_EQ(Core.GetInputPin()->Connect(Reader.Get()), S_OK);
  }
  EXPECT_EQ(Reader->RefCount(), 1);
}

TEST_F(InputPinConnect, DisconnectLeavesNoFileNoStructureAndNoPins) {
  ConnectedCore Opened = ConnectFixture("mpeg2_longgop_pcm");
  ASSERT_EQ(Opened.Result, S_OK);
  CQMMxfDmxCore &Core = *Opened.Core;
  // The structure and the pins must be there first, or finding them empty after the disconnect
  // would prove nothing.
  ASSERT_FALSE(Core.PackageTracks.empty());
  ASSERT_GT(Core.GetPinCount(), 0); // the sound track's pin at least
  ASSERT_EQ(Core.GetInputPin()->Disconnect(), S_OK);
  EXPECT_FALSE(Core.GetInputPin()->File);
  EXPECT_EQ(Core.GetPinCount(), 0);
  EXPECT_EQ(Core.GetPin(0), nullptr);
  EXPECT_TRUE(Core.Partitions.empty());
  EXPECT_TRUE(Core.IndexTables.empty());
  EXPECT_TRUE(Core.PackageTracks.empty());
  EXPECT_FALSE(Core.FileMetadata);
  EXPECT_FALSE(Core.MetadataPartition);
  EXPECT_EQ(Core.FileEnd, 0);
  // Starts at -1 so that a 0 below must have been written by get_Count.
  LONG Tracks = -1;
  ASSERT_EQ(Core.GetMetaTracks()->get_Count(&Tracks), S_OK);
  EXPECT_EQ(Tracks, 0);
}

TEST_F(InputPinConnect, AFileReaderAndAMemoryReaderGiveTheSameStructure) {
  TestReaderHold FromFile(TestReader::OverFile(FixturePath("mpeg2_longgop_pcm.mxf")));
  ASSERT_TRUE(FromFile);
  CQMMxfDmxCore Core(nullptr);
  ASSERT_EQ(Core.GetInputPin()->Connect(FromFile.Get()), S_OK);
  ConnectedCore FromMemory = ConnectFixture("mpeg2_longgop_pcm");
  ASSERT_EQ(FromMemory.Result, S_OK);
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(Core.Partitions.size(), FromMemory.Core->Partitions.size());
  for (size_t i = 0; i < Core.Partitions.size(); i++) {
    EXPECT_EQ(Core.Partitions[i]->EssenceOffset, FromMemory.Core->Partitions[i]->EssenceOffset);
    EXPECT_EQ(Core.Partitions[i]->EssenceSize, FromMemory.Core->Partitions[i]->EssenceSize);
  }
  ASSERT_EQ(Core.PackageTracks.size(), FromMemory.Core->PackageTracks.size());
}

// Both ways to fail end in E_FAIL. With failing reads the length is still known; with a failing
// length the file counts as empty, so the connection fails without one read being asked of the
// reader. Each case has its own core and reader, so neither sees what the other left.
TEST_F(InputPinConnect, AReaderThatCannotReadFailsTheConnection) {
  TestReaderHold Reader(TestReader::OverMemory(ReadFixtureBytes("mpeg2_intra.mxf")));
  Reader->FailReads = true;
  CQMMxfDmxCore Core(nullptr);
  EXPECT_EQ(Core.GetInputPin()->Connect(Reader.Get()), E_FAIL);
  TestReaderHold NoLength(TestReader::OverMemory(ReadFixtureBytes("mpeg2_intra.mxf")));
  NoLength->FailLength = true;
  CQMMxfDmxCore Other(nullptr);
  EXPECT_EQ(Other.GetInputPin()->Connect(NoLength.Get()), E_FAIL);
  EXPECT_EQ(NoLength->SyncReads, 0);
}

} // namespace
