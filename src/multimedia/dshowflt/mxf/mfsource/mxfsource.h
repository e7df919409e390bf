// The Media Foundation media source of one MXF file: one demultiplexer core, one stream per
// output pin, an event queue and the presentation descriptor. State changes and sample requests
// run as operations of its queue, one at a time, under the source lock.
#pragma once

#include "baseobject.h"
#include "comobject.h"
#include "critsec.h"
#include "demuxsink.h"
#include "eventgenerator.h"
#include "istreamreader.h"
#include "opqueue.h"
#include "qmfmxfsource.h"
#include "sourceop.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>

#include <atomic>
#include <string>

class CQMMxfDmxCore;
class MXFStream;

// The local path of a source name: a "file:" URL through the platform's URL conversion (escapes
// decoded, a host as a UNC path), any other name that is not a network name as it stands. False
// for network names ("http:", "https:", "ftp:") and for URLs that do not convert.
bool LocalPathFromSourceName(const WCHAR *Name, std::wstring &Path);

class MXFSource;
typedef MFHelpers::EventGenerator<IMFMediaSource, MXFSource> MXFSourceEvents;

class MXFSource : public MFHelpers::BaseObject,
                  public ComObject<OpQueue<SourceOp>, MXFSourceEvents, IMFRateControl, IMFRateSupport, IMFGetService,
                                   IQMFMxfSource, IDemuxSourceSink> {
public:
  enum State {
    STATE_CREATED = 0,
    STATE_OPENING = 1,
    STATE_STOPPED = 2,
    STATE_PAUSED = 3,
    STATE_STARTED = 4,
    STATE_SHUTDOWN = 5,
  };
  // A source holds at most this many streams; a file with more playable tracks does not open.
  static constexpr int MaxStreams = 32;

  // A new source with one reference, its core and its event queue.
  static HRESULT Create(MXFSource **Source);
  // Reads the file through a local reader when Name gives a path that opens, else through
  // Stream; builds the streams and the presentation descriptor. A failure shuts the source down.
  HRESULT Open(IMFByteStream *Stream, const WCHAR *Name);

  // IUnknown (the count is ComObject's). A stream's call takes its reference with TryAddRef:
  // the streams point at their source without holding it.
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;

  // IMFMediaEventGenerator: MXFSourceEvents, under the source lock, MF_E_SHUTDOWN after Shutdown.

  // IMFMediaSource
  STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor **Descriptor) override;
  STDMETHODIMP GetCharacteristics(DWORD *Characteristics) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Shutdown() override;
  STDMETHODIMP Start(IMFPresentationDescriptor *Descriptor, const GUID *TimeFormat,
                     const PROPVARIANT *StartPosition) override;
  STDMETHODIMP Stop() override;

  // IMFRateControl
  STDMETHODIMP SetRate(BOOL Thin, float Rate) override;
  STDMETHODIMP GetRate(BOOL *Thin, float *Rate) override;

  // IMFRateSupport
  STDMETHODIMP GetSlowestRate(MFRATE_DIRECTION Direction, BOOL Thin, float *Rate) override;
  STDMETHODIMP GetFastestRate(MFRATE_DIRECTION Direction, BOOL Thin, float *Rate) override;
  STDMETHODIMP IsRateSupported(BOOL Thin, float Rate, float *Nearest) override;

  // IMFGetService
  STDMETHODIMP GetService(REFGUID Service, REFIID Iid, void **Object) override;

  // IDispatch of IQMFMxfSource, through the registered type library.
  STDMETHODIMP GetTypeInfoCount(UINT *Count) override;
  STDMETHODIMP GetTypeInfo(UINT Index, LCID Locale, ITypeInfo **Info) override;
  STDMETHODIMP GetIDsOfNames(REFIID Reserved, LPOLESTR *Names, UINT Count, LCID Locale, DISPID *Ids) override;
  STDMETHODIMP Invoke(DISPID Member, REFIID Reserved, LCID Locale, WORD Flags, DISPPARAMS *Params, VARIANT *Result,
                      EXCEPINFO *Exception, UINT *ArgumentError) override;

  // IQMFMxfSource
  STDMETHODIMP get_ProductName(BSTR *pVal) override;
  STDMETHODIMP get_CompanyName(BSTR *pVal) override;
  STDMETHODIMP get_ProductVersionMajor(LONG *pVal) override;
  STDMETHODIMP get_ProductVersionMinor(LONG *pVal) override;
  STDMETHODIMP get_ProductVersionPatch(LONG *pVal) override;
  STDMETHODIMP get_ProductVersionBuild(LONG *pVal) override;
  STDMETHODIMP get_ProductVersionRelease(LONG *pVal) override;
  STDMETHODIMP get_ProductUID(BSTR *pVal) override;
  STDMETHODIMP get_MetaTracks(IQMFMxfSourceMetaTracks **pVal) override;

  // IDemuxSourceSink (the output pin being filled, inside a sample-request operation).
  HRESULT EndAllStreams() override;
  void QueueErrorEvent(HRESULT Status) override;

  // For the streams: the source lock, and the queue of their requests and ends.
  CriticalSection *Lock() { return &SourceLock; }
  HRESULT QueueStreamOperation(int Code, DWORD StreamId);

  State GetState() {
    ScopedLock Guard(&SourceLock);
    return m_state;
  }
  CQMMxfDmxCore *Core() { return m_core; }

protected:
  HRESULT RunOperation(SourceOp *Op) override;
  HRESULT CanRunOperation(SourceOp *Op) override;

private:
  friend MXFSourceEvents;
  struct EventGuard {
    explicit EventGuard(MXFSource *Source) : Held(&Source->SourceLock) {}
    ScopedLock Held;
  };
  HRESULT EventQueueReady(const EventGuard &) const { return CheckShutdown(); }
  IMFMediaEventQueue *EventQueue() { return m_pEventQueue; }

  MXFSource();
  ~MXFSource() override;

  HRESULT ChooseReader(IMFByteStream *Stream, const WCHAR *Name);
  HRESULT BuildStreams();
  HRESULT BuildStream(LONG PinIndex);
  HRESULT BuildPresentationDescriptor();
  HRESULT CheckPresentationDescriptor(IMFPresentationDescriptor *Descriptor);
  HRESULT CheckShutdown() const { return m_state == STATE_SHUTDOWN ? MF_E_SHUTDOWN : S_OK; }
  void ShutdownSteps();
  MXFStream *FindStream(DWORD StreamId);

  HRESULT DoStart(StartOp *Op);
  HRESULT DoPause();
  HRESULT DoStop();
  HRESULT DoRequestSample(SourceOp *Op);
  HRESULT DoStreamEnded(SourceOp *Op);
  HRESULT FinishOperation(SourceOp *Op);

  template <class T> HRESULT AutomationGet(T *Out, HRESULT (CQMMxfDmxCore::*Getter)(T *));

  CriticalSection SourceLock;
  State m_state = STATE_CREATED;
  // Set with m_state's STATE_SHUTDOWN, for the rate calls, which take no source lock (a request
  // holds it through its file reads).
  std::atomic<bool> m_shutDown{false};
  IMFMediaEventQueue *m_pEventQueue = nullptr;
  IMFPresentationDescriptor *m_pPresentationDescriptor = nullptr;
  IStreamReader *m_pReader = nullptr;
  MXFStream *m_streams[MaxStreams] = {};
  BYTE m_streamIds[MaxStreams] = {};
  int m_streamCount = 0;
  LONG m_pendingEndOfStream = 0;
  // Starts run so far: a stream's end counts only for the start it was sent in.
  ULONG m_startNumber = 0;
  SourceOp *m_pCurrentOp = nullptr;
  // The stream whose sample request is running (its pin reports the end of its data).
  MXFStream *m_pRequestingStream = nullptr;
  CQMMxfDmxCore *m_core = nullptr;
};
