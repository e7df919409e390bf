// Seeking: the IMediaSeeking method set of the core in media time (100 ns, relative to the
// file's start), and each pin's move through the index tables to the edit unit of a time.
#include "dmxcore.h"

#include "outputpin.h"

#include "qmmediaguids.h"

using namespace mxfcore;

namespace {

// AM_SEEKING_CanSeekAbsolute | CanSeekForwards | CanSeekBackwards | CanGetStopPos |
// CanGetDuration.
const DWORD SeekingCapabilities = 55;

// The 8 KiB a key-frame check reads of an element.
const UInt32 KeyFrameCheckBytes = 8192;

bool IsMediaTime(const GUID *Format) { return *Format == TIME_FORMAT_MEDIA_TIME; }

// A * B / C in 64 bits, held at the ends of the range when the product does not fit.
Int64 ScaleTime(Int64 A, Int64 B, Int64 C) {
  Int64 Product;
  if (__builtin_mul_overflow(A, B, &Product)) return (A < 0) != (B < 0) ? INT64_MIN / C : INT64_MAX / C;
  return Product / C;
}

} // namespace

HRESULT CQMMxfDmxCore::GetCapabilities(DWORD *Capabilities) {
  if (!Capabilities) return E_POINTER;
  *Capabilities = SeekingCapabilities;
  return S_OK;
}

HRESULT CQMMxfDmxCore::CheckCapabilities(DWORD *Capabilities) {
  if (!Capabilities) return E_POINTER;
  const DWORD Asked = *Capabilities, Had = Asked & SeekingCapabilities;
  if (Had == Asked) return S_OK;
  return Had ? S_FALSE : E_FAIL;
}

HRESULT CQMMxfDmxCore::IsFormatSupported(const GUID *Format) {
  if (!Format) return E_POINTER;
  return IsMediaTime(Format) ? S_OK : S_FALSE;
}

HRESULT CQMMxfDmxCore::QueryPreferredFormat(GUID *Format) {
  if (!Format) return E_POINTER;
  *Format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetTimeFormat(GUID *Format) { return QueryPreferredFormat(Format); }

HRESULT CQMMxfDmxCore::IsUsingTimeFormat(const GUID *Format) { return IsFormatSupported(Format); }

HRESULT CQMMxfDmxCore::SetTimeFormat(const GUID *Format) {
  if (!Format) return E_POINTER;
  return IsMediaTime(Format) ? S_OK : E_INVALIDARG;
}

HRESULT CQMMxfDmxCore::ReadPosition(const Int64 &Field, LONGLONG *Out) {
  if (!Out) return E_POINTER;
  ScopedLock Hold(&PositionLock);
  *Out = Field;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetDuration(LONGLONG *Duration) { return ReadPosition(FileDuration, Duration); }
HRESULT CQMMxfDmxCore::GetStopPosition(LONGLONG *Stop) { return ReadPosition(StopPosition, Stop); }
HRESULT CQMMxfDmxCore::GetCurrentPosition(LONGLONG *Current) { return ReadPosition(CurrentPosition, Current); }

HRESULT CQMMxfDmxCore::ConvertTimeFormat(LONGLONG *, const GUID *, LONGLONG, const GUID *) { return E_NOTIMPL; }

HRESULT CQMMxfDmxCore::SetPositions(LONGLONG *Current) {
  ScopedLock HoldSeek(&SeekLock);
  if (!Current) return E_POINTER;
  Int64 Wanted = *Current, Now;
  {
    ScopedLock Hold(&PositionLock);
    Now = CurrentPosition;
  }
  if (Wanted != Now) {
    ScopedLock HoldProcess(&ProcessLock);
    Int64 Duration, Stop, Start;
    {
      ScopedLock Hold(&PositionLock);
      Duration = FileDuration;
      Stop = StopPosition;
      Start = FileStart;
    }
    if (Wanted < 0) Wanted = 0;
    if (Wanted > Duration) Wanted = Duration;
    const Int64 NewStop = Wanted > Stop ? Wanted : (Stop < Duration ? Stop : Duration);
    // A pin that cannot reach the time sends every pin back to the file's start, which lies at
    // or before every track's start: that pass cannot fail.
    for (size_t i = 0; i < OutputPins.size(); i++)
      if (!OutputPins[i]->SeekTo(Start + Wanted) && Wanted != 0) {
        Wanted = 0;
        i = static_cast<size_t>(-1);
      }
    ScopedLock Hold(&PositionLock);
    CurrentPosition = Wanted;
    StopPosition = NewStop;
  }
  ScopedLock Hold(&PositionLock);
  *Current = CurrentPosition;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetPositions(LONGLONG *Current) {
  ScopedLock Hold(&PositionLock);
  if (Current) *Current = CurrentPosition;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) {
  ScopedLock Hold(&PositionLock);
  if (Earliest) *Earliest = 0;
  if (Latest) *Latest = FileDuration;
  return S_OK;
}

HRESULT CQMMxfDmxCore::SetRate(double Rate) {
  if (!(Rate > 0)) return E_INVALIDARG;
  ScopedLock Hold(&PositionLock);
  PlaybackRate = Rate;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetRate(double *Rate) {
  if (!Rate) return E_POINTER;
  ScopedLock Hold(&PositionLock);
  *Rate = PlaybackRate;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetPreroll(LONGLONG *Preroll) {
  if (!Preroll) return E_POINTER;
  *Preroll = 0;
  return S_OK;
}

// ---- One pin ------------------------------------------------------------------------------

bool CQMMxfDmxOutputPin::IsPredictedVideo() const {
  return PinKind == EssenceKind::Mpeg1Video || PinKind == EssenceKind::Mpeg2Video || PinKind == EssenceKind::H264;
}

// The element at the cursor begins a picture that decodes on its own (or there is none).
bool CQMMxfDmxOutputPin::CursorIsAtKeyFrame() {
  ScopedLock Hold(&OwnerCore->CursorLock);
  const size_t Segment = SegmentCursor, Partition = PartitionCursor;
  const Int64 Position = ElementPosition;
  KLVObjectPtr Element = NextEssenceElement();
  bool Key = true;
  if (Element) {
    UInt8 Bytes[KeyFrameCheckBytes];
    const UInt64 Length = static_cast<UInt64>(Element->GetLength());
    const UInt32 Wanted = Length < KeyFrameCheckBytes ? static_cast<UInt32>(Length) : KeyFrameCheckBytes;
    MXFFilePtr File = Element->Source.File;
    UInt32 Got = 0;
    if (File && File->Seek(Element->GetLocation() + Element->GetKLSize()) == 0) Got = File->ReadBytes(Bytes, Wanted);
    const EssenceKindInfo *Rules = FindEssenceKind(PinKind);
    Key = Rules && RulesOfSample(*Rules, Bytes, Got).CleanPoint;
  }
  // The check must not move the cursor.
  SegmentCursor = Segment;
  PartitionCursor = Partition;
  ElementPosition = Position;
  return Key;
}

bool CQMMxfDmxOutputPin::SeekInClip(Int64 Time) {
  const WAVEFORMATEX *Wave = PinMediaType.cbFormat >= sizeof(WAVEFORMATEX)
                                 ? reinterpret_cast<const WAVEFORMATEX *>(PinMediaType.pbFormat)
                                 : nullptr;
  const Int64 TrackStart = PinTrack->TrackStart;
  const UInt64 Rate = Wave ? Wave->nSamplesPerSec : 0, FrameBytes = Rate ? PcmPieceBytes / Rate : 0;
  ScopedLock Hold(&OwnerCore->CursorLock);
  PlaceCursorAtFirstElement();
  CurrentElement = NextEssenceElement();
  TrackStartTime = TrackStart;
  if (!CurrentElement || Time <= TrackStart || FrameBytes == 0) return true;
  // Whole sample frames from the track's start, within the element.
  const UInt64 Length = static_cast<UInt64>(CurrentElement->GetLength());
  UInt64 Frames = static_cast<UInt64>(ScaleTime(Time - TrackStart, static_cast<Int64>(Rate), 10000000));
  if (Frames > Length / FrameBytes) Frames = Length / FrameBytes;
  PieceOffset = Frames * FrameBytes;
  TrackStartTime = TrackStart + ScaleTime(static_cast<Int64>(Frames), 10000000, static_cast<Int64>(Rate));
  return true;
}

bool CQMMxfDmxOutputPin::SeekTo(Int64 Time) {
  CurrentElement = nullptr;
  PieceOffset = 0;
  if (PcmPieceBytes && PinTrack) return SeekInClip(Time);
  const Int64 TrackStart = PinTrack ? PinTrack->TrackStart : 0;
  const std::vector<TrackSegmentPtr> *Segments = PinTrack ? &PinTrack->Segments : nullptr;
  if (Time <= TrackStart || !Segments) {
    SegmentCursor = 0;
    PartitionCursor = 0;
    if (Segments && !Segments->empty() && !(*Segments)[0]->SegmentPartitions.empty())
      ElementPosition = (*Segments)[0]->SegmentPartitions[0]->EssenceOffset;
    TrackStartTime = TrackStart;
    return true;
  }
  // The segment that holds the time, and the track time of its start.
  Int64 SegmentTrackStart = TrackStart;
  size_t Found = 0;
  for (; Found < Segments->size(); Found++) {
    const TrackSegment &Segment = *(*Segments)[Found];
    const Int64 Length = Segment.SegmentEnd - Segment.SegmentStart;
    if (Time < SegmentTrackStart + Length) break;
    SegmentTrackStart += Length;
  }
  // At or beyond the track's end: its last segment, whose index lands on its last edit unit
  // (a seek to the file's duration would otherwise start the file again).
  if (Found == Segments->size()) {
    if (Found == 0) return false;
    Found--;
    SegmentTrackStart -= (*Segments)[Found]->SegmentEnd - (*Segments)[Found]->SegmentStart;
  }
  const TrackSegment &Segment = *(*Segments)[Found];
  IndexTable *Index = Segment.SegmentIndex ? Segment.SegmentIndex.GetPtr() : nullptr;
  if (!Index || !Index->HasEditRate()) return false;
  const Int64 Numerator = Index->EditRate.Numerator, Denominator = Index->EditRate.Denominator;
  const Int64 EssenceTime = Time - SegmentTrackStart + Segment.SegmentStart;
  Int64 Unit = ScaleTime(EssenceTime, Numerator, Denominator * 10000000);
  IndexPosPtr Pos = Index->Lookup(Unit);
  // Predicted pictures step back by the index's flags first.
  if (IsPredictedVideo())
    while ((Pos->Flags & 0x30) && Unit != 0) Pos = Index->Lookup(--Unit);
  for (;;) {
    Int64 Before = 0;
    size_t Part = 0;
    const std::vector<PartitionDataPtr> &Parts = Segment.SegmentPartitions;
    while (Part < Parts.size() && Before + Parts[Part]->EssenceSize <= Pos->Location) Before += Parts[Part++]->EssenceSize;
    if (Part == Parts.size()) {
      SegmentCursor = Segments->size(); // no more data
      break;
    }
    SegmentCursor = Found;
    PartitionCursor = Part;
    ElementPosition = Parts[Part]->EssenceOffset + Pos->Location - Before;
    // Then by reading, down to an element that starts a sequence or group of pictures.
    if (!IsPredictedVideo() || Unit < 1 || CursorIsAtKeyFrame()) break;
    Pos = Index->Lookup(--Unit);
  }
  TrackStartTime = ScaleTime(Pos->EditUnit, Denominator * 10000000, Numerator) - Segment.SegmentStart + SegmentTrackStart;
  return true;
}
