// Seeking on the real files, by tables: after a seek, the first sample each pin delivers is the
// packet of ffprobe's list at the asked time (for predicted pictures the key frame at or before
// it), with the time of that packet; the position written back; clip-wrapped essence, files
// without a usable index, and the capability and rate rules.
#include "klvwalk.h"
#include "openpin.h"
#include "samplerecorder.h"

#include "qmseeking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

namespace {

using namespace qmtest;

class SeekingOnFiles : public PinTest {};

const int64_t Second = 10000000;
const int64_t Frame = Second / 25;

// One packet of ffprobe's list with its time in 100 ns from the track's start: pts for sound;
// for pictures dts with the reorder offset of the first packet taken off (the stored order,
// which is the order of the index and of our samples).
struct TimedPacket {
  FfprobePacket Packet;
  int64_t Time, End;
};

std::vector<TimedPacket> TimedPackets(const std::string &Fixture, int Stream, int64_t Rate, bool ByDts) {
  std::vector<TimedPacket> Result;
  int64_t Offset = 0;
  for (const FfprobePacket &Packet : ReadFfprobePackets(Fixture)) {
    if (Packet.Stream != Stream) continue;
    const int64_t Ticks = ByDts ? Packet.Dts : Packet.Pts;
    if (Result.empty()) Offset = Ticks;
    Result.push_back({Packet, (Ticks - Offset) * Second / Rate, (Ticks - Offset + Packet.Duration) * Second / Rate});
  }
  return Result;
}

// The packet a seek to Time (at or after 0) must deliver first: the last one that starts at or
// before it (a key frame for predicted pictures); at or beyond the end, the last such packet.
const TimedPacket *ExpectedPacket(const std::vector<TimedPacket> &Packets, int64_t Time, bool KeyOnly) {
  const TimedPacket *Found = nullptr;
  for (const TimedPacket &Packet : Packets)
    if (Packet.Time <= Time && (!KeyOnly || Packet.Packet.Key())) Found = &Packet;
  return Found;
}

int64_t Clamped(int64_t Time, int64_t Duration) { return std::min(std::max<int64_t>(Time, 0), Duration); }

// The value bytes of the element whose key is at Pos.
std::pair<size_t, size_t> ValueOf(const std::vector<uint8_t> &File, int64_t Pos) {
  const size_t At = static_cast<size_t>(Pos) + 16;
  const size_t LengthBytes = File[At] < 0x80 ? 1 : 1 + (File[At] & 0x7F);
  uint64_t Length = File[At];
  if (File[At] >= 0x80) {
    Length = 0;
    for (size_t i = 1; i < LengthBytes; i++) Length = Length << 8 | File[At + i];
  }
  return {At + LengthBytes, static_cast<size_t>(Length)};
}

// The bytes of a packet: the value of the element whose key is at its pos, or, inside a
// clip-wrapped element (ffprobe cuts OP-Atom pictures by the index), its size from its pos.
std::pair<size_t, size_t> PacketBytes(const std::vector<uint8_t> &File, const FfprobePacket &Packet) {
  static const uint8_t KeyPrefix[] = {0x06, 0x0E, 0x2B, 0x34};
  const size_t At = static_cast<size_t>(Packet.Pos);
  if (std::equal(KeyPrefix, KeyPrefix + 4, File.begin() + static_cast<long>(At))) return ValueOf(File, Packet.Pos);
  return {At, static_cast<size_t>(Packet.Size)};
}

// A core with a stream bound to each of its pins, which wants one sample at a time.
struct BoundCore {
  ConnectedCore Opened;
  RecordingSourceSink Source;
  std::vector<std::unique_ptr<RecordingStreamSink>> Streams;

  explicit BoundCore(const std::string &Fixture) : BoundCore(ConnectFixture(Fixture)) {}
  explicit BoundCore(ConnectedCore Connected) : Opened(std::move(Connected)) {
    if (Opened.Result != S_OK) return;
    Opened.Core->OwnerSource = &Source;
    for (size_t i = 0; i < Opened.Core->OutputPins.size(); i++) {
      Streams.push_back(std::make_unique<RecordingStreamSink>());
      Source.AddStream(Streams.back().get());
    }
  }
  CQMMxfDmxCore &Core() { return *Opened.Core; }

  // Binds every stream again (as the media source does when it starts) and takes Count samples
  // of the pin at Index.
  void Start() {
    for (size_t i = 0; i < Streams.size(); i++) Opened.Core->OutputPins[i]->BindStream(Streams[i].get());
  }
  const std::vector<RecordedSample> &Take(size_t Index, size_t Count) {
    Streams[Index]->Want(Count);
    Opened.Core->OutputPins[Index]->ProcessRequest();
    return Streams[Index]->Samples();
  }
  size_t IndexOf(CQMMxfDmxOutputPin *Pin) {
    return static_cast<size_t>(std::find(Opened.Core->OutputPins.begin(), Opened.Core->OutputPins.end(), Pin) -
                               Opened.Core->OutputPins.begin());
  }
};

struct SeekRow {
  const char *Fixture;
  int Stream; // in ffprobe's view
  EssenceKind Kind;
  int64_t Rate; // ffprobe's time base is 1/Rate
  bool Predicted;
  int64_t Time; // asked for, 100 ns
};

// The first sample after a seek, per pin, against ffprobe's packets. The times: 0, negative,
// exact frame starts, inside a group of pictures (mpeg2_longgop_pcm's key frames are packets 0,
// 10, 22 and 34 of its 40; mpeg2_interlaced's 0, 4 and 10; gst_mpeg1's 0, 4 and 10;
// gst_h264_mp2's 0 and 6), the last frame, at and beyond the end (the last key frame, the last
// frame of the other kinds).
TEST_F(SeekingOnFiles, FirstSampleAfterTheSeekIsFfprobesPacket) {
  const SeekRow Rows[] = {
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 0},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, -5 * Frame},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 10 * Frame},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 10 * Frame - 1},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 5 * Frame + Frame / 2},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 21 * Frame},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 22 * Frame},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 40 * Frame - 1},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 40 * Frame},
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, true, 100 * Second},
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, 48000, false, 0},
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, 48000, false, 5 * Frame + Frame / 2},
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, 48000, false, 21 * Frame},
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, 48000, false, 40 * Frame - 1},
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, 48000, false, 100 * Second},
      {"mpeg2_interlaced", 0, EssenceKind::Mpeg2Video, 25, true, 3 * Frame},
      {"mpeg2_interlaced", 0, EssenceKind::Mpeg2Video, 25, true, 9 * Frame + 1},
      {"mpeg2_interlaced", 0, EssenceKind::Mpeg2Video, 25, true, 11 * Frame},
      // GStreamer flags its last B picture (packet 11) as a random-access point: the seek steps
      // back from it by reading, to the element with a sequence header.
      {"gst_mpeg1", 0, EssenceKind::Mpeg1Video, 25, true, 11 * Frame},
      {"gst_mpeg1", 0, EssenceKind::Mpeg1Video, 25, true, 5 * Frame},
      {"gst_mpeg1", 0, EssenceKind::Mpeg1Video, 25, true, 4 * Frame},
      {"gst_mpeg2_ac3", 0, EssenceKind::Mpeg2Video, 25, true, 11 * Frame + 1},
      {"gst_mpeg2_ac3", 0, EssenceKind::Mpeg2Video, 25, true, 6 * Frame},
      {"gst_h264_mp2", 0, EssenceKind::H264, 25, true, 5 * Frame},
      {"gst_h264_mp2", 0, EssenceKind::H264, 25, true, 6 * Frame},
      {"gst_h264_mp2", 0, EssenceKind::H264, 25, true, 11 * Frame + 3},
      {"gst_h264_mp2", 0, EssenceKind::H264, 25, true, 100 * Second},
      {"mpeg2_intra", 0, EssenceKind::Mpeg2Video, 25, true, 7 * Frame + 1},
      {"mpeg2_intra", 1, EssenceKind::AesBwfPcm, 48000, false, 7 * Frame + 1},
      {"d10_aes3", 0, EssenceKind::Mpeg2Video, 25, true, 2 * Frame},
      {"d10_aes3", 0, EssenceKind::Mpeg2Video, 25, true, 10 * Second},
      {"norip", 0, EssenceKind::Mpeg2Video, 25, true, 4 * Frame},
      {"dv25", 0, EssenceKind::DV, 25, false, 10 * Second},
      {"j2k_1080", 1, EssenceKind::AesBwfPcm, 48000, false, 10 * Second},
      {"j2k_1080", 0, EssenceKind::Jpeg2000, 25, false, 2 * Frame - 1},
      {"dv25", 0, EssenceKind::DV, 25, false, 1 * Frame},
      {"dv50", 0, EssenceKind::DV, 25, false, 1 * Frame + 7},
      {"dv50", 1, EssenceKind::AesBwfPcm, 48000, false, 1 * Frame + 7},
      {"pcm24", 1, EssenceKind::AesBwfPcm, 48000, false, 3 * Frame},
      // Clip-wrapped pictures (OP-Atom: one element, cut by the index): the edit unit inside
      // the element; opatom_mpeg2's key frames are packets 0, 4 and 10 of its 12.
      {"opatom_mpeg2", 0, EssenceKind::Mpeg2Video, 25, true, 3 * Frame},
      {"opatom_mpeg2", 0, EssenceKind::Mpeg2Video, 25, true, 5 * Frame},
      {"opatom_mpeg2", 0, EssenceKind::Mpeg2Video, 25, true, 11 * Frame + 1},
      {"opatom_mpeg2", 0, EssenceKind::Mpeg2Video, 25, true, 20 * Second},
      {"opatom_dv25", 0, EssenceKind::DV, 25, false, 1 * Frame},
      {"opatom_dv25", 0, EssenceKind::DV, 25, false, 2 * Frame - 1},
      {"opatom_dv25", 0, EssenceKind::DV, 25, false, 10 * Second},
      {"opatom_j2k", 0, EssenceKind::Jpeg2000, 25, false, 13 * Frame + 5},
      {"opatom_j2k", 0, EssenceKind::Jpeg2000, 25, false, 24 * Frame},
      {"opatom_j2k", 0, EssenceKind::Jpeg2000, 25, false, 100 * Second},
  };
  for (const SeekRow &R : Rows) {
    SCOPED_TRACE(std::string(R.Fixture) + " stream " + std::to_string(R.Stream) + " at " + std::to_string(R.Time));
    BoundCore Bound(R.Fixture);
    ASSERT_EQ(Bound.Opened.Result, S_OK);
    CQMMxfDmxOutputPin *Pin = PinOfKind(Bound.Opened, R.Kind);
    ASSERT_NE(Pin, nullptr);
    LONGLONG Duration = 0;
    ASSERT_EQ(Bound.Core().GetDuration(&Duration), S_OK);
    LONGLONG Position = R.Time;
    ASSERT_EQ(Bound.Core().SetPositions(&Position), S_OK);
    EXPECT_EQ(Position, Clamped(R.Time, Duration));
    Bound.Start();
    const size_t Index = Bound.IndexOf(Pin);
    const std::vector<RecordedSample> &Samples = Bound.Take(Index, 1);
    const std::vector<TimedPacket> Packets = TimedPackets(R.Fixture, R.Stream, R.Rate, R.Predicted);
    const TimedPacket *Expected = ExpectedPacket(Packets, Clamped(R.Time, Duration), R.Predicted);
    ASSERT_NE(Expected, nullptr);
    ASSERT_EQ(Samples.size(), 1u);
    const RecordedSample &First = Samples[0];
    SCOPED_TRACE(First.Describe());
    EXPECT_TRUE(First.HasTime);
    EXPECT_EQ(First.Time, Expected->Time);
    EXPECT_EQ(First.Discontinuity, 1);
    EXPECT_EQ(First.CleanPoint, 1);
    // The bytes are the element's value (24-bit sound is narrowed: only its size is checked).
    const std::vector<uint8_t> File = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    const std::pair<size_t, size_t> Value = PacketBytes(File, Expected->Packet);
    if (R.Fixture == std::string("pcm24")) {
      EXPECT_EQ(First.Size, Value.second * 2 / 3);
    } else {
      EXPECT_EQ(First.Size, Value.second);
      EXPECT_EQ(First.Hash, HashBytes(&File[Value.first], Value.second));
    }
  }
}

// The value (file offset, length) of each sound element of a file, in file order: the bytes of a
// clip of clip-wrapped sound, one element or several.
std::vector<std::pair<size_t, size_t>> SoundElementValues(const std::vector<uint8_t> &File) {
  static const uint8_t SoundKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16};
  std::vector<std::pair<size_t, size_t>> Values;
  for (const auto &Entry : WalkFile(File).Keys)
    if (std::equal(SoundKey, SoundKey + sizeof(SoundKey), Entry.second.begin())) Values.push_back(ValueOf(File, Entry.first));
  return Values;
}

// Clip-wrapped sound (OP-Atom: the whole track is one element): a seek starts at the sample
// frame of the asked time inside the element, timed by that frame; samples never run past an
// element. opatom_pcm_parts holds the same clip cut into three elements (0.3, 0.45 and 0.25 s),
// each in a partition of its own: a time in the second or third lands in that element.
// opatom_pcm_clips cuts the track into two source clips (0.45 and 0.55 s) on the one element: a
// time in the second clip's segment lands on the element's frame of that time, and samples
// never run past a clip's end either (each clip's span counts here as an element of its own).
// ffprobe's packets start at the elements' values (their pos), 2 bytes a frame (mono, 16 bits,
// 48 kHz).
TEST_F(SeekingOnFiles, ClipWrappedSoundStartsAtTheFrameOfTheTime) {
  for (const char *Fixture : {"opatom_pcm", "opatom_pcm_parts", "opatom_pcm_clips"}) {
    const std::vector<uint8_t> File = ReadFixtureBytes(std::string(Fixture) + ".mxf");
    std::vector<std::pair<size_t, size_t>> Elements = SoundElementValues(File);
    ASSERT_FALSE(Elements.empty());
    int64_t ClipBytes = 0;
    std::set<int64_t> PacketStarts;
    for (const FfprobePacket &Packet : ReadFfprobePackets(Fixture)) PacketStarts.insert(Packet.Pos);
    for (const auto &Element : Elements) {
      EXPECT_EQ(PacketStarts.count(static_cast<int64_t>(Element.first)), 1u) << Fixture;
      ClipBytes += static_cast<int64_t>(Element.second);
    }
    // The clips' spans: frames 0-21599 and 21600-47999 (make_demux_fixtures.sh).
    if (std::string(Fixture) == "opatom_pcm_clips") {
      ASSERT_EQ(Elements.size(), 1u);
      const std::pair<size_t, size_t> Whole = Elements[0];
      Elements = {{Whole.first, 43200}, {Whole.first + 43200, Whole.second - 43200}};
    }
    // The element holding the byte Offset of the clip, and Offset's place in it.
    auto Locate = [&Elements](int64_t Offset) {
      size_t Index = 0;
      while (Index + 1 < Elements.size() && Offset >= static_cast<int64_t>(Elements[Index].second))
        Offset -= static_cast<int64_t>(Elements[Index++].second);
      return std::make_pair(Index, static_cast<size_t>(Offset));
    };
    // 0 bytes a piece: the element's rest in one sample; 9,600: pieces of 0.1 s.
    for (uint64_t Piece : {uint64_t{0}, uint64_t{9600}}) {
      // Times: 0; inside the index's first edit units (its offsets count from the element's
      // key, so those of frames 1-12 lie in the key and length); frame starts; between two
      // frames; the last frame of the first part and the first of the second (0.3 s), inside
      // the second and the third; the last frame; the end.
      for (int64_t Time : {int64_t{0}, int64_t{2084}, int64_t{1920} * Second / 48000, int64_t{3} * Second / 10 + 1,
                           int64_t{14399} * Second / 48000 + 10, int64_t{3} * Second / 10, int64_t{5} * Second / 10 + 7,
                           int64_t{36000} * Second / 48000, int64_t{9} * Second / 10 + 3,
                           int64_t{47999} * Second / 48000 + 100, Second}) {
        SCOPED_TRACE(std::string(Fixture) + " piece " + std::to_string(Piece) + " at " + std::to_string(Time));
        BoundCore Bound(Fixture);
        ASSERT_EQ(Bound.Opened.Result, S_OK);
        ASSERT_EQ(Bound.Core().OutputPins.size(), 1u);
        CQMMxfDmxOutputPin *Pin = Bound.Core().OutputPins[0];
        if (Piece) {
          Pin->PcmPieceBytes = Piece;
          Pin->PinTrack->BufferSize = static_cast<int64_t>(Piece);
        }
        LONGLONG Position = Time;
        ASSERT_EQ(Bound.Core().SetPositions(&Position), S_OK);
        EXPECT_EQ(Position, Time);
        Bound.Start();
        const std::vector<RecordedSample> &Samples = Bound.Take(0, 2);
        // At the end: the last instant of the track, its last frame.
        const int64_t FrameIndex = std::min(Time, ClipBytes / 2 * Second / 48000 - 1) * 48000 / Second;
        ASSERT_FALSE(Samples.empty());
        const std::pair<size_t, size_t> At = Locate(2 * FrameIndex);
        const size_t From = Elements[At.first].first + At.second;
        const size_t Left = Elements[At.first].second - At.second;
        const size_t Expected = Piece ? std::min<size_t>(Left, Piece) : Left;
        SCOPED_TRACE(Samples[0].Describe());
        EXPECT_EQ(Samples[0].Time, FrameIndex * Second / 48000);
        EXPECT_EQ(Samples[0].Size, Expected);
        EXPECT_EQ(Samples[0].Hash, HashBytes(&File[From], Expected));
        EXPECT_EQ(Samples[0].Discontinuity, 1);
        // The next sample follows on, in the element or at the next one's start, timed by the
        // bytes delivered.
        if (Expected == Left && At.first + 1 == Elements.size()) continue;
        ASSERT_EQ(Samples.size(), 2u);
        const size_t NextFrom = Expected < Left ? From + Expected : Elements[At.first + 1].first;
        const size_t NextLeft = Expected < Left ? Left - Expected : Elements[At.first + 1].second;
        const size_t NextSize = Piece ? std::min<size_t>(NextLeft, Piece) : NextLeft;
        EXPECT_EQ(Samples[1].Time, FrameIndex * Second / 48000 + static_cast<int64_t>(Expected) * Second / 96000);
        EXPECT_EQ(Samples[1].Size, NextSize);
        EXPECT_EQ(Samples[1].Hash, HashBytes(&File[NextFrom], NextSize));
      }
    }
  }
}

// The footer's index table segment turned into a fill of the same length: the file has no index
// table, and any seek but one to the current position ends at 0, every pin there. openheader.mxf
// has none either (nor footer, nor Durations): the same.
TEST_F(SeekingOnFiles, FileWithoutIndexSeeksToTheStart) {
  std::vector<uint8_t> Bytes = ReadFixtureBytes("mpeg2_intra.mxf");
  const uint8_t SegmentKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
  const uint8_t FillKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                             0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
  int Replaced = 0;
  for (size_t At = 0; At + sizeof(SegmentKey) <= Bytes.size(); At++)
    if (std::memcmp(&Bytes[At], SegmentKey, sizeof(SegmentKey)) == 0) {
      std::memcpy(&Bytes[At], FillKey, sizeof(FillKey));
      Replaced++;
    }
  ASSERT_EQ(Replaced, 1);
  for (const std::vector<uint8_t> &File : {Bytes, ReadFixtureBytes("openheader.mxf")}) {
    SCOPED_TRACE(&File == &Bytes ? "mpeg2_intra without index" : "openheader");
    BoundCore Bound(ConnectBytes(File));
    ASSERT_EQ(Bound.Opened.Result, S_OK);
    ASSERT_TRUE(Bound.Core().IndexTables.empty());
    CQMMxfDmxOutputPin *Pin = PinOfKind(Bound.Opened, EssenceKind::AesBwfPcm);
    ASSERT_NE(Pin, nullptr);
    const size_t Index = Bound.IndexOf(Pin);
    for (int64_t Time : {int64_t{7} * Frame, int64_t{1}, int64_t{-3}, int64_t{100} * Second}) {
      SCOPED_TRACE(Time);
      // Away from 0 first, so that the seek is not one to the current position.
      Bound.Start();
      Bound.Take(Index, 3);
      LONGLONG Position = Time;
      ASSERT_EQ(Bound.Core().SetPositions(&Position), S_OK);
      EXPECT_EQ(Position, 0);
      LONGLONG Current = -1;
      EXPECT_EQ(Bound.Core().GetCurrentPosition(&Current), S_OK);
      EXPECT_EQ(Current, 0);
      const size_t Before = Bound.Streams[Index]->Samples().size();
      Bound.Start();
      const std::vector<RecordedSample> &Samples = Bound.Take(Index, 1);
      ASSERT_EQ(Samples.size(), Before + 1);
      EXPECT_EQ(Samples.back().Time, 0);
      EXPECT_EQ(Samples.back().Hash, Bound.Streams[Index]->Samples()[0].Hash);
    }
  }
}

// A seek to the current position moves nothing: the pin goes on where it stood.
TEST_F(SeekingOnFiles, SeekToTheCurrentPositionMovesNothing) {
  BoundCore Bound("dv25");
  ASSERT_EQ(Bound.Opened.Result, S_OK);
  CQMMxfDmxOutputPin *Pin = PinOfKind(Bound.Opened, EssenceKind::DV);
  ASSERT_NE(Pin, nullptr);
  const size_t Index = Bound.IndexOf(Pin);
  Bound.Start();
  ASSERT_EQ(Bound.Take(Index, 1).size(), 1u);
  LONGLONG Current = -1;
  ASSERT_EQ(Bound.Core().GetPositions(&Current), S_OK);
  EXPECT_EQ(Current, Frame);
  LONGLONG Position = Current;
  EXPECT_EQ(Bound.Core().SetPositions(&Position), S_OK);
  EXPECT_EQ(Position, Frame);
  const std::vector<RecordedSample> &Samples = Bound.Take(Index, 1);
  ASSERT_EQ(Samples.size(), 2u);
  EXPECT_EQ(Samples[1].Time, Frame);
  EXPECT_EQ(Samples[1].Discontinuity, 0);
}

// The stop position: held within the file, and moved to a seek beyond it.
TEST_F(SeekingOnFiles, StopFollowsASeekBeyondIt) {
  BoundCore Bound("dv25");
  ASSERT_EQ(Bound.Opened.Result, S_OK);
  LONGLONG Duration = 0, Stop = 0;
  ASSERT_EQ(Bound.Core().GetDuration(&Duration), S_OK);
  EXPECT_EQ(Duration, 3 * Frame); // ffprobe: 3 frames at 25 fps
  ASSERT_EQ(Bound.Core().GetStopPosition(&Stop), S_OK);
  EXPECT_EQ(Stop, Duration);
  Bound.Core().StopPosition = Frame;
  LONGLONG Position = 2 * Frame;
  ASSERT_EQ(Bound.Core().SetPositions(&Position), S_OK);
  ASSERT_EQ(Bound.Core().GetStopPosition(&Stop), S_OK);
  EXPECT_EQ(Stop, 2 * Frame);
  Position = Frame / 2;
  ASSERT_EQ(Bound.Core().SetPositions(&Position), S_OK);
  ASSERT_EQ(Bound.Core().GetStopPosition(&Stop), S_OK);
  EXPECT_EQ(Stop, 2 * Frame);
  Bound.Core().StopPosition = 10 * Duration;
  Position = Frame;
  ASSERT_EQ(Bound.Core().SetPositions(&Position), S_OK);
  ASSERT_EQ(Bound.Core().GetStopPosition(&Stop), S_OK);
  EXPECT_EQ(Stop, Duration);
  LONGLONG Earliest = -1, Latest = -1;
  EXPECT_EQ(Bound.Core().GetAvailable(&Earliest, &Latest), S_OK);
  EXPECT_EQ(Earliest, 0);
  EXPECT_EQ(Latest, Duration);
  EXPECT_EQ(Bound.Core().GetAvailable(nullptr, nullptr), S_OK);
}

// The capabilities are the platform's flags: seek absolute, forwards and backwards; stop and
// duration known (55); not the current position (8).
TEST_F(SeekingOnFiles, CapabilitiesAreTheseFlags) {
  CQMMxfDmxCore Core(nullptr);
  DWORD Offered = 0;
  ASSERT_EQ(Core.GetCapabilities(&Offered), S_OK);
  EXPECT_EQ(Offered, 55u);
  EXPECT_EQ(Offered, static_cast<DWORD>(AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                        AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                                        AM_SEEKING_CanGetDuration));
  EXPECT_EQ(Offered & static_cast<DWORD>(AM_SEEKING_CanGetCurrentPos), 0u);
}

TEST_F(SeekingOnFiles, RateAbove0IsKept) {
  CQMMxfDmxCore Core(nullptr);
  double Rate = 0;
  ASSERT_EQ(Core.GetRate(&Rate), S_OK);
  EXPECT_EQ(Rate, 1.0);
  const struct {
    double Asked;
    HRESULT Expected;
    double After;
  } Rows[] = {
      {2.0, S_OK, 2.0}, {0.0, E_INVALIDARG, 2.0}, {-1.0, E_INVALIDARG, 2.0}, {0.25, S_OK, 0.25},
      {-0.0, E_INVALIDARG, 0.25}, {std::numeric_limits<double>::quiet_NaN(), E_INVALIDARG, 0.25},
  };
  for (const auto &R : Rows) {
    SCOPED_TRACE(R.Asked);
    EXPECT_EQ(Core.SetRate(R.Asked), R.Expected);
    ASSERT_EQ(Core.GetRate(&Rate), S_OK);
    EXPECT_EQ(Rate, R.After);
  }
  EXPECT_EQ(Core.GetRate(nullptr), E_POINTER);
}

TEST_F(SeekingOnFiles, MediaTimeIsTheOneFormat) {
  CQMMxfDmxCore Core(nullptr);
  const GUID Frames = {0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
  EXPECT_EQ(Core.IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(Core.IsFormatSupported(&Frames), S_FALSE);
  EXPECT_EQ(Core.IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(Core.IsUsingTimeFormat(&Frames), S_FALSE);
  EXPECT_EQ(Core.SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(Core.SetTimeFormat(&Frames), E_INVALIDARG);
  GUID Format = Frames;
  EXPECT_EQ(Core.GetTimeFormat(&Format), S_OK);
  EXPECT_TRUE(Format == TIME_FORMAT_MEDIA_TIME);
  Format = Frames;
  EXPECT_EQ(Core.QueryPreferredFormat(&Format), S_OK);
  EXPECT_TRUE(Format == TIME_FORMAT_MEDIA_TIME);
  LONGLONG Target = 0;
  EXPECT_EQ(Core.ConvertTimeFormat(&Target, &Frames, 5, &TIME_FORMAT_MEDIA_TIME), E_NOTIMPL);
  LONGLONG Preroll = -1;
  EXPECT_EQ(Core.GetPreroll(&Preroll), S_OK);
  EXPECT_EQ(Preroll, 0);
  for (HRESULT Result : {Core.IsFormatSupported(nullptr), Core.IsUsingTimeFormat(nullptr), Core.SetTimeFormat(nullptr),
                         Core.GetTimeFormat(nullptr), Core.QueryPreferredFormat(nullptr), Core.GetDuration(nullptr),
                         Core.GetStopPosition(nullptr), Core.GetCurrentPosition(nullptr), Core.SetPositions(nullptr),
                         Core.GetPreroll(nullptr)})
    EXPECT_EQ(Result, E_POINTER);
  EXPECT_EQ(Core.GetPositions(nullptr), S_OK);
}

// A pin's seeking methods are its core's: the seek, the positions (its stop pointer and flags
// ignored), the rate.
TEST_F(SeekingOnFiles, PinPassesSeekingToItsCore) {
  BoundCore Bound("dv25");
  ASSERT_EQ(Bound.Opened.Result, S_OK);
  CQMMxfDmxOutputPin *Pin = PinOfKind(Bound.Opened, EssenceKind::DV);
  ASSERT_NE(Pin, nullptr);
  LONGLONG Position = 2 * Frame, Stop = -7;
  ASSERT_EQ(Pin->SetPositions(&Position, 0x1, &Stop, 0x1), S_OK);
  EXPECT_EQ(Position, 2 * Frame);
  EXPECT_EQ(Stop, -7);
  LONGLONG Current = -1;
  ASSERT_EQ(Pin->GetPositions(&Current, &Stop), S_OK);
  EXPECT_EQ(Current, 2 * Frame);
  EXPECT_EQ(Stop, -7);
  EXPECT_EQ(Bound.Core().CurrentPosition, 2 * Frame);
  LONGLONG Duration = 0;
  EXPECT_EQ(Pin->GetDuration(&Duration), S_OK);
  EXPECT_EQ(Duration, 3 * Frame);
  EXPECT_EQ(Pin->SetRate(1.5), S_OK);
  double Rate = 0;
  EXPECT_EQ(Pin->GetRate(&Rate), S_OK);
  EXPECT_EQ(Rate, 1.5);
  EXPECT_EQ(Pin->SetRate(0), E_INVALIDARG);
  DWORD Asked = 8;
  EXPECT_EQ(Pin->CheckCapabilities(&Asked), E_FAIL);
  EXPECT_EQ(Pin->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
  Bound.Start();
  const std::vector<RecordedSample> &Samples = Bound.Take(Bound.IndexOf(Pin), 1);
  ASSERT_EQ(Samples.size(), 1u);
  EXPECT_EQ(Samples[0].Time, 2 * Frame);
}

// The index's edit rate with a numerator of 0 (the footer segment's IndexEditRate 25/1 made
// 0/1): no time maps to an edit unit, so the file seeks as one without index, to 0.
TEST_F(SeekingOnFiles, IndexWithoutAnEditRateSeeksToTheStart) {
  std::vector<uint8_t> Bytes = ReadFixtureBytes("mpeg2_intra.mxf");
  const uint8_t Rate[] = {0x3F, 0x0B, 0x00, 0x08, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x01};
  size_t Found = 0;
  for (size_t At = 0; At + sizeof(Rate) <= Bytes.size(); At++)
    if (std::memcmp(&Bytes[At], Rate, sizeof(Rate)) == 0) {
      ASSERT_EQ(Found, 0u);
      Found = At;
    }
  ASSERT_NE(Found, 0u);
  Bytes[Found + 7] = 0;
  BoundCore Bound(ConnectBytes(Bytes));
  ASSERT_EQ(Bound.Opened.Result, S_OK);
  ASSERT_EQ(Bound.Core().IndexTables.size(), 1u);
  EXPECT_FALSE(Bound.Core().IndexTables.begin()->second->HasEditRate());
  Bound.Start();
  Bound.Take(0, 2);
  LONGLONG Position = 7 * Frame;
  ASSERT_EQ(Bound.Core().SetPositions(&Position), S_OK);
  EXPECT_EQ(Position, 0);
  Bound.Start();
  const std::vector<RecordedSample> &Samples = Bound.Take(0, 1);
  ASSERT_EQ(Samples.size(), 3u);
  EXPECT_EQ(Samples[2].Time, 0);
  EXPECT_EQ(Samples[2].Hash, Samples[0].Hash);
}

// A track far longer than its index (its clip's end moved to 10^8 s): a time past the last
// indexed edit unit lands on that one, and the picture pin steps back from there to its key
// frame (packet 34 of 40) instead of stepping one edit unit at a time from the time asked.
TEST_F(SeekingOnFiles, TrackLongerThanItsIndexLandsOnTheLastEditUnit) {
  BoundCore Bound("mpeg2_longgop_pcm");
  ASSERT_EQ(Bound.Opened.Result, S_OK);
  const int64_t Long = int64_t{100000000} * Second;
  for (CQMMxfDmxOutputPin *Pin : Bound.Core().OutputPins) Pin->PinTrack->Segments.back()->SegmentEnd = Long;
  Bound.Core().FileDuration = Bound.Core().StopPosition = Long;
  LONGLONG Position = Long / 2;
  ASSERT_EQ(Bound.Core().SetPositions(&Position), S_OK);
  EXPECT_EQ(Position, Long / 2);
  Bound.Start();
  const size_t Video = Bound.IndexOf(PinOfKind(Bound.Opened, EssenceKind::Mpeg2Video));
  const size_t Sound = Bound.IndexOf(PinOfKind(Bound.Opened, EssenceKind::AesBwfPcm));
  ASSERT_EQ(Bound.Take(Video, 1).size(), 1u);
  EXPECT_EQ(Bound.Streams[Video]->Samples()[0].Time, 34 * Frame);
  ASSERT_EQ(Bound.Take(Sound, 1).size(), 1u);
  EXPECT_EQ(Bound.Streams[Sound]->Samples()[0].Time, 39 * Frame);
}

} // namespace
