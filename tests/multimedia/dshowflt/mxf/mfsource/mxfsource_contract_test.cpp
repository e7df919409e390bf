// The media source and its streams driven directly by our contract client under Wine: the
// events and statuses of start, pause, stop and shutdown in every state, the samples each
// stream delivers against what the demultiplexer's pin makes of the same file, end of stream
// and end of presentation once, request tokens, rates and services.
#include "contractclient.h"
#include "pinsamples.h"

#include "mxfstream.h"

#include "baseobject.h"
#include "dmxcore.h"
#include "fixtures.h"
#include "opencore.h"
#include "outputpin.h"
#include "samplerecorder.h"

#include <gtest/gtest.h>

#include <mfapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qmtest;

class SourceContract : public MediaSourceTest {};

// The first fixture (in list order) whose source opens with at least Streams streams.
std::string FixtureWithStreams(size_t Streams) {
  for (const std::string &Name : FixtureNames()) {
    ConnectedCore Core = ConnectFixture(Name);
    if (SUCCEEDED(Core.Result) && Core.Core->GetPinCount() >= static_cast<LONG>(Streams) &&
        Core.Core->GetPinCount() <= MXFSource::MaxStreams)
      return Name + ".mxf";
  }
  return "";
}

// Opens the first fixture with a stream; its first selected stream and what its pin makes (at
// least 4 samples).
void OpenFirstSelected(ContractClient &Client, DWORD &Id, std::vector<RecordedSample> &Expected) {
  const std::string File = FixtureWithStreams(1);
  ASSERT_TRUE(Client.Open(File));
  Id = Client.SelectedIds().front();
  Expected = PinSamples(File.substr(0, File.size() - 4), Id);
  ASSERT_GE(Expected.size(), 4u);
}

// Opens File and starts it with VT_EMPTY, the streams of Selected (by id) selected and the others
// not, up to MESourceStarted.
void OpenAndStart(ContractClient &Client, const std::string &File, const std::vector<bool> &Selected) {
  ASSERT_TRUE(Client.Open(File));
  for (size_t Id = 0; Id < Selected.size(); Id++) Client.Select(static_cast<DWORD>(Id), Selected[Id]);
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Client.SourceEventsUntil(MESourceStarted);
}

TEST_F(SourceContract, StartFromStopWithEmptyOrZero) {
  const std::string File = FixtureWithStreams(1);
  ASSERT_FALSE(File.empty());
  for (bool Empty : {true, false}) {
    SCOPED_TRACE(Empty ? "VT_EMPTY" : "VT_I8 0");
    ContractClient Client;
    ASSERT_TRUE(Client.Open(File));
    const std::vector<DWORD> Selected = Client.SelectedIds();
    ASSERT_FALSE(Selected.empty());
    const LONGLONG Zero = 0;
    ASSERT_EQ(Client.Start(Empty ? nullptr : &Zero), S_OK);
    const std::vector<SeenEvent> Events = Client.SourceEventsUntil(MESourceStarted);
    std::vector<MediaEventType> Expected(Selected.size(), MENewStream);
    Expected.push_back(MESourceStarted);
    EXPECT_EQ(TypesOf(Events), Expected);
    const SeenEvent &Started = Events.back();
    EXPECT_EQ(Started.Status, S_OK);
    EXPECT_EQ(Started.ValueType, VT_I8);
    EXPECT_EQ(Started.Position, 0);
    EXPECT_FALSE(Started.HasActualStart);
    for (DWORD Id : Selected) {
      SCOPED_TRACE(Id);
      ASSERT_NE(Client.Stream(Id), nullptr);
      const std::vector<SeenEvent> StreamEvents = Client.StreamEventsUntil(Id, MEStreamStarted);
      ASSERT_EQ(StreamEvents.size(), 1u);
      EXPECT_EQ(StreamEvents[0].Position, 0);
    }
    EXPECT_EQ(Client.Source()->GetState(), MXFSource::STATE_STARTED);
  }
}

// Pause in every state, resume, restart while started, stop: each event with its status.
TEST_F(SourceContract, PauseResumeRestartStop) {
  ContractClient Client;
  ASSERT_TRUE(Client.Open(FixtureWithStreams(1)));
  const DWORD Id = Client.SelectedIds().front();
  MXFSource *Source = Client.Source();

  // Pause while stopped: refused in the event, the source paused all the same.
  ASSERT_EQ(Source->Pause(), S_OK);
  std::vector<SeenEvent> Events = Client.SourceEventsUntil(MESourcePaused);
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Status, MF_E_INVALID_STATE_TRANSITION);
  EXPECT_EQ(Source->GetState(), MXFSource::STATE_PAUSED);
  ASSERT_EQ(Source->Stop(), S_OK);
  Events = Client.SourceEventsUntil(MESourceStopped);
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Status, S_OK);

  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Client.SourceEventsUntil(MESourceStarted);
  Client.StreamEventsUntil(Id, MEStreamStarted);
  ASSERT_EQ(Source->Pause(), S_OK);
  Events = Client.SourceEventsUntil(MESourcePaused);
  EXPECT_EQ(Events.back().Status, S_OK);
  EXPECT_EQ(TypesOf(Client.StreamEventsUntil(Id, MEStreamPaused)), std::vector<MediaEventType>{MEStreamPaused});

  // Resuming with VT_EMPTY goes on where the source stands and says where.
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Events = Client.SourceEventsUntil(MESourceStarted);
  EXPECT_EQ(Events.front().Type, MEUpdatedStream);
  EXPECT_EQ(Events.back().Status, S_OK);
  EXPECT_TRUE(Events.back().HasActualStart);
  EXPECT_EQ(static_cast<LONGLONG>(Events.back().ActualStart), Events.back().Position);
  Client.StreamEventsUntil(Id, MEStreamStarted);

  // Started again while started: the same.
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Events = Client.SourceEventsUntil(MESourceStarted);
  EXPECT_EQ(Events.front().Type, MEUpdatedStream);
  EXPECT_TRUE(Events.back().HasActualStart);
  Client.StreamEventsUntil(Id, MEStreamStarted);

  ASSERT_EQ(Source->Stop(), S_OK);
  EXPECT_EQ(Client.SourceEventsUntil(MESourceStopped).back().Status, S_OK);
  EXPECT_EQ(TypesOf(Client.StreamEventsUntil(Id, MEStreamStopped)), std::vector<MediaEventType>{MEStreamStopped});
  EXPECT_EQ(Source->GetState(), MXFSource::STATE_STOPPED);
  // A stopped stream refuses requests: an error event on the source, the call itself succeeds.
  EXPECT_EQ(Client.Stream(Id)->RequestSample(nullptr), S_OK);
  Events = Client.SourceEventsUntil(MEError);
  EXPECT_EQ(Events.back().Status, MF_E_INVALIDREQUEST);
}

TEST_F(SourceContract, StartRefusals) {
  ContractClient Client;
  ASSERT_TRUE(Client.Open(FixtureWithStreams(1)));
  MXFSource *Source = Client.Source();
  PROPVARIANT Empty;
  PropVariantInit(&Empty);
  PROPVARIANT Double;
  PropVariantInit(&Double);
  Double.vt = VT_R8;
  const GUID OtherFormat = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(Source->Start(nullptr, nullptr, &Empty), E_INVALIDARG);
  EXPECT_EQ(Source->Start(Client.Descriptor(), nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(Source->Start(Client.Descriptor(), &OtherFormat, &Empty), MF_E_UNSUPPORTED_TIME_FORMAT);
  EXPECT_EQ(Source->Start(Client.Descriptor(), &GUID_NULL, &Double), MF_E_UNSUPPORTED_TIME_FORMAT);
  // Nothing selected.
  IMFPresentationDescriptor *None = nullptr;
  ASSERT_EQ(Client.Descriptor()->Clone(&None), S_OK);
  DWORD Count = 0;
  None->GetStreamDescriptorCount(&Count);
  for (DWORD Index = 0; Index < Count; Index++) None->DeselectStream(Index);
  EXPECT_EQ(Source->Start(None, nullptr, &Empty), E_INVALIDARG);
  None->Release();
  // A descriptor with another number of streams.
  IMFStreamDescriptor *Stream = nullptr;
  BOOL Selected = FALSE;
  ASSERT_EQ(Client.Descriptor()->GetStreamDescriptorByIndex(0, &Selected, &Stream), S_OK);
  IMFStreamDescriptor *Two[2] = {Stream, Stream};
  IMFPresentationDescriptor *Other = nullptr;
  ASSERT_EQ(MFCreatePresentationDescriptor(Count == 2 ? 1 : 2, Two, &Other), S_OK);
  Other->SelectStream(0);
  EXPECT_EQ(Source->Start(Other, nullptr, &Empty), E_INVALIDARG);
  Other->Release();
  Stream->Release();
  EXPECT_FALSE(HasEvent(Source));
}

// Every stream of every fixture, each selected alone and read to its end: the samples as the
// pin alone makes them, then one end of stream and one end of presentation; a request once the
// client has read past the end is refused with MF_E_END_OF_STREAM and no event (the platform's
// contract).
TEST_F(SourceContract, EveryStreamDeliversWhatItsPinMakes) {
  const std::vector<PlayableStream> All = PlayableStreams();
  ASSERT_FALSE(All.empty());
  for (const PlayableStream &Each : All) {
    const DWORD Id = Each.Id;
    SCOPED_TRACE(testing::Message() << Each.BaseName << " stream " << Id);
    const std::vector<RecordedSample> Expected = PinSamples(Each.BaseName, Id);
    ContractClient Client;
    std::vector<bool> Alone(Each.Streams, false);
    Alone[Id] = true;
    ASSERT_NO_FATAL_FAILURE(OpenAndStart(Client, Each.BaseName + ".mxf", Alone));
    Client.StreamEventsUntil(Id, MEStreamStarted);
    // In requests of up to 3 at a time, as a player asks ahead, never past the last sample:
    // the end of stream follows the last sample without a further request.
    std::vector<RecordedSample> Got;
    bool Ended = false;
    while (!Ended && Got.size() < Expected.size()) {
      const size_t Ask = std::min<size_t>(3, Expected.size() - Got.size());
      std::vector<RecordedSample> Part = Client.ReadSamples(Id, Ask, &Ended);
      Got.insert(Got.end(), Part.begin(), Part.end());
      if (Part.size() < Ask) break;
    }
    // A pin without samples ends at the first request.
    if (Expected.empty()) Client.ReadSamples(Id, 1, &Ended);
    ExpectSameSamples(Got, Expected);
    if (!Ended) {
      EXPECT_EQ(TypesOf(Client.StreamEventsUntil(Id, MEEndOfStream)), std::vector<MediaEventType>{MEEndOfStream});
    }
    EXPECT_EQ(TypesOf(Client.SourceEventsUntil(MEEndOfPresentation)),
              std::vector<MediaEventType>{MEEndOfPresentation});
    // Nothing more: one end of stream, one end of presentation. A client that has read the
    // stream's events past its end is refused, with no event.
    EXPECT_FALSE(HasEvent(Client.Stream(Id)));
    EXPECT_EQ(Client.Stream(Id)->RequestSample(nullptr), MF_E_END_OF_STREAM);
    Client.WaitIdle();
    EXPECT_FALSE(HasEvent(Client.Stream(Id)));
    EXPECT_FALSE(HasEvent(Client.Source()));
  }
}

// Started again with VT_EMPTY while playing, and after a pause: the stream goes on with the next
// samples and their times, as if it had never been asked; no sample is lost or repeated.
TEST_F(SourceContract, StartAgainWhilePlayingGoesOn) {
  ContractClient Client;
  DWORD Id = 0;
  std::vector<RecordedSample> Expected;
  OpenFirstSelected(Client, Id, Expected);
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Client.SourceEventsUntil(MESourceStarted);
  Client.StreamEventsUntil(Id, MEStreamStarted);
  std::vector<RecordedSample> Got = Client.ReadSamples(Id, 2);
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Client.SourceEventsUntil(MESourceStarted);
  Client.StreamEventsUntil(Id, MEStreamStarted);
  std::vector<RecordedSample> More = Client.ReadSamples(Id, 1);
  Got.insert(Got.end(), More.begin(), More.end());
  ASSERT_EQ(Client.Source()->Pause(), S_OK);
  Client.SourceEventsUntil(MESourcePaused);
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Client.SourceEventsUntil(MESourceStarted);
  Client.StreamEventsUntil(Id, MEStreamStarted);
  bool Ended = false;
  More = Client.ReadSamples(Id, Expected.size() - Got.size(), &Ended);
  Got.insert(Got.end(), More.begin(), More.end());
  ExpectSameSamples(Got, Expected);
  if (!Ended) Client.StreamEventsUntil(Id, MEEndOfStream);
}

// After a stop and a new start the stream begins again at the start, its first sample marked as
// a discontinuity; nothing read before the stop comes out.
TEST_F(SourceContract, StopThenStartBeginsAgain) {
  ContractClient Client;
  DWORD Id = 0;
  std::vector<RecordedSample> Expected;
  OpenFirstSelected(Client, Id, Expected);
  for (int Round = 0; Round < 2; Round++) {
    SCOPED_TRACE(Round);
    ASSERT_EQ(Client.Start(nullptr), S_OK);
    EXPECT_EQ(Client.SourceEventsUntil(MESourceStarted).back().Status, S_OK);
    Client.StreamEventsUntil(Id, MEStreamStarted);
    const std::vector<RecordedSample> Got = Client.ReadSamples(Id, 3);
    ExpectSameSamples(Got, std::vector<RecordedSample>(Expected.begin(), Expected.begin() + 3));
    ASSERT_EQ(Client.Source()->Stop(), S_OK);
    Client.SourceEventsUntil(MESourceStopped);
    Client.StreamEventsUntil(Id, MEStreamStopped);
  }
}

// The seeks of SeeksWithI8 on one file.
void SeeksWithI8On(const char *File) {
  ContractClient Client;
  ASSERT_TRUE(Client.Open(File));
  UINT64 Duration = 0;
  ASSERT_EQ(Client.Descriptor()->GetUINT64(MF_PD_DURATION, &Duration), S_OK);
  const std::vector<DWORD> Selected = Client.SelectedIds();
  ASSERT_FALSE(Selected.empty());
  const LONGLONG Targets[] = {static_cast<LONGLONG>(Duration / 2), static_cast<LONGLONG>(Duration / 4), 0};
  for (size_t Round = 0; Round < 3; Round++) {
    SCOPED_TRACE(Round);
    const LONGLONG Target = Targets[Round];
    const MediaEventType SourceEvent = Round == 0 ? MESourceStarted : MESourceSeeked;
    const MediaEventType StreamEvent = Round == 0 ? MEStreamStarted : MEStreamSeeked;
    ASSERT_EQ(Client.Start(&Target), S_OK);
    const std::vector<SeenEvent> Events = Client.SourceEventsUntil(SourceEvent);
    EXPECT_EQ(Events.back().Status, S_OK);
    EXPECT_EQ(Events.back().ValueType, VT_I8);
    EXPECT_EQ(Events.back().Position, Target);
    for (DWORD Id : Selected) {
      SCOPED_TRACE(Id);
      const std::vector<SeenEvent> Seeked = Client.StreamEventsUntil(Id, StreamEvent);
      EXPECT_EQ(Seeked.back().Position, Target);
      const std::vector<RecordedSample> First = Client.ReadSamples(Id, 2);
      ASSERT_EQ(First.size(), 2u);
      EXPECT_EQ(First[0].Discontinuity, 1);
      EXPECT_EQ(First[1].Discontinuity, 0);
      EXPECT_LE(First[0].Time, Target);
    }
  }
}

// Starts with VT_I8: from stopped a start (MESourceStarted, MEStreamStarted) at the position
// asked for, while playing a seek (MESourceSeeked, MEStreamSeeked) with the position the core
// reached; the first sample after each is a discontinuity and starts no later than asked. On a
// frame-wrapped file and on clip-wrapped pictures (OP-Atom, one element cut by its index).
TEST_F(SourceContract, SeeksWithI8) {
  for (const char *File : {"mpeg2_longgop_pcm.mxf", "opatom_mpeg2.mxf"}) {
    SCOPED_TRACE(File);
    SeeksWithI8On(File);
  }
}

// A stream newly selected by a start with VT_EMPTY while the source plays, and every stream at a
// seek to the position where the source stands: each starts at the source's position (its pin
// moved there), not where its pin's cursor happened to stand. mpeg2_longgop_pcm: the sound
// elements are 1/25 s each and indexed; the pictures' key frames are packets 0, 10, 22 and 34
// of ffprobe's list (pins' samples as the demultiplexer alone makes them).
TEST_F(SourceContract, NewlySelectedStreamsStartAtTheSourcesPosition) {
  const std::vector<RecordedSample> Pictures = PinSamples("mpeg2_longgop_pcm", 0);
  const std::vector<RecordedSample> Sound = PinSamples("mpeg2_longgop_pcm", 1);
  ContractClient Client;
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(Client, "mpeg2_longgop_pcm.mxf", {true, false}));
  Client.StreamEventsUntil(0, MEStreamStarted);
  std::vector<RecordedSample> Got = Client.ReadSamples(0, 14);
  ASSERT_EQ(Got.size(), 14u);

  // The sound joins while the pictures play on.
  Client.Select(1, true);
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  const std::vector<SeenEvent> Events = Client.SourceEventsUntil(MESourceStarted);
  std::vector<MediaEventType> Types = TypesOf(Events);
  EXPECT_NE(std::find(Types.begin(), Types.end(), MEUpdatedStream), Types.end());
  EXPECT_NE(std::find(Types.begin(), Types.end(), MENewStream), Types.end());
  ASSERT_TRUE(Events.back().HasActualStart);
  const LONGLONG Position = static_cast<LONGLONG>(Events.back().ActualStart);
  // The pictures were read past their second key frame (packet 10, 0.4 s).
  EXPECT_GE(Position, 4400000);
  Client.StreamEventsUntil(0, MEStreamStarted);
  Client.StreamEventsUntil(1, MEStreamStarted);
  const std::vector<RecordedSample> Joined = Client.ReadSamples(1, 2);
  ASSERT_EQ(Joined.size(), 2u);
  const RecordedSample *Expected = SampleAt(Sound, Position);
  ASSERT_NE(Expected, nullptr);
  SCOPED_TRACE(Joined[0].Describe());
  EXPECT_EQ(Joined[0].Time, Expected->Time);
  EXPECT_EQ(Joined[0].Hash, Expected->Hash);
  EXPECT_EQ(Joined[0].Discontinuity, 1);
  EXPECT_EQ(Joined[1].Time, Expected[1].Time);
  EXPECT_EQ(Joined[1].Hash, Expected[1].Hash);
  // The pictures go on where they were, nothing lost or repeated.
  const std::vector<RecordedSample> More = Client.ReadSamples(0, 2);
  Got.insert(Got.end(), More.begin(), More.end());
  ExpectSameSamples(Got, std::vector<RecordedSample>(Pictures.begin(), Pictures.begin() + 16));

  // A seek to the position where the source stands: both streams begin again there, the
  // pictures at the key frame at or before it, each sample with the time of its own bytes.
  LONGLONG Here = 0;
  ASSERT_EQ(Client.Source()->Core()->GetPositions(&Here), S_OK);
  ASSERT_EQ(Client.Start(&Here), S_OK);
  EXPECT_EQ(Client.SourceEventsUntil(MESourceSeeked).back().Position, Here);
  for (DWORD Id : {DWORD{0}, DWORD{1}}) {
    SCOPED_TRACE(Id);
    Client.StreamEventsUntil(Id, MEStreamSeeked);
    const std::vector<RecordedSample> First = Client.ReadSamples(Id, 1);
    ASSERT_EQ(First.size(), 1u);
    const RecordedSample *At = SampleAt(Id == 0 ? Pictures : Sound, Here);
    ASSERT_NE(At, nullptr);
    EXPECT_EQ(First[0].Time, At->Time);
    EXPECT_EQ(First[0].Hash, At->Hash);
    EXPECT_EQ(First[0].Discontinuity, 1);
  }
}

// A seek to where the source stands on a file without an index (openheader.mxf: no index
// table, so no pin can reach a time but 0) lands at the start as any other seek there does: the
// events say 0 and each stream begins again with its first sample, not with the time asked.
TEST_F(SourceContract, ASeekToWhereTheSourceStandsWithoutAnIndexGoesToTheStart) {
  ContractClient Client;
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(Client, "openheader.mxf", {true, true}));
  for (DWORD Id : {DWORD{0}, DWORD{1}}) {
    Client.StreamEventsUntil(Id, MEStreamStarted);
    ASSERT_EQ(Client.ReadSamples(Id, 3).size(), 3u);
  }
  LONGLONG Here = 0;
  ASSERT_EQ(Client.Source()->Core()->GetPositions(&Here), S_OK);
  ASSERT_GT(Here, 0);
  ASSERT_EQ(Client.Start(&Here), S_OK);
  EXPECT_EQ(Client.SourceEventsUntil(MESourceSeeked).back().Position, 0);
  for (DWORD Id : {DWORD{0}, DWORD{1}}) {
    SCOPED_TRACE(Id);
    EXPECT_EQ(Client.StreamEventsUntil(Id, MEStreamSeeked).back().Position, 0);
    const std::vector<RecordedSample> First = Client.ReadSamples(Id, 1);
    ASSERT_EQ(First.size(), 1u);
    const std::vector<RecordedSample> Expected = PinSamples("openheader", Id);
    ASSERT_FALSE(Expected.empty());
    SCOPED_TRACE(First[0].Describe());
    EXPECT_EQ(First[0].Time, Expected[0].Time);
    EXPECT_EQ(First[0].Hash, Expected[0].Hash);
    EXPECT_EQ(First[0].Discontinuity, 1);
  }
}

// With two streams selected, each read to its own end in turn: the first end does not end the
// other, which still delivers every sample; end of presentation comes once, after both.
TEST_F(SourceContract, EndOfPresentationOnceAfterEveryStream) {
  const std::string File = FixtureWithStreams(2);
  if (File.empty()) GTEST_SKIP() << "no fixture opens with two streams yet";
  const std::string Base = File.substr(0, File.size() - 4);
  ContractClient Client;
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(Client, File, {true, true}));
  for (DWORD Id : {0u, 1u}) {
    SCOPED_TRACE(Id);
    Client.StreamEventsUntil(Id, MEStreamStarted);
    const std::vector<RecordedSample> Expected = PinSamples(Base, Id);
    // Exactly as many requests as samples: one more could come after the end and be refused.
    bool Ended = false;
    std::vector<RecordedSample> Got = Client.ReadSamples(Id, std::max<size_t>(Expected.size(), 1), &Ended);
    ExpectSameSamples(Got, Expected);
    if (!Ended) {
      EXPECT_EQ(TypesOf(Client.StreamEventsUntil(Id, MEEndOfStream)), std::vector<MediaEventType>{MEEndOfStream});
    }
    if (Id == 0) {
      EXPECT_FALSE(HasEvent(Client.Source())) << "end of presentation after one stream";
    }
  }
  EXPECT_EQ(TypesOf(Client.SourceEventsUntil(MEEndOfPresentation)), std::vector<MediaEventType>{MEEndOfPresentation});
  EXPECT_FALSE(HasEvent(Client.Source()));
}

// Tokens come back on their samples, oldest first; a null token leaves none. A stream the last
// start deselected refuses requests through an error event.
TEST_F(SourceContract, TokensAndDeselectedStreams) {
  const std::string File = FixtureWithStreams(2);
  if (File.empty()) GTEST_SKIP() << "no fixture opens with two streams yet";
  ContractClient Client;
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(Client, File, {true, true}));
  IMFMediaStream *Stream = Client.Stream(0);
  Client.StreamEventsUntil(0, MEStreamStarted);
  IUnknown *Tokens[3] = {};
  for (IUnknown *&Token : Tokens) ASSERT_EQ(MFCreateAttributes(reinterpret_cast<IMFAttributes **>(&Token), 0), S_OK);
  for (IUnknown *Token : Tokens) ASSERT_EQ(Stream->RequestSample(Token), S_OK);
  ASSERT_EQ(Stream->RequestSample(nullptr), S_OK);
  for (IUnknown *Token : Tokens) {
    const std::vector<SeenEvent> Events = EventsUntil(Stream, MEMediaSample);
    ASSERT_FALSE(Events.empty());
    EXPECT_TRUE(Events.back().HasToken);
    EXPECT_EQ(Events.back().Token, Token);
  }
  const std::vector<SeenEvent> Last = EventsUntil(Stream, MEMediaSample);
  ASSERT_FALSE(Last.empty());
  EXPECT_FALSE(Last.back().HasToken);
  for (IUnknown *Token : Tokens) Token->Release();

  Client.Select(1, false);
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Client.SourceEventsUntil(MESourceStarted);
  EXPECT_EQ(Client.Stream(1)->RequestSample(nullptr), S_OK);
  const std::vector<SeenEvent> Error = Client.SourceEventsUntil(MEError);
  EXPECT_EQ(Error.back().Status, MF_E_INVALIDREQUEST);
}

// Shutdown in every state: afterwards every request of the source and of its streams is refused
// with MF_E_SHUTDOWN, and once the client lets everything go the module counts no object.
TEST_F(SourceContract, ShutdownInEveryState) {
  const LONG Before = MFHelpers::BaseObject::Count();
  const std::string File = FixtureWithStreams(1);
  enum Stage { Created, Stopped, Started, Requesting, Paused };
  for (Stage At : {Created, Stopped, Started, Requesting, Paused}) {
    SCOPED_TRACE(static_cast<int>(At));
    {
      ContractClient Client;
      IMFMediaStream *Stream = nullptr;
      MXFSource *Source = nullptr;
      SourceHold Fresh;
      if (At == Created) {
        ASSERT_EQ(MXFSource::Create(&Fresh.Source), S_OK);
        Source = Fresh.Source;
      } else {
        ASSERT_TRUE(Client.Open(File));
        Source = Client.Source();
      }
      if (At >= Started) {
        ASSERT_EQ(Client.Start(nullptr), S_OK);
        Client.SourceEventsUntil(MESourceStarted);
        Stream = Client.Stream(Client.SelectedIds().front());
        ASSERT_NE(Stream, nullptr);
      }
      if (At == Requesting)
        for (int Index = 0; Index < 4; Index++) Stream->RequestSample(nullptr);
      if (At == Paused) {
        ASSERT_EQ(Source->Pause(), S_OK);
        Client.SourceEventsUntil(MESourcePaused);
      }
      ASSERT_EQ(Source->Shutdown(), S_OK);
      EXPECT_EQ(Source->GetState(), MXFSource::STATE_SHUTDOWN);
      PROPVARIANT Empty;
      PropVariantInit(&Empty);
      IMFPresentationDescriptor *Descriptor = Client.Descriptor();
      if (Descriptor) {
        EXPECT_EQ(Source->Start(Descriptor, nullptr, &Empty), MF_E_SHUTDOWN);
      }
      EXPECT_EQ(Source->Pause(), MF_E_SHUTDOWN);
      EXPECT_EQ(Source->Stop(), MF_E_SHUTDOWN);
      IMFMediaEvent *Event = nullptr;
      EXPECT_EQ(Source->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event), MF_E_SHUTDOWN);
      EXPECT_EQ(Source->QueueEvent(MEError, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
      IMFPresentationDescriptor *Made = nullptr;
      EXPECT_EQ(Source->CreatePresentationDescriptor(&Made), MF_E_SHUTDOWN);
      EXPECT_EQ(Source->Shutdown(), MF_E_SHUTDOWN);
      if (Stream) {
        EXPECT_EQ(Stream->RequestSample(nullptr), MF_E_SHUTDOWN);
        EXPECT_EQ(Stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event), MF_E_SHUTDOWN);
        IMFMediaSource *Back = nullptr;
        EXPECT_EQ(Stream->GetMediaSource(&Back), MF_E_SHUTDOWN);
      }
    }
    // The work queue may still hold items of the source's queue; they end with it.
    for (int Wait = 0; Wait < 2000 && MFHelpers::BaseObject::Count() != Before; Wait++) Sleep(1);
    EXPECT_EQ(MFHelpers::BaseObject::Count(), Before);
  }
}

TEST_F(SourceContract, InterfacesRatesAndServices) {
  ContractClient Client;
  ASSERT_TRUE(Client.Open(FixtureWithStreams(1)));
  MXFSource *Source = Client.Source();
  struct Row {
    const char *Name;
    IID Iid;
    bool Answered;
  } Rows[] = {
      {"IUnknown", IID_IUnknown, true},           {"IMFMediaEventGenerator", IID_IMFMediaEventGenerator, true},
      {"IMFMediaSource", IID_IMFMediaSource, true}, {"IMFRateControl", IID_IMFRateControl, true},
      {"IMFRateSupport", IID_IMFRateSupport, true}, {"IMFGetService", IID_IMFGetService, true},
      {"IQMFMxfSource", IID_IQMFMxfSource, true},   {"IDispatch", IID_IDispatch, false},
      {"IMFMediaStream", IID_IMFMediaStream, false},
  };
  for (const Row &Each : Rows) {
    SCOPED_TRACE(Each.Name);
    IUnknown *Object = nullptr;
    EXPECT_EQ(Source->QueryInterface(Each.Iid, reinterpret_cast<void **>(&Object)),
              Each.Answered ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(Object != nullptr, Each.Answered);
    if (Object) Object->Release();
  }
  IMFRateControl *Control = nullptr;
  ASSERT_EQ(Source->GetService(MF_RATE_CONTROL_SERVICE, IID_IMFRateControl, reinterpret_cast<void **>(&Control)), S_OK);
  IMFRateSupport *Support = nullptr;
  ASSERT_EQ(Source->GetService(MF_RATE_CONTROL_SERVICE, IID_IMFRateSupport, reinterpret_cast<void **>(&Support)), S_OK);
  void *Other = nullptr;
  EXPECT_EQ(Source->GetService(MR_BUFFER_SERVICE, IID_IUnknown, &Other), MF_E_UNSUPPORTED_SERVICE);

  float Rate = 0;
  EXPECT_EQ(Support->GetSlowestRate(MFRATE_FORWARD, FALSE, &Rate), S_OK);
  EXPECT_EQ(Rate, 1.0f);
  EXPECT_EQ(Support->GetFastestRate(MFRATE_FORWARD, FALSE, &Rate), S_OK);
  EXPECT_EQ(Rate, 1.0f);
  EXPECT_EQ(Support->GetFastestRate(MFRATE_REVERSE, FALSE, &Rate), MF_E_REVERSE_UNSUPPORTED);
  EXPECT_EQ(Support->GetSlowestRate(MFRATE_FORWARD, TRUE, &Rate), MF_E_THINNING_UNSUPPORTED);
  EXPECT_EQ(Support->GetSlowestRate(MFRATE_FORWARD, FALSE, nullptr), E_POINTER);
  // Supported: 0 and 1 only, although SetRate takes more.
  struct RateRow {
    BOOL Thin;
    float Rate;
    HRESULT Supported, Set;
  } Rates[] = {
      {FALSE, 0.0f, S_OK, S_OK},
      {FALSE, 1.0f, S_OK, S_OK},
      {FALSE, 2.0f, MF_E_UNSUPPORTED_RATE, S_OK},
      {FALSE, 0.25f, MF_E_UNSUPPORTED_RATE, S_OK},
      {FALSE, 1.5f, MF_E_UNSUPPORTED_RATE, MF_E_UNSUPPORTED_RATE},
      {FALSE, -1.0f, MF_E_REVERSE_UNSUPPORTED, MF_E_REVERSE_UNSUPPORTED},
      {TRUE, 1.0f, MF_E_THINNING_UNSUPPORTED, S_OK},
  };
  for (const RateRow &Each : Rates) {
    SCOPED_TRACE(testing::Message() << Each.Rate << (Each.Thin ? " thin" : ""));
    EXPECT_EQ(Support->IsRateSupported(Each.Thin, Each.Rate, nullptr), Each.Supported);
    EXPECT_EQ(Control->SetRate(Each.Thin, Each.Rate), Each.Set);
    if (Each.Set == S_OK) {
      const std::vector<SeenEvent> Events = Client.SourceEventsUntil(MESourceRateChanged);
      ASSERT_EQ(Events.size(), 1u);
      EXPECT_EQ(Events[0].ValueType, VT_R4);
      EXPECT_EQ(Events[0].Rate, Each.Rate);
    }
  }
  EXPECT_FALSE(HasEvent(Source));
  EXPECT_EQ(Control->GetRate(nullptr, nullptr), E_POINTER);
  // The rate the core keeps: 2 is taken, 0 is not.
  ASSERT_EQ(Control->SetRate(FALSE, 2.0f), S_OK);
  EXPECT_EQ(Control->GetRate(nullptr, &Rate), S_OK);
  EXPECT_EQ(Rate, 2.0f);
  ASSERT_EQ(Control->SetRate(FALSE, 0.0f), S_OK);
  EXPECT_EQ(Control->GetRate(nullptr, &Rate), S_OK);
  EXPECT_EQ(Rate, 2.0f);
  Client.SourceEventsUntil(MESourceRateChanged);
  Client.SourceEventsUntil(MESourceRateChanged);
  Control->Release();
  Support->Release();
}

} // namespace
