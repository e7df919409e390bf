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

// The sample at Time of a stream's whole run, and the Count that follow it.
std::vector<RecordedSample> SamplesFrom(const std::vector<RecordedSample> &All, LONGLONG Time, size_t Count) {
  const RecordedSample *First = SampleAt(All, Time);
  EXPECT_NE(First, nullptr);
  if (!First) return {};
  const size_t Index = static_cast<size_t>(First - All.data());
  return std::vector<RecordedSample>(All.begin() + Index, All.begin() + std::min(All.size(), Index + Count));
}

// The first samples after a start at a position: those of the file at that time, the first one
// marked as a discontinuity.
void ExpectSamplesFrom(const std::vector<RecordedSample> &Got, const std::vector<RecordedSample> &All,
                       LONGLONG Time) {
  const std::vector<RecordedSample> Expected = SamplesFrom(All, Time, Got.size());
  ASSERT_EQ(Got.size(), Expected.size());
  for (size_t Index = 0; Index < Got.size(); Index++) {
    SCOPED_TRACE(testing::Message() << Index << ": " << Got[Index].Describe());
    EXPECT_EQ(Got[Index].Time, Expected[Index].Time);
    EXPECT_EQ(Got[Index].Size, Expected[Index].Size);
    EXPECT_EQ(Got[Index].Hash, Expected[Index].Hash);
    EXPECT_EQ(Got[Index].Discontinuity, Index == 0 ? 1 : 0);
  }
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
    ExpectSamplesFrom(Got, Sound, Target);
  }
}

} // namespace
