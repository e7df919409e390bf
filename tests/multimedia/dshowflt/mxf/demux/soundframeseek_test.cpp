// Seeking in sound stamped by its own frames (MPEG audio, AC-3, written by GStreamer; ffmpeg
// writes neither into MXF): after a seek the first sample is the one playback from the start
// stamps at or before the time, with the time playback gives it. GStreamer indexes only the
// picture track, and writes AC-3 with an edit rate of 256 samples for frames of 1536, so neither
// the index nor the edit rate gives these times.
#include "openpin.h"
#include "samplerecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace qmtest;

class SoundFrameSeeking : public PinTest {};

const int64_t Second = 10000000;

// Where the value of the KLV whose key is at Pos begins (after its key and BER length).
size_t ValueOffset(const std::vector<uint8_t> &File, int64_t Pos) {
  const size_t Length = static_cast<size_t>(Pos) + 16;
  return Length + 1 + ((File[Length] & 0x80) ? (File[Length] & 0x7F) : 0);
}

// Every sample of the pin from where it stands, after binding a new stream (a start).
std::vector<RecordedSample> Play(CQMMxfDmxCore &Core, CQMMxfDmxOutputPin *Pin, size_t Count) {
  RecordingSourceSink Source;
  RecordingStreamSink Stream;
  Source.AddStream(&Stream);
  Core.OwnerSource = &Source;
  Pin->BindStream(&Stream);
  Stream.Want(Count);
  EXPECT_EQ(Pin->ProcessRequest(), S_OK);
  Core.OwnerSource = nullptr;
  return Stream.Samples();
}

// The sample a seek to Time must give first: the last one playback starts at or before it.
const RecordedSample *PlayedAt(const std::vector<RecordedSample> &Played, int64_t Time) {
  const RecordedSample *Found = &Played.front();
  for (const RecordedSample &Sample : Played)
    if (Sample.Time <= Time) Found = &Sample;
  return Found;
}

struct SoundRow {
  const char *Fixture;
  int Stream; // in ffprobe's view
  EssenceKind Kind;
  int64_t FrameTime;  // 100 ns a frame: 1152 or 1536 samples at 48 kHz
  bool FfprobeTimes;  // ffprobe's pts are the frames' times (not for AC-3: it times by the edit rate)
};

TEST_F(SoundFrameSeeking, FirstSampleIsTheOnePlaybackStampsAtTheTime) {
  const SoundRow Rows[] = {
      {"gst_mpeg2_ac3", 1, EssenceKind::AC3, 320000, false},
      {"gst_h264_mp2", 1, EssenceKind::MpegAudio, 240000, true},
      {"gst_mpeg4_mp3", 1, EssenceKind::Mp3, 240000, true},
  };
  for (const SoundRow &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, R.Kind, Opened);
    ASSERT_NE(Pin, nullptr);
    const std::vector<RecordedSample> Played = Play(*Opened.Core, Pin, RecordingStreamSink::Unlimited);
    const std::vector<FfprobePacket> Packets = StreamPackets(R.Fixture, R.Stream);
    ASSERT_EQ(Played.size(), Packets.size());
    // Playback from the start: one frame an element, each packet's bytes, frame after frame.
    const std::vector<uint8_t> File = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    for (size_t i = 0; i < Played.size(); i++) {
      ASSERT_EQ(static_cast<int64_t>(Played[i].Size), Packets[i].Size);
      ASSERT_EQ(Played[i].Hash, HashBytes(&File[ValueOffset(File, Packets[i].Pos)], Played[i].Size));
      ASSERT_EQ(Played[i].Time, static_cast<int64_t>(i) * R.FrameTime);
      if (R.FfprobeTimes) {
        ASSERT_EQ(Played[i].Time, Packets[i].Pts * Second / 48000);
      }
    }
    LONGLONG Duration = 0;
    ASSERT_EQ(Opened.Core->GetDuration(&Duration), S_OK);
    // Frame starts, a tick before and after one, a second (clamped to the duration, the picture
    // track's: the end), inside the last frame, and at last the start again. No two following
    // positions are the same (a seek to where the source stands moves nothing).
    const int64_t Frame = R.FrameTime;
    for (int64_t Time : {Second / 5, 6 * Frame, 6 * Frame - 1, 6 * Frame + 1, Frame, Second, Duration - Frame / 2,
                         int64_t{0}}) {
      SCOPED_TRACE(Time);
      LONGLONG Position = Time;
      ASSERT_EQ(Opened.Core->SetPositions(&Position), S_OK);
      const int64_t Clamped = std::min<int64_t>(Time, Duration);
      EXPECT_EQ(Position, Clamped);
      const std::vector<RecordedSample> After = Play(*Opened.Core, Pin, 2);
      const RecordedSample *Expected = PlayedAt(Played, Clamped);
      // Playback goes on from there (the last frame has no next).
      const bool Last = Expected == &Played.back();
      ASSERT_EQ(After.size(), Last ? 1u : 2u);
      SCOPED_TRACE(After[0].Describe() + " expected " + Expected->Describe());
      EXPECT_EQ(After[0].Time, Expected->Time);
      EXPECT_EQ(After[0].Hash, Expected->Hash);
      EXPECT_EQ(After[0].Discontinuity, 1);
      if (!Last) {
        EXPECT_EQ(After[1].Hash, Expected[1].Hash);
        EXPECT_EQ(After[1].Time, Expected->Time + Frame);
      }
      const FfprobePacket &Packet = Packets[static_cast<size_t>(Expected - Played.data())];
      EXPECT_EQ(static_cast<int64_t>(After[0].Size), Packet.Size);
      if (R.FfprobeTimes) {
        EXPECT_EQ(After[0].Time, Packet.Pts * Second / 48000);
      }
    }
  }
}

} // namespace
