// The track builder: package tracks of the real files against ffprobe's streams and the files'
// essence keys, the time formulas, and the descriptor and component lookups on sets made here.
#include "opencore.h"

#include "klvwalk.h"
#include "outputpin.h"
#include "tracktime.h"

#include "dictionary.h"
#include "fixtures.h"

#include "builtin_labels.h"
#include "file/klvobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

using namespace mxfcore;
using namespace qmtest;

class TrackBuilder : public WithBuiltInDictionary {};

double Seconds(Int64 Units) { return static_cast<double>(Units) / 1e7; }

// The GC track number of an essence element key, as the key gives it (bytes 12-15).
UInt32 KeyTrackNumber(const std::vector<uint8_t> &Key) {
  return (static_cast<UInt32>(Key[12]) << 24) | (Key[13] << 16) | (Key[14] << 8) | Key[15];
}

bool IsEssenceElementKey(const std::vector<uint8_t> &Key) {
  static const uint8_t Prefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01};
  return std::equal(Prefix, Prefix + 7, Key.begin()) && Key[8] == 0x0D && Key[9] == 0x01 && Key[10] == 0x03 &&
         Key[11] == 0x01;
}

TEST_F(TrackBuilder, TracksOfEachFixtureMatchFfprobesStreamsAndTheEssenceKeys) {
  for (const std::string &Name : FixtureNames()) {
    SCOPED_TRACE(Name);
    const std::vector<uint8_t> Bytes = ReadFixtureBytes(Name + ".mxf");
    ConnectedCore Opened = ConnectBytes(Bytes);
    ASSERT_EQ(Opened.Result, S_OK);
    const std::map<std::string, std::string> Streams = ReadFlatView(Name + ".streams.txt");
    const int StreamCount = std::atoi(ReadFlatView(Name + ".format.txt").at("format.nb_streams").c_str());

    // The tracks with segments are ffprobe's streams, in order; the material package's
    // timecode track is a track without any.
    std::vector<PackageTrackPtr> Playable;
    for (const PackageTrackPtr &Track : Opened.Core->PackageTracks)
      if (!Track->Segments.empty()) Playable.push_back(Track);
    ASSERT_EQ(static_cast<int>(Playable.size()), StreamCount);
    EXPECT_EQ(Opened.Core->PackageTracks.size(), Playable.size() + 1);

    std::set<UInt32> KeyNumbers;
    const WalkedFile Walk = WalkFile(Bytes);
    for (const auto &Entry : Walk.Keys)
      if (IsEssenceElementKey(Entry.second)) KeyNumbers.insert(KeyTrackNumber(Entry.second));
    bool Indexed = false;
    for (const WalkedPartition &Part : Walk.Partitions) Indexed = Indexed || !Part.IndexSegments.empty();
    std::set<UInt32> SegmentNumbers;
    for (size_t i = 0; i < Playable.size(); i++) {
      SCOPED_TRACE("stream " + std::to_string(i));
      const std::string Prefix = "streams.stream." + std::to_string(i) + ".";
      const PackageTrack &Track = *Playable[i];
      EXPECT_NEAR(Seconds(Track.TrackStart), std::atof(Streams.at(Prefix + "start_time").c_str()), 1e-6);
      // A header written before the length was known (openheader: Duration -1) has no length
      // that ffprobe would show.
      if (Streams.at(Prefix + "duration_ts") != "N/A") {
        EXPECT_NEAR(Seconds(Track.TrackEnd - Track.TrackStart), std::atof(Streams.at(Prefix + "duration").c_str()),
                    1e-6);
      }
      // The descriptor is of the stream's kind and, when it says so, linked to the clip's track.
      ASSERT_TRUE(Track.Descriptor);
      const std::string Kind = Streams.at(Prefix + "codec_type");
      EXPECT_TRUE(Track.Descriptor->IsTypeOrDerived(Kind == "video" ? GenericPictureEssenceDescriptor_UL
                                                                     : GenericSoundEssenceDescriptor_UL))
          << Track.Descriptor->Name;
      ASSERT_EQ(Track.Segments.size(), 1u);
      const TrackSegment &Segment = *Track.Segments[0];
      SegmentNumbers.insert(Segment.TrackNumber);
      EXPECT_EQ(Segment.SegmentStart, Track.TrackStart);
      EXPECT_EQ(Segment.SegmentEnd, Track.TrackEnd);
      ASSERT_FALSE(Segment.SegmentPartitions.empty());
      EXPECT_EQ(static_cast<bool>(Segment.SegmentIndex), Indexed) << "every fixture but openheader indexes its essence";
      // Every partition of the segment carries the essence container's BodySID.
      for (const PartitionDataPtr &Record : Segment.SegmentPartitions)
        EXPECT_NE(Record->ThePartition->Object->GetUIntByUL(PartitionMetadata_BodySID_UL), 0u);
    }
    EXPECT_EQ(SegmentNumbers, KeyNumbers);
  }
}

TEST_F(TrackBuilder, AMultipleDescriptorGivesEachTrackItsLinkedSubDescriptor) {
  // mpeg2_longgop_pcm's file package has a MultipleDescriptor over a picture and a sound
  // descriptor (ffprobe: stream 0 video, stream 1 audio).
  ConnectedCore Opened = ConnectFixture("mpeg2_longgop_pcm");
  ASSERT_EQ(Opened.Result, S_OK);
  std::vector<PackageTrackPtr> Playable;
  for (const PackageTrackPtr &Track : Opened.Core->PackageTracks)
    if (!Track->Segments.empty()) Playable.push_back(Track);
  ASSERT_EQ(Playable.size(), 2u);
  EXPECT_TRUE(Playable[0]->Descriptor->IsTypeOrDerived(GenericPictureEssenceDescriptor_UL));
  EXPECT_TRUE(Playable[1]->Descriptor->IsTypeOrDerived(GenericSoundEssenceDescriptor_UL));
  EXPECT_NE(Playable[0]->Descriptor->GetUIntByUL(FileDescriptor_LinkedTrackID_UL),
            Playable[1]->Descriptor->GetUIntByUL(FileDescriptor_LinkedTrackID_UL));
}

TEST_F(TrackBuilder, TheLargestElementOfEachVideoTrackIsFfprobesLargestPacket) {
  for (const char *Name : {"mpeg2_longgop_pcm", "mpeg2_intra", "dv25", "d10_aes3"}) {
    SCOPED_TRACE(Name);
    ConnectedCore Opened = ConnectFixture(Name);
    ASSERT_EQ(Opened.Result, S_OK);
    Int64 Largest = 0;
    for (const FfprobePacket &Packet : ReadFfprobePackets(Name))
      if (Packet.Stream == 0 && Packet.Size > Largest) Largest = Packet.Size;
    for (const PackageTrackPtr &Track : Opened.Core->PackageTracks) {
      if (Track->Segments.empty() || !Track->Descriptor->IsTypeOrDerived(GenericPictureEssenceDescriptor_UL)) continue;
      ASSERT_EQ(Opened.Core->ComputeMaxElementSize(Track), S_OK);
      EXPECT_EQ(Track->BufferSize, Largest);
    }
  }
}

// Bytes with the Duration (local tag 02.02, 8 bytes) of every structural set (Sequence,
// SourceClip, TimecodeComponent; in every copy of the header metadata) set to -1, as a writer
// does before it knows the length. Returns the count replaced through Replaced.
std::vector<uint8_t> WithUnknownDurations(std::vector<uint8_t> Bytes, int &Replaced) {
  static const uint8_t SetPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                      0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};
  Replaced = 0;
  const WalkedFile Walk = WalkFile(Bytes);
  for (const auto &Entry : Walk.Keys) {
    if (!std::equal(SetPrefix, SetPrefix + sizeof(SetPrefix), Entry.second.begin())) continue;
    size_t At = static_cast<size_t>(Walk.RunIn + Entry.first) + 16;
    uint64_t Length = Bytes[At];
    size_t LengthBytes = 1;
    if (Length >= 0x80) {
      LengthBytes += Length & 0x7F;
      Length = 0;
      for (size_t i = 1; i < LengthBytes; i++) Length = Length << 8 | Bytes[At + i];
    }
    At += LengthBytes;
    // Two-byte tags and two-byte lengths (the 0x53 in the key).
    for (size_t Item = At; Item + 4 <= At + Length;) {
      const unsigned Tag = Bytes[Item] << 8 | Bytes[Item + 1], Size = Bytes[Item + 2] << 8 | Bytes[Item + 3];
      if (Tag == 0x0202 && Size == 8) {
        std::fill(Bytes.begin() + static_cast<long>(Item) + 4, Bytes.begin() + static_cast<long>(Item) + 12, 0xFF);
        Replaced++;
      }
      Item += 4 + Size;
    }
  }
  return Bytes;
}

// The end of each playable track whose Duration is unknown (-1) comes from the essence the file
// holds: its elements, or for PCM its bytes. openheader.mxf is written so (its header was never
// closed); the others are the fixtures with their Durations made -1, which must end where their
// Durations said. ffprobe (which shows no duration for openheader) gives the packets: openheader's
// 10 frames of 1/25 s and 10 elements of 1,920 sound samples at 48 kHz make 0.4 s.
TEST_F(TrackBuilder, AnUnknownDurationIsTheLengthOfTheEssence) {
  {
    SCOPED_TRACE("openheader");
    ConnectedCore Opened = ConnectFixture("openheader");
    ASSERT_EQ(Opened.Result, S_OK);
    const std::vector<FfprobePacket> Packets = ReadFfprobePackets("openheader");
    Int64 Sound = 0;
    size_t Frames = 0;
    for (const FfprobePacket &Packet : Packets) {
      if (Packet.Stream == 0) Frames++;
      else Sound = (Packet.Pts + Packet.Duration) * 10000000 / 48000;
    }
    ASSERT_EQ(Opened.Core->OutputPins.size(), 2u);
    EXPECT_EQ(Opened.Core->OutputPins[0]->PinTrack->TrackEnd - Opened.Core->OutputPins[0]->PinTrack->TrackStart,
              static_cast<Int64>(Frames) * 400000);
    EXPECT_EQ(Opened.Core->OutputPins[1]->PinTrack->TrackEnd - Opened.Core->OutputPins[1]->PinTrack->TrackStart, Sound);
    EXPECT_EQ(Opened.Core->FileDuration, 4000000);
    EXPECT_EQ(Opened.Core->StopPosition, 4000000);
  }
  for (const std::string &Name : FixtureNames()) {
    // A clip-wrapped picture track is one element: without a Duration, its length in edit
    // units is not known without parsing the pictures.
    if (Name == "opatom_mpeg2" || Name == "openheader") continue;
    SCOPED_TRACE(Name);
    const std::vector<uint8_t> Bytes = ReadFixtureBytes(Name + ".mxf");
    int Replaced = 0;
    ConnectedCore Unknown = ConnectBytes(WithUnknownDurations(Bytes, Replaced));
    ConnectedCore Known = ConnectBytes(Bytes);
    ASSERT_GT(Replaced, 0);
    ASSERT_EQ(Unknown.Result, S_OK);
    ASSERT_EQ(Known.Result, S_OK);
    ASSERT_EQ(Unknown.Core->OutputPins.size(), Known.Core->OutputPins.size());
    for (size_t i = 0; i < Known.Core->OutputPins.size(); i++) {
      SCOPED_TRACE("pin " + std::to_string(i));
      const PackageTrack &Measured = *Unknown.Core->OutputPins[i]->PinTrack;
      const PackageTrack &Stated = *Known.Core->OutputPins[i]->PinTrack;
      EXPECT_TRUE(Measured.LengthUnknown);
      EXPECT_EQ(Measured.TrackStart, Stated.TrackStart);
      EXPECT_EQ(Measured.TrackEnd, Stated.TrackEnd);
      ASSERT_EQ(Measured.Segments.size(), Stated.Segments.size());
      for (size_t s = 0; s < Stated.Segments.size(); s++) {
        EXPECT_EQ(Measured.Segments[s]->SegmentStart, Stated.Segments[s]->SegmentStart);
        EXPECT_EQ(Measured.Segments[s]->SegmentEnd, Stated.Segments[s]->SegmentEnd);
      }
    }
    EXPECT_EQ(Unknown.Core->FileDuration, Known.Core->FileDuration);
  }
}

// openheader.mxf cut inside its last sound element, as a file still being written may end: that
// element claims 3,840 bytes but the file holds fewer, and the sound's unknown length counts
// the bytes held (the frames the pin can deliver), not the length claimed. ffprobe's packets
// give the elements' places (pos, at their keys) and the 17,280 sound samples before the last.
TEST_F(TrackBuilder, AnUnknownLengthCountsOnlyTheBytesTheFileHolds) {
  const std::vector<uint8_t> Whole = ReadFixtureBytes("openheader.mxf");
  const std::vector<FfprobePacket> Packets = ReadFfprobePackets("openheader");
  ASSERT_FALSE(Packets.empty());
  const FfprobePacket &Last = Packets.back();
  ASSERT_EQ(Last.Stream, 1);
  ASSERT_EQ(Last.Pts, 17280);
  // The value starts after the 16-byte key and the BER length.
  size_t Value = static_cast<size_t>(Last.Pos) + 16;
  ASSERT_LT(Value, Whole.size());
  Value += Whole[Value] & 0x80 ? 1 + (Whole[Value] & 0x7F) : 1;
  for (size_t Held : {size_t{980}, size_t{2}, size_t{3838}}) {
    SCOPED_TRACE(Held);
    const std::vector<uint8_t> Cut(Whole.begin(), Whole.begin() + static_cast<long>(Value + Held));
    ConnectedCore Opened = ConnectBytes(Cut);
    ASSERT_EQ(Opened.Result, S_OK);
    ASSERT_EQ(Opened.Core->OutputPins.size(), 2u);
    const PackageTrack &Sound = *Opened.Core->OutputPins[1]->PinTrack;
    const int64_t Samples = 17280 + static_cast<int64_t>(Held / 2);
    EXPECT_NEAR(static_cast<double>(Sound.TrackEnd - Sound.TrackStart), static_cast<double>(Samples * 10000000 / 48000), 1);
    // The pictures are whole: 10 frames of 1/25 s.
    EXPECT_EQ(Opened.Core->FileDuration, 4000000);
  }
}

// A set of the class with a rational item Rate of Numerator/Denominator.
MDObjectPtr WithRate(const UL &Class, const UL &Rate, UInt32 Numerator, UInt32 Denominator) {
  MDObjectPtr Set = new MDObject(Class);
  MDObjectPtr Item = Set->AddChildByUL(Rate);
  Item->Value->ChildByName("Numerator")->SetUInt(Numerator);
  Item->Value->ChildByName("Denominator")->SetUInt(Denominator);
  return Set;
}

TEST_F(TrackBuilder, TimesFollowTheEditRates) {
  // The first three rows are the worked examples of the track builder's description; the
  // others the rule chosen for rates without a finite value (1.0) and for results beyond Int64
  // (held at its ends).
  EXPECT_EQ(tracktime::RateOf(new MDObject(Track_UL), Track_EditRate_UL), 1.0);
  EXPECT_EQ(tracktime::RateOf(WithRate(Track_UL, Track_EditRate_UL, 25, 1), Track_EditRate_UL), 25.0);
  EXPECT_EQ(tracktime::RateOf(WithRate(Track_UL, Track_EditRate_UL, 30000, 1001), Track_EditRate_UL), 30000.0 / 1001);
  EXPECT_EQ(tracktime::RateOf(WithRate(Track_UL, Track_EditRate_UL, 0, 1), Track_EditRate_UL), 1.0);
  EXPECT_EQ(tracktime::RateOf(WithRate(Track_UL, Track_EditRate_UL, 25, 0), Track_EditRate_UL), 1.0);
  EXPECT_EQ(tracktime::RateOf(WithRate(Track_UL, Track_EditRate_UL, 0xFFFFFFFF, 1), Track_EditRate_UL), 4294967295.0);

  struct Row {
    const char *What;
    Int64 Origin, Units;
    double Rate;
    Int64 Expected;
  };
  const Row Rows[] = {
      {"no EditRate: Origin x 10^7", 3, 0, 1.0, 30000000},
      {"25/1, Duration 250: the end", 0, 250, 25.0, 100000000},
      {"25/1, Origin 10: the start", 10, 0, 25.0, 4000000},
      {"negative origin", -25, 0, 25.0, -10000000},
      {"Origin + Duration beyond Int64", INT64_MAX, INT64_MAX, 1.0, INT64_MAX},
      {"far below", INT64_MIN, INT64_MIN, 1.0, INT64_MIN},
      {"a tiny rate", INT64_MAX / 2, 0, 1.0 / 4294967295.0, INT64_MAX},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    EXPECT_EQ(tracktime::TrackTime(R.Origin, R.Units, R.Rate), R.Expected);
  }
  // StartPosition 10 of a 25/1 material track on a 48000/1 source track of origin 0.
  EXPECT_EQ(tracktime::ClipTime(10, 25.0, 48000.0, 0), 4000000);
  EXPECT_EQ(tracktime::ClipTime(10.0 + 250.0, 25.0, 48000.0, 0), 104000000);
  // A source origin moves the clip.
  EXPECT_EQ(tracktime::ClipTime(0, 25.0, 48000.0, 48000), 10000000);
  EXPECT_EQ(tracktime::ClipTime(9.3e18 * 2, 25.0, 1.0, INT64_MAX), INT64_MAX);
  EXPECT_EQ(tracktime::TruncateToInt64(std::nan("")), 0);
  EXPECT_EQ(tracktime::TruncateToInt64(-1.9), -1);
  EXPECT_EQ(tracktime::TruncateToInt64(9223372036854775807.0), INT64_MAX);
}

// Sets linked by hand the way the partition links a file's references: each reference item's
// LinkedObject names its target, which the test keeps alive.
struct Sets {
  std::vector<MDObjectPtr> Kept;
  MDObjectPtr Make(const UL &Class) {
    Kept.push_back(new MDObject(Class));
    return Kept.back();
  }
  // Appends a reference to Target to the batch item Label of Owner.
  void Refer(const MDObjectPtr &Owner, const UL &Label, const MDObjectPtr &Target) {
    MDObjectPtr Batch = Owner->AddChildByUL(Label);
    MDObjectPtr Item = new MDObject(Batch->ObjectClass->Children.front());
    Item->LinkedObject = Target;
    Batch->AppendChild(Item);
  }
  void Link(const MDObjectPtr &Owner, const UL &Label, const MDObjectPtr &Target) {
    Owner->AddChildByUL(Label)->LinkedObject = Target;
  }
  MDObjectPtr Descriptor(UInt32 LinkedTrackID) {
    MDObjectPtr Set = Make(CDCIEssenceDescriptor_UL);
    if (LinkedTrackID) Set->SetChildUInt(FileDescriptor_LinkedTrackID_UL, LinkedTrackID);
    return Set;
  }
};

TEST_F(TrackBuilder, DescriptorsAreFoundThroughMultipleDescriptorsDepthFirst) {
  Sets S;
  // Top: [LinkedTrackID 1, nested [none, LinkedTrackID 2, LinkedTrackID 3], LinkedTrackID 2, itself].
  MDObjectPtr Top = S.Make(MultipleDescriptor_UL);
  MDObjectPtr Nested = S.Make(MultipleDescriptor_UL);
  MDObjectPtr One = S.Descriptor(1), NoLink = S.Descriptor(0), NestedTwo = S.Descriptor(2), Three = S.Descriptor(3),
              LaterTwo = S.Descriptor(2);
  for (const MDObjectPtr &Sub : {One, Nested, LaterTwo, Top}) S.Refer(Top, MultipleDescriptor_SubDescriptorUIDs_UL, Sub);
  for (const MDObjectPtr &Sub : {NoLink, NestedTwo, Three}) S.Refer(Nested, MultipleDescriptor_SubDescriptorUIDs_UL, Sub);
  MDObjectPtr PackageSet = S.Make(SourcePackage_UL);
  S.Link(PackageSet, SourcePackage_Descriptor_UL, Top);
  PackagePtr Package = Package::Parse(PackageSet);
  ASSERT_TRUE(Package);

  struct Row {
    UInt32 TrackID;
    MDObjectPtr Expected;
  };
  const Row Rows[] = {{1, One}, {2, NestedTwo}, {3, Three}, {4, nullptr}, {0, nullptr}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.TrackID);
    EXPECT_EQ(CQMMxfDmxCore::FindDescriptorForTrack(Package, R.TrackID), R.Expected);
  }
  // A single descriptor answers for any track.
  MDObjectPtr Single = S.Make(SourcePackage_UL);
  S.Link(Single, SourcePackage_Descriptor_UL, Three);
  EXPECT_EQ(CQMMxfDmxCore::FindDescriptorForTrack(Package::Parse(Single), 9), Three);
  EXPECT_EQ(CQMMxfDmxCore::FindDescriptorForTrack(Package::Parse(S.Make(SourcePackage_UL)), 1), nullptr);
}

TEST_F(TrackBuilder, OnlyAMaterialPackageBecomesTracks) {
  ConnectedCore Opened = ConnectFixture("mpeg2_intra");
  ASSERT_EQ(Opened.Result, S_OK);
  PackageTrackList Tracks;
  for (const PackagePtr &Package : Opened.Core->FileMetadata->Packages) {
    SCOPED_TRACE(Package->Name());
    const bool Material = Package->IsA(MaterialPackage_UL);
    EXPECT_EQ(Opened.Core->BuildPackageTracks(Package, Tracks), Material ? S_OK : E_FAIL);
    if (!Material) {
      EXPECT_TRUE(Tracks.empty());
    }
  }
  EXPECT_EQ(Opened.Core->BuildPackageTracks(nullptr, Tracks), E_FAIL);
}

} // namespace
