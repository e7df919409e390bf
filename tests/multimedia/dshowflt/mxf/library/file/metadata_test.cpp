// The structural wrappers over the real files (checked against ffprobe) and over trees of sets
// made in memory: class checks, primary package, track ids, durations, source links, wrapper
// lifetime and cyclic links.
#include "builtin_labels.h"
#include "core/datachunk.h"
#include "core/helper.h"
#include "core/keys.h"
#include "core/mdotype.h"
#include "core/primer.h"
#include "file/mdobject.h"
#include "file/metadata.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace mxfcore;

const char *const NoPackagesMessage = "Could not locate a ContentStorage/Packages in the header metadata!\n";

// ---------------------------------------------------------------------------------------------
// Sets made in memory. Links do not own their targets, so every set is kept here.

class SetPool {
public:
  MDObjectPtr Make(const UL &Class) {
    MDObjectPtr Set = new MDObject(Class);
    All.push_back(Set);
    return Set;
  }

  // A single reference item linked to the target (null: left unresolved).
  static void Ref(const MDObjectPtr &Set, const UL &Item, const MDObjectPtr &Target) {
    MDObjectPtr Child = Set->AddChildByUL(Item);
    Child->LinkedObject = Target;
  }

  // A reference vector or batch, one element per target (null: an unresolved element).
  static void Refs(const MDObjectPtr &Set, const UL &Item, const std::vector<MDObjectPtr> &Targets) {
    MDObjectPtr List = Set->AddChildByUL(Item);
    ASSERT_TRUE(List->ObjectClass);
    ASSERT_FALSE(List->ObjectClass->Children.empty()) << List->Name << " has no element class";
    MDOTypePtr ElementClass = List->ObjectClass->Children.front();
    for (const MDObjectPtr &Target : Targets) {
      MDObjectPtr Element = new MDObject(ElementClass);
      Element->LinkedObject = Target;
      List->AppendChild(Element);
    }
  }

  MDObjectPtr Component(const UL &Class, Int64 Duration = 0) {
    MDObjectPtr Set = Make(Class);
    Set->SetChildInt64(StructuralComponent_Duration_UL, Duration);
    return Set;
  }

  // A timeline track with a sequence of these components.
  MDObjectPtr Track(UInt32 ID, const std::vector<MDObjectPtr> &Components, const UL &Class = Track_UL) {
    MDObjectPtr Set = Make(Class);
    Set->SetChildUInt(GenericTrack_TrackID_UL, ID);
    MDObjectPtr Sequence = Make(Sequence_UL);
    Refs(Sequence, Sequence_StructuralComponents_UL, Components);
    Ref(Set, GenericTrack_Sequence_UL, Sequence);
    return Set;
  }

  MDObjectPtr Package(const UL &Class, const std::vector<MDObjectPtr> &Tracks) {
    MDObjectPtr Set = Make(Class);
    Refs(Set, GenericPackage_Tracks_UL, Tracks);
    return Set;
  }

  // A Preface with a content storage of these packages.
  MDObjectPtr Preface(const std::vector<MDObjectPtr> &Packages) {
    MDObjectPtr Set = Make(Preface_UL);
    MDObjectPtr Storage = Make(ContentStorage_UL);
    Refs(Storage, ContentStorage_Packages_UL, Packages);
    Ref(Set, Preface_ContentStorage_UL, Storage);
    return Set;
  }

  std::vector<MDObjectPtr> All;
};

MDObjectPtr SequenceSet(const MDObjectPtr &TrackSet) {
  MDObjectPtr Item = TrackSet->ChildByUL(GenericTrack_Sequence_UL);
  return Item ? Item->GetLink() : MDObjectPtr();
}

// The item's serialised bytes as "06 0e 2b"; "(none)" when there is no such item.
std::string ItemHex(const MDObjectPtr &Set, const UL &Item) {
  MDObjectPtr Child = Set->ChildByUL(Item);
  if (!Child) return "(none)";
  DataChunkPtr Bytes = Child->SerialiseValue();
  return qmtest::Hex(Bytes->GetData(), static_cast<int>(Bytes->GetSize()));
}

bool HoldsDValue(const MDObjectPtr &Set) {
  MDObjectPtr Duration = Set->ChildByUL(StructuralComponent_Duration_UL);
  return Duration && Duration->EqualsDValue();
}

class MetadataTest : public qmtest::WithBuiltInDictionary {};

// ---------------------------------------------------------------------------------------------
// The real files: header metadata read set by set with the file's primer, linked by InstanceUID.

struct KLV {
  ULPtr Key;
  DataChunkPtr Value;
};

bool ReadKLV(const MXFFilePtr &File, KLV &Out) {
  Out.Key = File->ReadKeyUL();
  if (!Out.Key) return false;
  const Length Len = File->ReadBERLength();
  if (Len < 0 || Len > 0xFFFFFFFF) return false;
  Out.Value = File->ReadChunk(static_cast<UInt32>(Len));
  return Out.Value->GetSize() == static_cast<UInt32>(Len);
}

std::string IdentityOf(const MDObjectPtr &Item) {
  DataChunkPtr Bytes = Item->SerialiseValue();
  return std::string(reinterpret_cast<const char *>(Bytes->GetData()), Bytes->GetSize());
}

void LinkItems(const MDObjectPtr &Object, const std::map<std::string, MDObjectPtr> &Targets) {
  for (const auto &Entry : Object->Children) {
    const MDObjectPtr &Item = Entry.second;
    if (!Item) continue;
    const Int32 Kind = Item->ObjectClass ? Item->ObjectClass->RefType : RefNone;
    if ((Kind == RefStrong || Kind == RefWeak) && Item->Value && Item->Value->Bytes.GetSize() == 16) {
      auto Found = Targets.find(IdentityOf(Item));
      if (Found != Targets.end()) Item->LinkedObject = Found->second;
    }
    LinkItems(Item, Targets);
  }
}

// Every set of the header partition's metadata, read one by one and linked here by InstanceUID,
// apart from the library's partition reader.
void ReadLinkedHeader(const std::string &Base, std::vector<MDObjectPtr> &Sets) {
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  KLV Pack;
  ASSERT_TRUE(ReadKLV(File, Pack));
  ASSERT_TRUE(IsPartitionKey(Pack.Key->GetValue()));
  ASSERT_GE(Pack.Value->GetSize(), 40u);
  const UInt64 HeaderByteCount = GetU64BE(Pack.Value->GetData() + 32);

  KLV K;
  Position Start;
  do {
    Start = File->Tell();
    ASSERT_TRUE(ReadKLV(File, K));
  } while (IsFillKey(*K.Key));
  PrimerPtr FilePrimer = new Primer();
  ASSERT_EQ(FilePrimer->ReadValue(K.Value->GetData(), K.Value->GetSize()), K.Value->GetSize());

  const Position End = Start + static_cast<Position>(HeaderByteCount);
  while (File->Tell() < End) {
    const Position At = File->Tell();
    ULPtr Key = File->ReadKeyUL();
    ASSERT_TRUE(Key);
    ASSERT_EQ(File->Seek(At), 0);
    if (IsFillKey(*Key)) {
      ASSERT_TRUE(ReadKLV(File, K));
      continue;
    }
    MDObjectPtr Set = File->ReadObject(FilePrimer);
    ASSERT_TRUE(Set) << "no set at " << At;
    ASSERT_GT(File->Tell(), At);
    Sets.push_back(Set);
  }

  std::map<std::string, MDObjectPtr> Targets;
  for (const MDObjectPtr &Set : Sets) {
    MDObjectPtr ID = Set->ChildByUL(InterchangeObject_InstanceUID_UL);
    if (ID) Targets.emplace(IdentityOf(ID), Set);
  }
  for (const MDObjectPtr &Set : Sets) LinkItems(Set, Targets);
}

std::string UMIDText(const MDObjectPtr &Set, const UL &Item) {
  MDObjectPtr Child = Set->ChildByUL(Item);
  if (!Child) return "(none)";
  DataChunkPtr Bytes = Child->SerialiseValue();
  std::string Text = "0x";
  char Digits[3];
  for (UInt32 i = 0; i < Bytes->GetSize(); i++) {
    std::snprintf(Digits, sizeof(Digits), "%02X", Bytes->GetData()[i]);
    Text += Digits;
  }
  return Text;
}

struct Ratio {
  Int64 Num = 0, Den = 0;
};

Ratio RationalItem(const MDObjectPtr &Set, const UL &Item) {
  Ratio R;
  MDObjectPtr Child = Set->ChildByUL(Item);
  if (!Child) return R;
  DataChunkPtr Bytes = Child->SerialiseValue();
  if (Bytes->GetSize() != 8) return R;
  R.Num = static_cast<Int32>(GetU32BE(Bytes->GetData()));
  R.Den = static_cast<Int32>(GetU32BE(Bytes->GetData() + 4));
  return R;
}

Ratio ParseRatio(const std::string &Text) {
  Ratio R;
  std::sscanf(Text.c_str(), "%" SCNd64 "/%" SCNd64, &R.Num, &R.Den);
  return R;
}

Int64 ParseInt(const std::string &Text) {
  Int64 Value = 0;
  std::sscanf(Text.c_str(), "%" SCNd64, &Value);
  return Value;
}

// The essence kind of a sequence's data definition, byte 7 aside.
std::string KindOf(const MDObjectPtr &Sequence) {
  MDObjectPtr Child = Sequence->ChildByUL(StructuralComponent_DataDefinition_UL);
  if (!Child) return "(none)";
  DataChunkPtr Bytes = Child->SerialiseValue();
  if (Bytes->GetSize() != 16) return "(bad)";
  const UInt8 *B = Bytes->GetData();
  static const UInt8 Prefix[12] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x00, 0x01, 0x03, 0x02, 0x00};
  for (int i = 0; i < 11; i++)
    if (i != 7 && B[i] != Prefix[i]) return "(other)";
  if (B[10] == 0x02 && B[11] == 0x01) return "timecode";
  if (B[10] == 0x02 && B[11] == 0x02 && B[12] == 0x01) return "video";
  if (B[10] == 0x02 && B[11] == 0x02 && B[12] == 0x02) return "audio";
  return "(other)";
}

// The descriptor a source package gives its track: the package's Descriptor, or the one of a
// MultipleDescriptor's sub-descriptors whose LinkedTrackID is the track's.
MDObjectPtr DescriptorOf(const MDObjectPtr &Package, UInt32 TrackID) {
  MDObjectPtr Item = Package->ChildByUL(SourcePackage_Descriptor_UL);
  MDObjectPtr Descriptor = Item ? Item->GetLink() : MDObjectPtr();
  if (!Descriptor || !Descriptor->IsTypeOrDerived(MultipleDescriptor_UL)) return Descriptor;
  MDObjectPtr Batch = Descriptor->ChildByUL(MultipleDescriptor_SubDescriptorUIDs_UL);
  if (!Batch) return MDObjectPtr();
  for (const auto &Entry : Batch->Children) {
    MDObjectPtr Sub = Entry.second ? Entry.second->GetLink() : MDObjectPtr();
    if (Sub && Sub->GetUIntByUL(FileDescriptor_LinkedTrackID_UL) == TrackID) return Sub;
  }
  return MDObjectPtr();
}

std::string TimecodeText(const MDObjectPtr &Set) {
  const Int64 Start = Set->GetInt64ByUL(TimecodeComponent_StartTimecode_UL, -1);
  const Int64 Base = Set->GetUIntByUL(TimecodeComponent_RoundedTimecodeBase_UL, 0);
  if (Start < 0 || Base <= 0) return "(bad)";
  // ffprobe gives the frame count as many digits as the base's last frame needs (one at 10/s).
  int FrameDigits = 1;
  for (Int64 Last = Base - 1; Last >= 10; Last /= 10) FrameDigits++;
  std::ostringstream Text;
  Text << std::setfill('0') << std::setw(2) << Start / Base / 3600 << ':' << std::setw(2) << Start / Base / 60 % 60
       << ':' << std::setw(2) << Start / Base % 60 << ':' << std::setw(FrameDigits) << Start % Base;
  return Text.str();
}

// The same sets as the library's own reader gives them: the header partition's metadata read and
// linked by Partition, owned here with the partition.
void ReadPartitionHeader(const std::string &Base, std::vector<MDObjectPtr> &Sets) {
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  PartitionPtr Header = File->ReadPartition();
  ASSERT_TRUE(Header);
  ASSERT_GT(Header->ReadMetadata(), 0u);
  ASSERT_FALSE(Header->TopLevelMetadata.empty());
  // The Preface first, as the partition's list of top-level sets gives it.
  for (const MDObjectPtr &Set : Header->TopLevelMetadata)
    if (Set->IsTypeOrDerived(Preface_UL)) Sets.push_back(Set);
  ASSERT_EQ(Sets.size(), 1u);
  for (const MDObjectPtr &Set : Header->AllMetadata) Sets.push_back(Set);
}

enum Reader { OwnReader, PartitionReader };

class MetadataFixtures : public ::testing::TestWithParam<std::tuple<std::string, Reader>> {
protected:
  void SetUp() override { ASSERT_EQ(0, qmtest::InstallBuiltInDictionary()); }
  // The header sets of the fixture, by the reader of the parameter.
  void ReadSets(std::vector<MDObjectPtr> &Sets) {
    if (std::get<1>(GetParam()) == OwnReader)
      ReadLinkedHeader(std::get<0>(GetParam()), Sets);
    else
      ReadPartitionHeader(std::get<0>(GetParam()), Sets);
  }
};

// The primary package is the material package ffprobe reports, its essence tracks are ffprobe's
// streams in order (kind, edit rate, origin, duration), their source clips point at the file
// package of the stream, whose descriptor has the stream's rates and channels, and the timecode
// component gives ffprobe's timecode.
TEST_P(MetadataFixtures, PackageTreeMatchesFFprobe) {
  const std::string Base = std::get<0>(GetParam());
  std::vector<MDObjectPtr> Sets;
  ReadSets(Sets);
  if (HasFatalFailure()) return;
  std::map<std::string, std::string> Format = qmtest::ReadFlatView(Base + ".format.txt");
  std::map<std::string, std::string> Streams = qmtest::ReadFlatView(Base + ".streams.txt");

  MDObjectPtr PrefaceSet;
  size_t PackageSets = 0;
  for (const MDObjectPtr &Set : Sets) {
    if (!PrefaceSet && Set->IsTypeOrDerived(Preface_UL)) PrefaceSet = Set;
    if (Set->IsTypeOrDerived(GenericPackage_UL)) PackageSets++;
  }
  ASSERT_TRUE(PrefaceSet);
  MetadataPtr Meta = Metadata::Parse(PrefaceSet);
  ASSERT_TRUE(Meta);
  EXPECT_EQ(Meta->Packages.size(), PackageSets);
  EXPECT_EQ(Meta->ParseTime.size(), 23u) << Meta->ParseTime;

  PackagePtr Primary = Meta->GetPrimaryPackage();
  ASSERT_TRUE(Primary);
  EXPECT_TRUE(Primary->IsA(MaterialPackage_UL));
  EXPECT_EQ(UMIDText(Primary->Object, GenericPackage_PackageUID_UL), Format["format.tags.material_package_umid"]);

  std::vector<TrackPtr> Essence;
  std::string Timecode = "(no timecode track)";
  UInt32 MaxID = 0;
  for (const TrackPtr &T : Primary->Tracks) {
    EXPECT_TRUE(T->Parent == Primary.GetPtr());
    const UInt32 ID = T->Object->GetUIntByUL(GenericTrack_TrackID_UL);
    if (ID > MaxID) MaxID = ID;
    ASSERT_FALSE(T->Components.empty()) << "track " << ID;
    for (const SmartPtr<Component> &C : T->Components) EXPECT_TRUE(C->Parent == T.GetPtr());
    if (SourceClipPtr(T->Components.front())) Essence.push_back(T);
    TimecodeComponentPtr TC(T->Components.front());
    if (TC && Timecode == "(no timecode track)") {
      EXPECT_EQ(KindOf(SequenceSet(T->Object)), "timecode");
      EXPECT_EQ(TC->Object->GetUIntByUL(TimecodeComponent_DropFrame_UL, 9), 0u);
      Timecode = TimecodeText(TC->Object);
    }
  }
  EXPECT_EQ(Primary->HighestTrackID, MaxID);
  EXPECT_EQ(Timecode, Format["format.tags.timecode"]);
  ASSERT_EQ(Essence.size(), static_cast<size_t>(ParseInt(Format["format.nb_streams"])));

  for (size_t i = 0; i < Essence.size(); i++) {
    const std::string Key = "streams.stream." + std::to_string(i) + ".";
    SCOPED_TRACE(Base + " stream " + std::to_string(i));
    const TrackPtr &T = Essence[i];
    MDObjectPtr Sequence = SequenceSet(T->Object);
    ASSERT_TRUE(Sequence);
    EXPECT_EQ(KindOf(Sequence), Streams[Key + "codec_type"]);

    // Length in seconds both ways: Duration / EditRate == duration_ts * time_base.
    const Ratio Rate = RationalItem(T->Object, Track_EditRate_UL);
    const Ratio TimeBase = ParseRatio(Streams[Key + "time_base"]);
    ASSERT_GT(Rate.Num, 0);
    ASSERT_GT(TimeBase.Den, 0);
    const Int64 Duration = Sequence->GetInt64ByUL(StructuralComponent_Duration_UL, -1);
    if (Streams[Key + "duration_ts"] == "N/A") {
      // A header written before the length was known (to a pipe) says -1, and ffprobe none.
      EXPECT_EQ(Duration, -1);
    } else {
      EXPECT_EQ(Duration * Rate.Den * TimeBase.Den, ParseInt(Streams[Key + "duration_ts"]) * TimeBase.Num * Rate.Num)
          << "duration " << Duration << " at " << Rate.Num << "/" << Rate.Den;
    }
    EXPECT_EQ(T->Object->GetInt64ByUL(Track_Origin_UL, -1), ParseInt(Streams[Key + "start_pts"]));
    // The sum of the sequence's components is what the file says.
    EXPECT_EQ(T->UpdateDuration(), Duration);

    SourceClipPtr Clip(T->Components.front());
    EXPECT_EQ(Clip->Object->GetInt64ByUL(StructuralComponent_Duration_UL, -1), Duration);
    const std::string FilePackage = UMIDText(Clip->Object, SourceClip_SourcePackageID_UL);
    EXPECT_EQ(FilePackage, Streams[Key + "tags.file_package_umid"]);
    PackagePtr Source;
    for (const PackagePtr &P : Meta->Packages)
      if (UMIDText(P->Object, GenericPackage_PackageUID_UL) == FilePackage) Source = P;
    ASSERT_TRUE(Source) << "no package " << FilePackage;
    EXPECT_TRUE(Source->IsA(SourcePackage_UL));
    const UInt32 SourceTrack = Clip->Object->GetUIntByUL(SourceClip_SourceTrackID_UL);
    bool Found = false;
    for (const TrackPtr &ST : Source->Tracks)
      if (ST->Object->GetUIntByUL(GenericTrack_TrackID_UL) == SourceTrack) Found = true;
    EXPECT_TRUE(Found) << "source track " << SourceTrack;

    // The descriptor of the source track, through a MultipleDescriptor by LinkedTrackID: a
    // picture descriptor's sample rate is the track's edit rate; a sound descriptor has
    // ffprobe's sampling rate and channel count, and as its sample rate ffmpeg gives it the
    // sampling rate, but the track's edit rate in D-10 files.
    MDObjectPtr Descriptor = DescriptorOf(Source->Object, SourceTrack);
    ASSERT_TRUE(Descriptor);
    const Ratio Sample = RationalItem(Descriptor, FileDescriptor_SampleRate_UL);
    if (Streams[Key + "codec_type"] == "video") {
      EXPECT_EQ(Sample.Num * Rate.Den, Rate.Num * Sample.Den) << Sample.Num << "/" << Sample.Den;
    } else {
      const Ratio Sampling = RationalItem(Descriptor, GenericSoundEssenceDescriptor_AudioSamplingRate_UL);
      ASSERT_GT(Sampling.Den, 0);
      EXPECT_EQ(Sampling.Num, ParseInt(Streams[Key + "sample_rate"]) * Sampling.Den);
      EXPECT_EQ(Descriptor->GetUIntByUL(GenericSoundEssenceDescriptor_ChannelCount_UL),
                static_cast<UInt32>(ParseInt(Streams[Key + "channels"])));
      // PCM's bits per sample (GStreamer writes 0 for coded sound; ffprobe's A-law says 8).
      if (Streams[Key + "codec_name"].compare(0, 4, "pcm_") == 0 && Streams[Key + "codec_name"] != "pcm_alaw") {
        EXPECT_EQ(Descriptor->GetUIntByUL(GenericSoundEssenceDescriptor_QuantizationBits_UL),
                  static_cast<UInt32>(ParseInt(Streams[Key + "bits_per_sample"])));
      }
      if (Base.compare(0, 4, "gst_") == 0) {
        // GStreamer's sound descriptors say 0/0: no rate can be taken from them.
        EXPECT_EQ(Sample.Num, 0);
        EXPECT_EQ(Sample.Den, 0);
      } else {
        const Ratio Expected = Base.compare(0, 4, "d10_") == 0 ? Rate : Sampling;
        EXPECT_EQ(Sample.Num * Expected.Den, Expected.Num * Sample.Den) << Sample.Num << "/" << Sample.Den;
      }
    }
  }
}

// ffprobe's form of a 16-byte UID: 8-4-4-4-12 lower-case hex digits.
std::string UIDText(const MDObjectPtr &Set, const UL &Item) {
  MDObjectPtr Child = Set->ChildByUL(Item);
  if (!Child) return "(none)";
  DataChunkPtr Bytes = Child->SerialiseValue();
  std::string Text;
  char Digits[3];
  for (UInt32 i = 0; i < Bytes->GetSize(); i++) {
    if (i == 4 || i == 6 || i == 8 || i == 10) Text += '-';
    std::snprintf(Digits, sizeof(Digits), "%02x", Bytes->GetData()[i]);
    Text += Digits;
  }
  return Text;
}

// ffprobe's form of a ProductVersion: its five 16-bit fields joined by dots.
std::string VersionText(const MDObjectPtr &Set, const UL &Item) {
  MDObjectPtr Child = Set->ChildByUL(Item);
  if (!Child) return "(none)";
  DataChunkPtr Bytes = Child->SerialiseValue();
  std::string Text;
  for (UInt32 i = 0; i + 2 <= Bytes->GetSize(); i += 2)
    Text += (i ? "." : "") + std::to_string(GetBigEndian(Bytes->GetData() + i, 2));
  return Text;
}

// The Identification set's texts (UTF-16 in the file, UTF-8 here; identification_utf8 has Latin-1,
// CJK, symbols and a surrogate pair), its product UID and versions are ffprobe's.
TEST_P(MetadataFixtures, IdentificationMatchesFFprobe) {
  const std::string Base = std::get<0>(GetParam());
  std::vector<MDObjectPtr> Sets;
  ReadSets(Sets);
  if (HasFatalFailure()) return;
  std::map<std::string, std::string> Format = qmtest::ReadFlatView(Base + ".format.txt");
  MDObjectPtr Ident;
  for (const MDObjectPtr &Set : Sets)
    if (Set->IsTypeOrDerived(Identification_UL)) Ident = Set;
  ASSERT_TRUE(Ident);
  EXPECT_EQ(Ident->GetStringByUL(Identification_CompanyName_UL), Format["format.tags.company_name"]);
  EXPECT_EQ(Ident->GetStringByUL(Identification_ProductName_UL), Format["format.tags.product_name"]);
  EXPECT_EQ(Ident->GetStringByUL(Identification_VersionString_UL), Format["format.tags.product_version"]);
  EXPECT_EQ(Ident->GetStringByUL(Identification_Platform_UL), Format["format.tags.application_platform"]);
  EXPECT_EQ(UIDText(Ident, Identification_ProductUID_UL), Format["format.tags.product_uid"]);
  EXPECT_EQ(VersionText(Ident, Identification_ProductVersion_UL), Format["format.tags.product_version_num"]);
  EXPECT_EQ(VersionText(Ident, Identification_ToolkitVersion_UL), Format["format.tags.toolkit_version_num"]);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MetadataFixtures,
                         ::testing::Combine(::testing::ValuesIn(qmtest::FixtureNames()),
                                            ::testing::Values(OwnReader, PartitionReader)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, Reader>> &Info) {
                           return std::get<0>(Info.param) +
                                  (std::get<1>(Info.param) == OwnReader ? "_sets" : "_partition");
                         });

// ---------------------------------------------------------------------------------------------
// Parsing by class

// Each Parse accepts its class and classes derived from it, and nothing else.
TEST_F(MetadataTest, ParseAcceptsOnlyItsClass) {
  enum Op { OpMetadata, OpPackage, OpTrack, OpClip, OpTimecode, OpSegment };
  struct Case {
    const char *Name;
    const UL *Class;
    int Accepting; // the one operation that accepts it, -1: none
  } Cases[] = {
      {"Preface", &Preface_UL, OpMetadata},
      {"MaterialPackage", &MaterialPackage_UL, OpPackage},
      {"SourcePackage", &SourcePackage_UL, OpPackage},
      {"GenericPackage", &GenericPackage_UL, OpPackage},
      {"Track", &Track_UL, OpTrack},
      {"StaticTrack", &StaticTrack_UL, OpTrack},
      {"EventTrack", &EventTrack_UL, OpTrack},
      {"SourceClip", &SourceClip_UL, OpClip},
      {"DMSourceClip", &DMSourceClip_UL, OpClip},
      {"TimecodeComponent", &TimecodeComponent_UL, OpTimecode},
      {"DMSegment", &DMSegment_UL, OpSegment},
      {"Sequence", &Sequence_UL, -1},
      {"StructuralComponent", &StructuralComponent_UL, -1},
      {"ContentStorage", &ContentStorage_UL, -1},
      {"Identification", &Identification_UL, -1},
  };
  for (const Case &C : Cases) {
    for (int Which = OpMetadata; Which <= OpSegment; Which++) {
      SCOPED_TRACE(std::string(C.Name) + " through operation " + std::to_string(Which));
      MDObjectPtr Set = new MDObject(*C.Class);
      bool Made = false;
      switch (Which) {
      case OpMetadata: Made = !Metadata::Parse(Set).IsNull(); break;
      case OpPackage: Made = !Package::Parse(Set).IsNull(); break;
      case OpTrack: Made = !Track::Parse(Set).IsNull(); break;
      case OpClip: Made = !SourceClip::Parse(Set).IsNull(); break;
      case OpTimecode: Made = !TimecodeComponent::Parse(Set).IsNull(); break;
      case OpSegment: Made = !DMSegment::Parse(Set).IsNull(); break;
      }
      EXPECT_EQ(Made, Which == C.Accepting);
      // A wrapper that is not held dies at once and leaves the set unwrapped.
      EXPECT_TRUE(Set->Wrapper == nullptr);
    }
  }
  EXPECT_TRUE(Metadata::Parse(nullptr).IsNull());
  EXPECT_TRUE(Package::Parse(nullptr).IsNull());
  EXPECT_TRUE(Track::Parse(nullptr).IsNull());
  EXPECT_TRUE(SourceClip::Parse(nullptr).IsNull());
}

// A set wrapped once gives the same wrapper to its own Parse and handle, and null to every other
// class's Parse and handle, whichever class the set itself has.
TEST_F(MetadataTest, WrappedSetCastsOnlyToItsWrapper) {
  SetPool Pool;
  MDObjectPtr PackageSet = Pool.Package(MaterialPackage_UL, {Pool.Track(1, {})});
  PackagePtr Wrapped = Package::Parse(PackageSet);
  ASSERT_TRUE(Wrapped);
  EXPECT_TRUE(PackageSet->Wrapper == static_cast<ObjectInterface *>(Wrapped.GetPtr()));
  EXPECT_TRUE(Package::Parse(PackageSet) == Wrapped);
  EXPECT_TRUE(PackagePtr(PackageSet) == Wrapped);
  EXPECT_TRUE(TrackPtr(PackageSet).IsNull());
  EXPECT_TRUE(MetadataPtr(PackageSet).IsNull());
  EXPECT_TRUE(SourceClipPtr(PackageSet).IsNull());

  // A source clip set that a timecode wrapper holds (made directly, as a writer could).
  MDObjectPtr ClipSet = Pool.Component(SourceClip_UL);
  TimecodeComponentPtr Odd = new TimecodeComponent(ClipSet);
  EXPECT_TRUE(SourceClip::Parse(ClipSet).IsNull());
  EXPECT_TRUE(SourceClipPtr(ClipSet).IsNull());
  EXPECT_TRUE(TimecodeComponentPtr(ClipSet) == Odd);
  EXPECT_TRUE(TimecodeComponent::Parse(ClipSet).IsNull()) << "not a timecode set";
  EXPECT_TRUE(DMSegmentPtr(ClipSet).IsNull());
}

// The component handles hold only their own class, however the component reaches them.
TEST_F(MetadataTest, ComponentHandlesAreChecked) {
  SetPool Pool;
  SmartPtr<Component> Timecode = TimecodeComponent::Parse(Pool.Component(TimecodeComponent_UL));
  SmartPtr<Component> Clip = SourceClip::Parse(Pool.Component(SourceClip_UL));
  ASSERT_TRUE(Timecode);
  ASSERT_TRUE(Clip);

  EXPECT_TRUE(SourceClipPtr(Timecode).IsNull());
  EXPECT_TRUE(DMSegmentPtr(Timecode).IsNull());
  EXPECT_TRUE(TimecodeComponentPtr(Timecode) == Timecode);
  EXPECT_TRUE(SourceClipPtr(Clip) == Clip);

  SourceClipPtr Handle(Clip);
  // Through the base class the store is checked all the same.
  SmartPtr<Component> &AsBase = Handle;
  AsBase = Timecode;
  EXPECT_TRUE(Handle.IsNull());
  AsBase = Clip;
  EXPECT_TRUE(Handle.GetPtr() == Clip.GetPtr());
  Handle.Assign(Timecode.GetRef());
  EXPECT_TRUE(Handle.IsNull());
  EXPECT_EQ(Timecode->GetRefCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// The tree

// Only packages, tracks and the three wrapped component classes are taken, in order; anything
// else a reference reaches, and unresolved references, are left out. Parents point up the tree.
TEST_F(MetadataTest, ParseKeepsOnlyWrappedClassesInOrder) {
  SetPool Pool;
  MDObjectPtr Filler = Pool.Component(StructuralComponent_UL, 5);
  MDObjectPtr Clip = Pool.Component(SourceClip_UL, 5);
  MDObjectPtr DMClip = Pool.Component(DMSourceClip_UL, 5);
  MDObjectPtr Timecode = Pool.Component(TimecodeComponent_UL, 5);
  MDObjectPtr Segment = Pool.Component(DMSegment_UL, 5);
  MDObjectPtr Nested = Pool.Make(Sequence_UL);
  MDObjectPtr Stranger = Pool.Make(Identification_UL);
  MDObjectPtr Essence = Pool.Track(2, {Filler, Clip, nullptr, Nested, DMClip, Stranger});
  MDObjectPtr Mixed = Pool.Track(3, {Timecode, Segment});
  MDObjectPtr Unlinked = Pool.Make(Track_UL);
  SetPool::Ref(Unlinked, GenericTrack_Sequence_UL, nullptr);
  MDObjectPtr Bare = Pool.Make(StaticTrack_UL);
  MDObjectPtr Material = Pool.Package(MaterialPackage_UL, {Essence, nullptr, Stranger, Nested, Mixed, Unlinked, Bare});
  MDObjectPtr Source = Pool.Package(SourcePackage_UL, {});
  MDObjectPtr PrefaceSet = Pool.Preface({Stranger, Source, nullptr, Essence, Material});

  MetadataPtr Meta = Metadata::Parse(PrefaceSet);
  ASSERT_TRUE(Meta);
  ASSERT_EQ(Meta->Packages.size(), 2u);
  EXPECT_TRUE(Meta->Packages.front()->Object == Source);
  EXPECT_TRUE(Meta->Packages.back()->Object == Material);
  PackagePtr P = Meta->Packages.back();
  ASSERT_EQ(P->Tracks.size(), 4u);

  std::vector<TrackPtr> Tracks(P->Tracks.begin(), P->Tracks.end());
  EXPECT_TRUE(Tracks[0]->Object == Essence);
  EXPECT_TRUE(Tracks[1]->Object == Mixed);
  EXPECT_TRUE(Tracks[2]->Object == Unlinked);
  EXPECT_TRUE(Tracks[3]->Object == Bare);
  for (const TrackPtr &T : Tracks) EXPECT_TRUE(T->Parent == P.GetPtr());
  EXPECT_TRUE(Tracks[2]->Components.empty());
  EXPECT_TRUE(Tracks[3]->Components.empty());

  ASSERT_EQ(Tracks[0]->Components.size(), 2u);
  EXPECT_TRUE(Tracks[0]->Components.front()->Object == Clip);
  EXPECT_TRUE(Tracks[0]->Components.back()->Object == DMClip);
  EXPECT_TRUE(SourceClipPtr(Tracks[0]->Components.back()));
  ASSERT_EQ(Tracks[1]->Components.size(), 2u);
  EXPECT_TRUE(TimecodeComponentPtr(Tracks[1]->Components.front()));
  EXPECT_TRUE(DMSegmentPtr(Tracks[1]->Components.back()));
  for (const TrackPtr &T : Tracks)
    for (const SmartPtr<Component> &C : T->Components) EXPECT_TRUE(C->Parent == T.GetPtr());
  EXPECT_TRUE(Filler->Wrapper == nullptr);
  EXPECT_TRUE(Nested->Wrapper == nullptr);
  EXPECT_TRUE(Stranger->Wrapper == nullptr);

  // Parsing again gives the same wrappers and reads nothing again.
  EXPECT_TRUE(Metadata::Parse(PrefaceSet) == Meta);
  SetPool::Refs(Material, GenericPackage_Tracks_UL, {Pool.Track(9, {})});
  EXPECT_TRUE(Package::Parse(Material) == P);
  EXPECT_EQ(P->Tracks.size(), 4u);
}

// A reference that reaches a set of the wrong class is no reference: a content storage, sequence
// or component list found there is not read.
TEST_F(MetadataTest, LinksToSetsOfAnotherClassAreNotFollowed) {
  SetPool Pool;
  MDObjectPtr Clip = Pool.Component(SourceClip_UL, 4);
  MDObjectPtr Package = Pool.Package(MaterialPackage_UL, {});

  // A source clip made to carry a component list, and a track's Sequence that names it.
  MDObjectPtr FakeSequence = Pool.Component(SourceClip_UL, 4);
  SetPool::Refs(FakeSequence, Sequence_StructuralComponents_UL, {Clip});
  MDObjectPtr TrackOnClip = Pool.Make(Track_UL);
  SetPool::Ref(TrackOnClip, GenericTrack_Sequence_UL, FakeSequence);
  TrackPtr T = Track::Parse(TrackOnClip);
  ASSERT_TRUE(T);
  EXPECT_TRUE(T->Components.empty());
  EXPECT_EQ(T->UpdateDuration(), -1);
  EXPECT_EQ(ItemHex(FakeSequence, StructuralComponent_Duration_UL), "00 00 00 00 00 00 00 04");

  // A Preface whose ContentStorage names a package that carries a Packages list.
  MDObjectPtr FakeStorage = Pool.Make(SourcePackage_UL);
  SetPool::Refs(FakeStorage, ContentStorage_Packages_UL, {Package});
  MDObjectPtr PrefaceSet = Pool.Make(Preface_UL);
  SetPool::Ref(PrefaceSet, Preface_ContentStorage_UL, FakeStorage);
  qmtest::DiagnosticRecorder Recorder;
  MetadataPtr Meta = Metadata::Parse(PrefaceSet);
  ASSERT_TRUE(Meta);
  EXPECT_TRUE(Meta->Packages.empty());
  EXPECT_TRUE(Meta->GetPrimaryPackage().IsNull());
  EXPECT_TRUE(Recorder.Saw(NoPackagesMessage));
}

// Links that run in circles: storage back to the Preface, a sequence holding itself and its
// track, a track whose sequence is the track, a package among its own tracks, a package listed
// twice. Every walk ends, and each set is wrapped once.
TEST_F(MetadataTest, CyclicLinksEndAndWrapEachSetOnce) {
  SetPool Pool;
  MDObjectPtr Clip = Pool.Component(SourceClip_UL, 3);
  MDObjectPtr Looping = Pool.Make(Track_UL);
  SetPool::Ref(Looping, GenericTrack_Sequence_UL, Looping);
  MDObjectPtr Circular = Pool.Make(Track_UL);
  MDObjectPtr Sequence = Pool.Make(Sequence_UL);
  SetPool::Refs(Sequence, Sequence_StructuralComponents_UL, {Sequence, Clip, Circular, Clip});
  SetPool::Ref(Circular, GenericTrack_Sequence_UL, Sequence);
  MDObjectPtr Material = Pool.Package(MaterialPackage_UL, {Circular, Looping});
  SetPool::Refs(Material, GenericPackage_Tracks_UL, {Material, Circular});
  MDObjectPtr PrefaceSet = Pool.Make(Preface_UL);
  MDObjectPtr Storage = Pool.Make(ContentStorage_UL);
  SetPool::Refs(Storage, ContentStorage_Packages_UL, {PrefaceSet, Storage, Material, Material});
  SetPool::Ref(PrefaceSet, Preface_ContentStorage_UL, Storage);
  SetPool::Ref(PrefaceSet, Preface_PrimaryPackage_UL, Material);

  MetadataPtr Meta = Metadata::Parse(PrefaceSet);
  ASSERT_TRUE(Meta);
  ASSERT_EQ(Meta->Packages.size(), 2u);
  EXPECT_TRUE(Meta->Packages.front() == Meta->Packages.back());
  PackagePtr P = Meta->GetPrimaryPackage();
  ASSERT_TRUE(P);
  EXPECT_TRUE(P->Object == Material);
  // The Tracks batch read twice: its elements are Circular, Looping, Material, Circular.
  ASSERT_EQ(P->Tracks.size(), 3u);
  EXPECT_TRUE(P->Tracks.front() == P->Tracks.back());
  TrackPtr T = P->Tracks.front();
  ASSERT_EQ(T->Components.size(), 2u);
  EXPECT_TRUE(T->Components.front() == T->Components.back());
  EXPECT_TRUE((++P->Tracks.begin())->GetPtr()->Components.empty());
  // Every linked set counts: the clip twice, the sequence and the track without a duration.
  EXPECT_EQ(T->UpdateDuration(), 6);
}

// ---------------------------------------------------------------------------------------------
// Primary package

TEST_F(MetadataTest, PrimaryPackage) {
  enum Primary { NoItem, Unresolved, ToPackage, ToTrackSet, ToPreface, ToUnparsed, NoStorage };
  struct Case {
    const char *Name;
    std::vector<const UL *> Packages; // ContentStorage/Packages in order
    Primary Kind;
    int Target;   // ToPackage: the package the item names
    int Expected; // index of the package returned, -1: null
    bool Reported;
  } Cases[] = {
      {"no item: first material package after source packages",
       {&SourcePackage_UL, &SourcePackage_UL, &MaterialPackage_UL, &MaterialPackage_UL}, NoItem, 0, 2, false},
      {"no item, no material package", {&SourcePackage_UL, &GenericPackage_UL}, NoItem, 0, -1, false},
      {"no item, no packages at all", {}, NoItem, 0, -1, false},
      {"no item, no content storage", {&MaterialPackage_UL}, NoStorage, 0, -1, true},
      {"item names a source package", {&MaterialPackage_UL, &SourcePackage_UL}, ToPackage, 1, 1, false},
      {"item unresolved, material packages present", {&MaterialPackage_UL}, Unresolved, 0, -1, false},
      {"item names a wrapped track set", {&MaterialPackage_UL}, ToTrackSet, 0, -1, false},
      {"item names the Preface", {&MaterialPackage_UL}, ToPreface, 0, -1, false},
      {"item names a package no parse reached", {&MaterialPackage_UL}, ToUnparsed, 0, -1, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    SetPool Pool;
    MDObjectPtr TrackSet = Pool.Track(1, {});
    TrackPtr Wrapped = Track::Parse(TrackSet);
    std::vector<MDObjectPtr> Packages;
    for (const UL *Class : C.Packages) Packages.push_back(Pool.Package(*Class, {TrackSet}));
    MDObjectPtr PrefaceSet = C.Kind == NoStorage ? Pool.Make(Preface_UL) : Pool.Preface(Packages);
    switch (C.Kind) {
    case Unresolved: SetPool::Ref(PrefaceSet, Preface_PrimaryPackage_UL, nullptr); break;
    case ToPackage: SetPool::Ref(PrefaceSet, Preface_PrimaryPackage_UL, Packages[C.Target]); break;
    case ToTrackSet: SetPool::Ref(PrefaceSet, Preface_PrimaryPackage_UL, TrackSet); break;
    case ToPreface: SetPool::Ref(PrefaceSet, Preface_PrimaryPackage_UL, PrefaceSet); break;
    case ToUnparsed:
      SetPool::Ref(PrefaceSet, Preface_PrimaryPackage_UL, Pool.Package(MaterialPackage_UL, {}));
      break;
    default: break;
    }

    MetadataPtr Meta = Metadata::Parse(PrefaceSet);
    ASSERT_TRUE(Meta);
    EXPECT_EQ(Meta->Packages.size(), C.Kind == NoStorage ? 0u : Packages.size());
    qmtest::DiagnosticRecorder Recorder;
    PackagePtr Got = Meta->GetPrimaryPackage();
    if (C.Expected < 0) {
      EXPECT_TRUE(Got.IsNull());
    } else {
      ASSERT_TRUE(Got);
      EXPECT_TRUE(Got->Object == Packages[C.Expected]);
    }
    EXPECT_EQ(Recorder.Saw(NoPackagesMessage), C.Reported);
  }
}

// ---------------------------------------------------------------------------------------------
// Track ids and durations

TEST_F(MetadataTest, HighestTrackIDIsTheLargestUnsigned) {
  struct Case {
    const char *Name;
    std::vector<UInt32> IDs;
    UInt32 Highest;
  } Cases[] = {
      {"3, 10, 2", {3, 10, 2}, 10},
      {"no tracks", {}, 0},
      {"above 2^31 counts as large", {5, 0x80000001u, 7}, 0x80000001u},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    SetPool Pool;
    std::vector<MDObjectPtr> Tracks;
    for (UInt32 ID : C.IDs) Tracks.push_back(Pool.Track(ID, {}));
    PackagePtr P = Package::Parse(Pool.Package(SourcePackage_UL, Tracks));
    ASSERT_TRUE(P);
    EXPECT_EQ(P->Tracks.size(), C.IDs.size());
    EXPECT_EQ(P->HighestTrackID, C.Highest);
  }
  // A package without a Tracks item has no tracks.
  SetPool Pool;
  PackagePtr Empty = Package::Parse(Pool.Make(MaterialPackage_UL));
  ASSERT_TRUE(Empty);
  EXPECT_TRUE(Empty->Tracks.empty());
  EXPECT_EQ(Empty->HighestTrackID, 0u);
}

const char *const DValueHex = "ff ff ff ff ff ff ff ff";

TEST_F(MetadataTest, UpdateDurationSumsTheSequence) {
  enum Kind { Known, DValue, NoDuration, Unresolved, Filler };
  struct Part {
    Kind What;
    Int64 Duration;
  };
  struct Case {
    const char *Name;
    std::vector<Part> Parts;
    Int64 Result;
    const char *Written; // the sequence's duration afterwards
  } Cases[] = {
      {"10 and 20", {{Known, 10}, {Known, 20}}, 30, "00 00 00 00 00 00 00 1e"},
      {"empty sequence", {}, 0, "00 00 00 00 00 00 00 00"},
      {"a filler counts", {{Known, 10}, {Filler, 7}}, 17, "00 00 00 00 00 00 00 11"},
      {"no duration counts 0", {{Known, 10}, {NoDuration, 0}}, 10, "00 00 00 00 00 00 00 0a"},
      {"distinguished value", {{Known, 10}, {DValue, 0}, {Known, 5}}, -1, DValueHex},
      {"unresolved component", {{Known, 10}, {Unresolved, 0}}, -1, DValueHex},
      // Lengths from a file that cannot be lengths.
      {"other negative duration", {{Known, 10}, {Known, -5}}, -1, DValueHex},
      {"sum past Int64", {{Known, INT64_MAX}, {Known, 1}}, -1, DValueHex},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    SetPool Pool;
    std::vector<MDObjectPtr> Components;
    for (const Part &P : C.Parts) {
      switch (P.What) {
      case Known: Components.push_back(Pool.Component(SourceClip_UL, P.Duration)); break;
      case Filler: Components.push_back(Pool.Component(StructuralComponent_UL, P.Duration)); break;
      case NoDuration: Components.push_back(Pool.Make(SourceClip_UL)); break;
      case Unresolved: Components.push_back(nullptr); break;
      case DValue: {
        MDObjectPtr Set = Pool.Make(SourceClip_UL);
        ASSERT_TRUE(Set->SetChildDValue(StructuralComponent_Duration_UL));
        Components.push_back(Set);
        break;
      }
      }
    }
    MDObjectPtr TrackSet = Pool.Track(1, Components);
    SequenceSet(TrackSet)->SetChildInt64(StructuralComponent_Duration_UL, 99);
    TrackPtr T = Track::Parse(TrackSet);
    ASSERT_TRUE(T);
    EXPECT_EQ(T->UpdateDuration(), C.Result);
    EXPECT_EQ(ItemHex(SequenceSet(TrackSet), StructuralComponent_Duration_UL), C.Written);
  }

  // Without a sequence, or a component list, nothing is written.
  SetPool Pool;
  MDObjectPtr NoSequence = Pool.Make(Track_UL);
  MDObjectPtr NoList = Pool.Make(Track_UL);
  MDObjectPtr Sequence = Pool.Make(Sequence_UL);
  SetPool::Ref(NoList, GenericTrack_Sequence_UL, Sequence);
  EXPECT_EQ(Track::Parse(NoSequence)->UpdateDuration(), -1);
  EXPECT_EQ(Track::Parse(NoList)->UpdateDuration(), -1);
  EXPECT_EQ(ItemHex(Sequence, StructuralComponent_Duration_UL), "(none)");
}

// SetDuration writes the component and then brings the track's sequence up to date; unknown is
// the distinguished value in both. Every component class shares it.
TEST_F(MetadataTest, SetDurationUpdatesTheSequence) {
  SetPool Pool;
  MDObjectPtr First = Pool.Component(SourceClip_UL, 10);
  MDObjectPtr Second = Pool.Make(TimecodeComponent_UL);
  MDObjectPtr TrackSet = Pool.Track(1, {First, Second});
  MDObjectPtr Sequence = SequenceSet(TrackSet);
  TrackPtr T = Track::Parse(TrackSet);
  ASSERT_TRUE(T);
  ASSERT_EQ(T->Components.size(), 2u);
  SmartPtr<Component> Timecode = T->Components.back();

  Timecode->SetDuration(25);
  EXPECT_EQ(ItemHex(Second, StructuralComponent_Duration_UL), "00 00 00 00 00 00 00 19");
  EXPECT_EQ(ItemHex(Sequence, StructuralComponent_Duration_UL), "00 00 00 00 00 00 00 23");

  T->Components.front()->SetDuration(-1);
  EXPECT_TRUE(HoldsDValue(First));
  EXPECT_TRUE(HoldsDValue(Sequence));

  T->Components.front()->SetDuration(0);
  EXPECT_EQ(ItemHex(Sequence, StructuralComponent_Duration_UL), "00 00 00 00 00 00 00 19");

  // A component whose track has gone changes only itself.
  SmartPtr<Component> Orphan = T->Components.front();
  T = nullptr;
  EXPECT_TRUE(Orphan->Parent.IsNull());
  Orphan->SetDuration(-7);
  EXPECT_TRUE(HoldsDValue(First));
  EXPECT_EQ(ItemHex(Sequence, StructuralComponent_Duration_UL), "00 00 00 00 00 00 00 19");
  Orphan->SetDuration(4);
  EXPECT_EQ(ItemHex(First, StructuralComponent_Duration_UL), "00 00 00 00 00 00 00 04");
  EXPECT_EQ(ItemHex(Sequence, StructuralComponent_Duration_UL), "00 00 00 00 00 00 00 19");
}

// ---------------------------------------------------------------------------------------------
// Source links

TEST_F(MetadataTest, OnlySourceClipsLinkToPackages) {
  SetPool Pool;
  const qmtest::Bytes UMIDBytes = qmtest::FromHex("060a2b34 01010105 01010d00 13000000 00000000 00000000 "
                                                  "00000000 000000ab");
  UMIDPtr ID = new UMID(UMIDBytes.data());

  MDObjectPtr SourceTrackSet = Pool.Track(0x80000002u, {});
  MDObjectPtr SourceSet = Pool.Package(SourcePackage_UL, {SourceTrackSet});
  DataChunkPtr UMIDChunk = new DataChunk(32, UMIDBytes.data());
  SourceSet->SetChildValue(GenericPackage_PackageUID_UL, *UMIDChunk);
  PackagePtr Source = Package::Parse(SourceSet);
  ASSERT_TRUE(Source);
  TrackPtr SourceTrack = Source->Tracks.front();

  struct Case {
    const char *Name;
    const UL *Class;
    bool Links;
  } Cases[] = {
      {"source clip", &SourceClip_UL, true},
      {"timecode component", &TimecodeComponent_UL, false},
      {"descriptive metadata segment", &DMSegment_UL, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    MDObjectPtr Set = Pool.Make(*C.Class);
    TrackPtr Owner = Track::Parse(Pool.Track(1, {Set}));
    ASSERT_EQ(Owner->Components.size(), 1u);
    SmartPtr<Component> Any = Owner->Components.front();

    EXPECT_EQ(Any->LinkToPackageID(ID, 7, 12), C.Links);
    if (C.Links) {
      EXPECT_EQ(ItemHex(Set, SourceClip_StartPosition_UL), "00 00 00 00 00 00 00 0c");
      EXPECT_EQ(ItemHex(Set, SourceClip_SourceTrackID_UL), "00 00 00 07");
      EXPECT_EQ(ItemHex(Set, SourceClip_SourcePackageID_UL), qmtest::Hex(UMIDBytes));
      EXPECT_FALSE(Any->LinkToPackageID(nullptr, 1, 1));
    } else {
      EXPECT_TRUE(Set->Children.empty());
    }

    MDObjectPtr Fresh = Pool.Make(*C.Class);
    SmartPtr<Component> Other = C.Class == &SourceClip_UL    ? SmartPtr<Component>(SourceClip::Parse(Fresh))
                                : C.Class == &DMSegment_UL ? SmartPtr<Component>(DMSegment::Parse(Fresh))
                                                           : SmartPtr<Component>(TimecodeComponent::Parse(Fresh));
    ASSERT_TRUE(Other);
    EXPECT_EQ(Other->LinkToTrack(SourceTrack, -3), C.Links);
    if (C.Links) {
      EXPECT_EQ(ItemHex(Fresh, SourceClip_StartPosition_UL), "ff ff ff ff ff ff ff fd");
      EXPECT_EQ(ItemHex(Fresh, SourceClip_SourceTrackID_UL), "80 00 00 02");
      EXPECT_EQ(ItemHex(Fresh, SourceClip_SourcePackageID_UL), qmtest::Hex(UMIDBytes));
    } else {
      EXPECT_TRUE(Fresh->Children.empty());
    }
  }

  // No track, or a track without a package: nothing to link to.
  SourceClipPtr Clip = SourceClip::Parse(Pool.Make(SourceClip_UL));
  EXPECT_FALSE(Clip->LinkToTrack(nullptr, 0));
  TrackPtr Loose = Track::Parse(Pool.Track(4, {}));
  EXPECT_FALSE(Clip->LinkToTrack(Loose, 0));
  Source = nullptr;
  EXPECT_TRUE(SourceTrack->Parent.IsNull());
  EXPECT_FALSE(Clip->LinkToTrack(SourceTrack, 0));
  EXPECT_TRUE(Clip->Object->Children.empty());
}

// ---------------------------------------------------------------------------------------------
// Lifetime

// A wrapper that dies takes itself out of its set, so the set neither hands out a dead wrapper
// nor refuses a new one; back pointers to a dead package or track read null.
TEST_F(MetadataTest, DeadWrappersLeaveTheirSets) {
  SetPool Pool;
  MDObjectPtr Clip = Pool.Component(SourceClip_UL, 8);
  MDObjectPtr TrackSet = Pool.Track(1, {Clip});
  MDObjectPtr Material = Pool.Package(MaterialPackage_UL, {TrackSet});
  MDObjectPtr PrefaceSet = Pool.Preface({Material});

  MetadataPtr Meta = Metadata::Parse(PrefaceSet);
  ASSERT_TRUE(Meta);
  SourceClipPtr Kept(Clip);
  ASSERT_TRUE(Kept);
  Meta = nullptr;
  EXPECT_TRUE(PrefaceSet->Wrapper == nullptr);
  EXPECT_TRUE(Material->Wrapper == nullptr);
  EXPECT_TRUE(TrackSet->Wrapper == nullptr);
  EXPECT_TRUE(MetadataPtr(PrefaceSet).IsNull());
  EXPECT_TRUE(PackagePtr(Material).IsNull());
  EXPECT_TRUE(TrackPtr(TrackSet).IsNull());
  // The clip held here lives on, wrapped, without its track.
  EXPECT_TRUE(SourceClipPtr(Clip) == Kept);
  EXPECT_TRUE(Kept->Parent.IsNull());

  // A new parse builds a new tree and finds the surviving clip again.
  Meta = Metadata::Parse(PrefaceSet);
  ASSERT_TRUE(Meta);
  ASSERT_EQ(Meta->Packages.size(), 1u);
  PackagePtr P = Meta->GetPrimaryPackage();
  ASSERT_TRUE(P);
  ASSERT_EQ(P->Tracks.size(), 1u);
  ASSERT_EQ(P->Tracks.front()->Components.size(), 1u);
  EXPECT_TRUE(P->Tracks.front()->Components.front() == Kept);
  EXPECT_TRUE(Kept->Parent == P->Tracks.front().GetPtr());
  Kept = nullptr;

  // A track kept past its package keeps its set wrapped and loses its parent.
  TrackPtr T = P->Tracks.front();
  P = nullptr;
  Meta = nullptr;
  EXPECT_TRUE(Material->Wrapper == nullptr);
  EXPECT_TRUE(TrackPtr(TrackSet) == T);
  EXPECT_TRUE(T->Parent.IsNull());
  T = nullptr;
  EXPECT_TRUE(TrackSet->Wrapper == nullptr);
  EXPECT_TRUE(Clip->Wrapper == nullptr);
}

// ---------------------------------------------------------------------------------------------
// Timestamps

TEST(Timestamp, FormatsUTCWithMillisecondsByFour) {
  const Int64 Day = 86400000;
  struct Case {
    Int64 Ms;
    bool Strict;
    const char *Text;
  } Cases[] = {
      {7, false, "1970-01-01 00:00:00.004"},
      {999, false, "1970-01-01 00:00:00.996"},
      {3, false, "1970-01-01 00:00:00.000"},
      {3, true, "1970-01-01T00:00:00.000"},
      {-1, false, "1969-12-31 23:59:59.996"},
      // 2000-02-29 13:45:30.123: the leap day of a year divisible by 400.
      {(10957 + 59) * Day + 49530123, true, "2000-02-29T13:45:30.120"},
      {11382 * Day, false, "2001-03-01 00:00:00.000"},
      {1236244022120, false, "2009-03-05 09:07:02.120"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(TimestampFromMilliseconds(C.Ms, C.Strict), C.Text);
  }

  for (bool Strict : {false, true}) {
    const std::string Now = TimestampNow(Strict);
    ASSERT_EQ(Now.size(), 23u) << Now;
    EXPECT_EQ(Now[10], Strict ? 'T' : ' ');
    EXPECT_EQ(Now.substr(0, 2), "20");
    EXPECT_EQ((Now[22] - '0') % 2, 0) << Now;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22})
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(Now[i]))) << Now;
  }
}


// A file whose primer gives every item label another version byte (byte 7) is read like the
// original: the items keep the primer's labels, and the getters by dictionary label find them.
TEST_F(MetadataTest, PrimerLabelsWithAnotherVersionByteReadTheSame) {
  const UL *const Items[] = {&GenericTrack_TrackID_UL,          &GenericTrack_TrackNumber_UL,
                             &Track_EditRate_UL,                &Track_Origin_UL,
                             &StructuralComponent_Duration_UL,  &SourceClip_StartPosition_UL,
                             &SourceClip_SourceTrackID_UL,      &GenericPackage_PackageUID_UL,
                             &FileDescriptor_LinkedTrackID_UL,  &FileDescriptor_SampleRate_UL,
                             &FileDescriptor_ContainerDuration_UL, &GenericPictureEssenceDescriptor_StoredWidth_UL,
                             &GenericPictureEssenceDescriptor_FrameLayout_UL};
  struct Read {
    PartitionPtr Header;
    MetadataPtr Meta;
    std::string Text;
    int OtherVersion = 0;
  };
  auto ReadFile = [&](const char *Name) {
    Read R;
    MXFFilePtr File = new MXFFile();
    EXPECT_TRUE(File->Open(qmtest::FixturePath(Name), true));
    R.Header = File->ReadMetadataPartition(0x100000);
    if (!R.Header) return R;
    R.Header->ReadMetadata();
    R.Meta = R.Header->BuildMetadata();
    for (const MDObjectPtr &Set : R.Header->AllMetadata) {
      R.Text += Set->Name + ":";
      for (const UL *Label : Items) {
        MDObjectPtr Item = Set->ChildByUL(*Label);
        if (!Item) continue;
        R.Text += " " + Item->Name + "=" + Item->SerialiseValue()->HexText();
        if (!(Item->ObjectUL && *Item->ObjectUL == *Label)) R.OtherVersion++;
      }
      R.Text += "\n";
    }
    if (R.Meta) {
      R.Text += "tracks:";
      for (const PackagePtr &Package : R.Meta->Packages)
        for (const TrackPtr &Track : Package->Tracks)
          R.Text += " " + std::to_string(Track->Object->GetUIntByUL(GenericTrack_TrackID_UL)) + "/" +
                    std::to_string(Track->Object->GetUIntByUL(GenericTrack_TrackNumber_UL)) + "/" +
                    std::to_string(Track->Components.size());
    }
    return R;
  };
  const Read Original = ReadFile("mpeg2_longgop_pcm.mxf");
  const Read Changed = ReadFile("primer_version7.mxf");
  ASSERT_TRUE(Original.Meta && Changed.Meta);
  EXPECT_EQ(Original.OtherVersion, 0);
  EXPECT_GT(Changed.OtherVersion, 20);
  EXPECT_EQ(Changed.Text, Original.Text);
  EXPECT_NE(Original.Text.find("TrackID=00 00 00 02"), std::string::npos) << Original.Text;
}

} // namespace
