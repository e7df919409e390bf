// Track lengths that the header left unknown (Duration -1: written before the length was
// known, as in a file that was still open), taken from the essence the file holds.
#include "dmxcore.h"

#include "outputpin.h"
#include "core/checkedmath.h"
#include "tracktime.h"

#include <algorithm>
#include <cmath>

using namespace mxfcore;

namespace {

// The bytes of Element's value that its file holds: the last element of a file cut while it
// was written claims more than is there, and a sample reads only what is there.
double StoredBytes(const KLVObjectPtr &Element) {
  const UInt64 Claimed = static_cast<UInt64>(Element->GetLength());
  MXFFilePtr File = Element->Source.File;
  if (!File || File->Seek(SaturatingAdd(Element->GetLocation(), Element->GetKLSize())) != 0) return 0;
  const Length Left = File->BytesLeft();
  return static_cast<double>(Left >= 0 && Claimed > static_cast<UInt64>(Left) ? static_cast<UInt64>(Left) : Claimed);
}

// Edit units that the index gives the essence's stored bytes: for CBR the whole units of them,
// for VBR up to the last indexed one; in the segment's source edit units.
double IndexedUnits(const TrackSegment &Segment, const IndexTable &Index, double StoredBytes) {
  double Units = 0;
  if (Index.EditUnitByteCount) {
    Units = std::floor(StoredBytes / Index.EditUnitByteCount);
  } else {
    for (const auto &Entry : Index.Segments)
      if (Entry.second && Entry.second->EntryCount > 0)
        Units = std::max(Units, static_cast<double>(Entry.first) + Entry.second->EntryCount);
  }
  return Units * Index.EditRate.Denominator / Index.EditRate.Numerator * Segment.SourceEditRate;
}

// Source edit units of the segment's essence: its elements for essence wrapped one edit unit an
// element; for clip-wrapped pictures those of their index; for PCM, whose elements may hold a
// whole clip, its stored bytes at FrameBytes a sample frame of SamplesPerSecond.
double EssenceUnits(const TrackSegment &Segment, const TrackEssence &Essence, const CQMMxfDmxOutputPin &Pin) {
  const Int64 FrameBytes = Pin.StoredFrameBytes();
  const UInt32 SamplesPerSecond = FrameBytes ? Pin.SamplesPerSecond() : 0;
  if (Pin.CutsByIndex && Segment.SegmentIndex && Segment.SegmentIndex->HasEditRate())
    return IndexedUnits(Segment, *Segment.SegmentIndex, Essence.StoredBytes);
  if (FrameBytes <= 0 || SamplesPerSecond == 0) return Essence.Elements;
  return Essence.StoredBytes / static_cast<double>(FrameBytes) / SamplesPerSecond * Segment.SourceEditRate;
}

} // namespace

bool CQMMxfDmxCore::ClipIsPartOfEssence(const TrackSegment &Segment, const CQMMxfDmxOutputPin &Pin,
                                        UInt64 FirstLength) {
  if (Segment.SegmentStart > 0) return true;
  // Frame-clocked sound is indexed, if at all, by the pictures beside it (GStreamer), whose
  // units its own do not follow; the bytes of frame-wrapped CBR essence hold keys and fills.
  const IndexTable *Index = Segment.SegmentIndex.GetPtr();
  if (Segment.LengthUnknown || Pin.IsFrameClocked() || !Index || !Index->HasEditRate()) return false;
  const bool ClipWrapped = Pin.CutsByIndex || Pin.PcmPieceBytes > 0;
  if (Index->EditUnitByteCount && !ClipWrapped) return false;
  const double Units = IndexedUnits(Segment, *Index, static_cast<double>(FirstLength));
  // Edges lie on edit units and went through doubles: half a unit decides.
  return Segment.SegmentEnd < tracktime::SourceTime(Units - 0.5, Segment.SourceEditRate, 0);
}

void CQMMxfDmxCore::MeasureUnknownLengths(PackageTrack &Track, const CQMMxfDmxOutputPin &Pin) {
  Int64 Length = 0;
  for (const TrackSegmentPtr &Segment : Track.Segments) {
    if (Segment->LengthUnknown) {
      const Int64 End = tracktime::SourceTime(EssenceUnits(*Segment, MeasuredEssence(*Segment), Pin),
                                              Segment->SourceEditRate, Segment->SourceOrigin);
      // A clip that starts past the essence's end has none of it.
      Segment->SegmentEnd = End > Segment->SegmentStart ? End : Segment->SegmentStart;
    }
    Length = SaturatingAdd(Length, SaturatingSub(Segment->SegmentEnd, Segment->SegmentStart));
  }
  if (Track.LengthUnknown) Track.TrackEnd = SaturatingAdd(Track.TrackStart, Length);
}

const TrackEssence &CQMMxfDmxCore::MeasuredEssence(const TrackSegment &Segment) {
  auto Found = BodyEssence.find(Segment.BodySID);
  if (Found == BodyEssence.end()) {
    std::map<UInt32, TrackEssence> &Tracks = BodyEssence[Segment.BodySID];
    // Each step moves forward or ends the walk (Partition::NextElement).
    auto Count = [&Tracks](const KLVObjectPtr &Element) {
      TrackEssence &Essence = Tracks[Element->TrackNumber()];
      const UInt64 Claimed = static_cast<UInt64>(Element->GetLength());
      Essence.Elements += 1;
      Essence.StoredBytes += StoredBytes(Element);
      if (Claimed > Essence.Largest) Essence.Largest = Claimed;
      return true;
    };
    ForEachBodyElement(Segment.SegmentPartitions, Count);
    Found = BodyEssence.find(Segment.BodySID);
  }
  static const TrackEssence None;
  const auto Essence = Found->second.find(Segment.TrackNumber);
  return Essence == Found->second.end() ? None : Essence->second;
}
