// The media stream of one output pin: it pairs the application's requests (their tokens) with
// the samples the pin produces, asks its source for more when it runs low and sends end of stream
// once per start. Every method runs under the source's lock: the application's calls take it
// (with a reference to the source), the source's own calls come with it held.
//
// The stream holds no reference to its source, which holds one to each stream: a source
// released without Shutdown goes away (shutting its streams down and detaching them), and a
// stream the application still holds then answers MF_E_SHUTDOWN. Such a stream counts among the
// module's live objects, as the source does, so the module stays loaded while it lives.
#pragma once

#include "baseobject.h"
#include "comobject.h"
#include "critsec.h"
#include "demuxsink.h"
#include "eventgenerator.h"
#include "linklist.h"

#include <mfapi.h>
#include <mfidl.h>

class MXFSource;
class MXFStream;
typedef MFHelpers::EventGenerator<IMFMediaStream, MXFStream> MXFStreamEvents;

class MXFStream : public MFHelpers::BaseObject, public ComObject<MXFStreamEvents, IDemuxStreamSink> {
public:
  enum State { STATE_STOPPED = 2, STATE_PAUSED = 3, STATE_STARTED = 4, STATE_SHUTDOWN = 5 };

  // A stream with one reference, holding one to the descriptor and a plain pointer to the
  // source; Result is that of making its event queue.
  MXFStream(MXFSource *Source, IMFStreamDescriptor *Descriptor, DWORD StreamId, HRESULT *Result);

  // IUnknown (the count is ComObject's)
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;

  // IMFMediaEventGenerator: MXFStreamEvents, under SourceLock, MF_E_SHUTDOWN after Shutdown or
  // without a source; asking for an event and taking one count the ends of stream seen.

  // IMFMediaStream
  STDMETHODIMP GetMediaSource(IMFMediaSource **Source) override;
  STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor **Descriptor) override;
  STDMETHODIMP RequestSample(IUnknown *Token) override;

  // IDemuxStreamSink
  HRESULT AddSample(IMFSample *Sample) override;
  bool WantsMoreSamples() override;

  // The source's side.
  HRESULT SetEndOfStream();
  HRESULT SetActive(bool Active);
  bool IsActive() const { return m_active; }
  bool HasEnded() const { return m_ended; }
  State GetState() const { return m_state; }
  HRESULT Start(LONGLONG Position, bool Seek);
  HRESULT Pause();
  HRESULT Stop();
  HRESULT Shutdown();
  // After Shutdown, before the source goes: the stream forgets it.
  void DetachSource();

private:
  // The source shuts its streams down before it lets them go.
  ~MXFStream() override;

  // Holds the stream's source (a reference and its lock) for an application's call; holds
  // nothing when the source is detached or going, and the call then answers MF_E_SHUTDOWN.
  class SourceLock {
  public:
    explicit SourceLock(MXFStream *Stream);
    ~SourceLock();
    SourceLock(const SourceLock &) = delete;
    SourceLock &operator=(const SourceLock &) = delete;
    bool Holds() const { return Held != nullptr; }

  private:
    MXFSource *Held = nullptr;
  };

  friend MXFStreamEvents;
  typedef SourceLock EventGuard;
  HRESULT EventQueueReady(const EventGuard &Guard) const {
    return !Guard.Holds() || m_state == STATE_SHUTDOWN ? MF_E_SHUTDOWN : S_OK;
  }
  IMFMediaEventQueue *EventQueue() { return m_pEventQueue; }
  void OnEventWanted() { m_endsSeen = m_endsTaken; }

  HRESULT DeliverQueuedSamples();
  HRESULT QueueStreamEvent(MediaEventType Type, LONGLONG Position);
  void ClearQueues();
  void QueueErrorOnSource(HRESULT Status);
  // Counts the ends of stream the client has taken from the event queue.
  void OnEventTaken(IMFMediaEvent *Event);

  // The back pointer, and the lock under which it is read and cleared.
  CriticalSection m_backLock;
  MXFSource *m_pSource;
  IMFStreamDescriptor *m_pDescriptor;
  IMFMediaEventQueue *m_pEventQueue = nullptr;
  State m_state = STATE_STOPPED;
  bool m_active = false;
  bool m_ended = false;
  // End of stream sent for this start: MEEndOfStream and the stream-ended operation go out once.
  bool m_endSent = false;
  // MEEndOfStream events queued, those the client has taken (events leave in order) and those
  // it had taken when it last asked for an event, done with them: once it is done with the last,
  // requests are refused with MF_E_END_OF_STREAM.
  ULONG m_endsSent = 0;
  ULONG m_endsTaken = 0;
  ULONG m_endsSeen = 0;
  MFHelpers::ComPtrList<IMFSample, false> m_samples;
  MFHelpers::ComPtrList<IUnknown, true> m_tokens;
  DWORD m_streamId;
};
