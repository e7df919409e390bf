// Adds descriptive-metadata tracks to the material package of an MXF file, or cuts material
// tracks into several source clips on the same essence, for test fixtures: no writer we use
// makes either. The header metadata is read with our library, the new sets are made with it,
// and every set is written back through it after a check that the unchanged sets come back
// byte for byte. The partitions after the header move by a multiple of the KAG; their packs and
// the random index are patched to match.
//
//   mxf_add_dm IN.mxf OUT.mxf
//   mxf_add_dm --clips TRACKID=START+DURATION,START+DURATION... [--clips ...] IN.mxf OUT.mxf
//     the material track TRACKID's one source clip becomes clips of these start positions and
//     durations (in the track's edit units) on the same source track; the sequence's duration
//     becomes their sum
#include "core/dictionary.h"
#include "core/helper.h"
#include "file/metadata.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "builtin_labels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

typedef std::vector<UInt8> Bytes;

int Fail(const char *Message) {
  std::fprintf(stderr, "mxf_add_dm: %s\n", Message);
  return 1;
}

// Set identities of our own: "QMDM", zeros, a counter.
UUID NewIdentity() {
  static UInt32 Counter = 0;
  UInt8 Bytes[16] = {'Q', 'M', 'D', 'M'};
  PutBigEndian(Bytes + 12, ++Counter, 4);
  return UUID(Bytes);
}

void SetIdentity(const MDObjectPtr &Set, const UL &Label, const UUID &Id) {
  Set->SetChildValue(Label, DataChunk(16, Id.GetValue()));
}

MDObjectPtr NewSet(const UL &Class, std::vector<MDObjectPtr> &Made, UUID &Id) {
  MDObjectPtr Set = new MDObject(Class);
  Id = NewIdentity();
  SetIdentity(Set, InterchangeObject_InstanceUID_UL, Id);
  Made.push_back(Set);
  return Set;
}

void SetText(const MDObjectPtr &Set, const UL &Label, const std::string &Text) {
  Set->AddChildByUL(Label)->Value->SetString(Text);
}

void SetRate(const MDObjectPtr &Set, const UL &Label, UInt32 Numerator, UInt32 Denominator) {
  MDObjectPtr Rate = Set->AddChildByUL(Label);
  Rate->Value->ChildByName("Numerator")->SetUInt(Numerator);
  Rate->Value->ChildByName("Denominator")->SetUInt(Denominator);
}

// Appends a reference to Id to the batch item Label of Owner.
void Refer(const MDObjectPtr &Owner, const UL &Label, const UUID &Id) {
  MDObjectPtr Batch = Owner->AddChildByUL(Label);
  MDOTypePtr ItemClass = !Batch->Children.empty() ? Batch->Children.front().second->ObjectClass
                                                   : Batch->ObjectClass->Children.front();
  MDObjectPtr Item = new MDObject(ItemClass);
  Item->ReadValue(Id.GetValue(), 16);
  Batch->AppendChild(Item);
}

struct SegmentSpec {
  const UL *Class;
  const char *Comment;
  Int64 Start;    // -1: no EventStartPosition
  Int64 Duration; // -1: no Duration
};

struct TrackSpec {
  const UL *Class;
  const char *Name;
  UInt32 TrackID;
  const UL *RateItem; // null: no rate
  std::vector<SegmentSpec> Segments;
};

// One track with its sequence, components and a framework for each DM segment.
UUID AddTrack(const TrackSpec &Spec, std::vector<MDObjectPtr> &Made) {
  UUID TrackId, SequenceId;
  MDObjectPtr Track = NewSet(*Spec.Class, Made, TrackId);
  Track->SetChildUInt(GenericTrack_TrackID_UL, Spec.TrackID);
  Track->SetChildUInt(GenericTrack_TrackNumber_UL, 0);
  SetText(Track, GenericTrack_TrackName_UL, Spec.Name);
  if (Spec.RateItem) SetRate(Track, *Spec.RateItem, 25, 1);
  if (Spec.RateItem == &Track_EditRate_UL) Track->SetChildInt64(Track_Origin_UL, 0);
  MDObjectPtr Sequence = NewSet(Sequence_UL, Made, SequenceId);
  SetIdentity(Track, GenericTrack_Sequence_UL, SequenceId);
  Sequence->SetChildValue(StructuralComponent_DataDefinition_UL, DataChunk(16, DescriptiveMetadataTrack_UL.GetValue()));
  Int64 Total = 0;
  for (const SegmentSpec &S : Spec.Segments) {
    UUID ComponentId;
    MDObjectPtr Component = NewSet(*S.Class, Made, ComponentId);
    Component->SetChildValue(StructuralComponent_DataDefinition_UL,
                             DataChunk(16, DescriptiveMetadataTrack_UL.GetValue()));
    if (S.Duration >= 0) Component->SetChildInt64(StructuralComponent_Duration_UL, S.Duration);
    if (S.Duration > 0) Total += S.Duration;
    if (S.Class == &DMSegment_UL) {
      if (S.Start >= 0) Component->SetChildInt64(DMSegment_EventStartPosition_UL, S.Start);
      if (S.Comment) SetText(Component, DMSegment_EventComment_UL, S.Comment);
      UUID FrameworkId;
      NewSet(DM_Framework_UL, Made, FrameworkId);
      SetIdentity(Component, DMSegment_DMFramework_UL, FrameworkId);
    } else {
      // A source clip that names no package.
      UInt8 Zero[32] = {};
      Component->SetChildValue(SourceClip_SourcePackageID_UL, DataChunk(32, Zero));
      Component->SetChildUInt(SourceClip_SourceTrackID_UL, 0);
      Component->SetChildInt64(SourceClip_StartPosition_UL, 0);
    }
    Refer(Sequence, Sequence_StructuralComponents_UL, ComponentId);
  }
  Sequence->SetChildInt64(StructuralComponent_Duration_UL, Total);
  return TrackId;
}

// One material track's clips, as asked on the command line.
struct ClipCut {
  UInt32 TrackID = 0;
  std::vector<std::pair<Int64, Int64>> Clips; // start, duration
};

// "TRACKID=START+DURATION,START+DURATION..."; false when it does not read so.
bool ParseCut(const char *Text, ClipCut &Out) {
  char *End = nullptr;
  Out.TrackID = static_cast<UInt32>(std::strtoul(Text, &End, 10));
  if (End == Text || *End != '=') return false;
  do {
    const char *Start = End + 1;
    const long long Position = std::strtoll(Start, &End, 10);
    if (End == Start || *End != '+') return false;
    Start = End + 1;
    const long long Duration = std::strtoll(Start, &End, 10);
    if (End == Start || Position < 0 || Duration <= 0) return false;
    Out.Clips.emplace_back(Position, Duration);
  } while (*End == ',');
  return *End == 0 && !Out.Clips.empty();
}

// The material track's one source clip cut as asked: the clip itself takes the first start and
// duration, new clips naming the same source track the others.
bool CutTrack(const PackagePtr &Material, const ClipCut &Cut, std::vector<MDObjectPtr> &Made) {
  TrackPtr Track;
  for (const TrackPtr &Each : Material->Tracks)
    if (Each && Each->Object && Each->Object->GetUIntByUL(GenericTrack_TrackID_UL) == Cut.TrackID) Track = Each;
  MDObjectPtr Sequence = Track ? Track->Object->ChildByUL(GenericTrack_Sequence_UL) : MDObjectPtr();
  Sequence = Sequence ? Sequence->GetLink() : MDObjectPtr();
  MDObjectPtr List = Sequence ? Sequence->ChildByUL(Sequence_StructuralComponents_UL) : MDObjectPtr();
  if (!List || List->Children.size() != 1) return false;
  MDObjectPtr Clip = List->Children.front().second->GetLink();
  if (!Clip || !Clip->IsTypeOrDerived(SourceClip_UL)) return false;
  Int64 Total = 0;
  for (size_t i = 0; i < Cut.Clips.size(); i++) {
    MDObjectPtr Target = Clip;
    if (i > 0) {
      UUID Id;
      Target = NewSet(SourceClip_UL, Made, Id);
      for (const UL *Item : {&StructuralComponent_DataDefinition_UL, &SourceClip_SourcePackageID_UL,
                             &SourceClip_SourceTrackID_UL})
        Target->CopyChildValue(*Item, Clip->ChildByUL(*Item));
      Refer(Sequence, Sequence_StructuralComponents_UL, Id);
    }
    Target->SetChildInt64(StructuralComponent_Duration_UL, Cut.Clips[i].second);
    Target->SetChildInt64(SourceClip_StartPosition_UL, Cut.Clips[i].first);
    Total += Cut.Clips[i].second;
  }
  Sequence->SetChildInt64(StructuralComponent_Duration_UL, Total);
  return true;
}

void AppendBytes(Bytes &To, const DataChunkPtr &Chunk) {
  To.insert(To.end(), Chunk->GetData(), Chunk->GetData() + Chunk->GetSize());
}

// Every set of the list as KLVs (with the length form each was read with), with the primer
// before them: tags are taken while the sets are written, so the primer comes last.
Bytes WriteHeader(const std::vector<MDObjectPtr> &Sets, const PrimerPtr &UsePrimer) {
  Bytes SetBytes;
  for (const MDObjectPtr &Set : Sets)
    AppendBytes(SetBytes, Set->WriteToChunk(UsePrimer, Set->KeyLengthSize > 16 ? Set->KeyLengthSize - 16 : 0));
  Bytes Value;
  UInt8 Number[4];
  PutBigEndian(Number, UsePrimer->size(), 4);
  Value.insert(Value.end(), Number, Number + 4);
  PutBigEndian(Number, 18, 4);
  Value.insert(Value.end(), Number, Number + 4);
  for (const auto &Entry : *UsePrimer) {
    PutBigEndian(Number, Entry.first, 2);
    Value.insert(Value.end(), Number, Number + 2);
    Value.insert(Value.end(), Entry.second.GetValue(), Entry.second.GetValue() + 16);
  }
  Bytes Out(Primer_UL.GetValue(), Primer_UL.GetValue() + 16);
  UInt8 Length[9];
  const UInt32 LengthSize = MakeBER(Length, 9, Value.size(), 4);
  Out.insert(Out.end(), Length, Length + LengthSize);
  Out.insert(Out.end(), Value.begin(), Value.end());
  Out.insert(Out.end(), SetBytes.begin(), SetBytes.end());
  return Out;
}

// A fill KLV that brings Size up to a multiple of Grid (at least 20 bytes of it; GStreamer
// writes a KAG of 1).
void AppendFill(Bytes &To, Int64 Start, UInt32 Grid) {
  if (Grid == 0) Grid = 1;
  Int64 Gap = Grid - (Start + static_cast<Int64>(To.size())) % Grid;
  while (Gap < 20) Gap += Grid;
  const UInt8 FillKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                             0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
  To.insert(To.end(), FillKey, FillKey + 16);
  UInt8 Length[9];
  const UInt32 LengthSize = MakeBER(Length, 9, static_cast<UInt64>(Gap - 20), 4);
  To.insert(To.end(), Length, Length + LengthSize);
  To.insert(To.end(), static_cast<size_t>(Gap - 20), 0);
}

} // namespace

int main(int argc, char **argv) {
  std::vector<ClipCut> Cuts;
  int Arg = 1;
  for (; Arg + 1 < argc && std::strcmp(argv[Arg], "--clips") == 0; Arg += 2) {
    Cuts.emplace_back();
    if (!ParseCut(argv[Arg + 1], Cuts.back())) return Fail("--clips wants TRACKID=START+DURATION,...");
  }
  if (argc - Arg != 2) return Fail("usage: mxf_add_dm [--clips TRACKID=START+DURATION,...]... IN.mxf OUT.mxf");
  const char *InName = argv[Arg], *OutName = argv[Arg + 1];
  InstallDictionaryTables(BuiltInDictionary, DefaultSymbolSpace());
  std::ifstream In(InName, std::ios::binary);
  Bytes Original((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  MXFFilePtr File = new MXFFile();
  if (Original.empty() || !File->Open(InName, true)) return Fail("cannot read the input");
  if (File->RunInSize != 0) return Fail("files with a run-in are not handled");

  File->Seek(0);
  PartitionPtr Header = File->ReadPartition();
  if (!Header || Header->ReadMetadata() == 0) return Fail("no header metadata at the start");
  MetadataPtr Meta = Header->BuildMetadata();
  PackagePtr Material = Meta ? Meta->GetPrimaryPackage() : PackagePtr();
  if (!Material) return Fail("no material package");

  // The header metadata: from the primer (after the pack and its fill) for HeaderByteCount bytes.
  File->Seek(0);
  File->ReadKeyUL();
  const Length PackLength = File->ReadBERLength();
  Position MetaStart = File->Tell() + PackLength;
  File->Seek(MetaStart);
  ULPtr First = File->ReadKeyUL();
  if (First && First->EqualIgnoringVersion(KLVFill_UL)) MetaStart = File->ReadBERLength() + File->Tell();
  const Position MetaEnd = MetaStart + Header->GetInt64(PartitionMetadata_HeaderByteCount_UL);
  const UInt32 KAG = static_cast<UInt32>(Header->GetInt64(PartitionMetadata_KAGSize_UL, 1));

  std::vector<MDObjectPtr> Sets(Header->AllMetadata.begin(), Header->AllMetadata.end());
  // Each set as read must write back to the very bytes it came from, with the length form of
  // its file (ffmpeg writes the shortest BER).
  for (const MDObjectPtr &Set : Sets) {
    const DataChunkPtr Written = Set->WriteToChunk(Header->HeaderPrimer, Set->KeyLengthSize - 16);
    if (Set->Location + static_cast<Int64>(Written->GetSize()) > MetaEnd ||
        std::memcmp(Written->GetData(), Original.data() + Set->Location, Written->GetSize()) != 0) {
      std::fprintf(stderr, "mxf_add_dm: the %s at 0x%llx does not write back as read\n", Set->Name.c_str(),
                   static_cast<unsigned long long>(Set->Location));
      return 1;
    }
  }

  const std::vector<TrackSpec> Tracks = {
      {&StaticTrack_UL, "Static notes", 1001, nullptr, {{&DMSegment_UL, "Shot list: test pattern", -1, -1}}},
      {&Track_UL,
       "Timeline scenes",
       1002,
       &Track_EditRate_UL,
       {{&DMSegment_UL, "Scene one", -1, 15}, {&DMSegment_UL, "Scène deux — 場面", -1, 25}}},
      {&EventTrack_UL,
       "Events",
       1003,
       &EventTrack_EventEditRate_UL,
       {{&DMSegment_UL, "Cut", 5, 1}, {&DMSegment_UL, "Flash", 30, 2}}},
      {&Track_UL,
       "Mixed components",
       1004,
       &Track_EditRate_UL,
       {{&DMSegment_UL, "Opening", -1, 10}, {&DMSourceClip_UL, nullptr, -1, 30}}},
  };
  for (const ClipCut &Cut : Cuts)
    if (!CutTrack(Material, Cut, Sets)) return Fail("a --clips track is no material track of one source clip");
  for (const TrackSpec &Spec : Tracks) {
    if (!Cuts.empty()) break;
    const UUID TrackId = AddTrack(Spec, Sets);
    Refer(Material->Object, GenericPackage_Tracks_UL, TrackId);
  }
  Bytes NewHeader = WriteHeader(Sets, Header->HeaderPrimer);
  AppendFill(NewHeader, MetaStart, KAG);
  const Int64 Delta = MetaStart + static_cast<Int64>(NewHeader.size()) - MetaEnd;

  Bytes Out(Original.begin(), Original.begin() + MetaStart);
  Out.insert(Out.end(), NewHeader.begin(), NewHeader.end());
  Out.insert(Out.end(), Original.begin() + MetaEnd, Original.end());

  // Each pack's value in place, with the positions after the header moved.
  if (!File->ReadRIPAtEnd()) return Fail("no random index pack");
  auto Moved = [&](Int64 At) { return At >= MetaEnd ? At + Delta : At; };
  for (const auto &Entry : File->FileRIP) {
    File->Seek(Entry.first);
    PartitionPtr Part = File->ReadPartition();
    if (!Part) return Fail("a random index entry without partition");
    MDObjectPtr Pack = Part->Object;
    for (const UL *Item : {&PartitionMetadata_ThisPartition_UL, &PartitionMetadata_PreviousPartition_UL,
                           &PartitionMetadata_FooterPartition_UL})
      Pack->SetChildInt64(*Item, Moved(Pack->GetInt64ByUL(*Item)));
    if (Entry.first == 0)
      Pack->SetChildInt64(PartitionMetadata_HeaderByteCount_UL, static_cast<Int64>(NewHeader.size()));
    DataChunkPtr Value = Pack->SerialiseValue();
    const Position ValueAt = Moved(Entry.first) + static_cast<Int64>(Pack->KeyLengthSize);
    std::memcpy(Out.data() + ValueAt, Value->GetData(), Value->GetSize());
  }
  // The random index: (BodySID, offset) pairs after its key and length, its length last.
  const size_t RIPStart = Out.size() - static_cast<size_t>(GetBigEndian(Out.data() + Out.size() - 4, 4));
  size_t Pair = RIPStart + 16;
  Pair += (Out[Pair] & 0x80) ? 1 + (Out[Pair] & 0x7F) : 1;
  for (; Pair + 12 <= Out.size() - 4; Pair += 12)
    PutBigEndian(Out.data() + Pair + 4, static_cast<UInt64>(Moved(static_cast<Int64>(GetBigEndian(Out.data() + Pair + 4, 8)))), 8);

  std::ofstream Result(OutName, std::ios::binary);
  Result.write(reinterpret_cast<const char *>(Out.data()), static_cast<std::streamsize>(Out.size()));
  return Result ? 0 : Fail("cannot write the output");
}
