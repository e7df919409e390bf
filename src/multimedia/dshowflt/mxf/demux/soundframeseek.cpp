// Seeking in sound that is stamped by its own frames (MPEG audio, AC-3): playback gives each
// sample the time of the frames delivered before it, whatever the track's edit rate or the index
// say (GStreamer writes AC-3 with an edit rate of 256 samples a unit for frames of 1536, and
// indexes only the picture track, whose edit units the sound elements do not follow). A seek
// therefore counts the frames of the track's elements from its first one, in playback's order.
#include "outputpin.h"

#include "core/checkedmath.h"

#include <memory>
#include <new>

using namespace mxfcore;

namespace {

// Where the pin's next element is read from.
struct ElementCursor {
  size_t Segment;
  size_t Partition;
  Int64 Position;
};

ElementCursor CursorOf(const CQMMxfDmxOutputPin &Pin) {
  return ElementCursor{Pin.SegmentCursor, Pin.PartitionCursor, Pin.ElementPosition};
}

void PlaceCursor(CQMMxfDmxOutputPin &Pin, const ElementCursor &Cursor) {
  Pin.SegmentCursor = Cursor.Segment;
  Pin.PartitionCursor = Cursor.Partition;
  Pin.ElementPosition = Cursor.Position;
}

// The bytes of an element's value as a sample would hold them (a length that claims more than
// the file holds reads what is there), into a buffer grown as needed; false when it cannot be
// read or the buffer cannot be had.
class ElementReader {
public:
  bool Read(const KLVObjectPtr &Element, size_t *Count) {
    *Count = 0;
    const MXFFilePtr &File = Element->Source.File;
    if (!File || File->Seek(Element->GetLocation() + Element->GetKLSize()) != 0) return false;
    UInt64 Wanted = static_cast<UInt64>(Element->GetLength());
    const Length Left = File->BytesLeft();
    if (Left >= 0 && Wanted > static_cast<UInt64>(Left)) Wanted = static_cast<UInt64>(Left);
    // Playback cannot make a sample of 4 GiB or more either.
    if (Wanted > 0xFFFFFFFF) return false;
    if (Wanted > Capacity) {
      Bytes.reset(new (std::nothrow) UInt8[Wanted]);
      Capacity = Bytes ? Wanted : 0;
      if (!Bytes) return false;
    }
    *Count = Wanted ? File->ReadBytes(Bytes.get(), static_cast<UInt32>(Wanted)) : 0;
    return true;
  }
  const UInt8 *Data() const { return Bytes.get(); }

private:
  std::unique_ptr<UInt8[]> Bytes;
  UInt64 Capacity = 0;
};

} // namespace

bool CQMMxfDmxOutputPin::IsFrameClocked() const {
  const SampleClock Clock = PinFacts.Clock;
  return (Clock == SampleClock::MpegAudioFrames || Clock == SampleClock::AC3Frames) && PcmPieceBytes == 0 &&
         EditUnitDuration > 0;
}

bool CQMMxfDmxOutputPin::SeekByFrames(Int64 Time) {
  const EssenceKindInfo *Info = FindEssenceKind(PinKind);
  if (!Info || !PinTrack || EditUnitDuration <= 0) return false;
  const Int64 Start = PinTrack->TrackStart;
  const UInt64 Wanted = static_cast<UInt64>(SaturatingSub(Time, Start));
  PlaceCursorAtFirstElement();
  CurrentElement = nullptr;
  PieceOffset = 0;
  // The last element that starts at or before the time, and the frames before it; past the
  // last frame, the last element (as a seek to the end of an indexed track).
  ElementCursor Found = CursorOf(*this);
  UInt64 FoundFrames = 0, Frames = 0;
  ElementReader Reader;
  for (;;) {
    const ElementCursor Before = CursorOf(*this);
    const KLVObjectPtr Element = NextEssenceElement();
    if (!Element) break;
    UInt64 Offset = 0;
    if (!CheckedMul(Frames, static_cast<UInt64>(EditUnitDuration), &Offset) || Offset > Wanted) break;
    Found = Before;
    FoundFrames = Frames;
    size_t Count = 0;
    if (!Reader.Read(Element, &Count)) break;
    Frames += RulesOfSample(*Info, Reader.Data(), Count).Units;
  }
  PlaceCursor(*this, Found);
  TrackStartTime = SaturatingAdd(Start, static_cast<Int64>(FoundFrames * static_cast<UInt64>(EditUnitDuration)));
  return true;
}

bool CQMMxfDmxOutputPin::PlaceInClipByFrames(size_t Segment, Int64 SegmentTrackStart, Int64 Time) {
  const EssenceKindInfo *Info = FindEssenceKind(PinKind);
  if (!Info || !PinTrack || Segment >= PinTrack->Segments.size() || EditUnitDuration <= 0) return false;
  const TrackSegment &Seg = *PinTrack->Segments[Segment];
  // The clip's edges as frames of playback's clock (they lie on frames, and went through
  // doubles), and the frame of the time, not before the clip's first.
  const UInt64 FrameTime = static_cast<UInt64>(EditUnitDuration);
  auto NearestFrame = [&](Int64 Edge) {
    return Edge > 0 ? static_cast<UInt64>(SaturatingAdd(Edge, EditUnitDuration / 2)) / FrameTime : 0;
  };
  const UInt64 First = NearestFrame(Seg.SegmentStart), End = NearestFrame(Seg.SegmentEnd);
  UInt64 Wanted = Time > 0 ? static_cast<UInt64>(Time) / FrameTime : 0;
  if (Wanted < First) Wanted = First;
  // From the clip's first element, each read up to its frames: the last element that starts
  // at or before the frame wanted, or the clip's first one that starts after it.
  UInt64 Frames = 0;
  StartCount(Segment, First, &Frames);
  CurrentElement = nullptr;
  PieceOffset = 0;
  bool Found = false;
  ElementCursor At = CursorOf(*this);
  UInt64 AtFrame = First;
  ElementReader Reader;
  // Where the walk stopped and the frames before it: kept when the clip holds no element, so
  // that a later count past it (clips beyond the essence) stops there at once.
  ElementCursor Before = CursorOf(*this);
  for (;;) {
    Before = CursorOf(*this);
    const KLVObjectPtr Element = NextEssenceElement();
    if (!Element || SegmentCursor != Segment || Frames >= End) break;
    if (Frames >= First) {
      if (Found && Frames > Wanted) break;
      Found = true;
      At = Before;
      AtFrame = Frames;
      if (Frames >= Wanted) break;
    }
    size_t Count = 0;
    if (!Reader.Read(Element, &Count)) break;
    Frames += RulesOfSample(*Info, Reader.Data(), Count).Units;
  }
  PlaceCursor(*this, At);
  if (Found) RememberCount(Segment, At.Partition, At.Position, AtFrame);
  else RememberCount(Segment, Before.Partition, Before.Position, Frames);
  SetSpan(Segment, SegmentTrackStart, Found ? End - AtFrame : 0);
  Int64 Reached = 0;
  if (!CheckedMul(AtFrame, FrameTime, &Reached)) Reached = INT64_MAX;
  TrackStartTime = SaturatingAdd(SaturatingSub(Reached, Seg.SegmentStart), SegmentTrackStart);
  return Found;
}
