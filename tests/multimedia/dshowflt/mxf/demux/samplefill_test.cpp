// Sample production on the real files: every sample a pin delivers against ffprobe's packets of
// the same stream (count, size after the PCM conversions, times in 100 ns), the end reported
// once, and the failures of buffers, streams and short files.
#include "openpin.h"
#include "samplerecorder.h"

#include "fixtures.h"

#include "file/klvobject.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace qmtest;

class SampleFilling : public PinTest {};

// 100 ns units of Ticks of 1/Rate.
int64_t ToMediaTime(int64_t Ticks, int64_t Rate) { return Ticks * 10000000 / Rate; }

// The index tables' edit rate (local item 3F0B, 25/1) made 0/1: a file with no usable index.
void DropIndexEditRate(std::vector<uint8_t> &Bytes) {
  static const uint8_t Rate[] = {0x3F, 0x0B, 0x00, 0x08, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x01};
  for (auto At = Bytes.begin(); (At = std::search(At, Bytes.end(), Rate, Rate + 12)) != Bytes.end();) At[7] = 0;
}

struct SampleRow {
  const char *Fixture;
  int Stream;
  EssenceKind Kind;
  int64_t TimeBaseRate; // ffprobe's time base is 1/TimeBaseRate
  // Our bytes per ffprobe byte (the PCM narrowing and the D-10 channel cut), as Num/Den.
  int64_t SizeNum, SizeDen;
};

TEST_F(SampleFilling, EverySampleAsFfprobesPackets) {
  const SampleRow Rows[] = {
      {"j2k_1080", 0, EssenceKind::Jpeg2000, 25, 1, 1},
      {"dv25", 0, EssenceKind::DV, 25, 1, 1},
      {"dv50", 0, EssenceKind::DV, 25, 1, 1},
      {"dv25", 1, EssenceKind::AesBwfPcm, 48000, 1, 1},
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, 48000, 1, 1},
      {"j2k_1080", 1, EssenceKind::AesBwfPcm, 48000, 1, 1},
      // 24-bit stored, 16-bit delivered.
      {"pcm24", 1, EssenceKind::AesBwfPcm, 48000, 2, 3},
      // ffprobe's D-10 packets hold every channel (4 and 8), we the first two.
      {"d10_aes3", 1, EssenceKind::D10Aes3, 48000, 2, 4},
      {"d10_8ch", 1, EssenceKind::D10Aes3, 48000, 2, 8},
      // Predicted pictures are delivered without a time; ffprobe's decode times carry a
      // constant offset (the first is -1), removed by counting from the first packet's.
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, 25, 1, 1},
      {"mpeg2_intra", 0, EssenceKind::Mpeg2Video, 25, 1, 1},
      {"mpeg2_interlaced", 0, EssenceKind::Mpeg2Video, 25, 1, 1},
      {"d10_aes3", 0, EssenceKind::Mpeg2Video, 25, 1, 1},
      {"pcm24", 0, EssenceKind::Mpeg2Video, 25, 1, 1},
      // GStreamer's files: its BWF elements hold a tenth of a second of 24-bit stereo.
      {"gst_bwf", 0, EssenceKind::AesBwfPcm, 48000, 2, 3},
      {"gst_dv", 0, EssenceKind::DV, 25, 1, 1},
      {"gst_j2k_alaw", 0, EssenceKind::Jpeg2000, 25, 1, 1},
      {"gst_mpeg1", 0, EssenceKind::Mpeg1Video, 25, 1, 1},
      {"gst_mpeg2_ac3", 0, EssenceKind::Mpeg2Video, 25, 1, 1},
      {"gst_h264_mp2", 0, EssenceKind::H264, 25, 1, 1},
      {"gst_h264_mp2", 1, EssenceKind::MpegAudio, 48000, 1, 1},
      {"gst_mpeg4_mp3", 1, EssenceKind::Mp3, 48000, 1, 1},
      // An open header (Durations -1, no index, no footer): every element still comes out.
      {"openheader", 0, EssenceKind::Mpeg2Video, 25, 1, 1},
      {"openheader", 1, EssenceKind::AesBwfPcm, 48000, 1, 1},
      // Clip-wrapped pictures (OP-Atom: the clip in one element): one edit unit a sample, cut
      // where the index puts it (VBR offsets for MPEG-2 long GOP and JPEG 2000, the CBR byte
      // count for DV), each in a buffer of its own size.
      {"opatom_mpeg2", 0, EssenceKind::Mpeg2Video, 25, 1, 1},
      {"opatom_dv25", 0, EssenceKind::DV, 25, 1, 1},
      {"opatom_j2k", 0, EssenceKind::Jpeg2000, 25, 1, 1},
  };
  for (const SampleRow &R : Rows) {
    SCOPED_TRACE(std::string(R.Fixture) + " stream " + std::to_string(R.Stream));
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, R.Kind, Opened);
    ASSERT_NE(Pin, nullptr);
    Drained Run;
    Drain(*Opened.Core, Pin, Run);
    EXPECT_EQ(Run.Result, S_OK);
    EXPECT_EQ(Run.Stream.ReadFailure(), S_OK);
    EXPECT_EQ(Run.Source.EndCalls(), 1);
    EXPECT_TRUE(Run.Source.ErrorEvents().empty());
    const std::vector<FfprobePacket> Packets = StreamPackets(R.Fixture, R.Stream);
    const std::vector<RecordedSample> &Samples = Run.Stream.Samples();
    ASSERT_EQ(Samples.size(), Packets.size());
    for (size_t i = 0; i < Samples.size(); i++) {
      SCOPED_TRACE("sample " + std::to_string(i) + ": " + Samples[i].Describe());
      EXPECT_EQ(static_cast<int64_t>(Samples[i].Size), Packets[i].Size * R.SizeNum / R.SizeDen);
      // Each buffer is made for the element's stored bytes, before any narrowing (ffprobe's
      // D-10 sound packets are already unpacked, so not the element's length).
      if (R.Kind != EssenceKind::D10Aes3) {
        EXPECT_EQ(static_cast<int64_t>(Samples[i].BufferBytes), Packets[i].Size);
      }
      EXPECT_EQ(Samples[i].CleanPoint, Packets[i].Key() ? 1 : 0);
      EXPECT_EQ(Samples[i].Discontinuity, i == 0 ? 1 : 0);
      EXPECT_EQ(Samples[i].HasTime, Packets[i].Key());
      EXPECT_EQ(Samples[i].HasDuration, Packets[i].Key());
      if (!Packets[i].Key()) continue;
      EXPECT_EQ(Samples[i].Time, ToMediaTime(Packets[i].Dts - Packets[0].Dts, R.TimeBaseRate));
      EXPECT_EQ(Samples[i].Duration, ToMediaTime(Packets[i].Duration, R.TimeBaseRate));
    }
    // The position follows the timed samples up to the last one's end.
    LONGLONG Expected = 0;
    for (const RecordedSample &Sample : Samples)
      if (Sample.HasTime) Expected = Sample.Time + Sample.Duration;
    if (Expected > Opened.Core->StopPosition) Expected = Opened.Core->StopPosition;
    EXPECT_EQ(Opened.Core->CurrentPosition, Expected);
  }
}

// Each sample holds the bytes of ffprobe's packet, in a buffer made for it: dv25's pos is the
// element's key, the value after its 16-byte key and 4-byte length; in the clip-wrapped elements
// of OP-Atom it is the picture's first byte. BufferSize is the track's estimate, the largest
// element measured at open: an element larger than it (one the open did not measure) still comes
// whole.
TEST_F(SampleFilling, BytesAreThePacketsBytesWhateverTheTracksEstimate) {
  const struct {
    const char *Fixture;
    EssenceKind Kind;
    size_t FromPos;
    mxfcore::Int64 Estimate; // 0: as measured
  } Rows[] = {{"dv25", EssenceKind::DV, 20, 0},
              {"dv25", EssenceKind::DV, 20, 1000},
              {"opatom_dv25", EssenceKind::DV, 0, 0},
              {"opatom_mpeg2", EssenceKind::Mpeg2Video, 0, 0},
              {"opatom_j2k", EssenceKind::Jpeg2000, 0, 0}};
  for (const auto &R : Rows) {
    SCOPED_TRACE(std::string(R.Fixture) + " estimate " + std::to_string(R.Estimate));
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, R.Kind, Opened);
    ASSERT_NE(Pin, nullptr);
    if (R.Estimate) Pin->PinTrack->BufferSize = R.Estimate;
    Drained Run;
    Drain(*Opened.Core, Pin, Run);
    const std::vector<uint8_t> File = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    const std::vector<FfprobePacket> Packets = StreamPackets(R.Fixture, 0);
    ASSERT_EQ(Run.Stream.Samples().size(), Packets.size());
    for (size_t i = 0; i < Packets.size(); i++) {
      const RecordedSample &Sample = Run.Stream.Samples()[i];
      EXPECT_EQ(static_cast<int64_t>(Sample.Size), Packets[i].Size) << i;
      EXPECT_EQ(static_cast<int64_t>(Sample.BufferBytes), Packets[i].Size) << i;
      const size_t At = static_cast<size_t>(Packets[i].Pos) + R.FromPos;
      EXPECT_EQ(Sample.Hash, HashBytes(&File[At], static_cast<size_t>(Packets[i].Size))) << i;
    }
  }
}

// A track of two source clips on one essence container plays each clip's span once, in order,
// on one clock: the clip-wrapped pictures of OP-Atom cut by the index (opatom_mpeg2_clips: the
// clips 0-5 and 10-11 of opatom_mpeg2's 12 pictures; opatom_dv25_clips: 0 and 2 of 3), the
// frame-wrapped pictures and sound of mpeg2_longgop_pcm_clips (clips 0-9 and 22-39 of 40
// frames, each sound element a frame's 1,920 sample frames), and the sound track of
// GStreamer's files and of d10_aes3 (make_demux_fixtures.sh): MPEG audio and MP3 by their
// frames of 1,152 samples (edit rate 48000/1152), AC-3 by its frames of 1,536 samples although
// its edit rate counts 256 (clips 0+24 and 48+36: frames 0-3 and 8-13), A-law and D-10 sound by
// their elements, one an edit unit. The packets are ffprobe's of the uncut file (it reads
// opatom_dv25_clips as one packet), moved by what the header grew: those in the spans are what
// must come out. Then a seek into the second clip starts at the clip's own edit unit (its key
// frame, which the span does not step back past). Then, with the index's edit rate made 0/1 (no
// usable index), the frame-wrapped clips start by counting elements or frames. A track of one
// clip that is only part of its essence (the *_part fixtures) plays that part the same way.
TEST_F(SampleFilling, EachClipOfPicturesOrFramesPlaysItsOwnSpan) {
  const int64_t Frame = 400000, Mpeg = 240000, AC3 = 320000;
  const struct {
    const char *Fixture, *Uncut;
    int Stream;
    EssenceKind Kind;
    std::vector<std::pair<size_t, size_t>> Clips; // first packet, count
    int64_t SeekTime;                             // on the track; 0: no seek
    size_t SeekPacket;                            // the first sample after it
    int64_t SampleTime;                           // of each sample; 0: untimed
    int64_t SizeNum, SizeDen;                     // our bytes per ffprobe byte (D-10: 2 of 4 channels)
    size_t FirstClaims;                           // units of the first clip on the track; 0: as played
  } Rows[] = {
      {"opatom_mpeg2_clips", "opatom_mpeg2", 0, EssenceKind::Mpeg2Video, {{0, 6}, {10, 2}}, 7 * Frame + 1, 10, Frame, 1, 1, 0},
      {"opatom_dv25_clips", "opatom_dv25", 0, EssenceKind::DV, {{0, 1}, {2, 1}}, 1 * Frame, 2, Frame, 1, 1, 0},
      {"mpeg2_longgop_pcm_clips", "mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, {{0, 10}, {22, 18}}, 15 * Frame,
       22, Frame, 1, 1, 0},
      {"mpeg2_longgop_pcm_clips", "mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, {{0, 10}, {22, 18}}, 15 * Frame,
       27, Frame, 1, 1, 0},
      {"gst_h264_mp2_clips", "gst_h264_mp2", 1, EssenceKind::MpegAudio, {{0, 8}, {12, 8}}, 10 * Mpeg, 14, Mpeg, 1, 1, 0},
      {"gst_mpeg4_mp3_clips", "gst_mpeg4_mp3", 1, EssenceKind::Mp3, {{0, 9}, {13, 8}}, 11 * Mpeg + 1, 15, Mpeg, 1, 1, 0},
      {"gst_mpeg2_ac3_clips", "gst_mpeg2_ac3", 1, EssenceKind::AC3, {{0, 4}, {8, 6}}, 6 * AC3, 10, AC3, 1, 1, 0},
      {"gst_j2k_alaw_clips", "gst_j2k_alaw", 1, EssenceKind::ALaw, {{0, 2}, {3, 2}}, 2 * Frame, 3, 0, 1, 1, 0},
      {"d10_aes3_clips", "d10_aes3", 1, EssenceKind::D10Aes3, {{0, 1}, {2, 1}}, 1 * Frame, 2, Frame, 2, 4, 0},
      // A first clip that claims more than the essence holds past its start (10 units where 6
      // pictures and 5 frames are left): the essence's end ends it, and the second clip plays
      // at its own place on the track, 10 units in, from the start as after a seek into it.
      {"gst_h264_mp2_overrun", "gst_h264_mp2", 0, EssenceKind::H264, {{6, 6}, {0, 2}}, 10 * Frame + 1, 0, Frame, 1, 1,
       10},
      {"gst_h264_mp2_overrun", "gst_h264_mp2", 1, EssenceKind::MpegAudio, {{15, 5}, {0, 3}}, 10 * Mpeg + 1, 0, Mpeg, 1,
       1, 10},
      // One clip of part of the essence: from a start past its first edit unit, or to an end
      // before its last (opatom_j2k_part: the index's 25 units, the clip's 20).
      {"opatom_mpeg2_part", "opatom_mpeg2", 0, EssenceKind::Mpeg2Video, {{4, 6}}, 3 * Frame + 1, 4, Frame, 1, 1, 0},
      {"opatom_j2k_part", "opatom_j2k", 0, EssenceKind::Jpeg2000, {{0, 20}}, 7 * Frame, 7, Frame, 1, 1, 0},
      {"mpeg2_longgop_pcm_part", "mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video, {{10, 20}}, 15 * Frame, 22, Frame,
       1, 1, 0},
      {"mpeg2_longgop_pcm_part", "mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm, {{10, 20}}, 15 * Frame, 25, Frame,
       1, 1, 0},
      {"gst_h264_mp2_part", "gst_h264_mp2", 1, EssenceKind::MpegAudio, {{4, 10}}, 3 * Mpeg, 7, Mpeg, 1, 1, 0},
  };
  for (const auto &R : Rows) {
    const std::vector<FfprobePacket> Packets = StreamPackets(R.Uncut, R.Stream);
    const std::vector<uint8_t> File = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    // The frame-wrapped elements' pos is their key, OP-Atom's the picture's first byte.
    const size_t Moved = File.size() - ReadFixtureBytes(std::string(R.Uncut) + ".mxf").size();
    const bool ClipWrapped = std::string(R.Fixture).rfind("opatom", 0) == 0;
    auto ValueAt = [&](const FfprobePacket &Packet) {
      const size_t Key = static_cast<size_t>(Packet.Pos) + Moved, Length = Key + 16;
      return ClipWrapped ? Key : Length + 1 + ((File[Length] & 0x80) ? (File[Length] & 0x7F) : 0);
    };
    {
      // The uncut file's one clip covers its essence: it plays whole, as it always did.
      ConnectedCore Uncut;
      CQMMxfDmxOutputPin *Whole = OpenPin(R.Uncut, R.Kind, Uncut);
      ASSERT_NE(Whole, nullptr);
      EXPECT_FALSE(Whole->PlaysSpans()) << R.Uncut;
    }
    // The packets played and their units on the track.
    std::vector<size_t> Played, Units;
    for (const auto &Clip : R.Clips)
      for (size_t i = Clip.first; i < Clip.first + Clip.second; i++) {
        const bool Later = R.FirstClaims && Played.size() >= R.Clips[0].second;
        Units.push_back(Later ? Played.size() - R.Clips[0].second + R.FirstClaims : Played.size());
        Played.push_back(i);
      }
    for (int Mode : {0, 1, 2}) {
      const bool Seek = Mode == 1, NoIndex = Mode == 2;
      if ((NoIndex && ClipWrapped) || (Seek && R.SeekTime == 0)) continue;
      SCOPED_TRACE(std::string(R.Fixture) + " stream " + std::to_string(R.Stream) + " mode " + std::to_string(Mode));
      std::vector<uint8_t> Bytes = File;
      if (NoIndex) DropIndexEditRate(Bytes);
      ConnectedCore Opened = ConnectBytes(Bytes);
      CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, R.Kind);
      ASSERT_NE(Pin, nullptr);
      ASSERT_EQ(Opened.Core->IndexTables.empty() || !Opened.Core->IndexTables.begin()->second->HasEditRate(), NoIndex);
      ASSERT_EQ(Pin->PinTrack->Segments.size(), R.Clips.size());
      size_t From = 0;
      if (Seek) {
        LONGLONG Position = R.SeekTime;
        ASSERT_EQ(Opened.Core->SetPositions(&Position), S_OK);
        From = static_cast<size_t>(std::find(Played.begin(), Played.end(), R.SeekPacket) - Played.begin());
        ASSERT_LT(From, Played.size());
      }
      Drained Run;
      Drain(*Opened.Core, Pin, Run);
      EXPECT_EQ(Run.Result, S_OK);
      EXPECT_EQ(Run.Source.EndCalls(), 1);
      const std::vector<RecordedSample> &Samples = Run.Stream.Samples();
      ASSERT_EQ(Samples.size(), Played.size() - From);
      for (size_t k = 0; k < Samples.size(); k++) {
        const FfprobePacket &Packet = Packets[Played[From + k]];
        SCOPED_TRACE("sample " + std::to_string(k) + ": " + Samples[k].Describe());
        EXPECT_EQ(static_cast<int64_t>(Samples[k].Size), Packet.Size * R.SizeNum / R.SizeDen);
        // D-10's sound is delivered converted.
        if (R.SizeNum == R.SizeDen) {
          EXPECT_EQ(Samples[k].Hash, HashBytes(&File[ValueAt(Packet)], Samples[k].Size));
        }
        const bool Timed = R.SampleTime && Packet.Key();
        EXPECT_EQ(Samples[k].CleanPoint, Timed ? 1 : 0);
        EXPECT_EQ(Samples[k].HasTime, Timed);
        if (!Timed) continue;
        EXPECT_EQ(Samples[k].Time, static_cast<int64_t>(Units[From + k]) * R.SampleTime);
        EXPECT_EQ(Samples[k].Duration, R.SampleTime);
      }
    }
  }
}

// A track of two source clips on one clip-wrapped element (opatom_pcm_clips: frames 0-21599 and
// 21600-47999 of opatom_pcm's sound, the same bytes) plays each clip's span
// once: opatom_pcm's sound as ffprobe gives its packets (96,000 bytes from the first packet's
// pos, 48,000 frames at 48 kHz: 1 s), not the essence once a clip; no sample runs past a clip's
// end. A track of one clip of part of it (opatom_pcm_part: frames 12000-35999) plays that part.
// Rows: pieces of a second (as mapped) and of 0.1 s, from the start and after a seek (into the
// second clip: 0.7 s, frame 33,600; into the part: 0.3 s, frame 26,400).
TEST_F(SampleFilling, EachClipPlaysItsOwnSpanOfTheEssence) {
  const std::vector<FfprobePacket> Packets = StreamPackets("opatom_pcm", 0);
  ASSERT_FALSE(Packets.empty());
  int64_t Bytes = 0;
  for (const FfprobePacket &Packet : Packets) Bytes += Packet.Size;
  ASSERT_EQ(Bytes, 96000);
  const size_t First = static_cast<size_t>(Packets.front().Pos);
  const std::vector<uint8_t> Single = ReadFixtureBytes("opatom_pcm.mxf");
  const struct {
    const char *Fixture;
    size_t Clips;
    int64_t Begin, End;  // bytes of the essence played
    int64_t ClipEnd;     // of the first clip, in the essence
    int64_t SeekTime;
  } Rows[] = {{"opatom_pcm_clips", 2, 0, Bytes, 43200, 7000000}, {"opatom_pcm_part", 1, 24000, 72000, 72000, 3000000}};
  for (const auto &R : Rows) {
    // The sound's bytes, moved by what the header grew or shrank.
    const std::vector<uint8_t> File = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    const size_t Sound = static_cast<size_t>(static_cast<int64_t>(First + File.size()) - static_cast<int64_t>(Single.size()));
    ASSERT_TRUE(std::equal(File.begin() + static_cast<long>(Sound), File.begin() + static_cast<long>(Sound) + Bytes,
                           Single.begin() + static_cast<long>(First)));
    const int64_t End = (R.End - R.Begin) * 10000000 / 96000;
    for (uint64_t Piece : {uint64_t{0}, uint64_t{9600}}) {
      for (int64_t Seek : {int64_t{-1}, R.SeekTime}) {
        SCOPED_TRACE(std::string(R.Fixture) + " piece " + std::to_string(Piece) + " seek " + std::to_string(Seek));
        ConnectedCore Opened;
        CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, EssenceKind::AesBwfPcm, Opened);
        ASSERT_NE(Pin, nullptr);
        ASSERT_EQ(Pin->PinTrack->Segments.size(), R.Clips);
        if (Piece) {
          Pin->PcmPieceBytes = Piece;
          Pin->PinTrack->BufferSize = static_cast<int64_t>(Piece);
        }
        int64_t Offset = R.Begin;
        if (Seek >= 0) {
          LONGLONG Position = Seek;
          ASSERT_EQ(Opened.Core->SetPositions(&Position), S_OK);
          Offset += Seek * 48000 / 10000000 * 2;
        }
        Drained Run;
        Drain(*Opened.Core, Pin, Run);
        EXPECT_EQ(Run.Result, S_OK);
        EXPECT_EQ(Run.Source.EndCalls(), 1);
        const std::vector<RecordedSample> &Samples = Run.Stream.Samples();
        ASSERT_FALSE(Samples.empty());
        for (const RecordedSample &Sample : Samples) {
          SCOPED_TRACE(Sample.Describe());
          EXPECT_EQ(Sample.Time, (Offset - R.Begin) * 10000000 / 96000);
          EXPECT_EQ(Sample.Duration, static_cast<int64_t>(Sample.Size) * 10000000 / 96000);
          EXPECT_EQ(Sample.Hash, HashBytes(&File[Sound + static_cast<size_t>(Offset)], Sample.Size));
          EXPECT_FALSE(Offset < R.ClipEnd && Offset + Sample.Size > R.ClipEnd);
          EXPECT_LE(Sample.Size, Piece ? Piece : 96000);
          Offset += Sample.Size;
        }
        EXPECT_EQ(Offset, R.End);
        EXPECT_EQ(Samples.back().Time + Samples.back().Duration, End);
        EXPECT_EQ(Opened.Core->CurrentPosition, End);
      }
    }
  }
}

// Clips found by counting elements (no usable index: its edit rate made 0/1) and played in
// order count on from the last clip's start, not from the body's start for each clip: the
// *_manyclips fixtures cut each track into clips of one edit unit (gst_h264_mp2: 12 pictures,
// 20 MPEG audio frames; h264: 12 PCM elements), which play as the uncut file's
// packets. Each step makes one KLV handle (the library counts them): the whole play makes a few
// for each of the track's elements (23, 59 and 23 here), where counting from the body's start
// for each clip makes one more for each element before each clip's start (n x m / 2 more: 78,
// 230 and 78). A seek back then counts from the start again.
TEST_F(SampleFilling, ClipsPlayedInOrderCountTheBodyOnce) {
  const struct {
    const char *Fixture, *Uncut;
    int Stream;
    EssenceKind Kind;
    int64_t UnitTime; // of a clip, for a seek back; 0: not seekable without an index
  } Rows[] = {{"gst_h264_mp2_manyclips", "gst_h264_mp2", 0, EssenceKind::H264, 0},
              {"gst_h264_mp2_manyclips", "gst_h264_mp2", 1, EssenceKind::MpegAudio, 240000},
              {"h264_manyclips", "h264", 1, EssenceKind::AesBwfPcm, 400000}};
  for (const auto &R : Rows) {
    SCOPED_TRACE(std::string(R.Fixture) + " stream " + std::to_string(R.Stream));
    std::vector<uint8_t> Bytes = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    DropIndexEditRate(Bytes);
    ConnectedCore Opened = ConnectBytes(Bytes);
    CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, R.Kind);
    ASSERT_NE(Pin, nullptr);
    ASSERT_TRUE(Opened.Core->IndexTables.empty() || !Opened.Core->IndexTables.begin()->second->HasEditRate());
    const std::vector<FfprobePacket> Packets = StreamPackets(R.Uncut, R.Stream);
    ASSERT_EQ(Pin->PinTrack->Segments.size(), Packets.size());
    const mxfcore::UInt64 Before = mxfcore::KLVObjectsMadeOnThisThread();
    Drained Run;
    Drain(*Opened.Core, Pin, Run);
    const mxfcore::UInt64 Made = mxfcore::KLVObjectsMadeOnThisThread() - Before;
    EXPECT_EQ(Run.Result, S_OK);
    const std::vector<RecordedSample> &Samples = Run.Stream.Samples();
    ASSERT_EQ(Samples.size(), Packets.size());
    for (size_t i = 0; i < Samples.size(); i++) EXPECT_EQ(static_cast<int64_t>(Samples[i].Size), Packets[i].Size) << i;
    EXPECT_LE(Made, 4 * Packets.size()) << Made << " handles for " << Packets.size() << " elements";
    if (!R.UnitTime) continue;
    // A seek back before the last count's place counts from the body's start again (this pin
    // alone: the pictures beside it cannot seek without an index, which sends every pin to 0).
    ASSERT_EQ(Opened.Core->SeekPin(Pin, 5 * R.UnitTime), S_OK);
    Drained Again;
    Drain(*Opened.Core, Pin, Again);
    ASSERT_EQ(Again.Stream.Samples().size(), Packets.size() - 5);
    for (size_t i = 0; i < Again.Stream.Samples().size(); i++) {
      const RecordedSample &Sample = Again.Stream.Samples()[i];
      EXPECT_EQ(static_cast<int64_t>(Sample.Size), Packets[i + 5].Size) << i;
      EXPECT_EQ(Sample.Time, static_cast<int64_t>(i + 5) * R.UnitTime) << i;
    }
  }
}

// Clips that all start past the essence's end (the *_manyclips fixtures with every clip's
// StartPosition, local tag 1201, made 1000: no index, as above) play nothing, and the count that
// finds each one empty runs over the body once: the first walks the track's elements to the
// end, each later one starts there (23, 39 and 23 KLV handles here). Counting from the last
// clip that had elements, or from the body's start, for each of them made a handle for every
// element again: 155, 419 and 155.
TEST_F(SampleFilling, ClipsPastTheEssenceCountTheBodyOnce) {
  const struct {
    const char *Fixture, *Uncut;
    int Stream;
    EssenceKind Kind;
  } Rows[] = {{"gst_h264_mp2_manyclips", "gst_h264_mp2", 0, EssenceKind::H264},
              {"gst_h264_mp2_manyclips", "gst_h264_mp2", 1, EssenceKind::MpegAudio},
              {"h264_manyclips", "h264", 1, EssenceKind::AesBwfPcm}};
  for (const auto &R : Rows) {
    SCOPED_TRACE(std::string(R.Fixture) + " stream " + std::to_string(R.Stream));
    std::vector<uint8_t> Bytes = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    DropIndexEditRate(Bytes);
    static const uint8_t Start[] = {0x12, 0x01, 0x00, 0x08};
    for (auto At = Bytes.begin(); (At = std::search(At, Bytes.end(), Start, Start + 4)) != Bytes.end(); At += 12) {
      std::fill(At + 4, At + 12, uint8_t{0});
      At[10] = 0x03; // 1000 = 0x03E8
      At[11] = 0xE8;
    }
    ConnectedCore Opened = ConnectBytes(Bytes);
    CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, R.Kind);
    ASSERT_NE(Pin, nullptr);
    const size_t Clips = StreamPackets(R.Uncut, R.Stream).size();
    ASSERT_EQ(Pin->PinTrack->Segments.size(), Clips);
    const mxfcore::UInt64 Before = mxfcore::KLVObjectsMadeOnThisThread();
    Drained Run;
    Drain(*Opened.Core, Pin, Run);
    const mxfcore::UInt64 Made = mxfcore::KLVObjectsMadeOnThisThread() - Before;
    EXPECT_EQ(Run.Result, S_OK);
    EXPECT_EQ(Run.Source.EndCalls(), 1);
    EXPECT_TRUE(Run.Stream.Samples().empty());
    EXPECT_LE(Made, 4 * Clips) << Made << " handles for " << Clips << " clips";
  }
}

// A first clip that lies wholly past its essence's end (gst_h264_mp2_overrun with the first
// clips' StartPosition, 6 and 15, made 50) plays nothing, and the second clip's samples come at
// their place on the track, 10 units in (ffprobe's packets 0-1 and 0-2 of gst_h264_mp2): from
// the start, and after a seek of the pin into the empty clip (3 units in).
TEST_F(SampleFilling, AnEmptyClipLeavesItsPlaceOnTheTrack) {
  const int64_t Frame = 400000, Mpeg = 240000;
  const struct {
    int Stream;
    EssenceKind Kind;
    int64_t UnitTime;
    size_t Played;
  } Rows[] = {{0, EssenceKind::H264, Frame, 2}, {1, EssenceKind::MpegAudio, Mpeg, 3}};
  std::vector<uint8_t> Bytes = ReadFixtureBytes("gst_h264_mp2_overrun.mxf");
  for (uint8_t First : {6, 15}) {
    const uint8_t Start[] = {0x12, 0x01, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, First};
    const auto At = std::search(Bytes.begin(), Bytes.end(), Start, Start + 12);
    ASSERT_NE(At, Bytes.end());
    At[11] = 50;
  }
  const size_t Moved = Bytes.size() - ReadFixtureBytes("gst_h264_mp2.mxf").size();
  for (const auto &R : Rows) {
    const std::vector<FfprobePacket> Packets = StreamPackets("gst_h264_mp2", R.Stream);
    for (bool Seek : {false, true}) {
      SCOPED_TRACE("stream " + std::to_string(R.Stream) + (Seek ? " seek" : ""));
      ConnectedCore Opened = ConnectBytes(Bytes);
      CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, R.Kind);
      ASSERT_NE(Pin, nullptr);
      ASSERT_EQ(Pin->PinTrack->Segments.size(), 2u);
      if (Seek) {
        ASSERT_EQ(Opened.Core->SeekPin(Pin, 3 * R.UnitTime), S_OK);
      }
      Drained Run;
      Drain(*Opened.Core, Pin, Run);
      EXPECT_EQ(Run.Result, S_OK);
      const std::vector<RecordedSample> &Samples = Run.Stream.Samples();
      ASSERT_EQ(Samples.size(), R.Played);
      for (size_t k = 0; k < Samples.size(); k++) {
        SCOPED_TRACE(Samples[k].Describe());
        EXPECT_EQ(static_cast<int64_t>(Samples[k].Size), Packets[k].Size);
        const size_t Length = static_cast<size_t>(Packets[k].Pos) + Moved + 16;
        const size_t Value = Length + 1 + ((Bytes[Length] & 0x80) ? (Bytes[Length] & 0x7F) : 0);
        EXPECT_EQ(Samples[k].Hash, HashBytes(&Bytes[Value], Samples[k].Size));
        if (!Packets[k].Key()) continue;
        EXPECT_EQ(Samples[k].Time, static_cast<int64_t>(10 + k) * R.UnitTime);
      }
    }
  }
}

// A pin of a kind drained whole, beside ffprobe's packets of its stream (as many).
void DrainBeside(const std::string &Fixture, EssenceKind Kind, int Stream, ConnectedCore &Opened, Drained &Run,
                 std::vector<FfprobePacket> &Packets) {
  CQMMxfDmxOutputPin *Pin = OpenPin(Fixture, Kind, Opened);
  ASSERT_NE(Pin, nullptr);
  Drain(*Opened.Core, Pin, Run);
  Packets = StreamPackets(Fixture, Stream);
  ASSERT_EQ(Run.Stream.Samples().size(), Packets.size());
}

// AC-3 (GStreamer): one sync frame an element, 1,536 samples each (320,000 a frame at 48 kHz).
// ffprobe times them by the track's edit rate of 48000/256, which mxfmux writes although each
// element is a whole frame: its packets step by 256 samples, ours by the frames' 1,536.
TEST_F(SampleFilling, AC3SamplesAreTimedByTheirFrames) {
  ConnectedCore Opened;
  Drained Run;
  std::vector<FfprobePacket> Packets;
  DrainBeside("gst_mpeg2_ac3", EssenceKind::AC3, 1, Opened, Run, Packets);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < Packets.size(); i++) {
    const RecordedSample &Sample = Run.Stream.Samples()[i];
    SCOPED_TRACE(Sample.Describe());
    EXPECT_EQ(static_cast<int64_t>(Sample.Size), Packets[i].Size);
    EXPECT_EQ(Packets[i].Duration, 1536);
    EXPECT_EQ(Sample.Time, static_cast<int64_t>(i) * 320000);
    EXPECT_EQ(Sample.Duration, 320000);
    EXPECT_EQ(Sample.CleanPoint, 1);
  }
}

// A-law (GStreamer): delivered whole, untimed and not clean points.
TEST_F(SampleFilling, ALawSamplesAreUntimed) {
  ConnectedCore Opened;
  Drained Run;
  std::vector<FfprobePacket> Packets;
  DrainBeside("gst_j2k_alaw", EssenceKind::ALaw, 1, Opened, Run, Packets);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < Packets.size(); i++) {
    const RecordedSample &Sample = Run.Stream.Samples()[i];
    EXPECT_EQ(static_cast<int64_t>(Sample.Size), Packets[i].Size);
    EXPECT_FALSE(Sample.HasTime);
    EXPECT_FALSE(Sample.HasDuration);
    EXPECT_EQ(Sample.CleanPoint, 0);
    EXPECT_EQ(Sample.Discontinuity, i == 0 ? 1 : 0);
  }
  EXPECT_EQ(Run.Source.EndCalls(), 1);
}

// A stream that takes two samples a request: the next request goes on where the last stopped.
TEST_F(SampleFilling, RequestsGoOnWhereTheLastStopped) {
  ConnectedCore Opened;
  CQMMxfDmxOutputPin *Pin = OpenPin("mpeg2_longgop_pcm", EssenceKind::AesBwfPcm, Opened);
  ASSERT_NE(Pin, nullptr);
  RecordingSourceSink Source;
  RecordingStreamSink Stream;
  Source.AddStream(&Stream);
  Opened.Core->OwnerSource = &Source;
  EXPECT_EQ(Pin->ProcessRequest(), S_FALSE); // no stream bound yet
  Pin->BindStream(&Stream);
  Stream.Want(2);
  EXPECT_EQ(Pin->ProcessRequest(), S_OK);
  ASSERT_EQ(Stream.Samples().size(), 2u);
  Stream.Want(1);
  EXPECT_EQ(Pin->ProcessRequest(), S_OK);
  ASSERT_EQ(Stream.Samples().size(), 3u);
  EXPECT_EQ(Stream.Samples()[2].Time, 800000);
  EXPECT_EQ(Stream.Samples()[2].Discontinuity, 0);
  EXPECT_EQ(Source.EndCalls(), 0);
  // A refused sample ends the request, not the streams.
  Stream.Want(5);
  Stream.RefuseNext(E_FAIL);
  EXPECT_EQ(Pin->ProcessRequest(), S_OK);
  EXPECT_EQ(Stream.Samples().size(), 3u);
  EXPECT_EQ(Source.EndCalls(), 0);
  // Binding again restarts: a discontinuity, and the clock from the track's start.
  Pin->BindStream(&Stream);
  Stream.Want(1);
  EXPECT_EQ(Pin->ProcessRequest(), S_OK);
  ASSERT_EQ(Stream.Samples().size(), 4u);
  EXPECT_EQ(Stream.Samples()[3].Discontinuity, 1);
  EXPECT_EQ(Stream.Samples()[3].Time, 0);
}

// A file cut inside its last frame: that frame is delivered with the bytes there are, then the
// streams end.
TEST_F(SampleFilling, CutFileDeliversWhatIsThere) {
  std::vector<uint8_t> Bytes = ReadFixtureBytes("dv25.mxf");
  const std::vector<FfprobePacket> Packets = StreamPackets("dv25", 0);
  ASSERT_FALSE(Packets.empty());
  const size_t Cut = static_cast<size_t>(Packets.back().Pos) + 20 + 50000;
  Bytes.resize(Cut);
  ConnectedCore Opened = ConnectBytes(Bytes);
  ASSERT_EQ(Opened.Result, S_OK);
  CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, EssenceKind::DV);
  ASSERT_NE(Pin, nullptr);
  Drained Run;
  Drain(*Opened.Core, Pin, Run);
  EXPECT_EQ(Run.Result, S_OK);
  EXPECT_EQ(Run.Source.EndCalls(), 1);
  ASSERT_EQ(Run.Stream.Samples().size(), Packets.size());
  EXPECT_EQ(Run.Stream.Samples().back().Size, 50000u);
}

// A first element whose length claims 16 MiB in a file of 450 KB: no sample buffer is larger
// than the file, and the sample holds what the file has from the value on.
TEST_F(SampleFilling, LengthBeyondTheFileAllocatesNoMoreThanTheFile) {
  std::vector<uint8_t> Bytes = ReadFixtureBytes("dv25.mxf");
  const size_t Key = static_cast<size_t>(StreamPackets("dv25", 0)[0].Pos);
  ASSERT_EQ(Bytes[Key + 16], 0x83); // a 3-byte BER length follows
  Bytes[Key + 17] = Bytes[Key + 18] = Bytes[Key + 19] = 0xFF;
  ConnectedCore Opened = ConnectBytes(Bytes);
  CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, EssenceKind::DV);
  ASSERT_NE(Pin, nullptr);
  EXPECT_EQ(Pin->PinTrack->BufferSize, 0xFFFFFF);
  Drained Run;
  Drain(*Opened.Core, Pin, Run);
  ASSERT_FALSE(Run.Stream.Samples().empty());
  const RecordedSample &First = Run.Stream.Samples()[0];
  EXPECT_EQ(First.Size, Bytes.size() - (Key + 20));
  EXPECT_LE(First.BufferBytes, Bytes.size());
  EXPECT_EQ(Run.Source.EndCalls(), 1);
}

#ifndef _WIN32
// Buffers that cannot be had: a short shortage passes; a lasting one ends every stream with an
// error event instead of spinning while the stream wants samples.
TEST_F(SampleFilling, BufferShortageIsRetriedThenEndsTheStreams) {
  ConnectedCore Opened;
  CQMMxfDmxOutputPin *Pin = OpenPin("dv25", EssenceKind::DV, Opened);
  ASSERT_NE(Pin, nullptr);
  {
    Drained Run;
    qmplatform::FailNextMemoryBuffers(3);
    Drain(*Opened.Core, Pin, Run);
    EXPECT_EQ(Run.Result, S_OK);
    EXPECT_EQ(Run.Stream.Samples().size(), StreamPackets("dv25", 0).size());
    EXPECT_TRUE(Run.Source.ErrorEvents().empty());
  }
  {
    // From the track's start again: the shortage is met before the first sample.
    LONGLONG Start = 0;
    ASSERT_EQ(Opened.Core->SetPositions(&Start), S_OK);
    Drained Run;
    qmplatform::FailNextMemoryBuffers(1000);
    Drain(*Opened.Core, Pin, Run);
    qmplatform::FailNextMemoryBuffers(0);
    EXPECT_EQ(Run.Result, E_OUTOFMEMORY);
    EXPECT_TRUE(Run.Stream.Samples().empty());
    EXPECT_EQ(Run.Source.EndCalls(), 1);
    ASSERT_EQ(Run.Source.ErrorEvents().size(), 1u);
    EXPECT_EQ(Run.Source.ErrorEvents()[0], E_OUTOFMEMORY);
  }
}
#endif

TEST_F(SampleFilling, CurrentPositionStaysWithinTheStop) {
  ConnectedCore Opened = ConnectFixture("dv25");
  ASSERT_EQ(Opened.Result, S_OK);
  CQMMxfDmxCore &Core = *Opened.Core;
  Core.StopPosition = 1000000;
  Core.CurrentPosition = 0;
  Core.UpdateCurrentPosition(400000);
  EXPECT_EQ(Core.CurrentPosition, 400000);
  Core.UpdateCurrentPosition(200000); // never back
  EXPECT_EQ(Core.CurrentPosition, 400000);
  Core.UpdateCurrentPosition(5000000);
  EXPECT_EQ(Core.CurrentPosition, 1000000);
}

} // namespace
