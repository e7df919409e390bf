// Seeking on the real files: after SetPositions the first sample each pin delivers is the one
// ffprobe's packet list gives for the time (the key frame at or before it for predicted
// pictures), with the time of the edit unit reached; and the method set's edge cases.
#include "openpin.h"
#include "samplerecorder.h"

#include "fixtures.h"
#include "qmmediaguids.h"

#include <gtest/gtest.h>

namespace {

using namespace qmtest;

class Seeking : public PinTest {};

// The first sample a pin delivers after a seek to Time; Written is the position written back.
RecordedSample FirstSampleAfterSeek(CQMMxfDmxCore &Core, CQMMxfDmxOutputPin *Pin, LONGLONG Time, LONGLONG *Written) {
  RecordingSourceSink Source;
  RecordingStreamSink Stream;
  Source.AddStream(&Stream);
  Core.OwnerSource = &Source;
  *Written = Time;
  EXPECT_EQ(Core.SetPositions(Written), S_OK);
  Pin->BindStream(&Stream);
  Stream.Want(1);
  EXPECT_EQ(Pin->ProcessRequest(), S_OK);
  Core.OwnerSource = nullptr;
  return Stream.Samples().empty() ? RecordedSample() : Stream.Samples()[0];
}

// Where the value of the KLV whose key is at Pos begins: after its 16-byte key and BER length
// (ffmpeg writes 4-byte lengths, GStreamer the shortest).
size_t ValueOffset(const std::vector<uint8_t> &File, int64_t Pos) {
  const size_t Length = static_cast<size_t>(Pos) + 16;
  return Length + 1 + ((File[Length] & 0x80) ? (File[Length] & 0x7F) : 0);
}

struct SeekRow {
  const char *Fixture;
  int Stream;
  EssenceKind Kind;
  LONGLONG Time;
  size_t Packet;     // ffprobe's packet of the stream that comes first
  LONGLONG Written;  // the position written back
};

// Expected packets from the fixtures' packet lists: mpeg2_longgop_pcm has key frames at stored
// positions 0, 10, 22 and 34 of its 40 pictures (16,000,000 long); its sound and DV frames follow
// the 25/1 index one edit unit each.
TEST_F(Seeking, FirstSampleAfterASeekIsFfprobesPacket) {
  const SeekRow Rows[] = {
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 0, 0, 0},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, -5, 0, 0},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 4000000, 10, 4000000},  // a key frame's start
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 4400000, 10, 4400000},  // inside its GOP
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 6000000, 10, 6000000},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 3999999, 0, 3999999},   // just before it
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, 6000000, 15, 6000000},
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, 6100000, 15, 6100000},
      {"dv25", 0, EssenceKind::DV, 400000, 1, 400000},
      {"dv25", 0, EssenceKind::DV, 1100000, 2, 1100000},
      {"dv25", 1, EssenceKind::AesBwfPcm, 800000, 2, 800000},
      {"j2k_1080", 0, EssenceKind::Jpeg2000, 400000, 1, 400000},
      // GStreamer's: B pictures flagged like P pictures, key frames at stored positions 0 and 4
      // (GOP 6 with 2 B pictures, stored I P B B ...).
      {"gst_mpeg2_ac3", 0, EssenceKind::Mpeg2Video, 2000000, 4, 2000000},
      {"gst_mpeg1", 0, EssenceKind::Mpeg1Video, 2000000, 4, 2000000},
      // Its H.264 key frames (an SPS first) at stored positions 0 and 6.
      {"gst_h264_mp2", 0, EssenceKind::H264, 2800000, 6, 2800000},
  };
  for (const SeekRow &R : Rows) {
    SCOPED_TRACE(std::string(R.Fixture) + " stream " + std::to_string(R.Stream) + " at " + std::to_string(R.Time));
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, R.Kind, Opened);
    ASSERT_NE(Pin, nullptr);
    const std::vector<FfprobePacket> Packets = StreamPackets(R.Fixture, R.Stream);
    ASSERT_LT(R.Packet, Packets.size());
    LONGLONG Written = 0;
    const RecordedSample First = FirstSampleAfterSeek(*Opened.Core, Pin, R.Time, &Written);
    EXPECT_EQ(Written, R.Written);
    const std::vector<uint8_t> File = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    const FfprobePacket &Expected = Packets[R.Packet];
    EXPECT_EQ(First.Hash, HashBytes(&File[ValueOffset(File, Expected.Pos)], static_cast<size_t>(Expected.Size)));
    ASSERT_TRUE(First.HasTime);
    const int64_t Rate = R.Kind == EssenceKind::AesBwfPcm ? 48000 : 25;
    EXPECT_EQ(First.Time, (Expected.Dts - Packets[0].Dts) * 10000000 / Rate);
    EXPECT_EQ(First.Discontinuity, 1);
  }
}

// A request beyond the end seeks to the duration: the index's last edit unit, stepped back to
// its key frame.
TEST_F(Seeking, BeyondTheEndSeeksToTheDuration) {
  ConnectedCore Opened;
  CQMMxfDmxOutputPin *Pin = OpenPin("mpeg2_longgop_pcm", EssenceKind::Mpeg2Video, Opened);
  ASSERT_NE(Pin, nullptr);
  LONGLONG Duration = 0;
  ASSERT_EQ(Opened.Core->GetDuration(&Duration), S_OK);
  EXPECT_EQ(Duration, 16000000);
  LONGLONG Written = 0;
  const RecordedSample First = FirstSampleAfterSeek(*Opened.Core, Pin, Duration * 10, &Written);
  EXPECT_EQ(Written, Duration);
  const std::vector<FfprobePacket> Packets = StreamPackets("mpeg2_longgop_pcm", 0);
  size_t LastKey = 0;
  for (size_t i = 0; i < Packets.size(); i++)
    if (Packets[i].Key()) LastKey = i;
  ASSERT_TRUE(First.HasTime);
  EXPECT_EQ(First.Time, static_cast<LONGLONG>(LastKey) * 400000);
  EXPECT_EQ(First.Size, static_cast<uint32_t>(Packets[LastKey].Size));
}

// The same position again moves nothing; a file whose essence has no index table goes back to
// its start for any other position.
TEST_F(Seeking, SamePositionAndFilesWithoutIndex) {
  ConnectedCore Opened;
  CQMMxfDmxOutputPin *Pin = OpenPin("dv25", EssenceKind::DV, Opened);
  ASSERT_NE(Pin, nullptr);
  LONGLONG Written = 800000;
  ASSERT_EQ(Opened.Core->SetPositions(&Written), S_OK);
  const size_t Segment = Pin->SegmentCursor;
  const int64_t Position = Pin->ElementPosition;
  LONGLONG Same = 800000;
  EXPECT_EQ(Opened.Core->SetPositions(&Same), S_OK);
  EXPECT_EQ(Same, 800000);
  EXPECT_EQ(Pin->SegmentCursor, Segment);
  EXPECT_EQ(Pin->ElementPosition, Position);

  for (const TrackSegmentPtr &Each : Pin->PinTrack->Segments) Each->SegmentIndex = nullptr;
  const RecordedSample First = FirstSampleAfterSeek(*Opened.Core, Pin, 400000, &Written);
  EXPECT_EQ(Written, 0);
  EXPECT_EQ(First.Time, 0);
  EXPECT_EQ(First.Size, 144000u);
}

// Clip-wrapped sound (OP-Atom: the track is one element of a second): a seek starts inside the
// element at the sample frame of the time.
TEST_F(Seeking, InsideAClipWrappedElement) {
  ConnectedCore Opened;
  CQMMxfDmxOutputPin *Pin = OpenPin("opatom_pcm", EssenceKind::AesBwfPcm, Opened);
  ASSERT_NE(Pin, nullptr);
  EXPECT_EQ(Pin->PcmPieceBytes, 96000u); // a second of 48 kHz mono 16-bit
  const std::vector<FfprobePacket> Packets = StreamPackets("opatom_pcm", 0);
  const std::vector<uint8_t> File = ReadFixtureBytes("opatom_pcm.mxf");
  // ffprobe cuts the element in 1920-sample packets: the first packet's pos is the value's start.
  const size_t Value = static_cast<size_t>(Packets[0].Pos);
  struct Row {
    LONGLONG Time, Start;
    size_t Offset;
  };
  // 0.5 s is sample 24,000 (byte 48,000); 0.123456 s is sample 5,925.888, so 5,925.
  const Row Rows[] = {{5000000, 5000000, 48000}, {1234560, 1234375, 11850}, {0, 0, 0}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Time);
    LONGLONG Written = 0;
    const RecordedSample First = FirstSampleAfterSeek(*Opened.Core, Pin, R.Time, &Written);
    EXPECT_EQ(Written, R.Time);
    ASSERT_TRUE(First.HasTime);
    EXPECT_EQ(First.Time, R.Start);
    EXPECT_EQ(First.Size, 96000u - R.Offset);
    EXPECT_EQ(First.BufferBytes, First.Size); // made for the rest of the piece
    EXPECT_EQ(First.Hash, HashBytes(&File[Value + R.Offset], 96000 - R.Offset));
  }
}

TEST_F(Seeking, MethodSetEdgeCases) {
  ConnectedCore Opened = ConnectFixture("dv25");
  ASSERT_EQ(Opened.Result, S_OK);
  CQMMxfDmxCore &Core = *Opened.Core;
  DWORD Caps = 0;
  EXPECT_EQ(Core.GetCapabilities(&Caps), S_OK);
  EXPECT_EQ(Caps, 55u);
  struct Row {
    DWORD Asked;
    HRESULT Result;
  };
  // 1 seek absolute, 8 get current position (not offered), 55 all that is.
  const Row Rows[] = {{0, S_OK},         {1, S_OK},      {55, S_OK},    {1 | 8, S_FALSE},
                      {55 | 0x40, S_FALSE}, {8, E_FAIL},   {0x100, E_FAIL}, {0xFFFFFF00u, E_FAIL}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Asked);
    DWORD Asked = R.Asked;
    EXPECT_EQ(Core.CheckCapabilities(&Asked), R.Result);
    EXPECT_EQ(Asked, R.Asked);
  }
  EXPECT_EQ(Core.CheckCapabilities(nullptr), E_POINTER);
  EXPECT_EQ(Core.GetCapabilities(nullptr), E_POINTER);

  GUID Format = GUID_NULL;
  EXPECT_EQ(Core.IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(Core.IsFormatSupported(&GUID_NULL), S_FALSE);
  EXPECT_EQ(Core.IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(Core.SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(Core.SetTimeFormat(&GUID_NULL), E_INVALIDARG);
  EXPECT_EQ(Core.GetTimeFormat(&Format), S_OK);
  EXPECT_TRUE(Format == TIME_FORMAT_MEDIA_TIME);
  EXPECT_EQ(Core.QueryPreferredFormat(&Format), S_OK);
  EXPECT_EQ(Core.ConvertTimeFormat(nullptr, nullptr, 0, nullptr), E_NOTIMPL);

  double Rate = 0;
  EXPECT_EQ(Core.SetRate(0), E_INVALIDARG);
  EXPECT_EQ(Core.SetRate(-1), E_INVALIDARG);
  EXPECT_EQ(Core.GetRate(&Rate), S_OK);
  EXPECT_EQ(Rate, 1.0);
  EXPECT_EQ(Core.SetRate(2.5), S_OK);
  EXPECT_EQ(Core.GetRate(&Rate), S_OK);
  EXPECT_EQ(Rate, 2.5);

  LONGLONG Earliest = -1, Latest = -1, Preroll = -1, Current = -1;
  EXPECT_EQ(Core.GetAvailable(&Earliest, &Latest), S_OK);
  EXPECT_EQ(Earliest, 0);
  EXPECT_EQ(Latest, 1200000); // three frames
  EXPECT_EQ(Core.GetAvailable(nullptr, nullptr), S_OK);
  EXPECT_EQ(Core.GetPreroll(&Preroll), S_OK);
  EXPECT_EQ(Preroll, 0);
  EXPECT_EQ(Core.GetPositions(nullptr), S_OK);
  EXPECT_EQ(Core.SetPositions(nullptr), E_POINTER);
  // The pin passes the set on.
  CQMMxfDmxOutputPin *Pin = Core.OutputPins[0];
  EXPECT_EQ(Pin->GetCurrentPosition(&Current), S_OK);
  EXPECT_EQ(Current, 0);
  EXPECT_EQ(Pin->GetCapabilities(&Caps), S_OK);
  EXPECT_EQ(Pin->GetStopPosition(&Current), S_OK);
  EXPECT_EQ(Current, 1200000);
}

} // namespace
