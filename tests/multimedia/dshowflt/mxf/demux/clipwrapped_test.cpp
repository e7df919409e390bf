// Clip-wrapped pictures past what a fixture holds: a long DV clip plays in buffers of one frame
// whatever its length, and a clip-wrapped element without an index is one sample of the whole
// clip up to a bound, past which its track gets no stream (a message says why).
#include "klvwalk.h"
#include "openpin.h"

#include "diagnostics.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

using namespace qmtest;

class ClipWrappedPictures : public PinTest {};

const int64_t Frame = 400000;

void PutU64(std::vector<uint8_t> &Bytes, size_t At, uint64_t Value) {
  for (int i = 7; i >= 0; i--, Value >>= 8) Bytes[At + static_cast<size_t>(i)] = static_cast<uint8_t>(Value);
}

uint64_t GetU64(const std::vector<uint8_t> &Bytes, size_t At) {
  uint64_t Value = 0;
  for (size_t i = 0; i < 8; i++) Value = Value << 8 | Bytes[At + i];
  return Value;
}

// opatom_dv25.mxf (make_demux_fixtures.sh; the layout is checked): the clip's element at 5,632
// with 25 bytes of key and length and 3 frames of 144,000 bytes, the body partition at 5,120,
// the footer at 437,760 and the random index pack at 438,784. Partition packs have their value
// 20 bytes on and FooterPartition 24 bytes into it (ThisPartition 8).
const size_t DVElement = 5632, DVValue = DVElement + 25, DVFrame = 144000, DVClip = 3 * DVFrame;
const size_t DVFooter = 437760, DVRip = 438784;

// opatom_dv25.mxf with its clip Frames frames long (its three frames again and again), written
// to Path: the element's length, the footer's place in the packs and the random index, and the
// Durations of the header metadata (8 of 3 frames: sequences and source clips) follow.
void WriteLongDV(const std::string &Path, size_t Frames) {
  const std::vector<uint8_t> Base = ReadFixtureBytes("opatom_dv25.mxf");
  ASSERT_EQ(Base.size(), DVRip + 17 + 40);
  ASSERT_EQ(Base[DVElement + 16], 0x88);
  ASSERT_EQ(GetU64(Base, DVElement + 17), DVClip);
  ASSERT_EQ(GetU64(Base, 20 + 24), DVFooter);
  std::vector<uint8_t> Head(Base.begin(), Base.begin() + DVValue);
  std::vector<uint8_t> Tail(Base.begin() + DVValue + DVClip, Base.end());
  const uint64_t Footer = DVFooter + (Frames - 3) * DVFrame;
  PutU64(Head, DVElement + 17, Frames * DVFrame);
  static const uint8_t Duration[] = {0x02, 0x02, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 3};
  int Durations = 0;
  for (auto At = Head.begin(); (At = std::search(At, Head.end(), Duration, Duration + 12)) != Head.end();
       At += 12, Durations++)
    PutU64(Head, static_cast<size_t>(At - Head.begin()) + 4, Frames);
  ASSERT_EQ(Durations, 8);
  for (size_t Pack : {size_t{0}, size_t{5120}}) PutU64(Head, Pack + 20 + 24, Footer);
  const size_t FooterInTail = DVFooter - (DVValue + DVClip), RipInTail = DVRip - (DVValue + DVClip);
  ASSERT_EQ(GetU64(Tail, FooterInTail + 20 + 8), DVFooter);
  PutU64(Tail, FooterInTail + 20 + 8, Footer);
  PutU64(Tail, FooterInTail + 20 + 24, Footer);
  // Its third entry (BodySID, offset) names the footer.
  ASSERT_EQ(GetU64(Tail, RipInTail + 17 + 2 * 12 + 4), DVFooter);
  PutU64(Tail, RipInTail + 17 + 2 * 12 + 4, Footer);
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char *>(Head.data()), static_cast<std::streamsize>(Head.size()));
  for (size_t i = 0; i < Frames; i++)
    Out.write(reinterpret_cast<const char *>(&Base[DVValue + (i % 3) * DVFrame]), static_cast<std::streamsize>(DVFrame));
  Out.write(reinterpret_cast<const char *>(Tail.data()), static_cast<std::streamsize>(Tail.size()));
  ASSERT_TRUE(Out.good());
}

// A clip of 3 s and one of 2 minutes: every sample one frame in a buffer of one frame, so the
// memory a clip plays in does not grow with its length (one buffer of the clip's size was
// asked for before, and an hour of DV is 13 GB).
TEST_F(ClipWrappedPictures, LongDVPlaysInBuffersOfOneFrame) {
  for (size_t Frames : {size_t{75}, size_t{3000}}) {
    SCOPED_TRACE(Frames);
    const std::string Path = ScratchPath("long_dv_" + std::to_string(Frames) + ".mxf");
    WriteLongDV(Path, Frames);
    {
      ConnectedCore Opened = ConnectFile(Path);
      CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, EssenceKind::DV);
      ASSERT_NE(Pin, nullptr);
      EXPECT_TRUE(Pin->CutsByIndex);
      EXPECT_EQ(Pin->PinTrack->BufferSize, static_cast<int64_t>(DVFrame));
      Drained Run;
      Drain(*Opened.Core, Pin, Run);
      EXPECT_EQ(Run.Result, S_OK);
      EXPECT_EQ(Run.Source.EndCalls(), 1);
      const std::vector<RecordedSample> &Samples = Run.Stream.Samples();
      ASSERT_EQ(Samples.size(), Frames);
      uint32_t Largest = 0;
      for (const RecordedSample &Sample : Samples) Largest = std::max(Largest, Sample.BufferBytes);
      EXPECT_EQ(Largest, DVFrame);
      EXPECT_EQ(Samples.back().Size, DVFrame);
      EXPECT_EQ(Samples.back().Time, static_cast<int64_t>(Frames - 1) * Frame);
    }
    std::remove(Path.c_str());
  }
}

// opatom_mpeg2.mxf (12 pictures, 56,105 bytes in the element at 5,632 with 25 bytes of key and
// length) cut after its element: no footer, so no index. A Length above the element's makes it
// claim that many bytes, and zeros fill them in.
std::vector<uint8_t> MpegClipWithoutIndex(uint64_t Length) {
  std::vector<uint8_t> Bytes = ReadFixtureBytes("opatom_mpeg2.mxf");
  const size_t Element = 5632, Value = Element + 25, Clip = 56105;
  EXPECT_EQ(GetU64(Bytes, Element + 17), Clip);
  Bytes.resize(Value + Clip);
  PutU64(Bytes, Element + 17, Length);
  Bytes.resize(static_cast<size_t>(Value + Length), 0);
  return Bytes;
}

// Without an index nothing cuts the clip: its element is one sample lasting the clip (12
// pictures at 25 fps), stamped as its first picture is.
TEST_F(ClipWrappedPictures, WithoutAnIndexTheElementIsOneSampleOfTheClip) {
  ConnectedCore Opened = ConnectBytes(MpegClipWithoutIndex(56105));
  CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, EssenceKind::Mpeg2Video);
  ASSERT_NE(Pin, nullptr);
  EXPECT_TRUE(Opened.Core->IndexTables.empty());
  EXPECT_FALSE(Pin->CutsByIndex);
  Drained Run;
  Drain(*Opened.Core, Pin, Run);
  ASSERT_EQ(Run.Stream.Samples().size(), 1u);
  const RecordedSample &Sample = Run.Stream.Samples()[0];
  EXPECT_EQ(Sample.Size, 56105u);
  EXPECT_EQ(Sample.CleanPoint, 1);
  EXPECT_EQ(Sample.Time, 0);
  EXPECT_EQ(Sample.Duration, 12 * Frame);
  EXPECT_EQ(Run.Source.EndCalls(), 1);
}

// One sample holds at most 64 MiB: an element of that size is still one; a byte more and the
// track gets no stream (the file still opens), with a message that names the element's size.
// So too where the clip's length is not known (every Duration -1, as a file still being
// written has them), when nothing says that the element holds more than one picture.
TEST_F(ClipWrappedPictures, WithoutAnIndexAnElementPastTheBoundGetsNoStream) {
  const uint64_t Bound = 64 * 1024 * 1024;
  const struct {
    bool Unknown;
    uint64_t Length;
  } Rows[] = {{false, Bound}, {false, Bound + 1}, {true, Bound}, {true, Bound + 1}};
  for (const auto &Row : Rows) {
    const bool Unknown = Row.Unknown;
    const uint64_t Length = Row.Length;
    SCOPED_TRACE(std::to_string(Length) + (Unknown ? " length unknown" : ""));
    DiagnosticRecorder Messages;
    std::vector<uint8_t> Bytes = MpegClipWithoutIndex(Length);
    if (Unknown) {
      ASSERT_GE(MakeDurationsUnknown(Bytes), 2u);
    }
    ConnectedCore Opened = ConnectBytes(Bytes);
    EXPECT_EQ(Opened.Result, S_OK);
    CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, EssenceKind::Mpeg2Video);
    const auto Said = std::count_if(Messages.Messages().begin(), Messages.Messages().end(), [&](const std::string &Text) {
      return Text.find("no stream") != std::string::npos && Text.find(std::to_string(Length)) != std::string::npos;
    });
    if (Length == Bound) {
      ASSERT_NE(Pin, nullptr);
      EXPECT_EQ(Pin->UnitsPerElement, Unknown ? 1u : 12u);
      EXPECT_EQ(Said, 0);
    } else {
      EXPECT_EQ(Pin, nullptr);
      EXPECT_EQ(Opened.Core->GetPinCount(), 0);
      EXPECT_EQ(Said, 1);
    }
  }
}

// An index is read from a file and not trusted: in opatom_j2k (25 pictures, entries of 11
// bytes: offsets, flags and no slices) entry 5's stream offset made that of entry 3 (offsets
// going back) ends the clip before edit unit 4, whose end would lie before its start; made
// 2^40 (past the element) it makes unit 4 the element's rest and ends the clip there, unless
// that rest is more than one sample may hold (the element's length made to claim 1 GiB: the
// clip ends before unit 4). Either way the streams end once, with no error.
TEST_F(ClipWrappedPictures, IndexOffsetsThatGoBackOrPastTheClipEndIt) {
  const std::vector<FfprobePacket> Packets = StreamPackets("opatom_j2k", 0);
  ASSERT_EQ(Packets.size(), 25u);
  const std::vector<uint8_t> Base = ReadFixtureBytes("opatom_j2k.mxf");
  // The entry of unit U: its temporal and anchor offsets and flags (all 0) and its offset.
  auto EntryOffsetAt = [&](size_t U) {
    std::vector<uint8_t> Entry(11, 0);
    PutU64(Entry, 3, static_cast<uint64_t>(Packets[U].Pos - Packets[0].Pos));
    const auto Found = std::search(Base.begin(), Base.end(), Entry.begin(), Entry.end());
    EXPECT_NE(Found, Base.end());
    EXPECT_EQ(std::search(Found + 1, Base.end(), Entry.begin(), Entry.end()), Base.end());
    return static_cast<size_t>(Found - Base.begin()) + 3;
  };
  const size_t Fifth = EntryOffsetAt(5);
  // The element's 8-byte BER length ends where its value, the first picture, begins.
  const size_t ElementLength = static_cast<size_t>(Packets[0].Pos) - 8;
  ASSERT_EQ(Base[ElementLength - 1], 0x88);
  const struct {
    uint64_t Offset;
    uint64_t Claim; // the element's length; 0: as made
    size_t Samples;
  } Rows[] = {{static_cast<uint64_t>(Packets[3].Pos - Packets[0].Pos), 0, 4},
              {uint64_t{1} << 40, 0, 5},
              {uint64_t{1} << 40, uint64_t{1} << 30, 4}};
  for (const auto &R : Rows) {
    SCOPED_TRACE(std::to_string(R.Offset) + " claim " + std::to_string(R.Claim));
    std::vector<uint8_t> Bytes = Base;
    PutU64(Bytes, Fifth, R.Offset);
    if (R.Claim) PutU64(Bytes, ElementLength, R.Claim);
    ConnectedCore Opened = ConnectBytes(Bytes);
    CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, EssenceKind::Jpeg2000);
    ASSERT_NE(Pin, nullptr);
    EXPECT_TRUE(Pin->CutsByIndex);
    Drained Run;
    Drain(*Opened.Core, Pin, Run);
    EXPECT_EQ(Run.Result, S_OK);
    EXPECT_EQ(Run.Source.EndCalls(), 1);
    EXPECT_TRUE(Run.Source.ErrorEvents().empty());
    const std::vector<RecordedSample> &Samples = Run.Stream.Samples();
    ASSERT_EQ(Samples.size(), R.Samples);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(static_cast<int64_t>(Samples[i].Size), Packets[i].Size) << i;
    if (R.Samples == 5) {
      int64_t Rest = 0;
      for (size_t i = 4; i < Packets.size(); i++) Rest += Packets[i].Size;
      EXPECT_EQ(static_cast<int64_t>(Samples[4].Size), Rest);
    }
  }
}

// Some writers count a clip-wrapped element's index offsets from its key, not its value (the
// first unit's offset 0 is the key itself): opatom_j2k and opatom_mpeg2 with every later entry's
// stream offset moved on by the element's 25 bytes of key and length. The pictures are cut as
// in the files as made (ffprobe's packets: sizes and bytes), and a seek lands on the same unit
// (opatom_mpeg2's key frames are packets 0, 4 and 10).
TEST_F(ClipWrappedPictures, IndexOffsetsCountedFromTheKeyCutTheSamePictures) {
  const struct {
    const char *Fixture;
    EssenceKind Kind;
    int64_t SeekTime;
    size_t SeekPacket;
  } Rows[] = {{"opatom_j2k", EssenceKind::Jpeg2000, 7 * Frame, 7}, {"opatom_mpeg2", EssenceKind::Mpeg2Video, 7 * Frame, 4}};
  for (const auto &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    const std::vector<FfprobePacket> Packets = StreamPackets(R.Fixture, 0);
    std::vector<uint8_t> Bytes = ReadFixtureBytes(std::string(R.Fixture) + ".mxf");
    {
      // As made, the offsets count from the value.
      ConnectedCore Made = ConnectBytes(Bytes);
      CQMMxfDmxOutputPin *Pin = PinOfKind(Made, R.Kind);
      ASSERT_NE(Pin, nullptr);
      EXPECT_EQ(Pin->IndexKeyBytes, 0);
    }
    // The index table segment's entry array (local item 3F0A: count, entry size, entries), each
    // entry's stream offset 3 bytes in.
    static const uint8_t IndexKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                       0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
    const auto Segment = std::search(Bytes.begin(), Bytes.end(), IndexKey, IndexKey + 16);
    ASSERT_NE(Segment, Bytes.end());
    auto Big = [&Bytes](size_t At, size_t Count) {
      uint64_t Number = 0;
      for (size_t i = 0; i < Count; i++) Number = Number << 8 | Bytes[At + i];
      return static_cast<size_t>(Number);
    };
    size_t Item = static_cast<size_t>(Segment - Bytes.begin()) + 17 + (Segment[16] & 0x7F);
    // Local items of 2-byte tags and lengths, up to the entry array.
    while (Big(Item, 2) != 0x3F0A) Item += 4 + Big(Item + 2, 2);
    const size_t Count = Big(Item + 4, 4), Size = Big(Item + 8, 4);
    ASSERT_EQ(Count, Packets.size());
    for (size_t U = 1; U < Count; U++) {
      const size_t At = Item + 12 + U * Size + 3;
      ASSERT_EQ(static_cast<int64_t>(GetU64(Bytes, At)), Packets[U].Pos - Packets[0].Pos);
      PutU64(Bytes, At, GetU64(Bytes, At) + 25);
    }
    for (bool Seek : {false, true}) {
      SCOPED_TRACE(Seek ? "seek" : "from the start");
      ConnectedCore Opened = ConnectBytes(Bytes);
      CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, R.Kind);
      ASSERT_NE(Pin, nullptr);
      EXPECT_TRUE(Pin->CutsByIndex);
      EXPECT_EQ(Pin->IndexKeyBytes, 25);
      EXPECT_EQ(Pin->PinTrack->BufferSize, Packets[0].Size);
      size_t From = 0;
      if (Seek) {
        LONGLONG Position = R.SeekTime;
        ASSERT_EQ(Opened.Core->SetPositions(&Position), S_OK);
        From = R.SeekPacket;
      }
      Drained Run;
      Drain(*Opened.Core, Pin, Run);
      EXPECT_EQ(Run.Result, S_OK);
      const std::vector<RecordedSample> &Samples = Run.Stream.Samples();
      ASSERT_EQ(Samples.size(), Packets.size() - From);
      for (size_t i = 0; i < Samples.size(); i++) {
        const FfprobePacket &Packet = Packets[From + i];
        EXPECT_EQ(static_cast<int64_t>(Samples[i].Size), Packet.Size) << i;
        EXPECT_EQ(Samples[i].Hash, HashBytes(&Bytes[static_cast<size_t>(Packet.Pos)], Samples[i].Size)) << i;
      }
    }
  }
}

} // namespace
