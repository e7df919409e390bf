#include "metadata.h"

#include "../core/checkedmath.h"
#include "../core/diagnostic.h"
#include "builtin_labels.h"

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace mxfcore {

namespace {

// A set's wrapper is a raw pointer; the wrapper takes itself out when it dies, so that a set that
// outlives its wrapper tree never hands out a dead one.
void Unwrap(ObjectInterface *Self) {
  if (Self->Object && Self->Object->Wrapper == Self) Self->Object->Wrapper = nullptr;
}

void WrapSelf(ObjectInterface *Self) {
  if (Self->Object) Self->Object->Wrapper = Self;
}

// The set that a reference item links to, when it is of the wanted class. A link to a set of
// another class counts as no link: every walk here then stops, so a link can never make a set be
// read as something it is not.
MDObjectPtr LinkedSet(const MDObjectPtr &Item, const UL &Class) {
  if (!Item) return nullptr;
  MDObjectPtr Target = Item->GetLink();
  return Target && Target->IsTypeOrDerived(Class) ? Target : MDObjectPtr();
}

// How every Parse begins. False when there is nothing more to read: Set is not of Class (Result
// null), or it has its wrapper already (Result that one). True with Result a new T over Set.
template <class T, class Handle> bool StartParse(const MDObjectPtr &Set, const UL &Class, Handle &Result) {
  if (!Set || !Set->IsTypeOrDerived(Class)) return false;
  if (Set->Wrapper) {
    Result = Handle(Set);
    return false;
  }
  Result = new T(Set);
  return true;
}

// Visit(Set) for each set the items of a reference batch link to, in order; null items and
// items without a link are passed over.
template <class VisitFn> void ForEachLinked(const MDObjectPtr &Batch, VisitFn Visit) {
  for (const auto &Element : Batch->Children) {
    MDObjectPtr Linked = Element.second ? Element.second->GetLink() : MDObjectPtr();
    if (Linked) Visit(Linked);
  }
}

// The sequence of a track set, through its GenericTrack/Sequence item.
MDObjectPtr SequenceOf(const MDObjectPtr &TrackSet) {
  return TrackSet ? LinkedSet(TrackSet->ChildByUL(GenericTrack_Sequence_UL), Sequence_UL) : MDObjectPtr();
}

// The ContentStorage/Packages item of a Preface, null when any step is missing.
MDObjectPtr PackagesOf(const MDObjectPtr &Preface) {
  if (!Preface) return nullptr;
  MDObjectPtr Storage = LinkedSet(Preface->ChildByUL(Preface_ContentStorage_UL), ContentStorage_UL);
  return Storage ? Storage->ChildByUL(ContentStorage_Packages_UL) : MDObjectPtr();
}

} // namespace

MetadataPtr::MetadataPtr(const MDObjectPtr &Set) : SmartPtr<Metadata>(WrapperOf<Metadata>(Set)) {}
PackagePtr::PackagePtr(const MDObjectPtr &Set) : SmartPtr<Package>(WrapperOf<Package>(Set)) {}
TrackPtr::TrackPtr(const MDObjectPtr &Set) : SmartPtr<Track>(WrapperOf<Track>(Set)) {}

// Every walk below follows one fixed step down the tree (Preface, packages, tracks, components)
// and checks the class of each set it reaches, so a cycle of links cannot make it recurse; a set
// met again is not read again but gives the wrapper it already has.

Metadata::Metadata(const MDObjectPtr &Preface) : ObjectInterface(Preface) { WrapSelf(this); }

Metadata::~Metadata() { Unwrap(this); }

MetadataPtr Metadata::Parse(const MDObjectPtr &Set) {
  MetadataPtr Result;
  if (!StartParse<Metadata>(Set, Preface_UL, Result)) return Result;
  Result->ParseTime = TimestampNow(false);
  MDObjectPtr Packages = PackagesOf(Set);
  if (!Packages) return Result;
  ForEachLinked(Packages, [&Result](const MDObjectPtr &PackageSet) {
    PackagePtr Wrapped = Package::Parse(PackageSet);
    if (Wrapped) Result->Packages.push_back(Wrapped);
  });
  return Result;
}

PackagePtr Metadata::GetPrimaryPackage() const {
  MDObjectPtr PackageSet;
  MDObjectPtr Primary = ChildByUL(Preface_PrimaryPackage_UL);
  if (Primary) {
    PackageSet = Primary->GetLink();
  } else {
    MDObjectPtr Packages = PackagesOf(Object);
    if (!Packages) {
      EmitDiagnostic("Could not locate a ContentStorage/Packages in the header metadata!\n");
      return nullptr;
    }
    for (const auto &Element : Packages->Children) {
      MDObjectPtr Candidate = LinkedSet(Element.second, MaterialPackage_UL);
      if (Candidate) {
        PackageSet = Candidate;
        break;
      }
    }
  }
  // Only the set's own Package wrapper: a set of another class, or one that no parse reached,
  // gives null.
  return PackagePtr(PackageSet);
}

Package::Package(const MDObjectPtr &Set) : ObjectInterface(Set) { WrapSelf(this); }

Package::~Package() { Unwrap(this); }

PackagePtr Package::Parse(const MDObjectPtr &Set) {
  PackagePtr Result;
  if (!StartParse<Package>(Set, GenericPackage_UL, Result)) return Result;
  MDObjectPtr TrackList = Set->ChildByUL(GenericPackage_Tracks_UL);
  if (!TrackList) return Result;
  ForEachLinked(TrackList, [&Result](const MDObjectPtr &TrackSet) {
    TrackPtr Wrapped = Track::Parse(TrackSet);
    if (!Wrapped) return;
    Wrapped->Parent = Result;
    const UInt32 ID = TrackSet->GetUIntByUL(GenericTrack_TrackID_UL, 0);
    if (ID > Result->HighestTrackID) Result->HighestTrackID = ID;
    Result->Tracks.push_back(Wrapped);
  });
  return Result;
}

Track::Track(const MDObjectPtr &Set) : ObjectInterface(Set) { WrapSelf(this); }

Track::~Track() { Unwrap(this); }

TrackPtr Track::Parse(const MDObjectPtr &Set) {
  TrackPtr Result;
  if (!StartParse<Track>(Set, GenericTrack_UL, Result)) return Result;
  MDObjectPtr Sequence = SequenceOf(Set);
  MDObjectPtr List = Sequence ? Sequence->ChildByUL(Sequence_StructuralComponents_UL) : MDObjectPtr();
  if (!List) return Result;
  ForEachLinked(List, [&Result](const MDObjectPtr &ComponentSet) {
    SmartPtr<Component> Wrapped;
    if (ComponentSet->IsTypeOrDerived(SourceClip_UL))
      Wrapped = SourceClip::Parse(ComponentSet);
    else if (ComponentSet->IsTypeOrDerived(TimecodeComponent_UL))
      Wrapped = TimecodeComponent::Parse(ComponentSet);
    else if (ComponentSet->IsTypeOrDerived(DMSegment_UL))
      Wrapped = DMSegment::Parse(ComponentSet);
    if (!Wrapped) return;
    Wrapped->Parent = Result;
    Result->Components.push_back(Wrapped);
  });
  return Result;
}

Int64 Track::UpdateDuration() {
  MDObjectPtr Sequence = SequenceOf(Object);
  MDObjectPtr List = Sequence ? Sequence->ChildByUL(Sequence_StructuralComponents_UL) : MDObjectPtr();
  if (!List) return -1;

  Int64 Sum = 0;
  for (const auto &Element : List->Children) {
    MDObjectPtr ComponentSet = Element.second ? Element.second->GetLink() : MDObjectPtr();
    if (!ComponentSet) {
      Sum = -1;
      break;
    }
    MDObjectPtr Duration = ComponentSet->ChildByUL(StructuralComponent_Duration_UL);
    if (!Duration || !Duration->Value) continue;
    if (Duration->EqualsDValue()) {
      Sum = -1;
      break;
    }
    // Durations come from the file: any other negative one is as unknown as the distinguished
    // value, and a sum past the largest Int64 is no length either.
    const Int64 Part = Duration->Value->GetInt64();
    if (Part < 0 || !CheckedAdd(Sum, Part, &Sum)) {
      Sum = -1;
      break;
    }
  }

  if (Sum >= 0)
    Sequence->SetChildInt64(StructuralComponent_Duration_UL, Sum);
  else
    Sequence->SetChildDValue(StructuralComponent_Duration_UL);
  return Sum;
}

Component::Component(const MDObjectPtr &Set) : ObjectInterface(Set) { WrapSelf(this); }

Component::~Component() { Unwrap(this); }

bool Component::LinkToPackageID(const UMIDPtr &, UInt32, Int64) { return false; }

bool Component::LinkToTrack(const TrackPtr &, Int64) { return false; }

void Component::SetDuration(Int64 Duration) {
  if (!Object) return;
  // Held for the call: the track may otherwise go while its duration is being updated.
  TrackPtr Owner = Parent;
  if (Duration < 0) {
    Object->SetChildDValue(StructuralComponent_Duration_UL);
    MDObjectPtr Sequence = Owner ? SequenceOf(Owner->Object) : MDObjectPtr();
    if (Sequence) Sequence->SetChildDValue(StructuralComponent_Duration_UL);
    return;
  }
  Object->SetChildInt64(StructuralComponent_Duration_UL, Duration);
  if (Owner) Owner->UpdateDuration();
}

SourceClipPtr SourceClip::Parse(const MDObjectPtr &Set) {
  SourceClipPtr Result;
  StartParse<SourceClip>(Set, SourceClip_UL, Result);
  return Result;
}

bool SourceClip::LinkToPackageID(const UMIDPtr &PackageID, UInt32 TrackID, Int64 StartPosition) {
  if (!Object || !PackageID) return false;
  Object->SetChildInt64(SourceClip_StartPosition_UL, StartPosition);
  Object->SetChildUInt(SourceClip_SourceTrackID_UL, TrackID);
  DataChunkPtr Bytes = new DataChunk(UMID::Size(), PackageID->GetValue());
  Object->SetChildValue(SourceClip_SourcePackageID_UL, *Bytes);
  return true;
}

bool SourceClip::LinkToTrack(const TrackPtr &SourceTrack, Int64 StartPosition) {
  if (!Object || !SourceTrack || !SourceTrack->Object) return false;
  PackagePtr Owner = SourceTrack->Parent;
  if (!Owner || !Owner->Object) return false;
  Object->SetChildInt64(SourceClip_StartPosition_UL, StartPosition);
  // Read unsigned: a track id of 2^31 or more stays what it is.
  Object->SetChildUInt(SourceClip_SourceTrackID_UL, SourceTrack->Object->GetUIntByUL(GenericTrack_TrackID_UL, 0));
  Object->CopyChildValue(SourceClip_SourcePackageID_UL, Owner->Object->ChildByUL(GenericPackage_PackageUID_UL));
  return true;
}

TimecodeComponentPtr TimecodeComponent::Parse(const MDObjectPtr &Set) {
  TimecodeComponentPtr Result;
  StartParse<TimecodeComponent>(Set, TimecodeComponent_UL, Result);
  return Result;
}

DMSegmentPtr DMSegment::Parse(const MDObjectPtr &Set) {
  DMSegmentPtr Result;
  StartParse<DMSegment>(Set, DMSegment_UL, Result);
  return Result;
}

std::string TimestampFromMilliseconds(Int64 MillisecondsSinceEpoch, bool StrictISO) {
  const Int64 MsPerDay = 86400000;
  Int64 Days = MillisecondsSinceEpoch / MsPerDay;
  Int64 InDay = MillisecondsSinceEpoch % MsPerDay;
  if (InDay < 0) {
    InDay += MsPerDay;
    Days--;
  }
  // Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras from 0000-03-01.
  const Int64 Z = Days + 719468;
  const Int64 Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const Int64 DayOfEra = Z - Era * 146097;
  const Int64 YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const Int64 DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const Int64 MonthFromMarch = (5 * DayOfYear + 2) / 153;
  const int Day = static_cast<int>(DayOfYear - (153 * MonthFromMarch + 2) / 5 + 1);
  const int Month = static_cast<int>(MonthFromMarch < 10 ? MonthFromMarch + 3 : MonthFromMarch - 9);
  const Int64 Year = YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0);

  const int Hours = static_cast<int>(InDay / 3600000);
  const int Minutes = static_cast<int>(InDay / 60000 % 60);
  const int Seconds = static_cast<int>(InDay / 1000 % 60);
  const int Millis = static_cast<int>(InDay % 1000) / 4 * 4;

  char Text[64];
  std::snprintf(Text, sizeof(Text), "%04" PRId64 "-%02d-%02d%c%02d:%02d:%02d.%03d", Year, Month, Day,
                StrictISO ? 'T' : ' ', Hours, Minutes, Seconds, Millis);
  return Text;
}

std::string TimestampNow(bool StrictISO) {
  const auto Since = std::chrono::system_clock::now().time_since_epoch();
  const Int64 Ms = static_cast<Int64>(std::chrono::duration_cast<std::chrono::milliseconds>(Since).count());
  return TimestampFromMilliseconds(Ms, StrictISO);
}

} // namespace mxfcore
