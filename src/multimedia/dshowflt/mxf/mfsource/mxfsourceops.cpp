// The media source's requests and the operations they queue: start, pause, stop, sample
// requests and stream ends, run one at a time under the source lock.
#include "mxfsource.h"

#include "mxfstream.h"
#include "nothrowcall.h"
#include "ownedcomptr.h"

#include "assertion.h"
#include "dmxcore.h"
#include "outputpin.h"
#include "trace.h"

#include <new>

namespace {

HRESULT QueueEventWithPosition(IMFMediaEventQueue *Queue, MediaEventType Type, HRESULT Status, LONGLONG Position,
                               const LONGLONG *ActualStart) {
  PROPVARIANT Value;
  PropVariantInit(&Value);
  Value.vt = VT_I8;
  Value.hVal.QuadPart = Position;
  IMFMediaEvent *Event = nullptr;
  HRESULT Result = MFCreateMediaEvent(Type, GUID_NULL, Status, &Value, &Event);
  if (SUCCEEDED(Result) && ActualStart)
    Result = Event->SetUINT64(MF_EVENT_SOURCE_ACTUAL_START, static_cast<UINT64>(*ActualStart));
  if (SUCCEEDED(Result)) Result = Queue->QueueEvent(Event);
  if (Event) Event->Release();
  PropVariantClear(&Value);
  return Result;
}

} // namespace

STDMETHODIMP MXFSource::Start(IMFPresentationDescriptor *Descriptor, const GUID *TimeFormat,
                              const PROPVARIANT *StartPosition) {
  if (!Descriptor || !StartPosition) return E_INVALIDARG;
  if (TimeFormat && *TimeFormat != GUID_NULL) return MF_E_UNSUPPORTED_TIME_FORMAT;
  if (StartPosition->vt != VT_I8 && StartPosition->vt != VT_EMPTY) return MF_E_UNSUPPORTED_TIME_FORMAT;
  ScopedLock Guard(&SourceLock);
  if (m_state == STATE_CREATED || m_state == STATE_OPENING) return MF_E_NOT_INITIALIZED;
  HRESULT Result = CheckShutdown();
  if (SUCCEEDED(Result)) Result = CheckPresentationDescriptor(Descriptor);
  if (FAILED(Result)) return Result;
  StartOp *Op = StartOp::Create(Descriptor, StartPosition);
  if (!Op) return E_OUTOFMEMORY;
  Result = AddOperation(Op);
  Op->Release();
  return Result;
}

HRESULT MXFSource::CheckPresentationDescriptor(IMFPresentationDescriptor *Descriptor) {
  const LONG PinCount = m_core->GetPinCount();
  if (PinCount < 1) return E_UNEXPECTED;
  DWORD Count = 0;
  HRESULT Result = Descriptor->GetStreamDescriptorCount(&Count);
  if (FAILED(Result)) return Result;
  if (Count != static_cast<DWORD>(PinCount)) return E_INVALIDARG;
  bool AnySelected = false;
  for (DWORD Index = 0; Index < Count && SUCCEEDED(Result); Index++) {
    BOOL Selected = FALSE;
    IMFStreamDescriptor *Stream = nullptr;
    Result = Descriptor->GetStreamDescriptorByIndex(Index, &Selected, &Stream);
    if (Stream) Stream->Release();
    if (Selected) AnySelected = true;
  }
  if (FAILED(Result)) return Result;
  return AnySelected ? S_OK : E_INVALIDARG;
}

STDMETHODIMP MXFSource::Pause() {
  ScopedLock Guard(&SourceLock);
  HRESULT Result = CheckShutdown();
  return FAILED(Result) ? Result : QueueSimpleOperation(SourceOp::OP_PAUSE);
}

STDMETHODIMP MXFSource::Stop() {
  ScopedLock Guard(&SourceLock);
  if (m_state == STATE_CREATED || m_state == STATE_OPENING) return MF_E_NOT_INITIALIZED;
  HRESULT Result = CheckShutdown();
  return FAILED(Result) ? Result : QueueSimpleOperation(SourceOp::OP_STOP);
}

HRESULT MXFSource::QueueStreamOperation(int Code, DWORD StreamId) {
  ScopedLock Guard(&SourceLock);
  SourceOp *Op = SourceOp::Create(Code, StreamId);
  if (!Op) return E_OUTOFMEMORY;
  HRESULT Result = S_OK;
  if (Code == SourceOp::OP_STREAM_ENDED) {
    // An end may wait in the queue behind a new start: it carries the start it belongs to.
    PROPVARIANT Start;
    PropVariantInit(&Start);
    Start.vt = VT_UI4;
    Start.ulVal = m_startNumber;
    Result = Op->SetData(Start);
  }
  if (SUCCEEDED(Result)) Result = AddOperation(Op);
  Op->Release();
  return Result;
}

HRESULT MXFSource::CanRunOperation(SourceOp *) { return m_pCurrentOp ? MF_E_NOTACCEPTING : S_OK; }

HRESULT MXFSource::RunOperation(SourceOp *Op) {
  ScopedLock Guard(&SourceLock);
  if (m_state == STATE_SHUTDOWN) return S_OK;
  HRESULT Result = CanRunOperation(Op);
  if (FAILED(Result)) return Result;
  m_pCurrentOp = Op;
  Op->AddRef();
  // Whatever the operation throws, it finishes: else no further operation would run.
  Result = MFHelpers::CallNoThrow([&] {
    switch (Op->Op()) {
    case SourceOp::OP_START:
      return DoStart(static_cast<StartOp *>(Op));
    case SourceOp::OP_PAUSE:
      return DoPause();
    case SourceOp::OP_STOP:
      return DoStop();
    case SourceOp::OP_REQUEST_SAMPLE:
      return DoRequestSample(Op);
    case SourceOp::OP_STREAM_ENDED:
      return DoStreamEnded(Op);
    default:
      return E_UNEXPECTED;
    }
  });
  // State changes report their failures in their own events.
  const int Code = Op->Op();
  const bool StateChange = Code == SourceOp::OP_START || Code == SourceOp::OP_PAUSE || Code == SourceOp::OP_STOP;
  if (FAILED(Result) && !StateChange && m_state != STATE_SHUTDOWN) QueueEvent(MEError, GUID_NULL, Result, nullptr);
  const HRESULT Finished = FinishOperation(Op);
  return FAILED(Result) ? Result : Finished;
}

HRESULT MXFSource::FinishOperation(SourceOp *Op) {
  QM_ASSERT(Op == m_pCurrentOp);
  if (Op != m_pCurrentOp) return E_FAIL;
  MFHelpers::ReleaseAndClear(&m_pCurrentOp);
  return ScheduleNext();
}

HRESULT MXFSource::DoStart(StartOp *Op) {
  IMFPresentationDescriptor *Descriptor = nullptr;
  HRESULT Result = Op->GetPresentationDescriptor(&Descriptor);
  const PROPVARIANT &Position = Op->Data();
  LONGLONG Start = 0;
  bool Seek = false;
  bool ActualStart = false;
  if (Position.vt == VT_I8) {
    Start = Position.hVal.QuadPart;
    // From stopped a start at any position is a start, not a seek: clients that start a stopped
    // source wait for MESourceStarted (Wine's source reader starts again and again without it).
    Seek = m_state != STATE_STOPPED;
  } else if (m_state != STATE_STOPPED) {
    // Going on where the source stands.
    m_core->GetPositions(&Start);
    ActualStart = true;
  }

  // Which streams this start selects, and whether each was paused before it.
  MXFStream *Selected[MaxStreams] = {};
  DWORD SelectedIds[MaxStreams] = {};
  bool GoesOn[MaxStreams] = {};
  int SelectedCount = 0;
  m_pendingEndOfStream = 0;
  m_startNumber++;
  DWORD Count = 0;
  if (SUCCEEDED(Result)) Result = Descriptor->GetStreamDescriptorCount(&Count);
  for (DWORD Index = 0; Index < Count && SUCCEEDED(Result); Index++) {
    BOOL IsSelected = FALSE;
    IMFStreamDescriptor *StreamDescriptor = nullptr;
    DWORD Id = 0;
    Result = Descriptor->GetStreamDescriptorByIndex(Index, &IsSelected, &StreamDescriptor);
    if (SUCCEEDED(Result)) Result = StreamDescriptor->GetStreamIdentifier(&Id);
    if (StreamDescriptor) StreamDescriptor->Release();
    MXFStream *Stream = SUCCEEDED(Result) ? FindStream(Id) : nullptr;
    if (SUCCEEDED(Result) && !Stream) Result = E_INVALIDARG;
    if (FAILED(Result)) break;
    const bool WasActive = Stream->IsActive();
    Stream->SetActive(IsSelected != FALSE);
    if (!IsSelected) continue;
    m_pendingEndOfStream++;
    // A stream that was playing or paused goes on where its pin stands unless this is a seek.
    GoesOn[SelectedCount] = WasActive && (Stream->GetState() == MXFStream::STATE_PAUSED ||
                                          Stream->GetState() == MXFStream::STATE_STARTED);
    SelectedIds[SelectedCount] = Id;
    Selected[SelectedCount++] = Stream;
    Result = m_pEventQueue->QueueEventParamUnk(WasActive ? MEUpdatedStream : MENewStream, GUID_NULL, S_OK,
                                               static_cast<IMFMediaStream *>(Stream));
  }

  // The core moves its pins only when the position changes; a pin bound below without being
  // moved would start its clock where it stood last, away from its cursor. A start at a position
  // moves them all even to where the core stands, so that one pin that cannot reach it sends
  // every pin to the start, as any seek does, and the events say so.
  LONGLONG Before = 0;
  m_core->GetPositions(&Before);
  const bool AtPosition = Position.vt == VT_I8;
  const bool PinsMoved = AtPosition || Start != Before;
  if (SUCCEEDED(Result))
    Result = MFHelpers::CallNoThrow(
        [&] { return AtPosition ? m_core->MoveEveryPin(&Start) : m_core->SetPositions(&Start); });
  if (SUCCEEDED(Result)) {
    if (Seek) {
      PROPVARIANT Value;
      PropVariantInit(&Value);
      Value.vt = VT_I8;
      Value.hVal.QuadPart = Start;
      Result = QueueEvent(MESourceSeeked, GUID_NULL, S_OK, &Value);
    } else {
      Result = QueueEventWithPosition(m_pEventQueue, MESourceStarted, S_OK, Start, ActualStart ? &Start : nullptr);
    }
  }

  for (int Index = 0; Index < SelectedCount && SUCCEEDED(Result); Index++) {
    MXFStream *Stream = Selected[Index];
    Result = Stream->Start(Start, Seek);
    // Binding restarts the pin's clock at its track time: only for a seek or a stream that was
    // stopped, else a stream started again while playing would restart its times mid-track. A
    // pin the core did not move (a stream that joins, a seek to where the source stands) is
    // moved to the start's position first.
    if (SUCCEEDED(Result) && !(GoesOn[Index] && !Seek)) {
      CQMMxfDmxOutputPin *Pin = m_core->GetPin(static_cast<LONG>(SelectedIds[Index]));
      if (Pin && !PinsMoved) Result = MFHelpers::CallNoThrow([&] { return m_core->SeekPin(Pin, Start); });
      if (Pin && SUCCEEDED(Result)) Pin->BindStream(Stream);
    }
  }
  if (Descriptor) Descriptor->Release();
  // A start that failed keeps the source's state (streams it started or pins it bound stay so);
  // its MESourceStarted carries the failure.
  if (SUCCEEDED(Result))
    m_state = STATE_STARTED;
  else
    QueueEventWithPosition(m_pEventQueue, MESourceStarted, Result, Start, nullptr);
  return Result;
}

HRESULT MXFSource::DoPause() {
  HRESULT Result = S_OK;
  if (m_state == STATE_STARTED) {
    for (int Index = 0; Index < m_streamCount && SUCCEEDED(Result); Index++)
      if (m_streams[Index]->IsActive()) Result = m_streams[Index]->Pause();
  } else {
    Result = MF_E_INVALID_STATE_TRANSITION;
  }
  m_state = STATE_PAUSED;
  m_pEventQueue->QueueEventParamVar(MESourcePaused, GUID_NULL, Result, nullptr);
  return Result;
}

HRESULT MXFSource::DoStop() {
  HRESULT Result = S_OK;
  for (int Index = 0; Index < m_streamCount && SUCCEEDED(Result); Index++)
    if (m_streams[Index]->IsActive()) Result = m_streams[Index]->Stop();
  m_state = STATE_STOPPED;
  m_pEventQueue->QueueEventParamVar(MESourceStopped, GUID_NULL, Result, nullptr);
  return Result;
}

HRESULT MXFSource::DoRequestSample(SourceOp *Op) {
  CQMMxfDmxOutputPin *Pin = m_core->GetPin(static_cast<LONG>(Op->StreamId()));
  MXFStream *Stream = FindStream(Op->StreamId());
  // A request queued before a stop or a deselection finds its stream wanting nothing: the pin's
  // cursor is left where it stands.
  if (!Pin || !Stream || !Stream->WantsMoreSamples()) return S_OK;
  m_pRequestingStream = Stream;
  const HRESULT Result = MFHelpers::CallNoThrow([Pin] { return Pin->ProcessRequest(); });
  // A failure the pin has not ended the stream for (a sample it could not make, an allocation
  // that threw) would leave the stream waiting for ever with its requests: it ends here, and
  // the failure goes out as the request's error event.
  const bool LeftWaiting = FAILED(Result) && !Stream->HasEnded();
  if (LeftWaiting) EndAllStreams();
  m_pRequestingStream = nullptr;
  if (Result != S_OK) TraceFailure("\nProcess failed: 0x%08X", Result);
  return LeftWaiting ? Result : S_OK;
}

HRESULT MXFSource::DoStreamEnded(SourceOp *Op) {
  // An end sent before the last start ran is that of a start which is over; it must not use up
  // the new start's count.
  const PROPVARIANT &Start = Op->Data();
  if (Start.vt != VT_UI4 || Start.ulVal != m_startNumber) return S_OK;
  // Never below zero: a stream reports its end once per start, and only the streams this start
  // selected are counted.
  if (m_pendingEndOfStream <= 0) return S_OK;
  if (--m_pendingEndOfStream == 0) return m_pEventQueue->QueueEventParamVar(MEEndOfPresentation, GUID_NULL, S_OK, nullptr);
  return S_OK;
}

HRESULT MXFSource::EndAllStreams() {
  ScopedLock Guard(&SourceLock);
  // The pin being filled has come to the end of its own data: its stream ends; the others go on
  // to the ends of theirs.
  if (m_pRequestingStream) return m_pRequestingStream->IsActive() ? m_pRequestingStream->SetEndOfStream() : S_OK;
  HRESULT Result = S_OK;
  for (int Index = 0; Index < m_streamCount && SUCCEEDED(Result); Index++)
    if (m_streams[Index]->IsActive()) Result = m_streams[Index]->SetEndOfStream();
  return Result;
}

void MXFSource::QueueErrorEvent(HRESULT Status) {
  ScopedLock Guard(&SourceLock);
  if (m_state != STATE_SHUTDOWN) QueueEvent(MEError, GUID_NULL, Status, nullptr);
}
