// Per-pin seeking: the pin's element cursor moved through its track's index tables to the
// element of a time.
#include "outputpin.h"

#include "dmxcore.h"
#include "inputpin.h"
#include "saturating.h"

#include <array>

using namespace mxfcore;

namespace {

const Int64 UnitsPerSecond = 10000000;
// Index flags of a picture predicted from others (forward or backward).
const UInt8 PredictedFlags = 0x30;
// The leading bytes of an element that the key-frame test reads.
const UInt32 KeyTestBytes = 8192;
// Elements read when stepping back to a key frame, at most: far more than any group of pictures,
// and a file whose index flags and pictures disagree throughout costs no walk of the whole
// track. Past it the seek stays where it is; sample filling then drops the pictures up to the
// next key frame.
const int MaxKeyFrameReads = 4096;

// A x B / C truncated toward zero, for B >= 0 and C > 0; held at the ends of the Int64 range
// where the result leaves it (times and rates come from the file).
Int64 ScaleTime(Int64 A, Int64 B, Int64 C) {
  Int64 Product;
  if (!__builtin_mul_overflow(A, B, &Product)) return Product / C;
  const Int64 Whole = A / C, Part = A % C;
  Int64 Result;
  if (__builtin_mul_overflow(Whole, B, &Result)) return (A < 0) ? INT64_MIN : INT64_MAX;
  // |Part| < C, so this share stays below B in size.
  const Int64 Share = static_cast<Int64>(static_cast<long double>(Part) * B / C);
  if (__builtin_add_overflow(Result, Share, &Result)) return (A < 0) ? INT64_MIN : INT64_MAX;
  return Result;
}

// Kinds whose pictures may be predicted from others: a seek steps back to a key frame.
bool IsPredictedKind(EssenceKind Kind) {
  const EssenceKindInfo *Info = FindEssenceKind(Kind);
  return Info && (Info->CleanPoint == CleanPointRule::SequenceOrGopHeader || Info->CleanPoint == CleanPointRule::H264KeyFrame);
}

bool IsWavePcmKind(EssenceKind Kind) { return Kind == EssenceKind::WavePcm || Kind == EssenceKind::AesBwfPcm; }

// What a seek of one pin works with: its segment and where that segment starts on the track.
struct SeekContext {
  CQMMxfDmxOutputPin &Pin;
  size_t Segment;
  const TrackSegment &Seg;
  Int64 SegmentTrackStart;
};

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

// Whether a KLV key starts at Position.
bool IsKeyAt(const MXFFilePtr &File, Int64 Position) {
  UInt8 Bytes[4] = {};
  if (!File || File->Seek(Position) != 0 || File->ReadBytes(Bytes, 4) != 4) return false;
  return Bytes[0] == 0x06 && Bytes[1] == 0x0E && Bytes[2] == 0x2B && Bytes[3] == 0x34;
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
  Int64 Before = 0;
  const std::vector<PartitionDataPtr> &Parts = Seek.Seg.SegmentPartitions;
  for (size_t i = 0; i < Parts.size(); i++) {
    const PartitionPtr &Part = Parts[i]->ThePartition;
    if (!Part->StartElements()) continue;
    for (KLVObjectPtr Element = Part->NextElement(); Element; Element = Part->NextElement()) {
      if (Element->TrackNumber() != Seek.Seg.TrackNumber) continue;
      const Int64 Frames = Element->GetLength() / FrameBytes;
      if (Frame - Before < Frames) {
        Pin.SegmentCursor = Seek.Segment;
        Pin.PartitionCursor = i;
        Pin.ElementPosition = Part->NextElementPos;
        Pin.CurrentElement = Element;
        Pin.PieceOffset = static_cast<UInt64>((Frame - Before) * FrameBytes);
        Before = Frame;
        break;
      }
      Before += Frames;
    }
    if (Pin.CurrentElement) break;
    // Past the track's last frame in this segment: the cursor at its end.
    Pin.SegmentCursor = Seek.Segment;
    Pin.PartitionCursor = i;
    Pin.ElementPosition = 0;
  }
  const Int64 FrameTime = ScaleTime(Before, UnitsPerSecond, Rate);
  Pin.TrackStartTime = SaturatingAdd(SaturatingSub(FrameTime, Seek.Seg.SegmentStart), Seek.SegmentTrackStart);
  if (Pin.PlaysSpans()) {
    // The clip's span runs to the frame of its end (the next clip's start frame, found as here).
    const Int64 EndFrame = Seek.Seg.SegmentEnd > 0 ? ScaleTime(Seek.Seg.SegmentEnd, Rate, UnitsPerSecond) : 0;
    const UInt64 Frames = EndFrame > Before ? static_cast<UInt64>(EndFrame - Before) : 0;
    UInt64 Left = 0;
    if (__builtin_mul_overflow(Frames, static_cast<UInt64>(FrameBytes), &Left)) Left = UINT64_MAX;
    Pin.SpanStarted = true;
    Pin.SpanSegment = Seek.Segment;
    Pin.SpanTrackStart = Seek.SegmentTrackStart;
    Pin.SpanBytesLeft = Left;
  }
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
  if (!Element) return true;
  const EssenceKindInfo *Info = FindEssenceKind(Pin.PinKind);
  MXFFilePtr File = Element->Source.File;
  if (!Info || !File || File->Seek(Element->GetLocation() + Element->GetKLSize()) != 0) return false;
  std::array<UInt8, KeyTestBytes> Bytes;
  const Length ValueLength = Element->GetLength();
  const UInt32 Wanted = ValueLength < static_cast<Length>(KeyTestBytes) ? static_cast<UInt32>(ValueLength) : KeyTestBytes;
  const UInt32 Got = Wanted ? File->ReadBytes(Bytes.data(), Wanted) : 0;
  return RulesOfSample(*Info, Bytes.data(), Got).CleanPoint;
}

} // namespace

bool CQMMxfDmxOutputPin::StartSpan(size_t Segment, Int64 SegmentTrackStart) {
  const std::vector<TrackSegmentPtr> &Segments = PinTrack->Segments;
  const Int64 Kept = TrackStartTime;
  for (; Segment < Segments.size(); Segment++) {
    const TrackSegment &Seg = *Segments[Segment];
    SeekContext Seek{*this, Segment, Seg, SegmentTrackStart};
    CurrentElement = nullptr;
    PieceOffset = 0;
    if (PlaceAtSoundFrame(Seek, Seg.SegmentStart) && CurrentElement && SpanBytesLeft > 0) {
      TrackStartTime = Kept;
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
  SpanBytesLeft = 0;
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
  // Clip-wrapped sound needs no index: its frames follow from the bytes.
  if (IsWavePcmKind(PinKind) && PcmPieceBytes && PlaceAtSoundFrame(Seek, EssenceTime)) return true;
  if (!Seg.SegmentIndex || !Seg.SegmentIndex->HasEditRate()) return false;
  IndexTable &Index = *Seg.SegmentIndex;
  // The index's edit rate as 100 ns per edit unit: Scale / Numerator.
  const Int64 Numerator = Index.EditRate.Numerator;
  const Int64 Scale = static_cast<Int64>(Index.EditRate.Denominator) * UnitsPerSecond;
  const MXFFilePtr File = OwnerCore->GetInputPin() ? OwnerCore->GetInputPin()->File : MXFFilePtr();

  Int64 Unit = ScaleTime(EssenceTime, Numerator, Scale);
  IndexPosPtr Pos = LookupAt(Index, Unit);
  const bool Predicted = IsPredictedKind(PinKind);
  while (Predicted && (Pos->Flags & PredictedFlags) && Unit > 0) {
    Unit--;
    Pos = LookupAt(Index, Unit);
  }
  bool Placed = PlaceAtLocation(Seek, Pos->Location);
  if (Placed && !IsKeyAt(File, ElementPosition)) {
    // The index offset lies inside an element.
    const Int64 Wanted = ElementPosition;
    const KLVObjectPtr Holder = MoveToElementKey(*this, Seg.SegmentPartitions[PartitionCursor]->ThePartition);
    if (IsWavePcmKind(PinKind) && Holder && Holder->TrackNumber() == Seg.TrackNumber &&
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
  for (int Reads = 0; Placed && Predicted && Unit >= 1 && Reads < MaxKeyFrameReads && !NextElementIsKeyFrame(*this);
       Reads++) {
    Unit--;
    Pos = LookupAt(Index, Unit);
    Placed = PlaceAtLocation(Seek, Pos->Location);
  }
  const Int64 UnitTime = ScaleTime(Pos->EditUnit, Scale, Numerator);
  TrackStartTime = SaturatingAdd(SaturatingSub(UnitTime, Seg.SegmentStart), SegmentTrackStart);
  return true;
}
