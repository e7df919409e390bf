// Sample production: each request fills samples from the pin's next essence elements, one
// element (for clip-wrapped sound one piece of it, for clip-wrapped pictures one edit unit)
// each, read straight into the sample's buffer, and stamps them by the pin's essence kind.
#include "outputpin.h"

#include "dmxcore.h"
#include "ownedcomptr.h"
#include "core/checkedmath.h"

#include "trace.h"

using namespace mxfcore;
using MFHelpers::ReleaseAndClear;

namespace {

// Buffer allocations that fail one after another before the request gives up: a pause of 1 ms
// each, so a short shortage passes and a lasting one ends the streams instead of spinning.
const unsigned MaxBufferAttempts = 10;

// Time of Units edit units after Base, in wrapping arithmetic (no overflow is undefined).
Int64 UnitsToTime(UInt64 Units, UInt64 Unit, Int64 Base) {
  return static_cast<Int64>(Units * Unit + static_cast<UInt64>(Base));
}

} // namespace

HRESULT CQMMxfDmxOutputPin::ProcessRequest() {
  ScopedLock Hold(&OwnerCore->ProcessLock);
  return BoundStream ? DoBufferProcessingLoop() : S_FALSE;
}

HRESULT CQMMxfDmxOutputPin::BindStream(IDemuxStreamSink *Stream) {
  BoundStream = Stream;
  RestartPending = true;
  return S_OK;
}

HRESULT CQMMxfDmxOutputPin::Restart() {
  ScopedLock Hold(&OwnerCore->CursorLock);
  DiscontinuityPending = true;
  EndedBeforeZero = false;
  SampleIndex = 0;
  // Both may sit at the ends of the range (a start far before the file's, saturated).
  TimeBase = SaturatingSub(TrackStartTime, OwnerCore->FileStart);
  return S_OK;
}

void CQMMxfDmxOutputPin::TimeFromSpanStart() {
  SampleIndex = 0;
  TimeBase = SaturatingSub(SpanTrackStart, OwnerCore->FileStart);
}

// Ends every stream after the fill's outcome Result (S_FALSE: the data has ended; a failure
// also goes out as an error event); S_OK for the end of the data, else Result.
HRESULT CQMMxfDmxOutputPin::EndStreams(HRESULT Result) {
  IDemuxSourceSink *Source = OwnerCore->OwnerSource;
  if (Source) Source->EndAllStreams();
  if (Result == S_FALSE) return S_OK;
  if (Source) Source->QueueErrorEvent(Result);
  return Result;
}

HRESULT CQMMxfDmxOutputPin::DoBufferProcessingLoop() {
  if (RestartPending) {
    Restart();
    RestartPending = false;
  }
  unsigned FailedBuffers = 0;
  do {
    // The piece comes first, so that each buffer is made for exactly what it will hold (a
    // buffer of the track's largest size for every sample costs its clearing on some platforms).
    DWORD Bytes = 0;
    HRESULT Result = PlaceNextPiece(&Bytes);
    if (Result != S_OK) return EndStreams(Result);
    IMFMediaBuffer *Buffer = nullptr;
    Result = MFCreateMemoryBuffer(Bytes, &Buffer);
    if (FAILED(Result)) {
      TraceFailure("\nCQMMxfDmxOutputPin::DoBufferProcessingLoop: MFCreateMemoryBuffer failed: 0x%08X", Result);
      // The piece stays placed for the next attempt.
      if (++FailedBuffers >= MaxBufferAttempts) return EndStreams(E_OUTOFMEMORY);
      Sleep(1);
      continue;
    }
    FailedBuffers = 0;
    IMFSample *Sample = nullptr;
    Result = MFCreateSample(&Sample);
    if (FAILED(Result)) {
      TraceFailure("\nCQMMxfDmxOutputPin::DoBufferProcessingLoop: MFCreateSample failed: 0x%08X", Result);
      ReleaseAndClear(&Buffer);
      return E_UNEXPECTED;
    }
    Result = Sample->AddBuffer(Buffer);
    if (SUCCEEDED(Result)) Result = FillSample(Sample);
    if (Result != S_OK) {
      ReleaseAndClear(&Buffer);
      ReleaseAndClear(&Sample);
      return EndStreams(Result);
    }
    HRESULT Added = S_OK;
    if (!DiscontinuityPending && !EndedBeforeZero) Added = BoundStream->AddSample(Sample);
    ReleaseAndClear(&Buffer);
    ReleaseAndClear(&Sample);
    if (Added != S_OK) return S_OK;
  } while (BoundStream->WantsMoreSamples());
  return S_OK;
}

HRESULT CQMMxfDmxOutputPin::PlaceNextPiece(DWORD *Bytes) {
  ScopedLock Hold(&OwnerCore->CursorLock);
  *Bytes = 0;
  // Clips: the first clip's span from its start, the next one's once a span is used up.
  const bool Spans = PlaysSpans();
  if (Spans && !SpanStarted && !StartSpan(0, PinTrack->TrackStart)) return S_FALSE;
  if (Spans && SpanLeft == 0 && !StartNextSpan()) return S_FALSE;
  UInt64 UnitBytes = 0;
  if (CutsByIndex) {
    // One edit unit of the clip; where the clip's essence ends before the clip does, the next
    // clip's span.
    bool Placed = PlaceEditUnit(&UnitBytes);
    if (!Placed && Spans && StartNextSpan()) {
      TimeFromSpanStart();
      Placed = PlaceEditUnit(&UnitBytes);
    }
    if (!Placed) return S_FALSE;
  } else if (!CurrentElement || PieceOffset >= static_cast<UInt64>(CurrentElement->GetLength())) {
    // Clip-wrapped sound, and a seek into a sound element, go on in the element until it is
    // used up; a placed piece not yet read stays as it is.
    if (!StepToNextElement(CurrentElement)) CurrentElement = nullptr;
    PieceOffset = 0;
    // The essence ended before the clip did: the next clip's span, from its first element
    // where the span was placed before it (counted spans; PCM's are placed in it).
    if (Spans && CurrentElement && SegmentCursor != SpanSegment) {
      if (!StartNextSpan()) return S_FALSE;
      TimeFromSpanStart();
      if (!CurrentElement && !StepToNextElement(CurrentElement)) CurrentElement = nullptr;
    }
  }
  if (!CurrentElement) return S_FALSE;
  UInt64 Wanted = static_cast<UInt64>(CurrentElement->GetLength()) - PieceOffset;
  if (PcmPieceBytes && Wanted > PcmPieceBytes) Wanted = PcmPieceBytes;
  if (CutsByIndex && Wanted > UnitBytes) Wanted = UnitBytes;
  if (Spans && SpanCounts() == SpanMeasure::StoredBytes && Wanted > SpanLeft) Wanted = SpanLeft;
  MXFFilePtr File = CurrentElement->Source.File;
  const Int64 Value = CurrentElement->GetLocation() + CurrentElement->GetKLSize() + static_cast<Int64>(PieceOffset);
  if (!File || File->Seek(Value) != 0) return S_FALSE;
  // A length that claims more than the file holds reads what is there.
  const Length Left = File->BytesLeft();
  if (Left >= 0 && Wanted > static_cast<UInt64>(Left)) Wanted = static_cast<UInt64>(Left);
  if (Wanted == 0) return S_FALSE;
  // One sample's buffer holds at most 4 GiB - 1 bytes.
  if (Wanted > 0xFFFFFFFF) return E_OUTOFMEMORY;
  *Bytes = static_cast<DWORD>(Wanted);
  return S_OK;
}

HRESULT CQMMxfDmxOutputPin::FillSample(IMFSample *Sample) {
  ScopedLock Hold(&OwnerCore->CursorLock);
  DWORD Wanted = 0;
  HRESULT Result = PlaceNextPiece(&Wanted);
  if (Result != S_OK) return Result;
  IMFMediaBuffer *Buffer = nullptr;
  Result = Sample->ConvertToContiguousBuffer(&Buffer);
  if (FAILED(Result)) return Result;
  // The caller makes the buffer for the piece: a smaller one would cut the element.
  DWORD Max = 0;
  Buffer->GetMaxLength(&Max);
  if (Max < Wanted) {
    ReleaseAndClear(&Buffer);
    return E_INVALIDARG;
  }
  // The file stands at the piece's first byte (PlaceNextPiece, under the same lock).
  MXFFile *File = CurrentElement->Source.File.GetPtr();
  BYTE *Data = nullptr;
  Result = Buffer->Lock(&Data, nullptr, nullptr);
  if (FAILED(Result)) {
    ReleaseAndClear(&Buffer);
    return Result;
  }
  const UInt32 Got = File->ReadBytes(Data, static_cast<UInt32>(Wanted));
  PieceOffset += Got;
  if (CutsByIndex) PieceUnit++;
  const EssenceKindInfo *Rules = FindEssenceKind(PinKind);
  size_t Bytes = Got;
  if (Rules && PinFacts.IsPcm)
    Bytes = ConvertPcmSample(Rules->Conversion, Data, Got, StoredBits, PinFacts.BitsPerSample, PinFacts.Channels);
  SampleRules Stamp = Rules ? RulesOfSample(*Rules, Data, Bytes) : SampleRules{};
  // A clip-wrapped picture element played whole lasts the clip.
  if (PinFacts.Clock == SampleClock::OnePerElement) Stamp.Units *= UnitsPerElement;
  if (PlaysSpans()) {
    const SpanMeasure Measure = SpanCounts();
    const UInt64 Used = Measure == SpanMeasure::Elements ? 1 : Measure == SpanMeasure::SoundFrames ? Stamp.Units : Got;
    SpanLeft -= Used < SpanLeft ? Used : SpanLeft;
  }
  Result = Buffer->Unlock();
  if (FAILED(Result) || Got == 0) {
    ReleaseAndClear(&Buffer);
    return FAILED(Result) ? Result : S_FALSE;
  }

  Sample->SetUINT32(MFSampleExtension_Discontinuity, DiscontinuityPending ? 1 : 0);
  StampSample(Sample, Stamp);
  Result = Buffer->SetCurrentLength(static_cast<DWORD>(Bytes));
  ReleaseAndClear(&Buffer);
  return Result;
}

void CQMMxfDmxOutputPin::StampSample(IMFSample *Sample, const SampleRules &Stamp) {
  const SampleClock Clock = PinFacts.Clock;
  Sample->SetUINT32(MFSampleExtension_CleanPoint, Stamp.CleanPoint ? 1 : 0);
  if (Clock == SampleClock::Unstamped) {
    DiscontinuityPending = false;
    EndedBeforeZero = false;
    return;
  }
  if (Stamp.CleanPoint) DiscontinuityPending = false;
  const UInt64 Index = static_cast<UInt64>(SampleIndex);
  Int64 Start, End;
  if (Clock == SampleClock::PcmBytes) {
    const UInt64 PerSecond = PinFacts.BytesPerSecond ? PinFacts.BytesPerSecond : 1;
    Start = static_cast<Int64>(Index * UnitsPerSecond / PerSecond + static_cast<UInt64>(TimeBase));
    End = static_cast<Int64>((Index + Stamp.Units) * UnitsPerSecond / PerSecond + static_cast<UInt64>(TimeBase));
  } else {
    Start = UnitsToTime(Index, static_cast<UInt64>(EditUnitDuration), TimeBase);
    End = UnitsToTime(Index + Stamp.Units, static_cast<UInt64>(EditUnitDuration), TimeBase);
  }
  EndedBeforeZero = End < 0;
  if (Stamp.Timed) {
    Sample->SetSampleTime(Start);
    Sample->SetSampleDuration(static_cast<Int64>(static_cast<UInt64>(End) - static_cast<UInt64>(Start)));
    OwnerCore->UpdateCurrentPosition(End);
  }
  SampleIndex = static_cast<Int64>(Index + Stamp.Units);
}

void CQMMxfDmxCore::UpdateCurrentPosition(Int64 Time) {
  ScopedLock Hold(&PositionLock);
  if (Time > CurrentPosition) CurrentPosition = Time;
  if (CurrentPosition > StopPosition) CurrentPosition = StopPosition;
}
