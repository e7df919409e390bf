// The floor of a media source's cost per sample under Media Foundation: every sample of a file
// through the source reader over our media source, then the same streams (their native types)
// and the same sample sizes and times from a minimal source of this file that hands them out
// from memory, answering each request at once on the caller's thread, through the same reader
// in the same order. Prints both and their ratio. Run under Wine (memory_source.sh).
#include "mxfsource.h"

#include "core/dictionary.h"

#include "readall.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One recorded sample without its data. Size is the total over its buffers in bytes; Time and
// Duration are in Media Foundation's units of 100 nanoseconds, so 400000 is 40 ms.
struct SampleShape {
  DWORD Size;
  LONGLONG Time;
  LONGLONG Duration;
};

// The counting, the interfaces and the event queue that a source and its streams share.
template <class Interface> class EventGenerator : public Interface {
public:
  explicit EventGenerator(REFIID Own) : OwnIid(Own) { MFCreateEventQueue(&Queue); }
  virtual ~EventGenerator() {
    if (Queue) Queue->Release();
  }

  // Own is the one interface beyond the two common ones that an object answers to: a stream asked
  // for IID_IMFMediaSource gives E_NOINTERFACE and a null pointer. One cast serves the three
  // accepted identifiers because they lie on a single inheritance chain.
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (!Object) return E_POINTER;
    if (Iid == IID_IUnknown || Iid == IID_IMFMediaEventGenerator || Iid == OwnIid) {
      *Object = static_cast<Interface *>(this);
      this->AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&Count); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because Count is gone once the object has deleted itself.
    const LONG Left = InterlockedDecrement(&Count);
    if (Left == 0) delete this;
    return Left;
  }
  // No lock is held while the queue waits, so a blocking GetEvent on one thread does not keep
  // another from queueing the event it waits for.
  STDMETHODIMP GetEvent(DWORD Flags, IMFMediaEvent **Event) override { return Queue->GetEvent(Flags, Event); }
  STDMETHODIMP BeginGetEvent(IMFAsyncCallback *Callback, IUnknown *State) override {
    return Queue->BeginGetEvent(Callback, State);
  }
  STDMETHODIMP EndGetEvent(IMFAsyncResult *Result, IMFMediaEvent **Event) override {
    return Queue->EndGetEvent(Result, Event);
  }
  STDMETHODIMP QueueEvent(MediaEventType Type, REFGUID Extended, HRESULT Status, const PROPVARIANT *Value) override {
    return Queue->QueueEventParamVar(Type, Extended, Status, Value);
  }

protected:
  IMFMediaEventQueue *Queue = nullptr;

private:
  // The creator owns this first reference and must give it back with Release; MemorySource does so
  // for its streams in its destructor.
  LONG Count = 1;
  const IID OwnIid;
};

class MemorySource;

// One stream: its samples' sizes and times, each request answered with a new sample whose
// buffer is filled from one block of memory.
class MemoryStream final : public EventGenerator<IMFMediaStream> {
public:
  MemoryStream(MemorySource *Owner, IMFStreamDescriptor *Descriptor, std::vector<SampleShape> Shapes,
               const BYTE *Memory);
  ~MemoryStream();

  STDMETHODIMP GetMediaSource(IMFMediaSource **Source) override;
  STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor **Descriptor) override {
    if (!Descriptor) return E_POINTER;
    *Descriptor = StreamDescriptor;
    StreamDescriptor->AddRef();
    return S_OK;
  }
  STDMETHODIMP RequestSample(IUnknown *Token) override;

  void Start(bool Again);
  void Shutdown() { Queue->Shutdown(); }
  // Next counts the samples handed out, so with 3 shapes this turns true during the third request.
  // A stream without shapes is ended from the beginning.
  bool Ended() const { return Next >= Shapes.size(); }

private:
  // Not counted: the source already holds a reference to each stream, and a counted pointer back
  // would keep both alive for good.
  MemorySource *Source;
  IMFStreamDescriptor *StreamDescriptor;
  std::vector<SampleShape> Shapes;
  // Borrowed from the caller. It must outlive the stream and hold at least as many bytes as the
  // largest Size in Shapes, since RequestSample copies from its start without checking.
  const BYTE *Memory;
  size_t Next = 0;
};

class MemorySource final : public EventGenerator<IMFMediaSource> {
public:
  // Streams of the given native types and sample shapes; Memory holds the largest sample.
  MemorySource(const std::vector<IMFMediaType *> &Types, const std::vector<std::vector<SampleShape>> &Shapes,
               const BYTE *Memory)
      : EventGenerator<IMFMediaSource>(IID_IMFMediaSource) {
    InitializeCriticalSection(&Lock);
    std::vector<IMFStreamDescriptor *> Descriptors;
    for (size_t i = 0; i < Types.size(); i++) {
      IMFStreamDescriptor *Descriptor = nullptr;
      IMFMediaType *Type = Types[i];
      // The stream identifier is the index into Types, and Shapes[i] must describe the same stream
      // as Types[i]; the two vectors need equal lengths.
      MFCreateStreamDescriptor(static_cast<DWORD>(i), 1, &Type, &Descriptor);
      IMFMediaTypeHandler *Handler = nullptr;
      Descriptor->GetMediaTypeHandler(&Handler);
      Handler->SetCurrentMediaType(Type);
      Handler->Release();
      Descriptors.push_back(Descriptor);
      // The stream takes its own reference to the descriptor, so the loop below can release the
      // one from creation once the presentation descriptor has been built.
      Streams.push_back(new MemoryStream(this, Descriptor, Shapes[i], Memory));
    }
    MFCreatePresentationDescriptor(static_cast<DWORD>(Descriptors.size()), Descriptors.data(), &Presentation);
    for (size_t i = 0; i < Descriptors.size(); i++) {
      // Selection is set on the descriptor that callers get clones of, so each clone starts with
      // its streams selected.
      Presentation->SelectStream(static_cast<DWORD>(i));
      Descriptors[i]->Release();
    }
  }
  ~MemorySource() {
    for (MemoryStream *Stream : Streams) Stream->Release();
    if (Presentation) Presentation->Release();
    DeleteCriticalSection(&Lock);
  }

  // Pausing is announced but not seeking, which matches Start ignoring the position it is given.
  STDMETHODIMP GetCharacteristics(DWORD *Characteristics) override {
    if (!Characteristics) return E_POINTER;
    *Characteristics = MFMEDIASOURCE_CAN_PAUSE;
    return S_OK;
  }
  STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor **Descriptor) override {
    if (!Descriptor) return E_POINTER;
    // A clone gives the caller its own selection state; changing it leaves Presentation as built.
    return Presentation->Clone(Descriptor);
  }
  // Every stream starts where it stands; a second start is a seek to nowhere new.
  STDMETHODIMP Start(IMFPresentationDescriptor *, const GUID *, const PROPVARIANT *) override {
    EnterCriticalSection(&Lock);
    for (MemoryStream *Stream : Streams) {
      // The event carries the stream pointer, which is how the reader gets hold of the stream. The
      // first start announces each stream as new, later ones as updated. Started changes only
      // after the loop, so one call treats its streams alike.
      Queue->QueueEventParamUnk(Started ? MEUpdatedStream : MENewStream, GUID_NULL, S_OK, Stream);
      Stream->Start(Started);
    }
    Started = true;
    // An empty value in MESourceStarted means that playback starts from the current position,
    // which is what happens here.
    PROPVARIANT Empty;
    PropVariantInit(&Empty);
    Queue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &Empty);
    LeaveCriticalSection(&Lock);
    return S_OK;
  }
  STDMETHODIMP Stop() override { return Queue->QueueEventParamVar(MESourceStopped, GUID_NULL, S_OK, nullptr); }
  STDMETHODIMP Pause() override { return Queue->QueueEventParamVar(MESourcePaused, GUID_NULL, S_OK, nullptr); }
  // Closes the event queues only, those of the streams before the source's own. Streams and
  // descriptors stay until the last reference to the source goes.
  STDMETHODIMP Shutdown() override {
    for (MemoryStream *Stream : Streams) Stream->Shutdown();
    return Queue->Shutdown();
  }

  // Called by a stream that gave its last sample.
  void StreamEnded() {
    EnterCriticalSection(&Lock);
    // The presentation ends only when no stream has samples left: with three streams, the first
    // two to finish queue nothing here and the third brings MEEndOfPresentation.
    bool All = true;
    for (MemoryStream *Stream : Streams) All = All && Stream->Ended();
    if (All) Queue->QueueEventParamVar(MEEndOfPresentation, GUID_NULL, S_OK, nullptr);
    LeaveCriticalSection(&Lock);
  }

private:
  CRITICAL_SECTION Lock;
  IMFPresentationDescriptor *Presentation = nullptr;
  std::vector<MemoryStream *> Streams;
  bool Started = false;
};

MemoryStream::MemoryStream(MemorySource *Owner, IMFStreamDescriptor *Descriptor, std::vector<SampleShape> Given,
                           const BYTE *Block)
    : EventGenerator<IMFMediaStream>(IID_IMFMediaStream), Source(Owner), StreamDescriptor(Descriptor),
      Shapes(std::move(Given)), Memory(Block) {
  StreamDescriptor->AddRef();
}

MemoryStream::~MemoryStream() { StreamDescriptor->Release(); }

STDMETHODIMP MemoryStream::GetMediaSource(IMFMediaSource **Owner) {
  if (!Owner) return E_POINTER;
  *Owner = Source;
  Source->AddRef();
  return S_OK;
}

// Next is not reset, so after a second start the stream goes on with the sample after the last one
// it gave.
void MemoryStream::Start(bool) {
  PROPVARIANT Empty;
  PropVariantInit(&Empty);
  Queue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, &Empty);
}

// The whole answer is made before the call returns: the sample is built, filled and queued as an
// event, with no work item in between. That keeps the source's own share of the measured time
// small.
STDMETHODIMP MemoryStream::RequestSample(IUnknown *Token) {
  if (Ended()) return MF_E_END_OF_STREAM;
  // Next moves on here, so the later call to Ended() already tells whether this was the last
  // sample.
  const SampleShape &Shape = Shapes[Next++];
  IMFSample *Sample = nullptr;
  IMFMediaBuffer *Buffer = nullptr;
  HRESULT Result = MFCreateSample(&Sample);
  if (SUCCEEDED(Result)) Result = MFCreateMemoryBuffer(Shape.Size, &Buffer);
  BYTE *Bytes = nullptr;
  if (SUCCEEDED(Result)) Result = Buffer->Lock(&Bytes, nullptr, nullptr);
  if (SUCCEEDED(Result)) {
    std::memcpy(Bytes, Memory, Shape.Size);
    Buffer->Unlock();
    // A new memory buffer has a current length of 0 whatever its capacity; without this the sample
    // would count as empty.
    Buffer->SetCurrentLength(Shape.Size);
    Sample->AddBuffer(Buffer);
    Sample->SetSampleTime(Shape.Time);
    Sample->SetSampleDuration(Shape.Duration);
    // The token lets the requester match this sample to its request, so it has to travel with the
    // sample whenever one was given.
    if (Token) Sample->SetUnknown(MFSampleExtension_Token, Token);
    // The event keeps its own reference to the sample, so both local references can be released
    // below, on success and on failure alike.
    Result = Queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, Sample);
  }
  if (Buffer) Buffer->Release();
  if (Sample) Sample->Release();
  // End of stream follows the last sample in the same queue, so a reader gets the sample first.
  // The source is told after that, which puts the end of the presentation behind the end of its
  // last stream.
  if (SUCCEEDED(Result) && Ended()) {
    Queue->QueueEventParamVar(MEEndOfStream, GUID_NULL, S_OK, nullptr);
    Source->StreamEnded();
  }
  return Result;
}

// The outcome of one timed pass. Seconds includes creating the source reader, not just reading the
// samples.
struct Run {
  HRESULT Result = S_OK;
  unsigned long long Samples = 0;
  double Seconds = 0;
};

// Every sample of the source through a new source reader; Visit sees each one.
template <class Visit> Run ReadThrough(IMFMediaSource *Source, Visit Sample) {
  Run Out;
  LARGE_INTEGER Frequency, Begin, End;
  QueryPerformanceFrequency(&Frequency);
  QueryPerformanceCounter(&Begin);
  IMFSourceReader *Reader = nullptr;
  Out.Result = MFCreateSourceReaderFromMediaSource(Source, nullptr, &Reader);
  if (SUCCEEDED(Out.Result)) Out.Result = ReadAllSamples(Reader, [&](DWORD Stream, LONGLONG Time, IMFSample *Got) {
      Out.Samples++;
      Sample(Stream, Time, Got);
    });
  QueryPerformanceCounter(&End);
  // Released after the clock has stopped. By default a source reader shuts its source down when it
  // goes, so a source serves one pass only.
  if (Reader) Reader->Release();
  // Ticks over ticks per second: 5,000,000 ticks at 10,000,000 per second give 0.5.
  Out.Seconds = static_cast<double>(End.QuadPart - Begin.QuadPart) / static_cast<double>(Frequency.QuadPart);
  return Out;
}

} // namespace

int wmain(int Count, wchar_t **Arguments) {
  if (Count != 2) {
    std::fprintf(stderr, "usage: memory_source_bench FILE.mxf\n");
    return 2;
  }
  mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  MFStartup(MF_VERSION, MFSTARTUP_FULL);

  // Ours, recording every stream's native type and every sample's size and times.
  MXFSource *Ours = nullptr;
  // From here each step runs only if the ones before it succeeded. After a failure StreamCount
  // stays 0, the loops find nothing to do, and the results are still printed.
  HRESULT Result = MXFSource::Create(&Ours);
  if (SUCCEEDED(Result)) Result = Ours->Open(nullptr, Arguments[1]);
  std::vector<IMFMediaType *> Types;
  IMFPresentationDescriptor *Presentation = nullptr;
  if (SUCCEEDED(Result)) Result = Ours->CreatePresentationDescriptor(&Presentation);
  DWORD StreamCount = 0;
  if (SUCCEEDED(Result)) Presentation->GetStreamDescriptorCount(&StreamCount);
  for (DWORD i = 0; i < StreamCount; i++) {
    BOOL Selected = FALSE;
    IMFStreamDescriptor *Descriptor = nullptr;
    IMFMediaTypeHandler *Handler = nullptr;
    IMFMediaType *Native = nullptr, *Copy = nullptr;
    Presentation->GetStreamDescriptorByIndex(i, &Selected, &Descriptor);
    Descriptor->GetMediaTypeHandler(&Handler);
    Handler->GetMediaTypeByIndex(0, &Native);
    MFCreateMediaType(&Copy);
    // The copy holds the attributes itself, so the type can still be used for the second source
    // after the first is shut down.
    Native->CopyAllItems(Copy);
    Types.push_back(Copy);
    Native->Release();
    Handler->Release();
    Descriptor->Release();
  }
  if (Presentation) Presentation->Release();
  std::vector<std::vector<SampleShape>> Shapes(Types.size());
  DWORD Largest = 0;
  Run Mine;
  if (SUCCEEDED(Result)) {
    // Records what the second pass replays. This runs inside the timed span, so Mine includes the
    // cost of recording.
    Mine = ReadThrough(Ours, [&](DWORD Stream, LONGLONG Time, IMFSample *Got) {
      SampleShape Shape{0, Time, 0};
      Got->GetTotalLength(&Shape.Size);
      Got->GetSampleDuration(&Shape.Duration);
      if (Stream < Shapes.size()) Shapes[Stream].push_back(Shape);
      if (Shape.Size > Largest) Largest = Shape.Size;
    });
    Result = Mine.Result;
  }
  if (Ours) {
    Ours->Shutdown();
    Ours->Release();
  }

  // The floor: the same streams and samples from memory.
  Run Floor;
  if (SUCCEEDED(Result)) {
    // One byte at least, so that data() is a real pointer even if no sample had any bytes. The
    // block is declared before the source that borrows it and is freed after that source's
    // release.
    std::vector<BYTE> Memory(Largest ? Largest : 1, 0x5A);
    MemorySource *Minimal = new MemorySource(Types, Shapes, Memory.data());
    Floor = ReadThrough(Minimal, [](DWORD, LONGLONG, IMFSample *) {});
    Result = Floor.Result;
    Minimal->Shutdown();
    Minimal->Release();
  }
  for (IMFMediaType *Type : Types) Type->Release();
  MFShutdown();

  // Microseconds per sample: 2 seconds over 40,000 samples give 50. A pass without samples gives 0
  // instead of a division by zero.
  auto PerSample = [](const Run &R) { return R.Samples ? R.Seconds * 1e6 / static_cast<double>(R.Samples) : 0.0; };
  std::printf("ours samples=%llu seconds=%.3f us_per_sample=%.2f\n", Mine.Samples, Mine.Seconds, PerSample(Mine));
  std::printf("memory_source samples=%llu seconds=%.3f us_per_sample=%.2f\n", Floor.Samples, Floor.Seconds,
              PerSample(Floor));
  // With 50 microseconds for ours and 20 for the floor this prints 2.50; it prints 0.00 when the
  // floor pass did not run or gave no samples.
  std::printf("ratio ours/floor=%.2f result=0x%08lX\n", PerSample(Floor) > 0 ? PerSample(Mine) / PerSample(Floor) : 0.0,
              static_cast<unsigned long>(Result));
  return FAILED(Result) ? 1 : 0;
}
