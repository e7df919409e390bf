// The input side through the media source's real readers under Wine: a local file through
// CFileReader and a Media Foundation byte stream (MFCreateFile) through StreamReader give the
// structure the test reader gives, and each reader is held only while the file is open.
#include "opencore.h"

#include "filereader.h"
#include "streamreader.h"

#include "dictionary.h"
#include "fixtures.h"

#include <mfapi.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qmtest;

// Widens each char on its own with no decoding, so it holds only for ASCII paths.
std::wstring Wide(const std::string &Text) { return std::wstring(Text.begin(), Text.end()); }

class RealReaders : public WithBuiltInDictionary {
protected:
  // This static hides the base's function of the same name, so the base setup has to be called by
  // hand. Media Foundation must be started before MFCreateFile is used.
  static void SetUpTestSuite() {
    WithBuiltInDictionary::SetUpTestSuite();
    ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
  }
  static void TearDownTestSuite() { MFShutdown(); }
};

// The counts are fatal because the loops index both cores with Got's index. A fatal failure
// returns from this helper only, so the calling test still goes on to its reference checks.
void ExpectSameStructure(CQMMxfDmxCore &Got, CQMMxfDmxCore &Want) {
  ASSERT_EQ(Got.Partitions.size(), Want.Partitions.size());
  for (size_t i = 0; i < Got.Partitions.size(); i++) {
    EXPECT_EQ(Got.Partitions[i]->EssenceOffset, Want.Partitions[i]->EssenceOffset);
    EXPECT_EQ(Got.Partitions[i]->EssenceSize, Want.Partitions[i]->EssenceSize);
  }
  EXPECT_EQ(Got.IndexTables.size(), Want.IndexTables.size());
  ASSERT_EQ(Got.PackageTracks.size(), Want.PackageTracks.size());
  for (size_t i = 0; i < Got.PackageTracks.size(); i++) {
    EXPECT_EQ(Got.PackageTracks[i]->TrackStart, Want.PackageTracks[i]->TrackStart);
    EXPECT_EQ(Got.PackageTracks[i]->TrackEnd, Want.PackageTracks[i]->TrackEnd);
  }
  EXPECT_EQ(Got.GetPinCount(), Want.GetPinCount());
  EXPECT_EQ(Got.FileDuration, Want.FileDuration);
}

TEST_F(RealReaders, AFileReaderAndAByteStreamReaderGiveTheTestReadersStructure) {
  for (const char *Name : {"mpeg2_longgop_pcm", "dm_tracks", "runin100"}) {
    SCOPED_TRACE(Name);
    ConnectedCore Want = ConnectFixture(Name);
    ASSERT_EQ(Want.Result, S_OK);
    const std::wstring Path = Wide(FixturePath(std::string(Name) + ".mxf"));

    CFileReader *File = CFileReader::Open(Path.c_str());
    // A non-null reader does not mean the file opened, hence the separate IsOpen check.
    ASSERT_NE(File, nullptr);
    ASSERT_TRUE(File->IsOpen());
    {
      // The inner scope destroys the core before the Release below, so a count of 0 there shows
      // that neither the pin nor the core kept a reference.
      CQMMxfDmxCore Core(nullptr);
      ASSERT_EQ(Core.GetInputPin()->Connect(File), S_OK);
      ExpectSameStructure(Core, *Want.Core);
      EXPECT_EQ(Core.GetInputPin()->Disconnect(), S_OK);
    }
    EXPECT_EQ(File->Release(), 0u);

    IMFByteStream *Bytes = nullptr;
    ASSERT_EQ(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, Path.c_str(), &Bytes),
              S_OK);
    StreamReader *Stream = StreamReader::Create(Bytes);
    ASSERT_NE(Stream, nullptr);
    {
      // No Disconnect here, unlike the file reader's half: destroying the connected core must
      // itself drop the reader.
      CQMMxfDmxCore Core(nullptr);
      ASSERT_EQ(Core.GetInputPin()->Connect(Stream), S_OK);
      ExpectSameStructure(Core, *Want.Core);
    }
    EXPECT_EQ(Stream->Release(), 0u);
    // MFCreateFile's own reference, separate from whatever the stream reader held.
    Bytes->Release();
  }
}

TEST_F(RealReaders, AFileThatCannotBeOpenedFailsTheConnection) {
  CFileReader *File = CFileReader::Open(Wide(FixturePath("no_such_file.mxf")).c_str());
  ASSERT_NE(File, nullptr);
  EXPECT_FALSE(File->IsOpen());
  {
    CQMMxfDmxCore Core(nullptr);
    // The refused reader must not stay referenced either, which the final Release checks.
    EXPECT_EQ(Core.GetInputPin()->Connect(File), E_FAIL);
  }
  EXPECT_EQ(File->Release(), 0u);
}

} // namespace
