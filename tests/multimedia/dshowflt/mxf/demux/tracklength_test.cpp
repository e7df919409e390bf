// What measuring tracks of unknown length costs: the body that many clips share is walked once,
// not once a clip. Costs are counted in KLVs visited (the library's KLV handles made).
#include "opencore.h"

#include "klvwalk.h"
#include "outputpin.h"

#include "dictionary.h"
#include "fixtures.h"

#include "file/klvobject.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace mxfcore;
using namespace qmtest;

class TrackLength : public WithBuiltInDictionary {};

uint64_t BigEndian(const std::vector<uint8_t> &Bytes, size_t At, size_t Size) {
  uint64_t Value = 0;
  for (size_t i = 0; i < Size; i++) Value = Value << 8 | Bytes[At + i];
  return Value;
}

void PutBigEndian(std::vector<uint8_t> &Bytes, size_t At, size_t Size, uint64_t Value) {
  for (size_t i = 0; i < Size; i++) Bytes[At + i] = static_cast<uint8_t>(Value >> (8 * (Size - 1 - i)));
}

struct Klv {
  size_t At = 0, Header = 0, Length = 0;
};

Klv KlvAt(const std::vector<uint8_t> &Bytes, size_t At) {
  Klv K;
  K.At = At;
  const uint8_t First = Bytes[At + 16];
  K.Header = 17 + (First & 0x80 ? First & 0x7F : 0);
  K.Length = First & 0x80 ? static_cast<size_t>(BigEndian(Bytes, At + 17, First & 0x7F)) : First;
  return K;
}

// The value offset of the local item Tag of the set K (two-byte tags and lengths).
size_t ItemValue(const std::vector<uint8_t> &Bytes, const Klv &K, unsigned Tag) {
  for (size_t Item = K.At + K.Header; Item + 4 <= K.At + K.Header + K.Length;) {
    if (BigEndian(Bytes, Item, 2) == Tag) return Item + 4;
    Item += 4 + static_cast<size_t>(BigEndian(Bytes, Item + 2, 2));
  }
  throw std::runtime_error("no such item");
}

// openheader.mxf (header metadata written before the lengths were known: every Duration -1, no
// index, one body partition after the header) with its material sound track cut into Count
// source clips of Duration -1, each from the start of the one body. The sound track's sequence
// is the set just before its clip, which is the last set before the file package (as mxfdump
// shows the fixture); the header's HeaderByteCount and the body pack's ThisPartition follow the
// grown metadata.
std::vector<uint8_t> OpenHeaderWithClips(uint32_t Count) {
  const std::vector<uint8_t> Bytes = ReadFixtureBytes("openheader.mxf");
  const WalkedFile Walk = WalkFile(Bytes);
  const auto SetKind = [](const std::vector<uint8_t> &Key, uint8_t Kind) {
    static const uint8_t Prefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};
    return std::equal(Prefix, Prefix + sizeof(Prefix), Key.begin()) && Key[14] == Kind;
  };
  size_t Clip = 0, Sequence = 0, Previous = 0;
  for (const auto &Entry : Walk.Keys) {
    if (SetKind(Entry.second, 0x37)) break;
    if (SetKind(Entry.second, 0x11)) {
      Clip = static_cast<size_t>(Entry.first);
      Sequence = Previous;
    }
    Previous = static_cast<size_t>(Entry.first);
  }
  const Klv ClipSet = KlvAt(Bytes, Clip), SequenceSet = KlvAt(Bytes, Sequence);
  if (Sequence + SequenceSet.Header + SequenceSet.Length != Clip)
    throw std::runtime_error("the clip does not follow its sequence");
  const size_t ClipUID = ItemValue(Bytes, ClipSet, 0x3C0A) - Clip;
  const size_t Batch = ItemValue(Bytes, SequenceSet, 0x1001);
  if (BigEndian(Bytes, Batch, 4) != 1) throw std::runtime_error("the sequence has other clips");

  // The sequence with a batch of Count references (a 3-byte BER length), then the clips.
  std::vector<uint8_t> Sets(Bytes.begin() + static_cast<long>(Sequence), Bytes.begin() + static_cast<long>(Sequence) + 16);
  const std::vector<uint8_t> Before(Bytes.begin() + static_cast<long>(Sequence + SequenceSet.Header),
                                    Bytes.begin() + static_cast<long>(Batch - 2));
  const std::vector<uint8_t> After(Bytes.begin() + static_cast<long>(Batch + 8 + 16), Bytes.begin() + static_cast<long>(Clip));
  const size_t Value = Before.size() + 2 + 8 + 16 * size_t{Count} + After.size();
  Sets.push_back(0x83);
  Sets.resize(Sets.size() + 3);
  PutBigEndian(Sets, 17, 3, Value);
  Sets.insert(Sets.end(), Before.begin(), Before.end());
  Sets.resize(Sets.size() + 10);
  PutBigEndian(Sets, Sets.size() - 10, 2, 8 + 16 * uint64_t{Count});
  PutBigEndian(Sets, Sets.size() - 8, 4, Count);
  PutBigEndian(Sets, Sets.size() - 4, 4, 16);
  std::vector<uint8_t> Uid(Bytes.begin() + static_cast<long>(Clip + ClipUID), Bytes.begin() + static_cast<long>(Clip + ClipUID + 16));
  std::vector<std::vector<uint8_t>> Uids;
  for (uint32_t i = 0; i < Count; i++) {
    PutBigEndian(Uid, 12, 4, 0x5A000000u + i);
    Uids.push_back(Uid);
    Sets.insert(Sets.end(), Uid.begin(), Uid.end());
  }
  Sets.insert(Sets.end(), After.begin(), After.end());
  for (const std::vector<uint8_t> &Each : Uids) {
    std::vector<uint8_t> Copy(Bytes.begin() + static_cast<long>(Clip),
                              Bytes.begin() + static_cast<long>(Clip + ClipSet.Header + ClipSet.Length));
    std::copy(Each.begin(), Each.end(), Copy.begin() + static_cast<long>(ClipUID));
    Sets.insert(Sets.end(), Copy.begin(), Copy.end());
  }
  const size_t Replaced = Clip + ClipSet.Header + ClipSet.Length - Sequence;
  std::vector<uint8_t> Out = Spliced(Bytes, Sequence, Replaced, Sets);
  const uint64_t Grown = Sets.size() - Replaced;

  if (Walk.Partitions.size() != 2 || Walk.Partitions[0].Kind != 2 || Walk.Partitions[1].Kind != 3)
    throw std::runtime_error("not a header and one body");
  const size_t HeaderPack = static_cast<size_t>(Walk.Partitions[0].Offset);
  const size_t HeaderBytes = HeaderPack + KlvAt(Out, HeaderPack).Header + 32;
  PutBigEndian(Out, HeaderBytes, 8, BigEndian(Out, HeaderBytes, 8) + Grown);
  const size_t BodyPack = static_cast<size_t>(Walk.Partitions[1].Offset) + Grown;
  const size_t This = BodyPack + KlvAt(Out, BodyPack).Header + 8;
  PutBigEndian(Out, This, 8, BigEndian(Out, This, 8) + Grown);
  return Out;
}

// An open of Bytes with the KLVs it visits beside the KLVs the file holds.
struct CountedOpen {
  ConnectedCore Opened;
  uint64_t FileKLVs = 0;
  UInt64 Visited = 0;
};

CountedOpen OpenCounted(const std::vector<uint8_t> &Bytes) {
  CountedOpen Counted;
  Counted.FileKLVs = WalkFile(Bytes).Keys.size();
  const UInt64 Before = KLVObjectsMadeOnThisThread();
  Counted.Opened = ConnectBytes(Bytes);
  Counted.Visited = KLVObjectsMadeOnThisThread() - Before;
  return Counted;
}

// 2,000 clips of unknown length on one body: each measures the whole of openheader's sound (10
// elements of 1,920 samples at 48 kHz: 0.4 s, from ffprobe's packets), and the open visits a
// few KLVs for each KLV of the file (walks of the partitions and the body), not one walk of
// the body a clip (2,000 x its 60 KLVs). So does the sound's largest element, taken again.
TEST_F(TrackLength, ClipsOnOneBodyAreMeasuredByOneWalk) {
  const uint32_t Count = 2000;
  const CountedOpen Counted = OpenCounted(OpenHeaderWithClips(Count));
  const ConnectedCore &Opened = Counted.Opened;
  ASSERT_EQ(Opened.Result, S_OK);
  ASSERT_EQ(Opened.Core->OutputPins.size(), 2u);
  const PackageTrackPtr &Sound = Opened.Core->OutputPins[1]->PinTrack;
  ASSERT_EQ(Sound->Segments.size(), Count);
  for (const TrackSegmentPtr &Segment : Sound->Segments) ASSERT_EQ(Segment->SegmentEnd - Segment->SegmentStart, 4000000);
  EXPECT_EQ(Sound->TrackEnd - Sound->TrackStart, Int64{Count} * 4000000);
  EXPECT_GT(Counted.FileKLVs, Count);
  EXPECT_LE(Counted.Visited, 4 * Counted.FileKLVs) << Counted.Visited;

  const UInt64 Again = KLVObjectsMadeOnThisThread();
  ASSERT_EQ(Opened.Core->ComputeMaxElementSize(Sound), S_OK);
  EXPECT_EQ(Sound->BufferSize, 3840);
  EXPECT_LE(KLVObjectsMadeOnThisThread() - Again, Counted.FileKLVs);
}

// The same 2,000 clips, their source track renumbered so that the body holds none of its
// elements: the search for the track's first element walks the body once and then knows it,
// instead of once a clip (2,000 x its 60 KLVs). The sound gets no pin; the picture still does.
TEST_F(TrackLength, ClipsOfATrackNumberTheBodyLacksWalkItOnce) {
  const uint32_t Count = 2000;
  std::vector<uint8_t> Bytes = OpenHeaderWithClips(Count);
  size_t Renumbered = 0;
  for (const auto &Entry : WalkFile(Bytes).Keys) {
    const std::vector<uint8_t> &Key = Entry.second;
    // Track sets (06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.3b.00) whose GC number is a sound item's.
    if (Key[4] != 0x02 || Key[13] != 0x01 || Key[14] != 0x3B) continue;
    const Klv Track = KlvAt(Bytes, static_cast<size_t>(Entry.first));
    const size_t Number = ItemValue(Bytes, Track, 0x4804);
    if (Bytes[Number] != 0x16) continue;
    PutBigEndian(Bytes, Number, 4, 0x16FFFF7Fu);
    Renumbered++;
  }
  ASSERT_EQ(Renumbered, 1u);
  const CountedOpen Counted = OpenCounted(Bytes);
  ASSERT_EQ(Counted.Opened.Result, S_OK);
  ASSERT_EQ(Counted.Opened.Core->OutputPins.size(), 1u);
  EXPECT_TRUE(Counted.Opened.Core->OutputPins[0]->PinMediaType.majortype == MEDIATYPE_Video);
  EXPECT_GT(Counted.FileKLVs, Count);
  EXPECT_LE(Counted.Visited, 4 * Counted.FileKLVs) << Counted.Visited;
}

// OP-Atom pictures written before their length was known (every Duration of opatom_dv25's and
// opatom_j2k's sequences and source clips made -1): the one element holds the clip, so the
// track's length comes from its index (DV: CBR, 432,000 bytes of 144,000 a frame; JPEG 2000: 25
// entries), as ffprobe's packets count it, not from its one element.
TEST_F(TrackLength, ClipWrappedPicturesAreMeasuredByTheirIndex) {
  for (const char *Fixture : {"opatom_dv25", "opatom_j2k"}) {
    SCOPED_TRACE(Fixture);
    std::vector<uint8_t> Bytes = ReadFixtureBytes(std::string(Fixture) + ".mxf");
    ASSERT_GE(MakeDurationsUnknown(Bytes), 4u);
    const ConnectedCore Opened = ConnectBytes(Bytes);
    ASSERT_EQ(Opened.Result, S_OK);
    ASSERT_EQ(Opened.Core->OutputPins.size(), 1u);
    const PackageTrackPtr &Track = Opened.Core->OutputPins[0]->PinTrack;
    ASSERT_TRUE(Track->LengthUnknown);
    const int64_t Frames = static_cast<int64_t>(ReadFfprobePackets(Fixture).size());
    EXPECT_EQ(Track->TrackEnd - Track->TrackStart, Frames * 400000);
    EXPECT_EQ(Opened.Core->FileDuration, Frames * 400000);
  }
}

} // namespace
