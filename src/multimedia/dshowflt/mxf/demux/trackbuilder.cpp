// The material package as package tracks with their segments, and its descriptive-metadata
// tracks as the automation interface's metadata tracks.
#include "dmxcore.h"

#include "metaobjects.h"
#include "tracktime.h"

#include "builtin_labels.h"
#include "file/rational.h"

#include <unordered_set>

using namespace mxfcore;

namespace {

// The set that a reference item points at; null for no item or an unresolved reference.
MDObjectPtr Linked(const MDObjectPtr &Item) { return Item ? Item->GetLink() : MDObjectPtr(); }

// The components of a track in sequence order, whatever their class: the sequence's list, or
// the one component that the track's Sequence item points at directly.
std::vector<MDObjectPtr> ComponentsOf(const MDObjectPtr &TrackSet) {
  std::vector<MDObjectPtr> Result;
  // When the item points straight at a component, Sequence holds that component and not a
  // sequence.
  MDObjectPtr Sequence = Linked(TrackSet ? TrackSet->ChildByUL(GenericTrack_Sequence_UL) : MDObjectPtr());
  if (!Sequence) return Result;
  // A direct component becomes a list of one, so callers handle both layouts alike.
  if (!Sequence->IsTypeOrDerived(Sequence_UL)) {
    Result.push_back(Sequence);
    return Result;
  }
  MDObjectPtr List = Sequence->ChildByUL(Sequence_StructuralComponents_UL);
  if (!List) return Result;
  for (const auto &Entry : List->Children) {
    // References that do not resolve are dropped, so the result can be shorter than the file's
    // list, or empty.
    MDObjectPtr Component = Linked(Entry.second);
    if (Component) Result.push_back(Component);
  }
  return Result;
}

// The 32 bytes of a UMID item; false when the item is absent or of another size.
bool UMIDOf(const MDObjectPtr &Item, UMID &Out) {
  if (!Item) return false;
  DataChunkPtr Bytes = Item->SerialiseValue();
  // The UMID constructor takes a bare pointer and no length, so the size has to be proved before
  // it runs.
  if (Bytes->GetSize() != static_cast<UInt32>(UMID::Size())) return false;
  Out = UMID(Bytes->GetData());
  return true;
}

// An absent or wrongly sized item matches nothing; Found is compared only after UMIDOf has filled
// it.
bool HasUMID(const MDObjectPtr &Item, const UMID &Wanted) {
  UMID Found;
  return UMIDOf(Item, Found) && Found == Wanted;
}

// The first descriptor under Descriptor, depth first through nested MultipleDescriptors, whose
// LinkedTrackID is TrackID. Sub-descriptor references come from the file and may form a cycle:
// an explicit work list with a visited set walks each set once.
MDObjectPtr FindLinkedSubDescriptor(const MDObjectPtr &Descriptor, UInt32 TrackID) {
  std::vector<MDObjectPtr> Work;
  std::unordered_set<const MDObject *> Visited;
  if (Descriptor) Work.push_back(Descriptor);
  while (!Work.empty()) {
    MDObjectPtr Set = Work.back();
    Work.pop_back();
    // Also skips a set that is referenced twice without a cycle; its first visit has already
    // covered it.
    if (!Visited.insert(Set.GetPtr()).second) continue;
    if (Set->IsTypeOrDerived(MultipleDescriptor_UL)) {
      MDObjectPtr List = Set->ChildByUL(MultipleDescriptor_SubDescriptorUIDs_UL);
      if (!List) continue;
      // Pushed last to first, so that the first sub-descriptor is searched first.
      for (auto It = List->Children.rbegin(); It != List->Children.rend(); ++It) {
        MDObjectPtr Sub = Linked(It->second);
        if (Sub) Work.push_back(Sub);
      }
      continue;
    }
    // A descriptor without a LinkedTrackID matches no track here, and the walk goes on with the
    // next one.
    MDObjectPtr Link = Set->ChildByUL(FileDescriptor_LinkedTrackID_UL);
    if (Link && Link->GetUInt() == TrackID) return Set;
  }
  return nullptr;
}

} // namespace

// Sorts the package's tracks by the class of their first component: descriptive metadata goes to
// MetaTracks, everything else becomes a package track in Tracks. On a failure midway, Tracks keeps
// the tracks built before it.
HRESULT CQMMxfDmxCore::BuildPackageTracks(const PackagePtr &Package, PackageTrackList &Tracks) {
  Tracks.clear();
  if (!Package || !Package->IsA(MaterialPackage_UL)) return E_FAIL;
  for (const TrackPtr &Track : Package->Tracks) {
    if (!Track || !Track->Object) continue;
    const std::vector<MDObjectPtr> Components = ComponentsOf(Track->Object);
    // Also guards the front() call below, which needs at least one component.
    if (Components.empty()) continue;
    if (Components.front()->IsTypeOrDerived(DMSegment_UL)) {
      AddMetaTrack(Track->Object, Components);
      continue;
    }
    HRESULT Result = AddEssenceTrack(Track, Components, Tracks);
    if (FAILED(Result)) return Result;
  }
  return S_OK;
}

// Returns nothing, since metadata is optional to playback: when an entry cannot be added,
// BuildPackageTracks simply carries on with the next track.
void CQMMxfDmxCore::AddMetaTrack(const MDObjectPtr &TrackSet, const std::vector<MDObjectPtr> &Components) {
  CQMMxfDmxMetaTrack *Meta = nullptr;
  if (!MetaTracks || FAILED(MetaTracks->Add(&Meta))) return;
  if (TrackSet->IsTypeOrDerived(StaticTrack_UL))
    Meta->Type = QMFMxfSourceMetaTrack_Type_Static;
  else if (TrackSet->IsTypeOrDerived(EventTrack_UL))
    Meta->Type = QMFMxfSourceMetaTrack_Type_Event;
  else
    Meta->Type = QMFMxfSourceMetaTrack_Type_Timeline;
  Meta->Name = TrackSet->GetStringByUL(GenericTrack_TrackName_UL);
  // The event rate, else the track's edit rate, else 0/0.
  const Rational Rate =
      ReadRational(TrackSet, EventTrack_EventEditRate_UL, ReadRational(TrackSet, Track_EditRate_UL, {0, 0}));
  Meta->EditRateNum = static_cast<LONG>(Rate.Numerator);
  Meta->EditRateDen = static_cast<LONG>(Rate.Denominator);
  for (const MDObjectPtr &Component : Components) {
    CQMMxfDmxMetaSegment *Segment = nullptr;
    // A failed Add ends the list early; the track stays, with the segments added so far.
    if (!Meta->MetaSegments || FAILED(Meta->MetaSegments->Add(&Segment))) break;
    Segment->Comment = Component->GetStringByUL(DMSegment_EventComment_UL);
    Segment->Framework = Component->GetStringByUL(DMSegment_DMFramework_UL);
    Segment->Duration = static_cast<LONG>(Component->GetUIntByUL(StructuralComponent_Duration_UL));
    Segment->Start = static_cast<LONG>(Component->GetUIntByUL(DMSegment_EventStartPosition_UL));
    // Gives back the reference that came with the pointer from Add; Segment is not touched after
    // this.
    Segment->Release();
  }
  Meta->Release();
}

// Builds one package track with a segment for each clip that resolves in this file: source package
// UMID to container data (for the stream IDs), then to the source package, its track and a
// descriptor. A clip that fails a step is skipped without an error, so the track can end up with
// no segments and a null Descriptor. Tracks receives it only once every clip has been handled.
HRESULT CQMMxfDmxCore::AddEssenceTrack(const TrackPtr &Track, const std::vector<MDObjectPtr> &Components,
                                       PackageTrackList &Tracks) {
  const MDObjectPtr &TrackSet = Track->Object;
  PackageTrackPtr Result = new PackageTrack();
  Result->TrackID = TrackSet->GetUIntByUL(GenericTrack_TrackID_UL);
  const double MaterialRate = tracktime::RateOf(TrackSet, Track_EditRate_UL);
  const Int64 Origin = TrackSet->GetInt64ByUL(Track_Origin_UL);
  MDObjectPtr Sequence = Linked(TrackSet->ChildByUL(GenericTrack_Sequence_UL));
  // For a track that points directly at one component, this is that component's own Duration.
  const Int64 Duration = Sequence ? Sequence->GetInt64ByUL(StructuralComponent_Duration_UL) : 0;
  Result->TrackStart = tracktime::TrackTime(Origin, 0, MaterialRate);
  // A negative Duration (-1: the header was written before the length was known) is no length;
  // the track's end then comes from its clips, measured once its pin is made.
  Result->LengthUnknown = Duration < 0;
  // Origin 0 and Duration 250 at 25 units a second give 250 / 25 s, an end of 100,000,000. With
  // the length unknown the track is empty until MeasureUnknownLengths adds up its clips.
  Result->TrackEnd = Result->LengthUnknown ? Result->TrackStart : tracktime::TrackTime(Origin, Duration, MaterialRate);

  for (const MDObjectPtr &Clip : Components) {
    UMID Source;
    if (!UMIDOf(Clip->ChildByUL(SourceClip_SourcePackageID_UL), Source)) continue;
    MDObjectPtr Container = FindEssenceContainerData(Source);
    // Without container data there is no BodySID by which to find the clip's essence among the
    // partitions.
    if (!Container) continue;
    const UInt32 BodySID = Container->GetUIntByUL(EssenceContainerData_BodySID_UL);
    const UInt32 IndexSID = Container->GetUIntByUL(EssenceContainerData_IndexSID_UL);
    PackagePtr SourcePackage = FindPackageByUMID(Source);
    if (!SourcePackage) continue;
    const UInt32 SourceTrackID = Clip->GetUIntByUL(SourceClip_SourceTrackID_UL);
    if (SourceTrackID == 0) continue;
    TrackPtr SourceTrack = FindTrackByID(SourcePackage, SourceTrackID);
    if (!SourceTrack) continue;
    // The first clip that yields a descriptor settles it for the whole track; later clips are not
    // compared with it. Until one is found, clips are skipped, so a segment never exists without a
    // track descriptor.
    if (!Result->Descriptor) {
      Result->Descriptor = FindDescriptorForTrack(SourcePackage, SourceTrackID);
      if (!Result->Descriptor) continue;
    }
    const MDObjectPtr &SourceSet = SourceTrack->Object;
    // The number that the essence elements carry as well; MeasuredEssence looks up a segment's
    // totals by it.
    const UInt32 TrackNumber = SourceSet->GetUIntByUL(GenericTrack_TrackNumber_UL);
    const double SourceRate = tracktime::RateOf(SourceSet, Track_EditRate_UL);
    const Int64 SourceOrigin = SourceSet->GetInt64ByUL(Track_Origin_UL);
    const double Start = static_cast<double>(Clip->GetInt64ByUL(SourceClip_StartPosition_UL));
    const Int64 ClipDuration = Clip->GetInt64ByUL(StructuralComponent_Duration_UL);
    const bool Unknown = ClipDuration < 0;
    // An unknown length gives a segment that ends where it starts, until MeasureUnknownLengths
    // sets its end from the stored essence.
    const double Length = Unknown ? 0.0 : static_cast<double>(ClipDuration);
    // Clip positions count in material edit units, not source ones. Start 50 and Duration 100 at
    // material rate 25, on a source track with origin 0, give 2 s to 6 s: 20,000,000 and
    // 60,000,000.
    HRESULT Added = AddTrackSegment(Partitions, IndexTables, Result->Segments, IndexSID, BodySID, TrackNumber,
                                    tracktime::ClipTime(Start, MaterialRate, SourceRate, SourceOrigin),
                                    tracktime::ClipTime(Start + Length, MaterialRate, SourceRate, SourceOrigin));
    if (FAILED(Added)) return Added;
    // AddTrackSegment has just appended exactly one segment, so back() is this clip's.
    TrackSegment &Segment = *Result->Segments.back();
    Segment.LengthUnknown = Unknown;
    // Rate and origin are kept because measuring counts source edit units, which SourceTime must
    // turn back into times.
    Segment.SourceEditRate = SourceRate;
    Segment.SourceOrigin = SourceOrigin;
  }
  Tracks.push_back(Result);
  return S_OK;
}

// Appends a segment that shares the partition records of its body, in the order of List, and the
// index table if there is one.
HRESULT CQMMxfDmxCore::AddTrackSegment(const PartitionList &List, const IndexTableMap &Tables,
                                       TrackSegmentList &Segments, UInt32 IndexSID, UInt32 BodySID,
                                       UInt32 TrackNumber, Int64 Start, Int64 End) {
  TrackSegmentPtr Segment = new TrackSegment();
  Segment->TrackNumber = TrackNumber;
  Segment->BodySID = BodySID;
  for (const PartitionDataPtr &Record : List)
    if (Record->ThePartition->Object->GetUIntByUL(PartitionMetadata_BodySID_UL) == BodySID)
      Segment->SegmentPartitions.push_back(Record);
  Segment->SegmentStart = Start;
  Segment->SegmentEnd = End;
  // The key is the pair in the order IndexSID, BodySID. Without a match SegmentIndex stays unset,
  // and users test it before use.
  IndexTableMap::const_iterator Table = Tables.find(std::make_pair(IndexSID, BodySID));
  if (Table != Tables.end()) Segment->SegmentIndex = Table->second;
  Segments.push_back(Segment);
  return S_OK;
}

// The first package with the UMID wins if several carry it.
PackagePtr CQMMxfDmxCore::FindPackageByUMID(const UMID &Wanted) const {
  if (!FileMetadata) return nullptr;
  for (const PackagePtr &Package : FileMetadata->Packages)
    if (Package && Package->Object && HasUMID(Package->Object->ChildByUL(GenericPackage_PackageUID_UL), Wanted))
      return Package;
  return nullptr;
}

// Follows the references from the preface through the content storage to the container sets; a
// break anywhere on that path gives null, and the caller then skips the clip.
MDObjectPtr CQMMxfDmxCore::FindEssenceContainerData(const UMID &Wanted) const {
  if (!FileMetadata || !FileMetadata->Object) return nullptr;
  MDObjectPtr Storage = Linked(FileMetadata->Object->ChildByUL(Preface_ContentStorage_UL));
  MDObjectPtr List = Storage ? Storage->ChildByUL(ContentStorage_EssenceContainerData_UL) : MDObjectPtr();
  if (!List) return nullptr;
  for (const auto &Entry : List->Children) {
    MDObjectPtr Container = Linked(Entry.second);
    if (Container && HasUMID(Container->ChildByUL(EssenceContainerData_LinkedPackageUID_UL), Wanted))
      return Container;
  }
  return nullptr;
}

TrackPtr CQMMxfDmxCore::FindTrackByID(const PackagePtr &Package, UInt32 TrackID) {
  if (!Package) return nullptr;
  for (const TrackPtr &Track : Package->Tracks)
    if (Track && Track->Object && Track->Object->GetUIntByUL(GenericTrack_TrackID_UL) == TrackID) return Track;
  return nullptr;
}

// A single descriptor is returned whatever its LinkedTrackID says, so it serves any track of the
// package. Only a MultipleDescriptor is searched by TrackID, and that search can end in null.
MDObjectPtr CQMMxfDmxCore::FindDescriptorForTrack(const PackagePtr &Package, UInt32 TrackID) {
  if (!Package || !Package->Object) return nullptr;
  MDObjectPtr Descriptor = Linked(Package->Object->ChildByUL(SourcePackage_Descriptor_UL));
  if (Descriptor && Descriptor->IsTypeOrDerived(MultipleDescriptor_UL))
    return FindLinkedSubDescriptor(Descriptor, TrackID);
  return Descriptor;
}

// Sizes the track's buffer for the largest element of its segments. MeasuredEssence walks a body
// once and remembers the totals, so tracks that share a body do not repeat the walk. A track
// without segments gets 0.
HRESULT CQMMxfDmxCore::ComputeMaxElementSize(const PackageTrackPtr &Track) {
  UInt64 Largest = 0;
  for (const TrackSegmentPtr &Segment : Track->Segments) {
    // Largest is the length that elements claim, which for a file cut short can exceed the bytes
    // stored.
    const UInt64 Size = MeasuredEssence(*Segment).Largest;
    if (Size > Largest) Largest = Size;
  }
  // Every element's length fits in 63 bits: the library reads none longer.
  Track->BufferSize = static_cast<Int64>(Largest);
  return S_OK;
}
