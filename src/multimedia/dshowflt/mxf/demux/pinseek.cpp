// Per-pin seeking: the pin's element cursor moved through its track's index tables to the
// element of a time.
#include "outputpin.h"

#include "core/keys.h"
#include "dmxcore.h"
#include "inputpin.h"
#include "core/checkedmath.h"

#include <array>

using namespace mxfcore;

namespace {

// Index flags of a picture predicted from others (forward or backward).
const UInt8 PredictedFlags = 0x30;
// The leading bytes of an element that the key-frame test reads.
const UInt32 KeyTestBytes = 8192;
// Elements read when stepping back to a key frame, at most: far more than any group of pictures,
// and a file whose index flags and pictures disagree throughout costs no walk of the whole
// track. Past it the seek stays where it is; sample filling then drops the pictures up to the
// next key frame.
const int MaxKeyFrameReads = 4096;

// Kinds whose pictures may be predicted from others: a seek steps back to a key frame.
bool IsPredictedKind(EssenceKind Kind) {
  const EssenceKindInfo *Info = FindEssenceKind(Kind);
  return Info && (Info->CleanPoint == CleanPointRule::SequenceOrGopHeader || Info->CleanPoint == CleanPointRule::H264KeyFrame);
}

// What a seek of one pin works with: its segment and where that segment starts on the track.
struct SeekContext {
  CQMMxfDmxOutputPin &Pin;
  size_t Segment;
  const TrackSegment &Seg;
  Int64 SegmentTrackStart;
};

// The edit unit nearest to the essence time of a clip's edge (edges lie on edit units, and
// their times went through doubles): by the segment's index, else by the pin's edit unit
// duration. False when neither gives a rate.
bool EdgeUnit(const CQMMxfDmxOutputPin &Pin, const TrackSegment &Seg, Int64 Time, Int64 *Unit) {
  const IndexTable *Index = Seg.SegmentIndex.GetPtr();
  if (Index && Index->HasEditRate()) {
    const Int64 Numerator = Index->EditRate.Numerator;
    const Int64 Scale = static_cast<Int64>(Index->EditRate.Denominator) * UnitsPerSecond;
    *Unit = ScaleTime(SaturatingAdd(Time, Scale / Numerator / 2), Numerator, Scale);
  } else if (Pin.EditUnitDuration > 0) {
    *Unit = SaturatingAdd(Time, Pin.EditUnitDuration / 2) / Pin.EditUnitDuration;
  } else if (Seg.SourceEditRate > 0 && Seg.SourceEditRate < UnitsPerSecond) {
    // Sound of one element an edit unit (D-10, A-law) has no duration of its own: the source
    // track's rate, which the clip's edges came from.
    *Unit = TruncateToInt64(static_cast<double>(Time) * Seg.SourceEditRate / UnitsPerSecond + 0.5);
  } else {
    return false;
  }
  if (*Unit < 0) *Unit = 0;
  return true;
}

// The pin's span: the seek's segment from the cursor, with Left of it to play.
void SetSpan(SeekContext &Seek, UInt64 Left) { Seek.Pin.SetSpan(Seek.Segment, Seek.SegmentTrackStart, Left); }

// The index entry of edit unit U; where the table gives another one (before the first segment,
// after the last entry), U becomes that one and its own entry is taken.
IndexPosPtr LookupAt(IndexTable &Index, Int64 &U) {
  IndexPosPtr Pos = Index.Lookup(U);
  if (Pos->EditUnit != U) {
    U = Pos->EditUnit;
    Pos = Index.Lookup(U);
  }
  return Pos;
}

// The cursor at the stream offset Location of the segment's essence; false (and the cursor at
// the end of the track's segments) when no partition of the segment holds it.
bool PlaceAtLocation(SeekContext &Seek, Int64 Location) {
  CQMMxfDmxOutputPin &Pin = Seek.Pin;
  Int64 Before = 0;
  const std::vector<PartitionDataPtr> &Parts = Seek.Seg.SegmentPartitions;
  for (size_t i = 0; i < Parts.size(); i++) {
    const Int64 After = SaturatingAdd(Before, Parts[i]->EssenceSize);
    if (Location >= 0 && After > Location) {
      Pin.SegmentCursor = Seek.Segment;
      Pin.PartitionCursor = i;
      Pin.ElementPosition = Parts[i]->EssenceOffset + (Location - Before);
      return true;
    }
    Before = After;
  }
  Pin.SegmentCursor = Pin.PinTrack->Segments.size();
  Pin.PartitionCursor = 0;
  return false;
}

// Value length plus key and length of an element, held within the Int64 range.
Int64 ElementEnd(Int64 Start, const KLVObjectPtr &Element) {
  return SaturatingAdd(SaturatingAdd(Start, Element->GetKLSize()), Element->GetLength());
}

// The element of the cursor's partition that holds the cursor's position (an index offset
// inside an element: clip-wrapped essence, or an index that counts its offsets otherwise); the
// cursor moves to that element's key, or to the next key where the position lies in a fill, or
// to the partition's end. The element found is returned when it holds the position.
KLVObjectPtr MoveToElementKey(CQMMxfDmxOutputPin &Pin, const PartitionPtr &Part) {
  const Int64 Wanted = Pin.ElementPosition;
  Pin.ElementPosition = 0;
  if (!Part->StartElements()) return nullptr;
  for (KLVObjectPtr Element = Part->NextElement(); Element; Element = Part->NextElement()) {
    const Int64 Start = Part->CurrentElementPos;
    if (ElementEnd(Start, Element) <= Wanted) continue;
    Pin.ElementPosition = Start;
    return Start <= Wanted ? Element : nullptr;
  }
  return nullptr;
}

// Clip-wrapped sound: the cursor inside the track's element that holds the sample frame of the
// essence time Time, at that frame; the pin's time is that frame's. False when the pin's format
// gives no whole sample frame.
bool PlaceAtSoundFrame(SeekContext &Seek, Int64 Time) {
  CQMMxfDmxOutputPin &Pin = Seek.Pin;
  const Int64 FrameBytes = Pin.StoredFrameBytes();
  const Int64 Rate = Pin.SamplesPerSecond();
  if (FrameBytes == 0 || Rate == 0) return false;
  const Int64 Frame = Time > 0 ? ScaleTime(Time, Rate, UnitsPerSecond) : 0;
  // Frames of the track's elements before the one that holds Frame.
  UInt64 Counted = 0;
  Pin.StartCount(Seek.Segment, static_cast<UInt64>(Frame), &Counted);
  Int64 Before = static_cast<Int64>(Counted);
  for (;;) {
    const size_t Partition = Pin.PartitionCursor;
    const Int64 Position = Pin.ElementPosition;
    const KLVObjectPtr Element = Pin.NextEssenceElement();
    if (!Element || Pin.SegmentCursor != Seek.Segment) {
      // Past the track's last frame in this segment: the cursor at its end. A later count past
      // it (clips that start beyond the essence) stops there at once.
      Pin.RememberCount(Seek.Segment, Partition, Position, static_cast<UInt64>(Before));
      const size_t Parts = Seek.Seg.SegmentPartitions.size();
      Pin.SegmentCursor = Seek.Segment;
      Pin.PartitionCursor = Parts ? Parts - 1 : 0;
      Pin.ElementPosition = 0;
      break;
    }
    const Int64 Frames = Element->GetLength() / FrameBytes;
    if (Frame - Before < Frames) {
      Pin.RememberCount(Seek.Segment, Partition, Position, static_cast<UInt64>(Before));
      Pin.CurrentElement = Element;
      Pin.PieceOffset = static_cast<UInt64>((Frame - Before) * FrameBytes);
      Before = Frame;
      break;
    }
    Before += Frames;
  }
  const Int64 FrameTime = ScaleTime(Before, UnitsPerSecond, Rate);
  Pin.TrackStartTime = SaturatingAdd(SaturatingSub(FrameTime, Seek.Seg.SegmentStart), Seek.SegmentTrackStart);
  if (Pin.PlaysSpans()) {
    // The clip's span runs to the frame of its end (the next clip's start frame, found as here).
    const Int64 EndFrame = Seek.Seg.SegmentEnd > 0 ? ScaleTime(Seek.Seg.SegmentEnd, Rate, UnitsPerSecond) : 0;
    const UInt64 Frames = EndFrame > Before ? static_cast<UInt64>(EndFrame - Before) : 0;
    UInt64 Left = 0;
    if (!CheckedMul(Frames, static_cast<UInt64>(FrameBytes), &Left)) Left = UINT64_MAX;
    SetSpan(Seek, Left);
  }
  return true;
}

// Clip-wrapped pictures cut by the index: the cursor at edit unit Unit of the segment's essence,
// in the element that holds the unit's first byte; with spans, the clip's span from there. False
// when the index has no such unit or no element of the segment holds it (the cursor then at
// the segment's end).
bool PlaceAtEditUnit(SeekContext &Seek, Int64 Unit) {
  CQMMxfDmxOutputPin &Pin = Seek.Pin;
  IndexTable *Index = Seek.Seg.SegmentIndex.GetPtr();
  Int64 Start = 0, End = 0;
  const bool Indexed = Index && Pin.EditUnitRange(*Index, Unit, &Start, &End);
  Pin.PieceUnit = Unit;
  // A unit of the element the cursor holds (a step back to a key frame) needs no walk.
  const UInt64 First = static_cast<UInt64>(Start);
  const bool Held = Indexed && Pin.CurrentElement && Pin.SegmentCursor == Seek.Segment &&
                    First >= Pin.ElementStreamStart &&
                    First - Pin.ElementStreamStart < static_cast<UInt64>(Pin.CurrentElement->GetLength());
  if (!Held) {
    Pin.CurrentElement = nullptr;
    Pin.SegmentCursor = Seek.Segment;
    Pin.PartitionCursor = 0;
    Pin.ElementPosition = 0;
  }
  Pin.PieceOffset = Held ? First - Pin.ElementStreamStart : 0;
  if (!Indexed) return false;
  // Bytes of the track's element values before the one walked.
  UInt64 Before = 0;
  const std::vector<PartitionDataPtr> &Parts = Seek.Seg.SegmentPartitions;
  for (size_t i = 0; i < Parts.size() && !Pin.CurrentElement; i++) {
    const PartitionPtr &Part = Parts[i]->ThePartition;
    Pin.PartitionCursor = i;
    Pin.ElementPosition = 0;
    if (!Part->StartElements()) continue;
    for (KLVObjectPtr Element = Part->NextElement(); Element; Element = Part->NextElement()) {
      if (Element->TrackNumber() != Seek.Seg.TrackNumber) continue;
      const UInt64 Length = static_cast<UInt64>(Element->GetLength());
      if (First - Before < Length) {
        Pin.ElementPosition = Part->NextElementPos;
        Pin.CurrentElement = Element;
        Pin.ElementStreamStart = Before;
        Pin.PieceOffset = First - Before;
        break;
      }
      Before += Length;
    }
  }
  if (!Pin.CurrentElement) return false;
  if (Pin.PlaysSpans()) {
    // To the first byte of the unit of the clip's end; to the essence's end past the index.
    Int64 EndUnit = 0, EndStart = 0, Ignored = 0;
    UInt64 Left = UINT64_MAX;
    if (!EdgeUnit(Pin, Seek.Seg, Seek.Seg.SegmentEnd, &EndUnit) || EndUnit <= Unit) Left = 0;
    else if (Pin.EditUnitRange(*Index, EndUnit, &EndStart, &Ignored))
      Left = EndStart > Start ? static_cast<UInt64>(EndStart - Start) : 0;
    SetSpan(Seek, Left);
  }
  return true;
}

// Whether the bytes at Offset of Element's value (at most Limit of them) begin a key frame of the
// pin's kind.
bool BeginsKeyFrame(const CQMMxfDmxOutputPin &Pin, const KLVObjectPtr &Element, UInt64 Offset, UInt64 Limit) {
  const EssenceKindInfo *Info = FindEssenceKind(Pin.PinKind);
  MXFFilePtr File = Element->Source.File;
  const Int64 At = SaturatingAdd(Element->GetLocation() + Element->GetKLSize(), static_cast<Int64>(Offset));
  if (!Info || !File || File->Seek(At) != 0) return false;
  std::array<UInt8, KeyTestBytes> Bytes;
  const UInt32 Wanted = Limit < KeyTestBytes ? static_cast<UInt32>(Limit) : KeyTestBytes;
  const UInt32 Got = Wanted ? File->ReadBytes(Bytes.data(), Wanted) : 0;
  return RulesOfSample(*Info, Bytes.data(), Got).CleanPoint;
}

// Clip-wrapped pictures: whether the edit unit the cursor stands on begins a key frame.
bool PieceIsKeyFrame(CQMMxfDmxOutputPin &Pin, IndexTable &Index) {
  Int64 Start = 0, End = 0;
  if (!Pin.CurrentElement || !Pin.EditUnitRange(Index, Pin.PieceUnit, &Start, &End)) return true;
  const UInt64 Rest = static_cast<UInt64>(Pin.CurrentElement->GetLength()) - Pin.PieceOffset;
  const UInt64 Unit = End > Start && End != INT64_MAX ? static_cast<UInt64>(End - Start) : Rest;
  return BeginsKeyFrame(Pin, Pin.CurrentElement, Pin.PieceOffset, Unit < Rest ? Unit : Rest);
}

// Frame-wrapped pictures of several clips: the cursor before the track's element of edit unit
// Unit of the segment's essence, through the index or, without one, by counting the track's
// elements; the clip's span of elements from there. False when the segment has no such unit.
bool PlaceAtElementUnit(SeekContext &Seek, Int64 Unit) {
  CQMMxfDmxOutputPin &Pin = Seek.Pin;
  Pin.CurrentElement = nullptr;
  Pin.PieceOffset = 0;
  IndexTable *Index = Seek.Seg.SegmentIndex.GetPtr();
  const MXFFilePtr File = Pin.OwnerCore->GetInputPin() ? Pin.OwnerCore->GetInputPin()->File : MXFFilePtr();
  bool Placed = false;
  if (Index && Index->HasEditRate()) {
    Int64 Found = Unit;
    const IndexPosPtr Pos = LookupAt(*Index, Found);
    Placed = Found == Unit && PlaceAtLocation(Seek, Pos->Location) && IsKeyAt(File, Pin.ElementPosition);
  }
  if (!Placed) {
    // Each element is read up to its key and length only.
    UInt64 Skipped = 0;
    Pin.StartCount(Seek.Segment, static_cast<UInt64>(Unit), &Skipped);
    size_t Partition = Pin.PartitionCursor;
    Int64 Position = Pin.ElementPosition;
    for (Placed = true; Placed && Skipped < static_cast<UInt64>(Unit); Skipped++) {
      Partition = Pin.PartitionCursor;
      Position = Pin.ElementPosition;
      Placed = Pin.NextEssenceElement() && Pin.SegmentCursor == Seek.Segment;
      // The body's end: a later count past it (clips beyond the essence) stops there at once.
      if (!Placed) Pin.RememberCount(Seek.Segment, Partition, Position, Skipped);
    }
    if (Placed) Pin.RememberCount(Seek.Segment, Pin.PartitionCursor, Pin.ElementPosition, Skipped);
  }
  if (!Placed) return false;
  Int64 EndUnit = 0;
  SetSpan(Seek, EdgeUnit(Pin, Seek.Seg, Seek.Seg.SegmentEnd, &EndUnit) && EndUnit > Unit
                    ? static_cast<UInt64>(EndUnit - Unit)
                    : 0);
  return true;
}

// Whether the pin's next element from its cursor begins a key frame; the cursor does not move.
bool NextElementIsKeyFrame(CQMMxfDmxOutputPin &Pin) {
  const size_t Segment = Pin.SegmentCursor, Partition = Pin.PartitionCursor;
  const Int64 Position = Pin.ElementPosition;
  const KLVObjectPtr Element = Pin.NextEssenceElement();
  Pin.SegmentCursor = Segment;
  Pin.PartitionCursor = Partition;
  Pin.ElementPosition = Position;
  // No further element: nothing to step back for.
  return !Element || BeginsKeyFrame(Pin, Element, 0, static_cast<UInt64>(Element->GetLength()));
}

// The cursor at the start of the seek segment's clip, with the clip's span.
bool PlaceAtSpanStart(SeekContext &Seek) {
  CQMMxfDmxOutputPin &Pin = Seek.Pin;
  if (Pin.SpanCounts() == CQMMxfDmxOutputPin::SpanMeasure::SoundFrames)
    return Pin.PlaceInClipByFrames(Seek.Segment, Seek.SegmentTrackStart, Seek.Seg.SegmentStart);
  if (!Pin.CutsByIndex && !Pin.SpansCountElements())
    return PlaceAtSoundFrame(Seek, Seek.Seg.SegmentStart) && Pin.CurrentElement;
  Int64 Unit = 0;
  if (!EdgeUnit(Pin, Seek.Seg, Seek.Seg.SegmentStart, &Unit)) return false;
  return Pin.CutsByIndex ? PlaceAtEditUnit(Seek, Unit) : PlaceAtElementUnit(Seek, Unit);
}

} // namespace

bool IsKeyAt(const MXFFilePtr &File, Int64 Position) {
  UInt8 Bytes[4] = {};
  if (!File || File->Seek(Position) != 0 || File->ReadBytes(Bytes, 4) != 4) return false;
  return IsSMPTELabel(Bytes);
}

void CQMMxfDmxOutputPin::StartCount(size_t Segment, UInt64 Wanted, UInt64 *Count) {
  const TrackSegment &Seg = *PinTrack->Segments[Segment];
  const CountedPlace &Last = LastCounted;
  SegmentCursor = Segment;
  *Count = 0;
  if (Last.Known && Last.BodySID == Seg.BodySID && Last.TrackNumber == Seg.TrackNumber && Last.Count <= Wanted &&
      Last.Partition < Seg.SegmentPartitions.size()) {
    PartitionCursor = Last.Partition;
    ElementPosition = Last.Position;
    *Count = Last.Count;
    return;
  }
  PlaceCursorAtSegmentStart(Segment);
}

void CQMMxfDmxOutputPin::RememberCount(size_t Segment, size_t Partition, Int64 Position, UInt64 Count) {
  const TrackSegment &Seg = *PinTrack->Segments[Segment];
  LastCounted = CountedPlace{true, Seg.BodySID, Seg.TrackNumber, Partition, Position, Count};
}

void CQMMxfDmxOutputPin::SetSpan(size_t Segment, Int64 SegmentTrackStart, UInt64 Left) {
  SpanStarted = true;
  SpanSegment = Segment;
  SpanTrackStart = SegmentTrackStart;
  SpanLeft = Left;
}

bool CQMMxfDmxOutputPin::StartSpan(size_t Segment, Int64 SegmentTrackStart) {
  const std::vector<TrackSegmentPtr> &Segments = PinTrack->Segments;
  const Int64 Kept = TrackStartTime;
  for (const size_t Wanted = Segment; Segment < Segments.size(); Segment++) {
    const TrackSegment &Seg = *Segments[Segment];
    SeekContext Seek{*this, Segment, Seg, SegmentTrackStart};
    CurrentElement = nullptr;
    PieceOffset = 0;
    if (PlaceAtSpanStart(Seek) && SpanLeft > 0) {
      TrackStartTime = Kept;
      // Empty clips passed over keep their place on the track: the clock moves past them.
      if (Segment != Wanted) TimeFromSpanStart();
      return true;
    }
    SegmentTrackStart = SaturatingAdd(SegmentTrackStart, SaturatingSub(Seg.SegmentEnd, Seg.SegmentStart));
  }
  TrackStartTime = Kept;
  CurrentElement = nullptr;
  SegmentCursor = Segments.size();
  PartitionCursor = 0;
  SpanStarted = true;
  SpanSegment = Segments.size();
  SpanLeft = 0;
  return false;
}

bool CQMMxfDmxOutputPin::StartNextSpan() {
  const std::vector<TrackSegmentPtr> &Segments = PinTrack->Segments;
  if (SpanSegment >= Segments.size()) return false;
  const TrackSegment &Seg = *Segments[SpanSegment];
  return StartSpan(SpanSegment + 1, SaturatingAdd(SpanTrackStart, SaturatingSub(Seg.SegmentEnd, Seg.SegmentStart)));
}

bool CQMMxfDmxOutputPin::SeekTo(Int64 Time) {
  ScopedLock Hold(&OwnerCore->CursorLock);
  if (!PinTrack) return false;
  const PackageTrack &Track = *PinTrack;
  if (Time <= Track.TrackStart) {
    PlaceCursorAtFirstElement();
    CurrentElement = nullptr;
    PieceOffset = 0;
    TrackStartTime = Track.TrackStart;
    return true;
  }
  // Frame-clocked sound of one clip counts its frames from the track's first element.
  if (IsFrameClocked() && !PlaysSpans()) return SeekByFrames(Time);
  // The segment of Time, and the track time where it starts.
  Int64 SegmentTrackStart = Track.TrackStart;
  size_t Segment = 0;
  for (; Segment < Track.Segments.size(); Segment++) {
    const TrackSegment &Seg = *Track.Segments[Segment];
    const Int64 End = SaturatingAdd(SegmentTrackStart, SaturatingSub(Seg.SegmentEnd, Seg.SegmentStart));
    if (Time < End) break;
    SegmentTrackStart = End;
  }
  if (Segment == Track.Segments.size()) {
    // At or beyond the track's end: the last instant of its last segment, so that a seek to
    // the file's duration lands on the last edit unit (stepped back to its key frame) instead
    // of failing and sending every pin to the start.
    if (Segment == 0) return false;
    Segment--;
    const TrackSegment &Last = *Track.Segments[Segment];
    const Int64 Length = SaturatingSub(Last.SegmentEnd, Last.SegmentStart);
    SegmentTrackStart = SaturatingSub(SegmentTrackStart, Length);
    if (Length > 0) Time = SaturatingAdd(SegmentTrackStart, Length - 1);
  }
  const TrackSegment &Seg = *Track.Segments[Segment];
  SeekContext Seek{*this, Segment, Seg, SegmentTrackStart};
  CurrentElement = nullptr;
  PieceOffset = 0;
  const Int64 EssenceTime = SaturatingAdd(SaturatingSub(Time, SegmentTrackStart), Seg.SegmentStart);
  if (IsFrameClocked()) {
    // A clip holding no frame from there: playback goes on with the next, at its own time.
    if (!PlaceInClipByFrames(Segment, SegmentTrackStart, EssenceTime) && StartNextSpan()) TrackStartTime = SpanTrackStart;
    return true;
  }
  // Clip-wrapped sound, and sound of several clips, need no index: frames follow from bytes.
  if (StoredFrameBytes() > 0 && (PcmPieceBytes || PlaysSpans()) && PlaceAtSoundFrame(Seek, EssenceTime)) return true;
  if (!Seg.SegmentIndex || !Seg.SegmentIndex->HasEditRate()) return false;
  IndexTable &Index = *Seg.SegmentIndex;
  // The index's edit rate as 100 ns per edit unit: Scale / Numerator.
  const Int64 Numerator = Index.EditRate.Numerator;
  const Int64 Scale = static_cast<Int64>(Index.EditRate.Denominator) * UnitsPerSecond;
  const MXFFilePtr File = OwnerCore->GetInputPin() ? OwnerCore->GetInputPin()->File : MXFFilePtr();

  Int64 Unit = ScaleTime(EssenceTime, Numerator, Scale);
  IndexPosPtr Pos = LookupAt(Index, Unit);
  // A clip's span starts at the clip's first edit unit, however its pictures are predicted.
  const bool Spans = PlaysSpans();
  Int64 Floor = 0;
  if (Spans && EdgeUnit(*this, Seg, Seg.SegmentStart, &Floor) && Unit < Floor) {
    Unit = Floor;
    Pos = LookupAt(Index, Unit);
  }
  const bool Predicted = IsPredictedKind(PinKind);
  while (Predicted && (Pos->Flags & PredictedFlags) && Unit > Floor) {
    Unit--;
    Pos = LookupAt(Index, Unit);
  }
  if (CutsByIndex) {
    // The edit unit inside the element, stepped back to a key frame by reading.
    bool Placed = PlaceAtEditUnit(Seek, Unit);
    for (int Reads = 0;
         Placed && Predicted && Unit > Floor && Reads < MaxKeyFrameReads && !PieceIsKeyFrame(*this, Index); Reads++)
      Placed = PlaceAtEditUnit(Seek, --Unit);
    const Int64 UnitTime = ScaleTime(Unit, Scale, Numerator);
    TrackStartTime = SaturatingAdd(SaturatingSub(UnitTime, Seg.SegmentStart), SegmentTrackStart);
    return true;
  }
  bool Placed = PlaceAtLocation(Seek, Pos->Location);
  if (Placed && !IsKeyAt(File, ElementPosition)) {
    // The index offset lies inside an element.
    const Int64 Wanted = ElementPosition;
    const KLVObjectPtr Holder = MoveToElementKey(*this, Seg.SegmentPartitions[PartitionCursor]->ThePartition);
    if (StoredFrameBytes() > 0 && Holder && Holder->TrackNumber() == Seg.TrackNumber &&
        PlaceAtSoundFrame(Seek, EssenceTime))
      return true;
    if (Holder) {
      // The time is that of the element's key: of the last edit unit whose offset is not past it.
      const Int64 KeyOffset = Pos->Location - (Wanted - ElementPosition);
      Int64 Low = 0;
      while (Low < Unit) {
        const Int64 Middle = Low + (Unit - Low + 1) / 2;
        if (Index.Lookup(Middle)->Location <= KeyOffset) Low = Middle;
        else Unit = Middle - 1;
      }
      Pos = Index.Lookup(Unit);
    }
  }
  // A predicted kind reads the element found: steps back until one begins a key frame.
  for (int Reads = 0; Placed && Predicted && Unit > Floor && Reads < MaxKeyFrameReads && !NextElementIsKeyFrame(*this);
       Reads++) {
    Unit--;
    Pos = LookupAt(Index, Unit);
    Placed = PlaceAtLocation(Seek, Pos->Location);
  }
  const Int64 UnitTime = ScaleTime(Pos->EditUnit, Scale, Numerator);
  TrackStartTime = SaturatingAdd(SaturatingSub(UnitTime, Seg.SegmentStart), SegmentTrackStart);
  if (Spans && SpansCountElements()) {
    // The clip's elements from the one reached.
    Int64 EndUnit = 0;
    SetSpan(Segment, SegmentTrackStart,
            EdgeUnit(*this, Seg, Seg.SegmentEnd, &EndUnit) && EndUnit > Pos->EditUnit
                ? static_cast<UInt64>(EndUnit - Pos->EditUnit)
                : 0);
  }
  return true;
}
