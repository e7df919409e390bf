// Sample production: each request fills samples from the pin's next essence elements, one
// element (or, for clip-wrapped sound, one piece of it) each, read straight into the sample's
// buffer, and stamps them by the pin's essence kind.
#include "outputpin.h"

#include "dmxcore.h"

#include "trace.h"

using namespace mxfcore;

namespace {

// Buffer allocations that fail one after another before the request gives up: a pause of 1 ms
// each, so a short shortage passes and a lasting one ends the streams instead of spinning.
const unsigned MaxBufferAttempts = 10;

void ReleaseAndClear(IUnknown **Object) {
  if (*Object) (*Object)->Release();
  *Object = nullptr;
}

template <class T> void ReleaseAndClear(T **Object) {
  IUnknown *Held = *Object;
  ReleaseAndClear(&Held);
  *Object = nullptr;
}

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
  TimeBase = TrackStartTime - OwnerCore->FileStart;
  return S_OK;
}

// The bytes of each sample's buffer: the track's size, within the file's length (a length read
// from a short file may claim gigabytes) and what one buffer can hold.
DWORD CQMMxfDmxOutputPin::SampleBufferBytes() const {
  UInt64 Size = PinTrack && PinTrack->BufferSize > 0 ? static_cast<UInt64>(PinTrack->BufferSize) : 1;
  if (FileBytes && Size > FileBytes) Size = FileBytes;
  return Size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(Size);
}

HRESULT CQMMxfDmxOutputPin::DoBufferProcessingLoop() {
  if (RestartPending) {
    Restart();
    RestartPending = false;
  }
  IDemuxSourceSink *Source = OwnerCore->OwnerSource;
  unsigned FailedBuffers = 0;
  do {
    IMFMediaBuffer *Buffer = nullptr;
    HRESULT Result = MFCreateMemoryBuffer(SampleBufferBytes(), &Buffer);
    if (FAILED(Result)) {
      TracePrintf("\nCQMMxfDmxOutputPin::DoBufferProcessingLoop: MFCreateMemoryBuffer failed: 0x%08X",
                  static_cast<unsigned>(Result));
      if (++FailedBuffers >= MaxBufferAttempts) {
        if (Source) {
          Source->EndAllStreams();
          Source->QueueErrorEvent(E_OUTOFMEMORY);
        }
        return E_OUTOFMEMORY;
      }
      Sleep(1);
      continue;
    }
    FailedBuffers = 0;
    IMFSample *Sample = nullptr;
    Result = MFCreateSample(&Sample);
    if (FAILED(Result)) {
      TracePrintf("\nCQMMxfDmxOutputPin::DoBufferProcessingLoop: MFCreateSample failed: 0x%08X",
                  static_cast<unsigned>(Result));
      ReleaseAndClear(&Buffer);
      return E_UNEXPECTED;
    }
    Result = Sample->AddBuffer(Buffer);
    if (SUCCEEDED(Result)) Result = FillSample(Sample);
    if (Result != S_OK) {
      ReleaseAndClear(&Buffer);
      ReleaseAndClear(&Sample);
      if (Source) Source->EndAllStreams();
      if (Result == S_FALSE) return S_OK;
      if (Source) Source->QueueErrorEvent(Result);
      return Result;
    }
    HRESULT Added = S_OK;
    if (!DiscontinuityPending && !EndedBeforeZero) Added = BoundStream->AddSample(Sample);
    ReleaseAndClear(&Buffer);
    ReleaseAndClear(&Sample);
    if (Added != S_OK) return S_OK;
  } while (BoundStream->WantsMoreSamples());
  return S_OK;
}

KLVObjectPtr CQMMxfDmxOutputPin::NextEssenceElement() {
  if (!PinTrack) return nullptr;
  const std::vector<TrackSegmentPtr> &Segments = PinTrack->Segments;
  // Partitions are shared between pins: put this pin's position back first.
  if (SegmentCursor < Segments.size() && PartitionCursor < Segments[SegmentCursor]->SegmentPartitions.size())
    Segments[SegmentCursor]->SegmentPartitions[PartitionCursor]->ThePartition->NextElementPos = ElementPosition;
  while (SegmentCursor < Segments.size()) {
    const TrackSegment &Segment = *Segments[SegmentCursor];
    const std::vector<PartitionDataPtr> &Parts = Segment.SegmentPartitions;
    while (PartitionCursor < Parts.size()) {
      const PartitionPtr &Part = Parts[PartitionCursor]->ThePartition;
      for (KLVObjectPtr Element = Part->NextElement(); Element; Element = Part->NextElement())
        if (Element->TrackNumber() == Segment.TrackNumber) {
          ElementPosition = Part->NextElementPos;
          return Element;
        }
      if (++PartitionCursor < Parts.size()) Parts[PartitionCursor]->ThePartition->StartElements();
    }
    if (++SegmentCursor < Segments.size()) {
      PartitionCursor = 0;
      const std::vector<PartitionDataPtr> &Next = Segments[SegmentCursor]->SegmentPartitions;
      if (!Next.empty()) Next[0]->ThePartition->StartElements();
    }
  }
  return nullptr;
}

HRESULT CQMMxfDmxOutputPin::FillSample(IMFSample *Sample) {
  ScopedLock Hold(&OwnerCore->CursorLock);
  // The element, and where in its value this sample begins: clip-wrapped sound, and a seek into
  // a sound element, go on in the element until it is used up.
  if (!CurrentElement || PieceOffset >= static_cast<UInt64>(CurrentElement->GetLength())) {
    CurrentElement = NextEssenceElement();
    PieceOffset = 0;
  }
  if (!CurrentElement) return S_FALSE;
  const KLVObjectPtr Element = CurrentElement;
  UInt64 Wanted = static_cast<UInt64>(Element->GetLength()) - PieceOffset;
  if (PcmPieceBytes && Wanted > PcmPieceBytes) Wanted = PcmPieceBytes;
  MXFFilePtr File = Element->Source.File;
  if (!File || File->Seek(Element->GetLocation() + Element->GetKLSize() + static_cast<Int64>(PieceOffset)) != 0)
    return S_FALSE;
  // A length that claims more than the file holds reads what is there.
  const Length Left = File->BytesLeft();
  if (Left >= 0 && Wanted > static_cast<UInt64>(Left)) Wanted = static_cast<UInt64>(Left);
  if (Wanted == 0) return S_FALSE;
  // One sample's buffer holds at most 4 GiB - 1 bytes.
  if (Wanted > 0xFFFFFFFF) return E_OUTOFMEMORY;

  IMFMediaBuffer *Buffer = nullptr;
  HRESULT Result = Sample->ConvertToContiguousBuffer(&Buffer);
  if (FAILED(Result)) return Result;
  DWORD Max = 0;
  Buffer->GetMaxLength(&Max);
  if (Max < Wanted) {
    // An element longer than the track's buffer: read whole into a buffer made for it.
    IMFMediaBuffer *Own = nullptr;
    Result = MFCreateMemoryBuffer(static_cast<DWORD>(Wanted), &Own);
    if (SUCCEEDED(Result)) Result = Sample->RemoveAllBuffers();
    if (SUCCEEDED(Result)) Result = Sample->AddBuffer(Own);
    ReleaseAndClear(&Buffer);
    if (FAILED(Result)) {
      ReleaseAndClear(&Own);
      return Result;
    }
    Buffer = Own;
  }
  BYTE *Data = nullptr;
  Result = Buffer->Lock(&Data, nullptr, nullptr);
  if (FAILED(Result)) {
    ReleaseAndClear(&Buffer);
    return Result;
  }
  const UInt32 Got = File->ReadBytes(Data, static_cast<UInt32>(Wanted));
  PieceOffset += Got;
  const EssenceKindInfo *Rules = FindEssenceKind(PinKind);
  const WAVEFORMATEX *Wave = PinMediaType.formattype == FORMAT_WaveFormatEx && PinMediaType.cbFormat >= sizeof(WAVEFORMATEX)
                                 ? reinterpret_cast<const WAVEFORMATEX *>(PinMediaType.pbFormat)
                                 : nullptr;
  size_t Bytes = Got;
  if (Rules && Wave) Bytes = ConvertPcmSample(Rules->Conversion, Data, Got, StoredBits, Wave->wBitsPerSample, Wave->nChannels);
  const SampleRules Stamp = Rules ? RulesOfSample(*Rules, Data, Bytes) : SampleRules{};
  Result = Buffer->Unlock();
  if (FAILED(Result) || Got == 0) {
    ReleaseAndClear(&Buffer);
    return FAILED(Result) ? Result : S_FALSE;
  }

  Sample->SetUINT32(MFSampleExtension_Discontinuity, DiscontinuityPending ? 1 : 0);
  StampSample(Sample, Rules ? Rules->Clock : SampleClock::Unstamped, Stamp, Wave);
  Result = Buffer->SetCurrentLength(static_cast<DWORD>(Bytes));
  ReleaseAndClear(&Buffer);
  return Result;
}

void CQMMxfDmxOutputPin::StampSample(IMFSample *Sample, SampleClock Clock, const SampleRules &Stamp,
                                     const WAVEFORMATEX *Wave) {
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
    const UInt64 PerSecond = Wave && Wave->nAvgBytesPerSec ? Wave->nAvgBytesPerSec : 1;
    Start = static_cast<Int64>(Index * 10000000u / PerSecond + static_cast<UInt64>(TimeBase));
    End = static_cast<Int64>((Index + Stamp.Units) * 10000000u / PerSecond + static_cast<UInt64>(TimeBase));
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
