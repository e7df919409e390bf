// The pin's cursor over its track's elements: partition by partition, each partition's elements
// listed once for every pin (elementlist.h) and walked in memory, with the partition's own
// cursor kept where the old walk would have left it.
#include "outputpin.h"

#include "dmxcore.h"

using namespace mxfcore;

namespace {

// Handle on the listed element, in the object Handle holds when no one else holds it.
void PointHandleAt(KLVObjectPtr &Handle, const MXFFilePtr &File, const ListedElement &Element, const ULPtr &Key) {
  if (!Handle || Handle->GetRefCount() != 1) Handle = new KLVObject();
  KLVObject &Object = *Handle;
  Object.Init();
  Object.Source = KLVPlacement();
  Object.Destination = KLVPlacement();
  Object.SetReadHandler(nullptr);
  Object.Data.Resize(0);
  Object.KeyUL = Key;
  Object.SetSource(File, Element.Position);
  Object.SetLength(Element.ValueLength);
  Object.Source.KeyLengthSize = Element.KLSize;
  Object.Destination.KeyLengthSize = Element.KLSize;
}

} // namespace

KLVObjectPtr CQMMxfDmxOutputPin::NextEssenceElement() {
  KLVObjectPtr Element;
  StepToNextElement(Element);
  return Element;
}

bool CQMMxfDmxOutputPin::AloneIn(const PartitionData &Data) const {
  for (const CQMMxfDmxOutputPin *Pin : OwnerCore->OutputPins)
    if (Pin != this && Pin->ListedIn.GetPtr() == &Data) return false;
  return true;
}

void CQMMxfDmxOutputPin::LeavePartition(PartitionData &Data) {
  if (AloneIn(Data)) Data.Elements.Clear();
}

bool CQMMxfDmxOutputPin::NextInPartition(PartitionData &Data, UInt32 TrackNumber, Int64 At, KLVObjectPtr &Handle) {
  if (ListedIn.GetPtr() != &Data) {
    if (ListedIn) LeavePartition(*ListedIn);
    ListedIn = &Data;
  }
  Partition &Part = *Data.ThePartition;
  while (At != 0) {
    const ListedElement *Listed = Data.Elements.Find(Part, At);
    // A pin that seeked ahead of the list, or that plays the partition alone, lists it anew from
    // where it stands; one behind another pin's list steps with the partition's cursor until
    // it reaches the list.
    if (!Listed && (Data.Elements.IsAhead(At) || AloneIn(Data))) Listed = Data.Elements.StartAt(Part, At);
    if (Listed) {
      Part.CurrentElementPos = At;
      Part.NextElementPos = Listed->Next;
      At = Listed->Next;
      if (Listed->TrackNumber != TrackNumber) continue;
      MXFFilePtr File(Part.Object->File);
      PointHandleAt(Handle, File, *Listed, Data.Elements.KeyOf(*Listed));
      // The file stands where the value begins, as after the partition's NextElement.
      File->Seek(Listed->Position + Listed->KLSize);
      ElementPosition = At;
      return true;
    }
    // Off the list: the partition's own cursor.
    Part.NextElementPos = At;
    KLVObjectPtr Element = Part.NextElement();
    if (!Element) return false;
    At = Part.NextElementPos;
    if (Element->TrackNumber() == TrackNumber) {
      ElementPosition = At;
      Handle = Element;
      return true;
    }
  }
  // As the partition's cursor leaves an ended walk.
  Part.CurrentElementPos = 0;
  Part.NextElementPos = 0;
  return false;
}

bool CQMMxfDmxOutputPin::StepToNextElement(KLVObjectPtr &Handle) {
  if (!PinTrack) return false;
  const std::vector<TrackSegmentPtr> &Segments = PinTrack->Segments;
  // The walk goes on from this pin's own position in the partition it stands in.
  Int64 At = ElementPosition;
  bool FromStart = false;
  while (SegmentCursor < Segments.size()) {
    const TrackSegment &Segment = *Segments[SegmentCursor];
    const std::vector<PartitionDataPtr> &Parts = Segment.SegmentPartitions;
    while (PartitionCursor < Parts.size()) {
      PartitionData &Data = *Parts[PartitionCursor];
      if (FromStart) At = Data.ThePartition->NextElementPos;
      if (NextInPartition(Data, Segment.TrackNumber, At, Handle)) return true;
      FromStart = ++PartitionCursor < Parts.size() && Parts[PartitionCursor]->ThePartition->StartElements();
      At = 0;
    }
    if (++SegmentCursor < Segments.size()) {
      PartitionCursor = 0;
      const std::vector<PartitionDataPtr> &Next = Segments[SegmentCursor]->SegmentPartitions;
      FromStart = !Next.empty() && Next[0]->ThePartition->StartElements();
      At = 0;
    }
  }
  return false;
}
