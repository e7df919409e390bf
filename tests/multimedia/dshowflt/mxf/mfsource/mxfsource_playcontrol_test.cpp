// The media source driven off the happy path, as players drive it: seeks from paused, stopped
// and started with requests waiting, seeks near the end, and clients that ask again as soon as
// each sample arrives. mpeg2_longgop_pcm (ffmpeg): 40 pictures and 40 sound elements of 1/25 s,
// 1.6 s; the pictures' key frames are packets 0, 10, 22 and 34 of ffprobe's list. Expected
// samples are what the demultiplexer's pin alone makes of the file.
#include "contractclient.h"
#include "pinsamples.h"

#include <gtest/gtest.h>

#include <mferror.h>

#include <vector>

namespace {

using namespace qmtest;

class PlayControl : public MediaSourceTest {};

const char *const TwoStreams = "mpeg2_longgop_pcm";

// The first samples after a start at a position: those of the file from All[First] on, the first
// one marked as a discontinuity.
void ExpectSamplesAt(const std::vector<RecordedSample> &Got, const std::vector<RecordedSample> &All, size_t First) {
  ASSERT_LE(First + Got.size(), All.size());
  for (size_t Index = 0; Index < Got.size(); Index++) {
    SCOPED_TRACE(testing::Message() << Index << ": " << Got[Index].Describe());
    const RecordedSample &Expected = All[First + Index];
    EXPECT_EQ(Got[Index].Time, Expected.Time);
    EXPECT_EQ(Got[Index].Size, Expected.Size);
    EXPECT_EQ(Got[Index].Hash, Expected.Hash);
    EXPECT_EQ(Got[Index].Discontinuity, Index == 0 ? 1 : 0);
  }
}

// Where a start at Time lands in a pin's run: its last clean point timed at or before Time.
size_t LandingIndex(const std::vector<RecordedSample> &All, LONGLONG Time) {
  size_t Found = 0;
  for (size_t Index = 0; Index < All.size(); Index++)
    if (All[Index].CleanPoint == 1 && All[Index].HasTime && All[Index].Time <= Time) Found = Index;
  return Found;
}

// A start at a position from paused (with two requests made while paused), from stopped and
// from started: the requests are answered with the samples at the new position, the first a
// discontinuity. Scrubbing a paused picture is the commonest seek there is; its requests were
// once kept and never asked of the pin.
TEST_F(PlayControl, AStartAtAPositionAnswersTheRequestsFromPausedStoppedAndStarted) {
  const std::vector<RecordedSample> Sound = PinSamples(TwoStreams, 1);
  const LONGLONG Target = 8000000;
  enum From { Paused, Stopped, Started };
  for (From Each : {Paused, Stopped, Started}) {
    SCOPED_TRACE(Each == Paused ? "paused" : Each == Stopped ? "stopped" : "started");
    ContractClient Client;
    ASSERT_TRUE(Client.Open(std::string(TwoStreams) + ".mxf"));
    Client.Select(0, false);
    ASSERT_EQ(Client.Start(nullptr), S_OK);
    Client.SourceEventsUntil(MESourceStarted);
    Client.StreamEventsUntil(1, MEStreamStarted);
    ASSERT_EQ(Client.ReadSamples(1, 2).size(), 2u);
    IMFMediaStream *Stream = Client.Stream(1);
    if (Each == Paused) {
      ASSERT_EQ(Client.Source()->Pause(), S_OK);
      Client.SourceEventsUntil(MESourcePaused);
      Client.StreamEventsUntil(1, MEStreamPaused);
      ASSERT_EQ(Stream->RequestSample(nullptr), S_OK);
      ASSERT_EQ(Stream->RequestSample(nullptr), S_OK);
    } else if (Each == Stopped) {
      ASSERT_EQ(Client.Source()->Stop(), S_OK);
      Client.SourceEventsUntil(MESourceStopped);
      Client.StreamEventsUntil(1, MEStreamStopped);
    }
    ASSERT_EQ(Client.Start(&Target), S_OK);
    // From stopped a start at a position is a start, else a seek.
    EXPECT_EQ(Client.SourceEventsUntil(Each == Stopped ? MESourceStarted : MESourceSeeked).back().Position, Target);
    EXPECT_EQ(Client.StreamEventsUntil(1, Each == Stopped ? MEStreamStarted : MEStreamSeeked).back().Position,
              Target);
    const std::vector<RecordedSample> Got = Each == Paused ? Client.TakeSamples(1, 2) : Client.ReadSamples(1, 2);
    ExpectSamplesAt(Got, Sound, LandingIndex(Sound, Target));
  }
}

// A seek near the end while the end of a stream sent before it still waits in the source's
// queue (a request on the application's thread beats the seek's operation, as the test makes
// sure by holding the source's lock over both): that end belongs to the start before, so each
// stream ends once after the seek, at the file's real end, and the presentation once, after
// the last of them. The stale end once used up the new start's count: the presentation ended
// right after the seek (one stream) or when the first stream ended (two).
TEST_F(PlayControl, ASeekNearTheEndEndsEachStreamAndThePresentationOnceAtTheRealEnd) {
  const std::vector<RecordedSample> Pins[2] = {PinSamples(TwoStreams, 0), PinSamples(TwoStreams, 1)};
  // 1.44 s: the last 4 sound elements, the pictures from the key frame at 1.36 s.
  const LONGLONG NearEnd = 14400000;
  ASSERT_EQ(LandingIndex(Pins[0], NearEnd), 34u);
  ASSERT_EQ(LandingIndex(Pins[1], NearEnd), 36u);
  for (bool BothStreams : {false, true}) {
    SCOPED_TRACE(BothStreams ? "two streams" : "sound alone");
    ContractClient Client;
    ASSERT_TRUE(Client.Open(std::string(TwoStreams) + ".mxf"));
    Client.Select(0, BothStreams);
    const std::vector<DWORD> Ids = Client.SelectedIds();
    ASSERT_EQ(Client.Start(nullptr), S_OK);
    Client.SourceEventsUntil(MESourceStarted);
    for (DWORD Id : Ids) Client.StreamEventsUntil(Id, MEStreamStarted);
    // The sound read to its last sample, which waits (its end found) until asked for.
    const std::vector<RecordedSample> &Sound = Pins[1];
    ASSERT_EQ(Client.ReadSamples(1, Sound.size() - 1).size(), Sound.size() - 1);
    Client.WaitIdle();
    {
      ScopedLock Guard(Client.Source()->Lock());
      ASSERT_EQ(Client.Start(&NearEnd), S_OK);
      ASSERT_EQ(Client.Stream(1)->RequestSample(nullptr), S_OK);
    }
    EXPECT_EQ(TypesOf(Client.StreamEventsUntil(1, MEStreamSeeked)),
              (std::vector<MediaEventType>{MEMediaSample, MEEndOfStream, MEStreamSeeked}));
    Client.SourceEventsUntil(MESourceSeeked);
    if (BothStreams) Client.StreamEventsUntil(0, MEStreamSeeked);
    Client.WaitIdle();
    EXPECT_FALSE(HasEvent(Client.Source())) << "the presentation ended at the seek";

    for (size_t Index = 0; Index < Ids.size(); Index++) {
      const DWORD Id = Ids[Index];
      SCOPED_TRACE(Id);
      // Exactly as many requests as samples are left: the last one ends the stream.
      const size_t First = LandingIndex(Pins[Id], NearEnd);
      ExpectSamplesAt(Client.ReadSamples(Id, Pins[Id].size() - First), Pins[Id], First);
      EXPECT_EQ(TypesOf(Client.StreamEventsUntil(Id, MEEndOfStream)), std::vector<MediaEventType>{MEEndOfStream});
      Client.WaitIdle();
      if (Index + 1 < Ids.size()) {
        EXPECT_FALSE(HasEvent(Client.Source())) << "the presentation ended before its last stream";
      }
    }
    EXPECT_EQ(TypesOf(Client.SourceEventsUntil(MEEndOfPresentation)),
              std::vector<MediaEventType>{MEEndOfPresentation});
    Client.WaitIdle();
    EXPECT_FALSE(HasEvent(Client.Source()));
    for (DWORD Id : Ids) {
      EXPECT_FALSE(HasEvent(Client.Stream(Id)));
    }
  }
}

// A client that asks again as soon as each sample arrives, on both streams, 100 plays: every
// request it makes before it has read MEEndOfStream is taken (it often beats that event), one
// after it is refused with MF_E_END_OF_STREAM; no error event ever reaches the source (a
// session takes one as fatal), every sample comes, each stream ends once and the presentation
// once.
TEST_F(PlayControl, AClientThatAsksOnEverySampleSeesNoErrorInAHundredPlays) {
  const std::vector<RecordedSample> Pins[2] = {PinSamples(TwoStreams, 0), PinSamples(TwoStreams, 1)};
  for (int Play = 0; Play < 100 && !HasFailure(); Play++) {
    SCOPED_TRACE(Play);
    ContractClient Client;
    ASSERT_TRUE(Client.Open(std::string(TwoStreams) + ".mxf"));
    ASSERT_EQ(Client.Start(nullptr), S_OK);
    Client.SourceEventsUntil(MESourceStarted);
    for (DWORD Id : {DWORD{0}, DWORD{1}}) {
      SCOPED_TRACE(Id);
      IMFMediaStream *Stream = Client.Stream(Id);
      ASSERT_NE(Stream, nullptr);
      Client.StreamEventsUntil(Id, MEStreamStarted);
      ASSERT_EQ(Stream->RequestSample(nullptr), S_OK);
      ASSERT_EQ(Stream->RequestSample(nullptr), S_OK);
      size_t Samples = 0;
      for (;;) {
        const SeenEvent Seen = NextEvent(Stream);
        ASSERT_NE(Seen.Type, MEUnknown) << "after " << Samples << " samples";
        if (Seen.Type == MEEndOfStream) break;
        if (Seen.Type != MEMediaSample) continue;
        Samples++;
        ASSERT_EQ(Stream->RequestSample(nullptr), S_OK);
      }
      EXPECT_EQ(Samples, Pins[Id].size());
      EXPECT_FALSE(HasEvent(Stream));
      EXPECT_EQ(Stream->RequestSample(nullptr), MF_E_END_OF_STREAM);
    }
    const std::vector<SeenEvent> Events = Client.SourceEventsUntil(MEEndOfPresentation);
    EXPECT_EQ(TypesOf(Events), std::vector<MediaEventType>{MEEndOfPresentation});
    Client.WaitIdle();
    EXPECT_FALSE(HasEvent(Client.Source()));
  }
}

} // namespace
