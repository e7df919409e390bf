// Clip-wrapped pictures (OP-Atom video: the whole clip in one element) as samples: one edit unit
// each where the clip's index cuts the element, else the element whole while one buffer the
// process can make holds it.
#include "outputpin.h"

#include "core/checkedmath.h"
#include "core/diagnostic.h"
#include "core/helper.h"

#include <algorithm>

using namespace mxfcore;

namespace {

// The largest clip-wrapped picture element that is one sample when no index cuts it: its buffer
// is asked of a 32-bit process at once, and a clip of real length (an hour of DV is 13 GB)
// fails there every time.
const UInt64 MaxUncutElementBytes = 64 * 1024 * 1024;

// Whether the bytes at Position of File begin a picture of Kind: a start code (MPEG video, an
// H.264 byte stream), or a JPEG 2000 codestream's first marker or JP2 signature box (ffmpeg
// writes JP2); false for the kinds that have no such mark.
bool PictureStartsAt(EssenceKind Kind, const MXFFilePtr &File, Int64 Position) {
  static const UInt8 Jp2Signature[8] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
  UInt8 Bytes[8] = {};
  if (!File || File->Seek(Position) != 0 || File->ReadBytes(Bytes, 8) != 8) return false;
  switch (Kind) {
  case EssenceKind::Mpeg1Video:
  case EssenceKind::Mpeg2Video:
  case EssenceKind::Mpeg4Visual:
  case EssenceKind::H264:
    return Bytes[0] == 0 && Bytes[1] == 0 && (Bytes[2] == 1 || (Bytes[2] == 0 && Bytes[3] == 1));
  case EssenceKind::Jpeg2000:
    return (Bytes[0] == 0xFF && Bytes[1] == 0x4F) || std::equal(Bytes, Bytes + 8, Jp2Signature);
  default:
    return false;
  }
}

// Whether the segment's body holds a second element of its track; the walk stops at it.
bool HasSecondElement(const TrackSegment &Segment) {
  int Seen = 0;
  auto Count = [&Seen](const KLVObjectPtr &) { return ++Seen < 2; };
  ForEachSegmentElement(Segment, Count);
  return Seen >= 2;
}

} // namespace

bool CQMMxfDmxOutputPin::EditUnitRange(IndexTable &Index, Int64 Unit, Int64 *Start, Int64 *End) const {
  if (Unit < 0) return false;
  const IndexPosPtr Pos = Index.Lookup(Unit);
  if (Pos->EditUnit != Unit || Pos->Location < 0) return false;
  *Start = Pos->Location > IndexKeyBytes ? Pos->Location - IndexKeyBytes : 0;
  *End = INT64_MAX;
  if (Unit == INT64_MAX) return true;
  const IndexPosPtr Next = Index.Lookup(Unit + 1);
  if (Next->EditUnit == Unit + 1) *End = Next->Location > IndexKeyBytes ? Next->Location - IndexKeyBytes : 0;
  return true;
}

HRESULT CQMMxfDmxOutputPin::ShapePictureSamples(const KLVObjectPtr &First, Int64 *BufferSize) {
  if (!IsPictureKind(PinKind) || !PinTrack || PinTrack->Segments.empty() || !First) return S_OK;
  const TrackSegment &Segment = *PinTrack->Segments.front();
  const UInt64 Length = static_cast<UInt64>(First->GetLength());
  // The index puts the second edit unit inside the first element's value: the element holds
  // the clip, and the index's offsets count from its value's first byte (as ffmpeg writes
  // OP-Atom). In frame-wrapped essence the second unit starts past the first element's key,
  // length and value, at a key: so is one known whose length claims more than it holds.
  Int64 Start = 0, End = 0;
  if (Segment.SegmentIndex && EditUnitRange(*Segment.SegmentIndex, 0, &Start, &End) && End > Start &&
      static_cast<UInt64>(End) < Length && !IsKeyAt(First->Source.File, SaturatingAdd(First->GetLocation(), End - Start))) {
    CutsByIndex = true;
    // Offsets counted from the key (VBR: the first unit at 0) put the second picture's start
    // the element's key and length bytes before the offset, in the value.
    const Int64 Value = SaturatingAdd(First->GetLocation(), First->GetKLSize()), KeyBytes = First->GetKLSize();
    if (Start == 0 && !Segment.SegmentIndex->EditUnitByteCount && End > KeyBytes &&
        !PictureStartsAt(PinKind, First->Source.File, SaturatingAdd(Value, End)) &&
        PictureStartsAt(PinKind, First->Source.File, SaturatingAdd(Value, End - KeyBytes)))
      IndexKeyBytes = KeyBytes;
    *BufferSize = End - Start - IndexKeyBytes;
    return S_OK;
  }
  // No index cuts it: a clip-wrapped element (the clip's only one) is one sample, of the clip's
  // length where that is known and over more than one edit unit. Whatever the length says (it
  // may be unknown yet, as in a file still being written), one buffer of a sample must be had.
  if (EditUnitDuration <= 0 || HasSecondElement(Segment)) return S_OK;
  if (Length > MaxUncutElementBytes) {
    EmitDiagnostic("Track %u of the material package gets no stream: its pictures are one element of %s bytes with "
                   "no index table to cut it into edit units, and one sample holds at most %s bytes\n",
                   static_cast<unsigned>(PinTrack->TrackID), UInt64ToText(Length).c_str(),
                   UInt64ToText(MaxUncutElementBytes).c_str());
    return S_FALSE;
  }
  const Int64 ClipTime = SaturatingSub(Segment.SegmentEnd, Segment.SegmentStart);
  if (ClipTime / EditUnitDuration < 2) return S_OK;
  UnitsPerElement = static_cast<UInt64>((ClipTime - EditUnitDuration / 2) / EditUnitDuration) + 1;
  return S_OK;
}

bool CQMMxfDmxOutputPin::PlaceEditUnit(UInt64 *Bytes) {
  *Bytes = 0;
  const std::vector<TrackSegmentPtr> &Segments = PinTrack->Segments;
  const size_t Segment = SegmentCursor;
  if (Segment >= Segments.size() || !Segments[Segment]->SegmentIndex) return false;
  Int64 Start = 0, End = 0;
  if (!EditUnitRange(*Segments[Segment]->SegmentIndex, PieceUnit, &Start, &End)) return false;
  if (!CurrentElement) {
    CurrentElement = NextEssenceElement();
    ElementStreamStart = 0;
  }
  // The element of the unit's first byte; the walk only moves forward. A unit that runs past
  // its element's end ends there (its rest is no picture of the next element's).
  const UInt64 First = static_cast<UInt64>(Start);
  while (CurrentElement && SegmentCursor == Segment) {
    const UInt64 ValueEnd = ElementStreamStart + static_cast<UInt64>(CurrentElement->GetLength());
    if (First < ValueEnd) break;
    ElementStreamStart = ValueEnd;
    CurrentElement = NextEssenceElement();
  }
  // Offsets that go back (a file's index is not to be trusted) end the clip.
  if (!CurrentElement || SegmentCursor != Segment || First < ElementStreamStart) return false;
  PieceOffset = First - ElementStreamStart;
  const UInt64 InElement = static_cast<UInt64>(CurrentElement->GetLength()) - PieceOffset;
  if (End <= Start) return false;
  const UInt64 UnitBytes = End == INT64_MAX ? UINT64_MAX : static_cast<UInt64>(End - Start);
  if (UnitBytes < InElement) {
    *Bytes = UnitBytes;
    return true;
  }
  // The unit is the rest of the element: the last picture, or, where the index stops short of
  // the clip or points past it, a rest that may be most of the clip, which no buffer of one
  // sample holds: the clip ends there.
  if (InElement > MaxUncutElementBytes) return false;
  *Bytes = InElement;
  return *Bytes > 0;
}
