/*
 * Plays a fixture through a real media session and records what comes out of each stream. Open
 * builds one branch per selected stream, each ending in a recorder that the session calls on its
 * own threads while the test thread gives commands. The commands are asynchronous, so their
 * outcome is read from the session's event queue in WaitFor, which takes events off the queue and
 * keeps their types in Seen. Both maps are keyed by stream id: one owns a reference to each
 * recorder, the other holds the counters handed to the pass-through transforms.
 */
#include "sessionclient.h"

#include "passthrough.h"
#include "sourceevents.h"

#include <gtest/gtest.h>

#include "comobject.h"

#include <mfapi.h>
#include <mferror.h>
#include <shlwapi.h>
#include <windows.h>

namespace qmtest {

// What one grabber sink takes: its samples, under a lock (the session calls on its own threads).
class GrabberRecorder : public ComObject<IMFSampleGrabberSinkCallback> {
public:
  // The event is manual-reset, so one LetGo frees every waiting callback and stays open for later
  // ones.
  GrabberRecorder() : ComObject<IMFSampleGrabberSinkCallback>(1) {
    InitializeCriticalSection(&Lock);
    Released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  }

  // QISearch needs the null entry to end the table, and answers IUnknown with the first one. The
  // clock sink is listed because it is the callback interface's base.
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    static const QITAB Interfaces[] = {QITABENT(GrabberRecorder, IMFSampleGrabberSinkCallback),
                                       QITABENT(GrabberRecorder, IMFClockStateSink), {nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }

  // Clock changes have no bearing on the record; they succeed so that the session's state changes
  // go through.
  STDMETHODIMP OnClockStart(MFTIME, LONGLONG) override { return S_OK; }
  STDMETHODIMP OnClockStop(MFTIME) override { return S_OK; }
  STDMETHODIMP OnClockPause(MFTIME) override { return S_OK; }
  STDMETHODIMP OnClockRestart(MFTIME) override { return S_OK; }
  STDMETHODIMP OnClockSetRate(MFTIME, float) override { return S_OK; }
  STDMETHODIMP OnSetPresentationClock(IMFPresentationClock *) override { return S_OK; }
  STDMETHODIMP OnShutdown() override { return S_OK; }

  // Bytes is valid only during the call, so the sample is kept as a size and a hash.
  STDMETHODIMP OnProcessSample(REFGUID, DWORD, LONGLONG Time, LONGLONG Duration, const BYTE *Bytes,
                               DWORD Size) override {
    RecordedSample Row;
    Row.HasTime = Row.HasDuration = true;
    Row.Time = Time;
    Row.Duration = Duration;
    Row.Size = Size;
    Row.Hash = HashBytes(Bytes, Size);
    bool Wait = false;
    EnterCriticalSection(&Lock);
    Taken.push_back(Row);
    // Holding is read under the lock but the wait comes after it: waiting inside would block
    // Samples, which StartAndPause polls, and LetGo, which ends the wait.
    Wait = Holding;
    LeaveCriticalSection(&Lock);
    // Wine's session may need this to return before it answers a pause: each hold is short.
    if (Wait) WaitForSingleObject(Released, 20);
    return S_OK;
  }

  std::vector<RecordedSample> Samples() {
    EnterCriticalSection(&Lock);
    std::vector<RecordedSample> Copy = Taken;
    LeaveCriticalSection(&Lock);
    return Copy;
  }
  void Clear() {
    EnterCriticalSection(&Lock);
    Taken.clear();
    LeaveCriticalSection(&Lock);
  }
  // Slows each sample by up to 20 ms until LetGo, so ten samples to one grabber last about 200 ms
  // instead of passing at once.
  void HoldFromNow() {
    EnterCriticalSection(&Lock);
    ResetEvent(Released);
    Holding = true;
    LeaveCriticalSection(&Lock);
  }
  void LetGo() {
    EnterCriticalSection(&Lock);
    Holding = false;
    SetEvent(Released);
    LeaveCriticalSection(&Lock);
  }

private:
  ~GrabberRecorder() override {
    CloseHandle(Released);
    DeleteCriticalSection(&Lock);
  }

  CRITICAL_SECTION Lock;
  HANDLE Released;
  bool Holding = false;
  std::vector<RecordedSample> Taken;
};

SessionClient::~SessionClient() {
  // Close is asynchronous: the session must report that it has closed before Shutdown, which ends
  // its event queue. The source in Hold is a member, so it is destroyed after this body and
  // outlives the session.
  if (Session) {
    if (SUCCEEDED(Session->Close())) WaitFor(MESessionClosed);
    Session->Shutdown();
    Session->Release();
  }
  for (auto &Each : Grabbers) {
    Each.second->LetGo();
    Each.second->Release();
  }
  if (Presentation) Presentation->Release();
}

bool SessionClient::AddBranch(IMFTopology *Topology, DWORD Index, bool Transform) {
  BOOL Selected = FALSE;
  IMFStreamDescriptor *Stream = nullptr;
  HRESULT Result = Presentation->GetStreamDescriptorByIndex(Index, &Selected, &Stream);
  if (FAILED(Result)) return false;
  // An unselected stream counts as added: it gets no branch and no entry in Grabbers, and only its
  // descriptor is released below.
  bool Added = !Selected;
  DWORD Id = 0;
  IMFMediaTypeHandler *Handler = nullptr;
  IMFMediaType *Type = nullptr;
  IMFTopologyNode *SourceNode = nullptr, *Middle = nullptr, *Output = nullptr;
  IMFActivate *Sink = nullptr;
  IMFTransform *Pass = nullptr;
  GrabberRecorder *Grabber = nullptr;
  if (Selected) {
    Result = Stream->GetStreamIdentifier(&Id);
    if (SUCCEEDED(Result)) Result = Stream->GetMediaTypeHandler(&Handler);
    if (SUCCEEDED(Result)) Result = Handler->GetCurrentMediaType(&Type);
    if (SUCCEEDED(Result)) Result = MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, &SourceNode);
    // A source node needs all three attributes, source, presentation and stream descriptor, before
    // the topology can be resolved.
    if (SUCCEEDED(Result)) Result = SourceNode->SetUnknown(MF_TOPONODE_SOURCE, static_cast<IMFMediaSource *>(Hold.Source));
    if (SUCCEEDED(Result)) Result = SourceNode->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, Presentation);
    if (SUCCEEDED(Result)) Result = SourceNode->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, Stream);
    if (SUCCEEDED(Result)) {
      Grabber = new GrabberRecorder();
      Result = Grabber ? MFCreateSampleGrabberSinkActivate(Type, Grabber, &Sink) : E_OUTOFMEMORY;
    }
    if (SUCCEEDED(Result)) Result = Sink->SetUINT32(MF_SAMPLEGRABBERSINK_IGNORE_CLOCK, TRUE);
    if (SUCCEEDED(Result)) Result = MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, &Output);
    if (SUCCEEDED(Result)) Result = Output->SetObject(Sink);
    if (SUCCEEDED(Result)) Result = Topology->AddNode(SourceNode);
    if (SUCCEEDED(Result)) Result = Topology->AddNode(Output);
    if (SUCCEEDED(Result) && Transform) {
      // A std::map element keeps its address when others are inserted, so the counter's address
      // stays good while later branches are added.
      Result = CreatePassThrough(&Pass, &CarriedCounts[Id]);
      if (SUCCEEDED(Result)) Result = MFCreateTopologyNode(MF_TOPOLOGY_TRANSFORM_NODE, &Middle);
      if (SUCCEEDED(Result)) Result = Middle->SetObject(Pass);
      if (SUCCEEDED(Result)) Result = Topology->AddNode(Middle);
      if (SUCCEEDED(Result)) Result = SourceNode->ConnectOutput(0, Middle, 0);
      if (SUCCEEDED(Result)) Result = Middle->ConnectOutput(0, Output, 0);
    } else if (SUCCEEDED(Result)) {
      Result = SourceNode->ConnectOutput(0, Output, 0);
    }
    Added = SUCCEEDED(Result);
    // The reference from new passes to the map here, and the destructor releases it; a failed
    // branch gives it up at once.
    if (Added) Grabbers[Id] = Grabber;
    else if (Grabber) Grabber->Release();
  }
  // Every step above runs only if the one before succeeded, so whatever is still null was never
  // made. The topology holds its own references to the nodes.
  for (IUnknown *Each : std::initializer_list<IUnknown *>{Stream, Handler, Type, SourceNode, Middle, Output, Sink, Pass})
    if (Each) Each->Release();
  EXPECT_TRUE(Added) << "stream " << Index << ": 0x" << std::hex << Result;
  return Added;
}

bool SessionClient::Open(const std::string &FileName, bool Transforms) {
  OpenFixture(Hold, FileName);
  // An ASSERT inside OpenFixture returns from that function only, so its failure has to be looked
  // for here.
  if (!Hold.Source || FAILED(Hold.Result)) {
    ADD_FAILURE() << FileName << " does not open: 0x" << std::hex << Hold.Result;
    return false;
  }
  HRESULT Result = Hold->CreatePresentationDescriptor(&Presentation);
  if (SUCCEEDED(Result)) Result = MFCreateMediaSession(nullptr, &Session);
  IMFTopology *Topology = nullptr;
  if (SUCCEEDED(Result)) Result = MFCreateTopology(&Topology);
  DWORD Count = 0;
  if (SUCCEEDED(Result)) Result = Presentation->GetStreamDescriptorCount(&Count);
  EXPECT_EQ(Result, S_OK);
  bool Built = SUCCEEDED(Result);
  for (DWORD Index = 0; Index < Count && Built; Index++) Built = AddBranch(Topology, Index, Transforms);
  if (Built) {
    Result = Session->SetTopology(0, Topology);
    EXPECT_EQ(Result, S_OK);
    // SetTopology's S_OK only means the request was queued; the event carries the real outcome.
    Built = SUCCEEDED(Result) && WaitFor(MESessionTopologySet);
  }
  if (Topology) Topology->Release();
  return Built;
}

// The timeout applies to each event, not to the whole wait. Events passed over are consumed, so
// waiting for an earlier type afterwards does not find it.
bool SessionClient::WaitFor(MediaEventType Type) {
  for (;;) {
    SeenEvent Event = NextEvent(Session);
    if (Event.Type == MEUnknown) {
      ADD_FAILURE() << "no session event " << Type << " came (0x" << std::hex << Event.Status << ")";
      return false;
    }
    Seen.push_back(Event.Type);
    // Tested before the type: an event of the awaited type with a failed status is a failure too.
    // It is already in Seen by then.
    if (Event.Type == MEError || FAILED(Event.Status)) {
      Failed = true;
      ADD_FAILURE() << "session " << Event.Describe() << " while waiting for " << Type;
      return false;
    }
    if (Event.Type == Type) return true;
  }
}

void SessionClient::Start(const LONGLONG *Position) {
  const PROPVARIANT Value = StartPosition(Position);
  // GUID_NULL selects 100-nanosecond units for the position. A failed ASSERT returns before the
  // wait, as no event would follow.
  ASSERT_EQ(Session->Start(&GUID_NULL, &Value), S_OK);
  WaitFor(MESessionStarted);
}

void SessionClient::Pause() {
  ASSERT_EQ(Session->Pause(), S_OK);
  WaitFor(MESessionPaused);
}

// The holds must be on before Start, or the first samples could slip through. The first sample is
// found by polling the grabber, which leaves the session's events in the queue for the waits
// below.
void SessionClient::StartAndPause(DWORD Id) {
  auto Found = Grabbers.find(Id);
  ASSERT_NE(Found, Grabbers.end());
  // Every grabber holds each sample a moment until the session has paused: a small file would
  // play to its end before a pause reaches Wine's session, which takes it only after its start,
  // and its start only after the first sample has gone.
  for (auto &Each : Grabbers) Each.second->HoldFromNow();
  const PROPVARIANT Value = StartPosition(nullptr);
  ASSERT_EQ(Session->Start(&GUID_NULL, &Value), S_OK);
  for (int Tries = 0; Tries < 20000 && Found->second->Samples().empty(); Tries++) Sleep(1);
  const HRESULT Paused = Session->Pause();
  // MESessionStarted is still queued, so it is read first and the pause after it.
  if (Paused == S_OK && WaitFor(MESessionStarted)) WaitFor(MESessionPaused);
  // Comes before the ASSERT, which returns on failure and would leave the grabbers holding.
  for (auto &Each : Grabbers) Each.second->LetGo();
  ASSERT_EQ(Paused, S_OK);
}

void SessionClient::Stop() {
  ASSERT_EQ(Session->Stop(), S_OK);
  WaitFor(MESessionStopped);
}

void SessionClient::WaitForEnd() { WaitFor(MESessionEnded); }

// Ids come in ascending order, the map's order, and not in that of the presentation.
std::vector<DWORD> SessionClient::StreamIds() const {
  std::vector<DWORD> Ids;
  for (const auto &Each : Grabbers) Ids.push_back(Each.first);
  return Ids;
}

// An unknown id gives an empty list, the same as a stream that delivered nothing.
std::vector<RecordedSample> SessionClient::Samples(DWORD Id) const {
  auto Found = Grabbers.find(Id);
  return Found == Grabbers.end() ? std::vector<RecordedSample>() : Found->second->Samples();
}

// Zero also when the topology was built without transforms; find keeps the lookup from adding an
// entry.
LONG SessionClient::Carried(DWORD Id) const {
  auto Found = CarriedCounts.find(Id);
  return Found == CarriedCounts.end() ? 0 : Found->second;
}

// Clears the recorded samples only: the Carried counts and Seen run on.
void SessionClient::ClearSamples() {
  for (auto &Each : Grabbers) Each.second->Clear();
}

} // namespace qmtest
