#include "mxfstream.h"

#include "mxfsource.h"

#include "assertion.h"
#include "ownedcomptr.h"

#include <mferror.h>
#include <shlwapi.h>

MXFStream::SourceLock::SourceLock(MXFStream *Stream) {
  {
    // The back pointer holds no reference: a source whose last one has gone is not taken.
    ScopedLock Guard(&Stream->m_backLock);
    if (Stream->m_pSource && Stream->m_pSource->TryAddRef()) Held = Stream->m_pSource;
  }
  if (Held) Held->Lock()->Lock();
}

MXFStream::SourceLock::~SourceLock() {
  if (!Held) return;
  Held->Lock()->Unlock();
  Held->Release();
}

MXFStream::MXFStream(MXFSource *Source, IMFStreamDescriptor *Descriptor, DWORD StreamId, HRESULT *Result)
    : ComObject(1), m_pSource(Source), m_pDescriptor(Descriptor), m_streamId(StreamId) {
  QM_ASSERT(Source != nullptr);
  QM_ASSERT(Descriptor != nullptr);
  if (m_pDescriptor) m_pDescriptor->AddRef();
  const HRESULT Made = MFCreateEventQueue(&m_pEventQueue);
  if (Result) *Result = Made;
}

MXFStream::~MXFStream() {
  QM_ASSERT_FATAL(m_state == STATE_SHUTDOWN);
  ClearQueues();
  if (m_pDescriptor) m_pDescriptor->Release();
  if (m_pEventQueue) m_pEventQueue->Release();
}

void MXFStream::DetachSource() {
  ScopedLock Guard(&m_backLock);
  m_pSource = nullptr;
}

STDMETHODIMP MXFStream::QueryInterface(REFIID Iid, void **Object) {
  static const QITAB Interfaces[] = {
      QITABENT(MXFStream, IMFMediaEventGenerator),
      QITABENT(MXFStream, IMFMediaStream),
      {nullptr, 0},
  };
  return QISearch(this, Interfaces, Iid, Object);
}

void MXFStream::OnEventTaken(IMFMediaEvent *Event) {
  MediaEventType Type = MEUnknown;
  if (!Event || FAILED(Event->GetType(&Type)) || Type != MEEndOfStream) return;
  SourceLock Guard(this);
  if (Guard.Holds()) m_endsTaken++;
}

STDMETHODIMP MXFStream::GetMediaSource(IMFMediaSource **Source) {
  if (!Source) return E_POINTER;
  SourceLock Guard(this);
  if (!Guard.Holds() || m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  return m_pSource->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source));
}

STDMETHODIMP MXFStream::GetStreamDescriptor(IMFStreamDescriptor **Descriptor) {
  if (!Descriptor) return E_POINTER;
  SourceLock Guard(this);
  // Shut down first: shutdown lets the descriptor go.
  if (!Guard.Holds() || m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  if (!m_pDescriptor) return E_UNEXPECTED;
  *Descriptor = m_pDescriptor;
  m_pDescriptor->AddRef();
  return S_OK;
}

STDMETHODIMP MXFStream::RequestSample(IUnknown *Token) {
  SourceLock Guard(this);
  if (!Guard.Holds() || m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  // After the end the platform's contract is this answer and no event (an error event would
  // stop a session). A client learns of the end from MEEndOfStream only: one that asks before
  // it has taken that event and come back for the next (it asks as soon as each sample arrives,
  // or handles the end on another thread) has its request taken like one that reaches the pin
  // at its end. Wine's source reader counts a refusal in that gap as an error of the stream.
  if (m_active && m_state != STATE_STOPPED && m_ended && m_samples.IsEmpty() && m_endSent &&
      m_endsSeen >= m_endsSent)
    return MF_E_END_OF_STREAM;
  HRESULT Result = S_OK;
  if (m_state == STATE_STOPPED || !m_active)
    Result = MF_E_INVALIDREQUEST;
  else {
    Result = m_tokens.InsertBack(Token);
    if (SUCCEEDED(Result)) Result = DeliverQueuedSamples();
  }
  if (FAILED(Result)) return m_pSource->QueueEvent(MEError, GUID_NULL, Result, nullptr);
  return Result;
}

HRESULT MXFStream::AddSample(IMFSample *Sample) {
  // A stopped or deselected stream takes no sample: one read for a request that ran after a
  // stop would otherwise come out first after the next start.
  if (!m_active || m_state == STATE_STOPPED || m_state == STATE_SHUTDOWN) return S_FALSE;
  const HRESULT Result = m_samples.InsertBack(Sample);
  if (FAILED(Result)) return Result;
  DeliverQueuedSamples();
  return S_OK;
}

bool MXFStream::WantsMoreSamples() {
  return m_active && m_state != STATE_STOPPED && m_state != STATE_SHUTDOWN && !m_ended && m_samples.GetCount() < 2;
}

HRESULT MXFStream::SetEndOfStream() {
  m_ended = true;
  return DeliverQueuedSamples();
}

HRESULT MXFStream::SetActive(bool Active) {
  if (Active == m_active) return S_OK;
  m_active = Active;
  if (!Active) ClearQueues();
  return S_OK;
}

HRESULT MXFStream::QueueStreamEvent(MediaEventType Type, LONGLONG Position) {
  PROPVARIANT Value;
  PropVariantInit(&Value);
  Value.vt = VT_I8;
  Value.hVal.QuadPart = Position;
  const HRESULT Result = m_pEventQueue->QueueEventParamVar(Type, GUID_NULL, S_OK, &Value);
  PropVariantClear(&Value);
  return Result;
}

HRESULT MXFStream::Start(LONGLONG Position, bool Seek) {
  if (m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  HRESULT Result;
  if (Seek) {
    Result = QueueStreamEvent(MEStreamSeeked, Position);
    // Samples read before the seek belong to the old position; waiting requests stay.
    m_samples.Clear();
  } else {
    Result = QueueStreamEvent(MEStreamStarted, Position);
  }
  m_ended = false;
  m_endSent = false;
  if (SUCCEEDED(Result)) {
    m_state = STATE_STARTED;
    // Requests made while paused or before a seek wait for samples: after a seek none is left,
    // and this asks the source for the new position's (the request runs after the start, once
    // the pin is bound again).
    DeliverQueuedSamples();
  }
  return Result;
}

HRESULT MXFStream::Pause() {
  if (m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  m_state = STATE_PAUSED;
  return m_pEventQueue->QueueEventParamVar(MEStreamPaused, GUID_NULL, S_OK, nullptr);
}

HRESULT MXFStream::Stop() {
  if (m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  ClearQueues();
  m_state = STATE_STOPPED;
  return m_pEventQueue->QueueEventParamVar(MEStreamStopped, GUID_NULL, S_OK, nullptr);
}

HRESULT MXFStream::Shutdown() {
  if (m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  m_state = STATE_SHUTDOWN;
  if (m_pEventQueue) m_pEventQueue->Shutdown();
  ClearQueues();
  MFHelpers::ReleaseAndClear(&m_pDescriptor);
  MFHelpers::ReleaseAndClear(&m_pEventQueue);
  return S_OK;
}

void MXFStream::ClearQueues() {
  m_samples.Clear();
  m_tokens.Clear();
}

void MXFStream::QueueErrorOnSource(HRESULT Status) {
  if (m_state != STATE_SHUTDOWN && m_pSource) m_pSource->QueueEvent(MEError, GUID_NULL, Status, nullptr);
}

HRESULT MXFStream::DeliverQueuedSamples() {
  if (m_state != STATE_STARTED) return S_OK;
  HRESULT Result = S_OK;
  while (SUCCEEDED(Result) && !m_samples.IsEmpty() && !m_tokens.IsEmpty()) {
    IMFSample *Sample = nullptr;
    IUnknown *Token = nullptr;
    Result = m_samples.RemoveFront(&Sample);
    if (SUCCEEDED(Result)) Result = m_tokens.RemoveFront(&Token);
    if (SUCCEEDED(Result) && Token) Result = Sample->SetUnknown(MFSampleExtension_Token, Token);
    if (SUCCEEDED(Result)) Result = m_pEventQueue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, Sample);
    if (Token) Token->Release();
    if (Sample) Sample->Release();
  }
  if (SUCCEEDED(Result)) {
    if (m_samples.IsEmpty() && m_ended) {
      // However often the delivery runs after the end, the end goes out once per start.
      if (!m_endSent) {
        m_endSent = true;
        Result = m_pEventQueue->QueueEventParamVar(MEEndOfStream, GUID_NULL, S_OK, nullptr);
        if (SUCCEEDED(Result)) m_endsSent++;
        if (SUCCEEDED(Result)) Result = m_pSource->QueueStreamOperation(SourceOp::OP_STREAM_ENDED, m_streamId);
      }
    } else if (WantsMoreSamples()) {
      Result = m_pSource->QueueStreamOperation(SourceOp::OP_REQUEST_SAMPLE, m_streamId);
    }
  }
  if (FAILED(Result)) QueueErrorOnSource(Result);
  return S_OK;
}
