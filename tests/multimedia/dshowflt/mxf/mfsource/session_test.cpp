// The media source under Media Foundation's media session, as a player drives it (Wine's
// session, sample-grabber sinks on each stream's own type, the clock ignored): played to its end
// with no error, each stream's samples are ffprobe's packets and the demultiplexer's own samples;
// stopped or paused, then started at a position, the first sample of each stream is the one of
// that position. Wine's session cannot seek while it runs.
#include "pinsamples.h"
#include "sessionclient.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <mfapi.h>

namespace {

using namespace qmtest;

class MediaSession : public MediaSourceTest {};

// Samples and bytes of ffprobe's packets of one stream.
std::pair<size_t, int64_t> PacketTotals(const std::string &Fixture, int Stream) {
  size_t Count = 0;
  int64_t Bytes = 0;
  for (const FfprobePacket &Packet : ReadFfprobePackets(Fixture))
    if (Packet.Stream == Stream) {
      Count++;
      Bytes += Packet.Size;
    }
  return {Count, Bytes};
}

int64_t TotalBytes(const std::vector<RecordedSample> &Samples) {
  int64_t Bytes = 0;
  for (const RecordedSample &Sample : Samples) Bytes += Sample.Size;
  return Bytes;
}

// One stream of the session: its id, ffprobe's stream, and our bytes per ffprobe byte (24-bit
// sound is narrowed to 16).
struct StreamRow {
  DWORD Id;
  int Probe;
  int64_t Num, Den;
};
struct PlayRow {
  const char *Fixture;
  bool Transforms; // for the files with samples without a time
  std::vector<StreamRow> Streams;
};

// Fixtures whose samples all carry times straight into the grabbers, and those with
// predicted pictures or A-law through the pass-through transform (MPEG-2 long GOP with AES3,
// GStreamer's H.264 with MPEG audio, MPEG-2 with AC-3, JPEG 2000 with A-law). The DV picture of
// dv25 is not selected; GStreamer's MPEG-4 Visual has no pin of ours.
TEST_F(MediaSession, PlaysToTheEndAsFfprobesPackets) {
  const PlayRow Rows[] = {
      {"mpeg2_intra", false, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
      {"dv25", false, {{1, 1, 1, 1}}},
      {"j2k_1080", false, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
      {"gst_bwf", false, {{0, 0, 2, 3}}},
      {"gst_mpeg4_mp3", false, {{0, 1, 1, 1}}},
      {"mpeg2_longgop_pcm", true, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
      {"gst_h264_mp2", true, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
      {"gst_mpeg2_ac3", true, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
      {"gst_j2k_alaw", true, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
  };
  for (const PlayRow &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    SessionClient Client;
    ASSERT_TRUE(Client.Open(std::string(R.Fixture) + ".mxf", R.Transforms));
    Client.Start(nullptr);
    Client.WaitForEnd();
    EXPECT_FALSE(Client.HadError());
    std::vector<DWORD> Ids;
    for (const StreamRow &Stream : R.Streams) Ids.push_back(Stream.Id);
    EXPECT_EQ(Client.StreamIds(), Ids);
    for (const StreamRow &Stream : R.Streams) {
      SCOPED_TRACE(testing::Message() << "stream " << Stream.Id);
      const std::vector<RecordedSample> Got = Client.Samples(Stream.Id);
      const std::pair<size_t, int64_t> Packets = PacketTotals(R.Fixture, Stream.Probe);
      EXPECT_EQ(Got.size(), Packets.first);
      EXPECT_EQ(TotalBytes(Got) * Stream.Den, Packets.second * Stream.Num);
      // Each sample as the demultiplexer makes it; those the transform stamped keep only their
      // bytes.
      const std::vector<RecordedSample> Expected = PinSamples(R.Fixture, Stream.Id);
      ASSERT_EQ(Got.size(), Expected.size());
      LONG Untimed = 0;
      for (size_t Index = 0; Index < Got.size(); Index++) {
        SCOPED_TRACE(testing::Message() << "sample " << Index << ": " << Got[Index].Describe() << ", expected "
                                        << Expected[Index].Describe());
        EXPECT_EQ(Got[Index].Size, Expected[Index].Size);
        EXPECT_EQ(Got[Index].Hash, Expected[Index].Hash);
        if (!Expected[Index].HasTime) {
          Untimed++;
          continue;
        }
        EXPECT_EQ(Got[Index].Time, Expected[Index].Time);
        EXPECT_EQ(Got[Index].Duration, Expected[Index].Duration);
      }
      EXPECT_EQ(Client.Carried(Stream.Id), Untimed);
      if (!R.Transforms) {
        EXPECT_EQ(Untimed, 0);
      }
    }
  }
}

// A start at a position: the stream's first sample is ffprobe's packet at or before the time
// (the key frame at or before it for predicted pictures), timed as playback from the start times
// it (ffprobe's time for the rest; AC-3's frames of 1536 samples, which ffprobe times by the
// track's edit rate of 256).
struct SeekRow {
  const char *Fixture;
  bool Transforms;
  LONGLONG Position;
  DWORD Id;
  int Probe;
  int64_t Rate;    // ffprobe's time base is 1/Rate
  bool Predicted;  // a key frame, timed by dts in stored order
  int64_t FrameTime; // AC-3: 100 ns a packet; 0: ffprobe's time
};

// Not 4.4 s of mpeg2_intra (four samples left in each stream): Wine's session then never ends.
// Both streams send their four samples, MEEndOfStream once and the source MEEndOfPresentation
// once (the contract client sees them so); the sinks' next requests, after the ends, are refused
// with MF_E_END_OF_STREAM, the platform's answer, and Wine's session takes no end from then on
// (answered S_OK instead, it ends). A start with three or five samples left ends.
const SeekRow SeekRows[] = {
    {"mpeg2_intra", false, 2000000, 0, 0, 25, false, 0},
    {"mpeg2_intra", false, 2000000, 1, 1, 48000, false, 0},
    {"mpeg2_intra", false, 4000001, 0, 0, 25, false, 0},
    {"mpeg2_intra", false, 4000001, 1, 1, 48000, false, 0},
    {"j2k_1080", false, 500000, 0, 0, 25, false, 0},
    {"dv25", false, 500000, 1, 1, 48000, false, 0},
    {"mpeg2_longgop_pcm", true, 5000000, 0, 0, 25, true, 0},
    {"mpeg2_longgop_pcm", true, 5000000, 1, 1, 48000, false, 0},
    {"gst_h264_mp2", true, 3000000, 0, 0, 25, true, 0},
    {"gst_h264_mp2", true, 2000000, 1, 1, 48000, false, 0},
    {"gst_mpeg2_ac3", true, 2000000, 1, 1, 48000, false, 320000},
};

// The first sample of the row's stream after a start at its position: from paused (Paused) or
// from stopped, after a play to the end.
void ExpectFirstSampleAtThePosition(const SeekRow &R, bool Paused) {
  SCOPED_TRACE(testing::Message() << R.Fixture << " stream " << R.Id << " at " << R.Position);
  SessionClient Client;
  ASSERT_TRUE(Client.Open(std::string(R.Fixture) + ".mxf", R.Transforms));
  if (Paused) {
    Client.StartAndPause(R.Id);
  } else {
    Client.Start(nullptr);
    Client.WaitForEnd();
    Client.Stop();
  }
  Client.ClearSamples();
  Client.Start(&R.Position);
  Client.WaitForEnd();
  EXPECT_FALSE(Client.HadError());
  const std::vector<RecordedSample> Got = Client.Samples(R.Id);
  ASSERT_FALSE(Got.empty());
  // ffprobe's packet: the last one (a key frame for predicted pictures) that starts at or before
  // the position.
  const std::vector<FfprobePacket> Packets = ReadFfprobePackets(R.Fixture);
  int64_t First = FfprobePacket::NoValue, Time = 0, Expected = -1, Size = 0;
  size_t Index = 0;
  for (const FfprobePacket &Packet : Packets) {
    if (Packet.Stream != R.Probe) continue;
    const int64_t Ticks = R.Predicted ? Packet.Dts : Packet.Pts;
    if (First == FfprobePacket::NoValue) First = Ticks;
    Time = R.FrameTime ? static_cast<int64_t>(Index) * R.FrameTime : (Ticks - First) * 10000000 / R.Rate;
    Index++;
    if (Time <= R.Position && (!R.Predicted || Packet.Key())) {
      Expected = Time;
      Size = Packet.Size;
    }
  }
  SCOPED_TRACE(Got[0].Describe());
  EXPECT_EQ(Got[0].Time, Expected);
  EXPECT_EQ(static_cast<int64_t>(Got[0].Size), Size);
}

TEST_F(MediaSession, AStartAtAPositionFromStoppedBeginsThere) {
  for (const SeekRow &R : SeekRows) ExpectFirstSampleAtThePosition(R, false);
}

// The files of three frames end before a pause reaches the session.
TEST_F(MediaSession, AStartAtAPositionFromPausedBeginsThere) {
  for (const SeekRow &R : SeekRows)
    if (std::string(R.Fixture) != "j2k_1080" && std::string(R.Fixture) != "dv25") ExpectFirstSampleAtThePosition(R, true);
}

} // namespace
