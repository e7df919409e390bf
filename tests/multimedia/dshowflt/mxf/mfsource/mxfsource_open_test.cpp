// Opening media sources on the real fixtures under Wine: the reader each name leads to, the
// streams against the demultiplexer's own pins, the presentation descriptor, failures and the
// module's object count.
#include "sourcefixture.h"

#include "mxfstream.h"

#include "baseobject.h"
#include "dmxcore.h"
#include "fixtures.h"
#include "mediatype.h"
#include "opencore.h"
#include "outputpin.h"

#include <gtest/gtest.h>

#include <mfapi.h>

#include <string>

namespace {

using namespace qmtest;

class SourceOpen : public MediaSourceTest {};

// Expected paths as the platform's URL conversion documents them: escapes decoded, slashes
// turned, a host made a UNC path.
TEST(SourceName, FileUrlsConvertNetworkNamesDoNot) {
  struct Row {
    const wchar_t *Name;
    bool Local;
    const wchar_t *Path;
  } Rows[] = {
      {L"file:///Z:/media/a%20b.mxf", true, L"Z:\\media\\a b.mxf"},
      {L"FILE:///C:/x.mxf", true, L"C:\\x.mxf"},
      {L"file://server/share/x.mxf", true, L"\\\\server\\share\\x.mxf"},
      {L"C:\\media\\x.mxf", true, L"C:\\media\\x.mxf"},
      {L"http://host/x.mxf", false, L""},
      {L"HTTPS://host/x.mxf", false, L""},
      {L"ftp://host/x.mxf", false, L""},
      {L"", false, L""},
  };
  for (const Row &Each : Rows) {
    SCOPED_TRACE(testing::Message() << std::string(Each.Name, Each.Name + lstrlenW(Each.Name)));
    std::wstring Path;
    EXPECT_EQ(LocalPathFromSourceName(Each.Name, Path), Each.Local);
    EXPECT_EQ(Path, std::wstring(Each.Path));
  }
  std::wstring Path;
  EXPECT_FALSE(LocalPathFromSourceName(nullptr, Path));
}

GUID MajorOf(IMFStreamDescriptor *Descriptor, GUID *Subtype) {
  IMFMediaTypeHandler *Handler = nullptr;
  GUID Major = GUID_NULL;
  if (FAILED(Descriptor->GetMediaTypeHandler(&Handler))) return Major;
  IMFMediaType *Current = nullptr;
  if (SUCCEEDED(Handler->GetCurrentMediaType(&Current))) {
    Current->GetGUID(MF_MT_MAJOR_TYPE, &Major);
    Current->GetGUID(MF_MT_SUBTYPE, Subtype);
    Current->Release();
  }
  Handler->Release();
  return Major;
}

// Every fixture: one stream per pin of the demultiplexer (read on its own here), in pin order
// with the pin's index as id, the pin's major type and subtype, the first video and the first
// audio stream selected, and the file's duration; a file without a playable track does not open.
TEST_F(SourceOpen, EveryFixtureHasOneStreamPerPin) {
  for (const std::string &Name : FixtureNames()) {
    SCOPED_TRACE(Name);
    ConnectedCore Core = ConnectFixture(Name);
    ASSERT_EQ(Core.Result, S_OK);
    const LONG Pins = Core.Core->GetPinCount();
    SourceHold Source;
    OpenFixture(Source, Name + ".mxf");
    if (Pins == 0) {
      EXPECT_EQ(Source.Result, MF_E_INVALID_FILE_FORMAT);
      EXPECT_EQ(Source->GetState(), MXFSource::STATE_SHUTDOWN);
      continue;
    }
    ASSERT_EQ(Source.Result, S_OK);
    EXPECT_EQ(Source->GetState(), MXFSource::STATE_STOPPED);
    IMFPresentationDescriptor *Descriptor = nullptr;
    ASSERT_EQ(Source->CreatePresentationDescriptor(&Descriptor), S_OK);
    DWORD Count = 0;
    EXPECT_EQ(Descriptor->GetStreamDescriptorCount(&Count), S_OK);
    ASSERT_EQ(Count, static_cast<DWORD>(Pins));
    bool VideoSeen = false, AudioSeen = false;
    for (DWORD Index = 0; Index < Count; Index++) {
      SCOPED_TRACE(Index);
      BOOL Selected = FALSE;
      IMFStreamDescriptor *Stream = nullptr;
      ASSERT_EQ(Descriptor->GetStreamDescriptorByIndex(Index, &Selected, &Stream), S_OK);
      DWORD Id = 99;
      EXPECT_EQ(Stream->GetStreamIdentifier(&Id), S_OK);
      EXPECT_EQ(Id, Index);
      MediaTypeRecord Record;
      ASSERT_EQ(Core.Core->GetPin(static_cast<LONG>(Index))->GetMediaType(0, &Record), S_OK);
      GUID Subtype = GUID_NULL;
      const GUID Major = MajorOf(Stream, &Subtype);
      EXPECT_TRUE(Major == Record.majortype);
      EXPECT_TRUE(Subtype == Record.subtype);
      const bool IsVideo = Major == MFMediaType_Video, IsAudio = Major == MFMediaType_Audio;
      const bool Wanted = (IsVideo && !VideoSeen) || (IsAudio && !AudioSeen);
      EXPECT_EQ(Selected != FALSE, Wanted);
      VideoSeen = VideoSeen || IsVideo;
      AudioSeen = AudioSeen || IsAudio;
      Stream->Release();
    }
    UINT64 Duration = 0;
    EXPECT_EQ(Descriptor->GetUINT64(MF_PD_DURATION, &Duration), S_OK);
    EXPECT_EQ(static_cast<LONGLONG>(Duration), Core.Core->FileDuration);
    // Read as the unsigned 64-bit value it is, a negative span would be ages.
    EXPECT_GE(static_cast<LONGLONG>(Duration), 0);
    Descriptor->Release();
  }
}

// A header written before the length was known (openheader.mxf: Durations -1, no index, no
// footer): the presentation lasts as long as the essence the file holds, 10 frames at 25 fps and
// 10 x 1,920 sound samples at 48 kHz in ffprobe's packets, 0.4 s.
TEST_F(SourceOpen, AnOpenHeaderLastsAsLongAsItsEssence) {
  SourceHold Source;
  OpenFixture(Source, "openheader.mxf");
  ASSERT_EQ(Source.Result, S_OK);
  IMFPresentationDescriptor *Descriptor = nullptr;
  ASSERT_EQ(Source->CreatePresentationDescriptor(&Descriptor), S_OK);
  UINT64 Duration = 0;
  EXPECT_EQ(Descriptor->GetUINT64(MF_PD_DURATION, &Duration), S_OK);
  EXPECT_EQ(Duration, 4000000u);
  Descriptor->Release();
}

// Which reader a name leads to, seen from what opens: a file: URL or a path opens without any
// byte stream (the local reader); a network name, a name that does not open or no name at all
// reads through the byte stream.
TEST_F(SourceOpen, NamesChooseTheReader) {
  const std::string File = "opatom_pcm.mxf";
  const std::wstring Path = FixtureWidePath(File);
  const std::wstring Url = FixtureFileUrl(File);
  const std::wstring Missing = FixtureWidePath("no_such_file.mxf");
  IMFByteStream *Stream = OpenByteStream(Path);
  ASSERT_NE(Stream, nullptr);
  struct Row {
    const wchar_t *Name;
    bool WithStream;
    bool Opens;
  } Rows[] = {
      {Url.c_str(), false, true},      {Path.c_str(), false, true},      {L"http://host/x.mxf", true, true},
      {L"http://host/x.mxf", false, false}, {Missing.c_str(), true, true}, {nullptr, true, true},
      {Missing.c_str(), false, false},
  };
  for (const Row &Each : Rows) {
    SCOPED_TRACE(testing::Message() << (Each.Name ? std::string(Each.Name, Each.Name + lstrlenW(Each.Name)) : "null")
                                    << (Each.WithStream ? " with" : " without") << " a byte stream");
    if (Each.WithStream) {
      QWORD Start = 0;
      ASSERT_EQ(Stream->SetCurrentPosition(Start), S_OK);
    }
    SourceHold Source;
    OpenSource(Source, Each.WithStream ? Stream : nullptr, Each.Name);
    EXPECT_EQ(SUCCEEDED(Source.Result), Each.Opens) << std::hex << Source.Result;
  }
  Stream->Release();
}

// More playable tracks than a source holds streams: the file is refused whole (pins and streams
// never disagree), with nothing read out of bounds.
TEST_F(SourceOpen, MoreThan32TracksAreRefused) {
  ConnectedCore Core = ConnectFixture("tracks_over32");
  ASSERT_EQ(Core.Result, S_OK);
  EXPECT_GT(Core.Core->GetPinCount(), MXFSource::MaxStreams);
  SourceHold Source;
  OpenFixture(Source, "tracks_over32.mxf");
  EXPECT_EQ(Source.Result, MF_E_INVALID_FILE_FORMAT);
  EXPECT_EQ(Source->GetState(), MXFSource::STATE_SHUTDOWN);
}

// A file that is not MXF fails to open and leaves the source shut down; it then refuses every
// request, a second shutdown too.
TEST_F(SourceOpen, FailedOpenShutsDown) {
  const std::string Text = ScratchPath("not_mxf.mxf");
  WriteFile(Text, std::vector<uint8_t>(4096, 'x'));
  SourceHold Source;
  OpenSource(Source, nullptr, WideText(Text).c_str());
  EXPECT_TRUE(FAILED(Source.Result));
  EXPECT_EQ(Source->GetState(), MXFSource::STATE_SHUTDOWN);
  IMFPresentationDescriptor *Descriptor = nullptr;
  EXPECT_EQ(Source->CreatePresentationDescriptor(&Descriptor), MF_E_SHUTDOWN);
  IMFMediaEvent *Event = nullptr;
  EXPECT_EQ(Source->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event), MF_E_SHUTDOWN);
  EXPECT_EQ(Source->Shutdown(), MF_E_SHUTDOWN);
  DWORD Characteristics = 0;
  EXPECT_EQ(Source->GetCharacteristics(&Characteristics), MF_E_SHUTDOWN);
}

TEST_F(SourceOpen, CreateAndTheObjectCount) {
  EXPECT_EQ(MXFSource::Create(nullptr), E_POINTER);
  const LONG Before = MFHelpers::BaseObject::Count();
  {
    SourceHold Source;
    OpenFixture(Source, "pcm24.mxf");
    ASSERT_EQ(Source.Result, S_OK);
    // The source and its two streams (pictures and sound).
    EXPECT_EQ(MFHelpers::BaseObject::Count(), Before + 3);
    DWORD Characteristics = 0;
    EXPECT_EQ(Source->GetCharacteristics(&Characteristics), S_OK);
    EXPECT_EQ(Characteristics, static_cast<DWORD>(MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_CAN_PAUSE));
    // A source that is not open yet has no descriptor.
    SourceHold Fresh;
    ASSERT_EQ(MXFSource::Create(&Fresh.Source), S_OK);
    IMFPresentationDescriptor *Descriptor = nullptr;
    EXPECT_EQ(Fresh->CreatePresentationDescriptor(&Descriptor), MF_E_NOT_INITIALIZED);
    EXPECT_EQ(Fresh->Stop(), MF_E_NOT_INITIALIZED);
  }
  EXPECT_EQ(MFHelpers::BaseObject::Count(), Before);
}

} // namespace
