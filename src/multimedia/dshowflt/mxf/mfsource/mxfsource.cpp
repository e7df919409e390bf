// Creation, opening, the event generator and shutdown of the media source.
#include "mxfsource.h"

#include "mediatypefromam.h"
#include "mxfstream.h"
#include "nothrowcall.h"
#include "ownedcomptr.h"

#include "dmxcore.h"
#include "filereader.h"
#include "inputpin.h"
#include "mediatype.h"
#include "outputpin.h"
#include "streamreader.h"

#include <shlwapi.h>

#include <new>
#include <vector>

// The bases are constructed before the member SourceLock, so during this call the base may only
// keep the lock's address, not enter it.
MXFSource::MXFSource() : ComObject(1, &SourceLock) {}

// Runs the shutdown steps itself when the application never called Shutdown, and without the lock,
// since no reference is left. After them m_streamCount is 0.
MXFSource::~MXFSource() {
  if (m_state != STATE_SHUTDOWN) ShutdownSteps();
  for (int Index = 0; Index < m_streamCount; Index++)
    if (m_streams[Index]) m_streams[Index]->Release();
  // The core outlives Shutdown and goes only here, so code that still holds a reference to the
  // source can use the pointer from Core() after a shutdown.
  delete m_core;
}

// Each failure after construction releases the one reference, which runs the destructor on a
// half-made source; ShutdownSteps therefore has to cope with a null core and a null event queue.
HRESULT MXFSource::Create(MXFSource **Source) {
  if (!Source) return E_POINTER;
  *Source = nullptr;
  MXFSource *Made = new MXFSource();
  if (!Made) return E_OUTOFMEMORY;
  // The core's own parts are made with throwing new.
  HRESULT Result = MFHelpers::CallNoThrow([Made] {
    Made->m_core = new (std::nothrow) CQMMxfDmxCore(Made);
    return S_OK;
  });
  // A constructor that threw leaves m_core null, so this test covers a missing core as well as a
  // core without its input pin or meta tracks.
  if (!Made->m_core || !Made->m_core->GetInputPin() || !Made->m_core->GetMetaTracks()) Result = E_OUTOFMEMORY;
  if (SUCCEEDED(Result)) Result = MFCreateEventQueue(&Made->m_pEventQueue);
  if (FAILED(Result)) {
    Made->Release();
    return Result;
  }
  *Source = Made;
  return S_OK;
}

bool LocalPathFromSourceName(const WCHAR *Name, std::wstring &Path) {
  Path.clear();
  if (!Name || !*Name) return false;
  for (const WCHAR *Network : {L"http:", L"https:", L"ftp:"})
    if (StrCmpNIW(Name, Network, lstrlenW(Network)) == 0) return false;
  if (StrCmpNIW(Name, L"file:", 5) != 0) {
    Path = Name;
    return true;
  }
  // Decoding never lengthens a URL; a little room is left for the platform's own use.
  std::vector<WCHAR> Buffer(static_cast<size_t>(lstrlenW(Name)) + 16, 0);
  DWORD Length = static_cast<DWORD>(Buffer.size());
  if (FAILED(PathCreateFromUrlW(Name, Buffer.data(), &Length, 0)) || !Buffer[0]) return false;
  Path.assign(Buffer.data());
  return true;
}

// Leaves one reader in m_pReader with the reference it was created with; ShutdownSteps releases
// it. A path that does not open is no error: the byte stream is read instead.
HRESULT MXFSource::ChooseReader(IMFByteStream *Stream, const WCHAR *Name) {
  std::wstring Path;
  if (LocalPathFromSourceName(Name, Path)) {
    CFileReader *File = CFileReader::Open(Path.c_str());
    if (!File) return E_OUTOFMEMORY;
    if (File->IsOpen()) {
      m_pReader = File;
      return S_OK;
    }
    File->Release();
  }
  StreamReader *Reader = StreamReader::Create(Stream);
  if (!Reader) return E_OUTOFMEMORY;
  m_pReader = Reader;
  return S_OK;
}

// Works once per source: success ends in STATE_STOPPED, failure in STATE_SHUTDOWN, and a further
// call gets MF_E_INVALIDREQUEST either way. The streams must be built before the presentation
// descriptor, which is made from theirs.
HRESULT MXFSource::Open(IMFByteStream *Stream, const WCHAR *Name) {
  ScopedLock Guard(&SourceLock);
  if (m_state != STATE_CREATED) return MF_E_INVALIDREQUEST;
  // The file is read by code that allocates with throwing new.
  HRESULT Result = MFHelpers::CallNoThrow([&] {
    HRESULT Step = ChooseReader(Stream, Name);
    if (SUCCEEDED(Step)) Step = m_core->GetInputPin()->Connect(m_pReader);
    if (SUCCEEDED(Step)) {
      m_state = STATE_OPENING;
      Step = BuildStreams();
    }
    if (SUCCEEDED(Step)) Step = BuildPresentationDescriptor();
    return Step;
  });
  // Enters SourceLock a second time on this thread, so the lock has to stay recursive.
  if (FAILED(Result)) Shutdown();
  return Result;
}

HRESULT MXFSource::BuildStreams() {
  const LONG PinCount = m_core->GetPinCount();
  if (PinCount < 1) return MF_E_INVALID_FILE_FORMAT;
  // More tracks than streams: the file is refused whole, so pins and streams stay one to one.
  if (PinCount > MaxStreams) return MF_E_INVALID_FILE_FORMAT;
  HRESULT Result = S_OK;
  for (LONG Pin = m_streamCount; Pin < PinCount && SUCCEEDED(Result); Pin++) Result = BuildStream(Pin);
  return Result;
}

// Turns one pin into one stream: collects the pin's media types, makes a descriptor from them and
// hands that to a new MXFStream. The pin index doubles as stream identifier, and DoStart and
// DoRequestSample rely on this to get from an identifier back to its pin.
HRESULT MXFSource::BuildStream(LONG PinIndex) {
  CQMMxfDmxOutputPin *Pin = m_core->GetPin(PinIndex);
  if (!Pin) return E_UNEXPECTED;
  std::vector<IMFMediaType *> Types;
  HRESULT Result = S_OK;
  for (LONG Index = 0;; Index++) {
    MediaTypeRecord Record;
    // Any failure here counts as the end of the pin's list and leaves Result as it was; a type
    // that cannot be converted, in contrast, fails the whole stream.
    if (FAILED(Pin->GetMediaType(Index, &Record))) break;
    IMFMediaType *Type = nullptr;
    Result = MFCreateMediaType(&Type);
    if (SUCCEEDED(Result)) Result = InitMediaTypeFromRecord(Type, &Record);
    if (Type && SUCCEEDED(Result)) {
      try {
        Types.push_back(Type);
        // The vector now owns the reference. If push_back throws, Type is still set and is
        // released below.
        Type = nullptr;
      } catch (const std::bad_alloc &) {
        Result = E_OUTOFMEMORY;
      }
    }
    if (Type) Type->Release();
    if (FAILED(Result)) break;
  }
  if (SUCCEEDED(Result) && Types.empty()) Result = E_FAIL;

  IMFStreamDescriptor *Descriptor = nullptr;
  if (SUCCEEDED(Result))
    Result = MFCreateStreamDescriptor(static_cast<DWORD>(PinIndex), static_cast<DWORD>(Types.size()), Types.data(),
                                      &Descriptor);
  IMFMediaTypeHandler *Handler = nullptr;
  if (SUCCEEDED(Result)) Result = Descriptor->GetMediaTypeHandler(&Handler);
  // The pin's first type becomes the current one, so the order in which the pin offers its types
  // matters.
  if (SUCCEEDED(Result)) Result = Handler->SetCurrentMediaType(Types[0]);
  if (Handler) Handler->Release();
  for (IMFMediaType *Type : Types) Type->Release();

  if (SUCCEEDED(Result)) {
    HRESULT Made = S_OK;
    MXFStream *Stream = new MXFStream(this, Descriptor, static_cast<DWORD>(PinIndex), &Made);
    if (!Stream) Result = E_OUTOFMEMORY;
    if (Stream && FAILED(Made)) Result = Made;
    if (Stream && SUCCEEDED(Result) && m_streamCount >= MaxStreams) Result = E_FAIL;
    if (SUCCEEDED(Result)) {
      m_streams[m_streamCount] = Stream;
      // A byte is enough, as BuildStreams lets no pin index above 31 through.
      m_streamIds[m_streamCount] = static_cast<BYTE>(PinIndex);
      m_streamCount++;
    } else if (Stream) {
      Stream->Shutdown();
      Stream->Release();
    }
  }
  if (Descriptor) Descriptor->Release();
  return Result;
}

// Collects the streams' descriptors, selects the default streams and sets the duration. Only its
// success moves the source out of STATE_OPENING, after which Start and Stop are accepted.
HRESULT MXFSource::BuildPresentationDescriptor() {
  const LONG PinCount = m_core->GetPinCount();
  if (PinCount < 1 || PinCount != m_streamCount) return E_FAIL;
  IMFStreamDescriptor *Descriptors[MaxStreams] = {};
  HRESULT Result = S_OK;
  int Made = 0;
  // Made also counts the call that failed: if the third of five fails, Made is 3 and the release
  // loop below covers that slot too.
  for (; Made < m_streamCount && SUCCEEDED(Result); Made++)
    Result = m_streams[Made]->GetStreamDescriptor(&Descriptors[Made]);
  if (SUCCEEDED(Result))
    Result = MFCreatePresentationDescriptor(static_cast<DWORD>(m_streamCount), Descriptors, &m_pPresentationDescriptor);
  // The first video stream and the first audio stream are selected.
  for (const GUID *Major : {&MFMediaType_Video, &MFMediaType_Audio}) {
    // With streams video, audio, audio this selects 0 and 1 and leaves 2 unselected. A stream
    // whose type handler cannot be had keeps GUID_NULL and matches neither kind.
    for (int Index = 0; Index < m_streamCount && SUCCEEDED(Result); Index++) {
      IMFMediaTypeHandler *Handler = nullptr;
      GUID Found = GUID_NULL;
      if (SUCCEEDED(Descriptors[Index]->GetMediaTypeHandler(&Handler))) {
        Handler->GetMajorType(&Found);
        Handler->Release();
      }
      if (Found == *Major) {
        // SelectStream takes the position in the descriptor, not the stream identifier; the two
        // agree here because streams are built in pin order.
        Result = m_pPresentationDescriptor->SelectStream(static_cast<DWORD>(Index));
        break;
      }
    }
  }
  for (int Index = 0; Index < Made; Index++)
    if (Descriptors[Index]) Descriptors[Index]->Release();
  LONGLONG Duration = 0;
  if (SUCCEEDED(Result)) Result = m_core->GetDuration(&Duration);
  if (SUCCEEDED(Result)) Result = m_pPresentationDescriptor->SetUINT64(MF_PD_DURATION, static_cast<UINT64>(Duration));
  if (SUCCEEDED(Result)) m_state = STATE_STOPPED;
  return Result;
}

// The pointer is borrowed, without a reference. Null means an unknown identifier, or any
// identifier once shutdown has emptied the list.
MXFStream *MXFSource::FindStream(DWORD StreamId) {
  for (int Index = 0; Index < m_streamCount; Index++)
    if (m_streamIds[Index] == StreamId) return m_streams[Index];
  return nullptr;
}

STDMETHODIMP MXFSource::QueryInterface(REFIID Iid, void **Object) {
  static const QITAB Interfaces[] = {
      QITABENTMULTI(MXFSource, IMFMediaEventGenerator, IMFMediaSource),
      QITABENT(MXFSource, IMFMediaSource),
      QITABENT(MXFSource, IMFRateControl),
      QITABENT(MXFSource, IMFRateSupport),
      QITABENT(MXFSource, IMFGetService),
      {&IID_IQMFMxfSource, OFFSETOFCLASS(IQMFMxfSource, MXFSource)},
      {nullptr, 0},
  };
  return QISearch(this, Interfaces, Iid, Object);
}

// The caller gets a clone, so selecting streams in it does not change the source's own defaults;
// Start reads the selection from the descriptor passed to it.
STDMETHODIMP MXFSource::CreatePresentationDescriptor(IMFPresentationDescriptor **Descriptor) {
  if (!Descriptor) return E_POINTER;
  ScopedLock Guard(&SourceLock);
  if (m_state == STATE_CREATED || m_state == STATE_OPENING) return MF_E_NOT_INITIALIZED;
  HRESULT Result = CheckShutdown();
  return FAILED(Result) ? Result : m_pPresentationDescriptor->Clone(Descriptor);
}

STDMETHODIMP MXFSource::GetCharacteristics(DWORD *Characteristics) {
  if (!Characteristics) return E_POINTER;
  ScopedLock Guard(&SourceLock);
  HRESULT Result = CheckShutdown();
  if (SUCCEEDED(Result)) *Characteristics = MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_CAN_PAUSE;
  return Result;
}

// Expects SourceLock to be held, except from the destructor. The pins are unbound first, while the
// streams still exist.
void MXFSource::ShutdownSteps() {
  // The pins forget their streams: nothing of the core reaches a stream after this. A source
  // whose core could not be made has neither.
  for (LONG Index = 0; m_core && Index < m_core->GetPinCount(); Index++)
    if (CQMMxfDmxOutputPin *Pin = m_core->GetPin(Index)) Pin->BindStream(nullptr);
  // The streams are shut down, detached and let go here; one the application still holds
  // answers MF_E_SHUTDOWN from now on.
  for (int Index = 0; Index < m_streamCount; Index++) {
    m_streams[Index]->Shutdown();
    m_streams[Index]->DetachSource();
    MFHelpers::ReleaseAndClear(&m_streams[Index]);
  }
  m_streamCount = 0;
  // Shutting the queue down before its release completes a waiting BeginGetEvent with
  // MF_E_SHUTDOWN; a release alone would not end the wait.
  if (m_pEventQueue) m_pEventQueue->Shutdown();
  MFHelpers::ReleaseAndClear(&m_pEventQueue);
  MFHelpers::ReleaseAndClear(&m_pPresentationDescriptor);
  MFHelpers::ReleaseAndClear(&m_pReader);
  MFHelpers::ReleaseAndClear(&m_pCurrentOp);
  m_state = STATE_SHUTDOWN;
  m_shutDown = true;
}

// A second call changes nothing and returns MF_E_SHUTDOWN.
STDMETHODIMP MXFSource::Shutdown() {
  ScopedLock Guard(&SourceLock);
  HRESULT Result = CheckShutdown();
  if (FAILED(Result)) return Result;
  ShutdownSteps();
  return S_OK;
}
