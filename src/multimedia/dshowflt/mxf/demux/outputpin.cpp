/*
 * Offers an output pin's single media type, places its read cursor and decides how its track's
 * spans are measured. The cursor is a segment, a partition within it and an element position, and
 * these are reset together.
 */
#include "outputpin.h"

#include "dmxcore.h"

using namespace mxfcore;

CQMMxfDmxOutputPin::CQMMxfDmxOutputPin(CQMMxfDmxCore *Owner, const PackageTrackPtr &Track)
    : OwnerCore(Owner), TrackStartTime(Track ? Track->TrackStart : 0), PinTrack(Track) {}

// Compares the three type GUIDs only; the contents of the format block play no part.
HRESULT CQMMxfDmxOutputPin::CheckMediaType(const AM_MEDIA_TYPE *Type) {
  if (!Type) return E_POINTER;
  return Type->majortype == PinMediaType.majortype && Type->subtype == PinMediaType.subtype &&
                 Type->formattype == PinMediaType.formattype
             ? S_OK
             : S_FALSE;
}

HRESULT CQMMxfDmxOutputPin::GetMediaType(LONG Index, MediaTypeRecord *Type) {
  if (Index < 0) return E_INVALIDARG;
  if (Index > 0) return MF_E_NO_MORE_TYPES;
  if (!Type) return E_POINTER;
  return Type->Assign(PinMediaType);
}

void CQMMxfDmxOutputPin::PlaceCursorAtFirstElement() {
  PieceUnit = 0;
  ElementStreamStart = 0;
  SpanStarted = false;
  PlaceCursorAtSegmentStart(0);
}

void CQMMxfDmxOutputPin::PlaceCursorAtSegmentStart(size_t Segment) {
  SegmentCursor = Segment;
  PartitionCursor = 0;
  ElementPosition = 0;
  if (!PinTrack || Segment >= PinTrack->Segments.size()) return;
  const std::vector<PartitionDataPtr> &Parts = PinTrack->Segments[Segment]->SegmentPartitions;
  // StartElements must succeed before NextElementPos is read; with no partitions, or when it
  // fails, the position stays 0.
  if (!Parts.empty() && Parts[0]->ThePartition->StartElements()) ElementPosition = Parts[0]->ThePartition->NextElementPos;
}

// A track of one segment qualifies only when ClipIsPart is set. Measuring by stored bytes also
// needs a known frame size and sample rate, unless the cuts come from the index.
bool CQMMxfDmxOutputPin::PlaysSpans() const {
  if (!PinTrack || (PinTrack->Segments.size() < 2 && !ClipIsPart)) return false;
  return CutsByIndex || SpanCounts() != SpanMeasure::StoredBytes || (StoredFrameBytes() > 0 && SamplesPerSecond() > 0);
}

// The frame clock takes precedence over the essence kind. A picture with UnitsPerElement 2, or one
// cut by index, falls to StoredBytes, as does a sound kind FindEssenceKind does not know.
CQMMxfDmxOutputPin::SpanMeasure CQMMxfDmxOutputPin::SpanCounts() const {
  if (IsFrameClocked()) return SpanMeasure::SoundFrames;
  const EssenceKindInfo *Info = FindEssenceKind(PinKind);
  const bool OnePerUnit = IsPictureKind(PinKind) ? !CutsByIndex && UnitsPerElement == 1
                                                 : Info && Info->SoundUnitPerElement;
  return OnePerUnit ? SpanMeasure::Elements : SpanMeasure::StoredBytes;
}
