// The media source's lifetime off the happy path: every call after Shutdown, failed starts and
// failed allocations, and a source released without Shutdown.
#include "allocationfailure.h"
#include "contractclient.h"
#include "importslot.h"

#include "baseobject.h"
#include "comobject.h"
#include "comptr.h"

#include <gtest/gtest.h>

#include <mferror.h>
#include <oleauto.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qmtest;

class SourceLifetime : public MediaSourceTest {};

// A callback that is never invoked here: BeginGetEvent is refused before it is kept.
class IdleCallback final : public ComObject<IMFAsyncCallback> {
public:
  IdleCallback() : ComObject(1) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    static const QITAB Interfaces[] = {QITABENT(IdleCallback, IMFAsyncCallback), {nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }
  STDMETHODIMP GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(IMFAsyncResult *) override { return S_OK; }

private:
  ~IdleCallback() override = default;
};

struct CallRow {
  const char *Name;
  std::function<HRESULT()> Call;
};

// After Shutdown every call of a stream, and the rate and automation calls of the source, are
// refused with MF_E_SHUTDOWN (a stream's descriptor call once answered E_UNEXPECTED, and the
// rate and automation calls answered as if the source were open). Shut down while stopped and
// while started with requests waiting.
TEST_F(SourceLifetime, EveryCallAfterShutdownIsRefused) {
  for (bool Started : {false, true}) {
    SCOPED_TRACE(Started ? "started" : "stopped");
    ContractClient Client;
    ASSERT_TRUE(Client.Open("mpeg2_longgop_pcm.mxf"));
    // The streams come with the start events; a stopped source is started and stopped first.
    ASSERT_EQ(Client.Start(nullptr), S_OK);
    Client.SourceEventsUntil(MESourceStarted);
    if (Started) {
      for (DWORD Id : Client.SelectedIds()) Client.Stream(Id)->RequestSample(nullptr);
    } else {
      ASSERT_EQ(Client.Source()->Stop(), S_OK);
      Client.SourceEventsUntil(MESourceStopped);
    }
    MXFSource *Source = Client.Source();
    IMFMediaStream *Stream = Client.Stream(0);
    ASSERT_NE(Stream, nullptr);
    ComPtr<IMFAsyncResult> Result;
    ComPtr<IdleCallback> Callback(new IdleCallback());
    ASSERT_EQ(MFCreateAsyncResult(nullptr, Callback.Get(), nullptr, Result.Out()), S_OK);
    ASSERT_EQ(Source->Shutdown(), S_OK);

    IMFMediaEvent *Event = nullptr;
    IMFMediaSource *StreamSource = nullptr;
    IMFStreamDescriptor *Descriptor = nullptr;
    float Rate = 0;
    BSTR Text = nullptr;
    LONG Number = 0;
    IQMFMxfSourceMetaTracks *Tracks = nullptr;
    const std::vector<CallRow> Rows = {
        {"stream BeginGetEvent", [&] { return Stream->BeginGetEvent(Callback.Get(), nullptr); }},
        {"stream EndGetEvent", [&] { return Stream->EndGetEvent(Result.Get(), &Event); }},
        {"stream GetEvent", [&] { return Stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event); }},
        {"stream QueueEvent", [&] { return Stream->QueueEvent(MEError, GUID_NULL, S_OK, nullptr); }},
        {"stream GetMediaSource", [&] { return Stream->GetMediaSource(&StreamSource); }},
        {"stream GetStreamDescriptor", [&] { return Stream->GetStreamDescriptor(&Descriptor); }},
        {"stream RequestSample", [&] { return Stream->RequestSample(nullptr); }},
        {"SetRate", [&] { return Source->SetRate(FALSE, 1.0f); }},
        {"GetRate", [&] { return Source->GetRate(nullptr, &Rate); }},
        {"GetSlowestRate", [&] { return Source->GetSlowestRate(MFRATE_FORWARD, FALSE, &Rate); }},
        {"GetFastestRate", [&] { return Source->GetFastestRate(MFRATE_FORWARD, FALSE, &Rate); }},
        {"IsRateSupported", [&] { return Source->IsRateSupported(FALSE, 1.0f, nullptr); }},
        {"get_ProductName", [&] { return Source->get_ProductName(&Text); }},
        {"get_CompanyName", [&] { return Source->get_CompanyName(&Text); }},
        {"get_ProductUID", [&] { return Source->get_ProductUID(&Text); }},
        {"get_ProductVersionMajor", [&] { return Source->get_ProductVersionMajor(&Number); }},
        {"get_ProductVersionMinor", [&] { return Source->get_ProductVersionMinor(&Number); }},
        {"get_ProductVersionPatch", [&] { return Source->get_ProductVersionPatch(&Number); }},
        {"get_ProductVersionBuild", [&] { return Source->get_ProductVersionBuild(&Number); }},
        {"get_ProductVersionRelease", [&] { return Source->get_ProductVersionRelease(&Number); }},
        {"get_MetaTracks", [&] { return Source->get_MetaTracks(&Tracks); }},
    };
    for (const CallRow &Row : Rows) {
      SCOPED_TRACE(Row.Name);
      EXPECT_EQ(Row.Call(), MF_E_SHUTDOWN);
    }
    // Nothing was handed out.
    EXPECT_EQ(Event, nullptr);
    EXPECT_EQ(StreamSource, nullptr);
    EXPECT_EQ(Descriptor, nullptr);
    EXPECT_EQ(Text, nullptr);
    EXPECT_EQ(Tracks, nullptr);
    if (Text) SysFreeString(Text);
    if (Tracks) Tracks->Release();
  }
}

// The test program's import of MFCreateSample: the slot through which every call of it in the
// program goes (the demultiplexer's among them), swapped for a scope for one that fails as an
// exhausted platform would.
extern "C" void *ImportedMFCreateSample asm("__imp__MFCreateSample@4");

HRESULT WINAPI FailToCreateSample(IMFSample **Sample) {
  if (Sample) *Sample = nullptr;
  return E_OUTOFMEMORY;
}

class FailingSampleCreation {
public:
  FailingSampleCreation() : Swapped(&ImportedMFCreateSample, reinterpret_cast<void *>(&FailToCreateSample)) {}

private:
  SwappedImport Swapped;
};

// A stream whose samples cannot be made ends, with an error event on the source, instead of
// waiting for ever with its requests (the pin's failure was once dropped by the request).
TEST_F(SourceLifetime, AStreamWhoseSamplesCannotBeMadeEndsWithAnError) {
  ContractClient Client;
  ASSERT_TRUE(Client.Open("mpeg2_longgop_pcm.mxf"));
  Client.Select(0, false);
  FailingSampleCreation Failing;
  ASSERT_EQ(Client.Start(nullptr), S_OK);
  Client.SourceEventsUntil(MESourceStarted);
  Client.StreamEventsUntil(1, MEStreamStarted);
  ASSERT_EQ(Client.Stream(1)->RequestSample(nullptr), S_OK);
  EXPECT_EQ(TypesOf(Client.StreamEventsUntil(1, MEEndOfStream)), std::vector<MediaEventType>{MEEndOfStream});
  const std::vector<SeenEvent> Events = Client.SourceEventsUntil(MEEndOfPresentation);
  ASSERT_EQ(TypesOf(Events), (std::vector<MediaEventType>{MEError, MEEndOfPresentation}));
  EXPECT_TRUE(FAILED(Events[0].Status));
  Client.WaitIdle();
  EXPECT_FALSE(HasEvent(Client.Source()));
}

// A start that fails (a descriptor whose streams the source does not have) reports its failure
// in MESourceStarted and leaves the source stopped: a pause is then refused as from stopped. It
// once left the source started.
TEST_F(SourceLifetime, AStartThatFailsLeavesTheSourceWhereItWas) {
  ContractClient Client;
  ASSERT_TRUE(Client.Open("mpeg2_longgop_pcm.mxf"));
  DWORD Count = 0;
  ASSERT_EQ(Client.Descriptor()->GetStreamDescriptorCount(&Count), S_OK);
  std::vector<IMFStreamDescriptor *> Strangers;
  for (DWORD Index = 0; Index < Count; Index++) {
    BOOL Selected = FALSE;
    ComPtr<IMFStreamDescriptor> Own;
    ComPtr<IMFMediaTypeHandler> Handler;
    ComPtr<IMFMediaType> Type;
    ASSERT_EQ(Client.Descriptor()->GetStreamDescriptorByIndex(Index, &Selected, Own.Out()), S_OK);
    ASSERT_EQ(Own->GetMediaTypeHandler(Handler.Out()), S_OK);
    ASSERT_EQ(Handler->GetCurrentMediaType(Type.Out()), S_OK);
    IMFMediaType *Types[1] = {Type.Get()};
    IMFStreamDescriptor *Stranger = nullptr;
    ASSERT_EQ(MFCreateStreamDescriptor(100 + Index, 1, Types, &Stranger), S_OK);
    Strangers.push_back(Stranger);
  }
  ComPtr<IMFPresentationDescriptor> Other;
  ASSERT_EQ(MFCreatePresentationDescriptor(Count, Strangers.data(), Other.Out()), S_OK);
  for (IMFStreamDescriptor *Each : Strangers) Each->Release();
  ASSERT_EQ(Other->SelectStream(0), S_OK);
  PROPVARIANT Empty;
  PropVariantInit(&Empty);
  ASSERT_EQ(Client.Source()->Start(Other.Get(), nullptr, &Empty), S_OK);
  const std::vector<SeenEvent> Started = Client.SourceEventsUntil(MESourceStarted);
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_TRUE(FAILED(Started[0].Status));
  EXPECT_EQ(Client.Source()->GetState(), MXFSource::STATE_STOPPED);
  ASSERT_EQ(Client.Source()->Pause(), S_OK);
  EXPECT_EQ(Client.SourceEventsUntil(MESourcePaused).back().Status, MF_E_INVALID_STATE_TRANSITION);
}

// Creating a source with each of its allocations failing in turn: E_OUTOFMEMORY and no source
// each time, no object left behind, until every allocation succeeds. A failed core allocation
// once crashed in the source's destructor, and the core's own throwing allocations carried
// bad_alloc out of the call.
TEST_F(SourceLifetime, CreateFailsCleanlyWhereverAnAllocationFails) {
  const LONG Before = MFHelpers::BaseObject::Count();
  bool Made = false;
  for (size_t Skip = 0; Skip < 1000 && !Made && !HasFailure(); Skip++) {
    SCOPED_TRACE(Skip);
    MXFSource *Source = nullptr;
    FailAllocationAfter(Skip);
    const HRESULT Result = MXFSource::Create(&Source);
    Made = !AllocationFailed();
    if (Made) {
      ASSERT_EQ(Result, S_OK);
      EXPECT_EQ(Source->Shutdown(), S_OK);
      Source->Release();
    } else {
      EXPECT_EQ(Result, E_OUTOFMEMORY);
      EXPECT_EQ(Source, nullptr);
    }
    EXPECT_EQ(MFHelpers::BaseObject::Count(), Before);
  }
  EXPECT_TRUE(Made);
}

// Opening a fixture with one of its allocations failing (a spread of them over the whole open,
// the file's structure read by code that allocates with throwing new): the open fails or
// succeeds, nothing is thrown out of it, and the source shuts down and goes away.
TEST_F(SourceLifetime, OpenSurvivesAFailedAllocationAnywhere) {
  const std::wstring Path = FixtureWidePath("mpeg2_longgop_pcm.mxf");
  const LONG Before = MFHelpers::BaseObject::Count();
  size_t Total = 0;
  {
    SourceHold Hold;
    ComPtr<IMFByteStream> Stream(OpenByteStream(Path));
    ASSERT_EQ(MXFSource::Create(&Hold.Source), S_OK);
    CountAllocations();
    ASSERT_EQ(Hold->Open(Stream.Get(), Path.c_str()), S_OK);
    Total = AllocationsMade();
  }
  ASSERT_GT(Total, 16u);
  std::vector<size_t> Skips;
  for (size_t Skip = 0; Skip < 16; Skip++) Skips.push_back(Skip);
  for (size_t Part = 1; Part < 32; Part++) Skips.push_back(Total * Part / 32);
  Skips.push_back(Total - 1);
  for (size_t Skip : Skips) {
    SCOPED_TRACE(testing::Message() << Skip << " of " << Total);
    SourceHold Hold;
    ComPtr<IMFByteStream> Stream(OpenByteStream(Path));
    ASSERT_EQ(MXFSource::Create(&Hold.Source), S_OK);
    HRESULT Result = E_PENDING;
    FailAllocationAfter(Skip);
    try {
      Result = Hold->Open(Stream.Get(), Path.c_str());
    } catch (...) {
      AllocationFailed();
      ADD_FAILURE() << "an exception left Open";
      break;
    }
    EXPECT_TRUE(AllocationFailed());
    EXPECT_NE(Result, E_PENDING);
  }
  EXPECT_EQ(MFHelpers::BaseObject::Count(), Before);
}

// A thread that calls a held stream over and over while the last reference to its source goes
// (released without Shutdown, while started): the stream's calls never reach a source being
// destroyed, they answer MF_E_SHUTDOWN once it has gone, and nothing is left behind. Rounds
// make the two threads meet at different points.
TEST_F(SourceLifetime, AStreamCalledWhileItsSourceGoesAnswersShutdown) {
  const LONG Before = MFHelpers::BaseObject::Count();
  for (int Round = 0; Round < 20 && !HasFailure(); Round++) {
    SCOPED_TRACE(Round);
    IMFMediaStream *Stream = nullptr;
    {
      ContractClient Client;
      ASSERT_TRUE(Client.Open("mpeg2_longgop_pcm.mxf"));
      ASSERT_EQ(Client.Start(nullptr), S_OK);
      Client.SourceEventsUntil(MESourceStarted);
      Stream = Client.Stream(0);
      ASSERT_NE(Stream, nullptr);
      Stream->AddRef();
      struct Caller {
        IMFMediaStream *Stream;
        volatile LONG Refused = 0;
        volatile LONG Made = 0;
        static DWORD WINAPI Run(void *Self) {
          Caller &Me = *static_cast<Caller *>(Self);
          for (int Call = 0; Call < 200000; Call++) {
            InterlockedIncrement(&Me.Made);
            IMFMediaEvent *Event = nullptr;
            if (SUCCEEDED(Me.Stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event))) Event->Release();
            if (Me.Stream->RequestSample(nullptr) == MF_E_SHUTDOWN) {
              InterlockedExchange(&Me.Refused, 1);
              break;
            }
          }
          return 0;
        }
      } Calls{Stream};
      HANDLE Thread = CreateThread(nullptr, 0, Caller::Run, &Calls, 0, nullptr);
      ASSERT_NE(Thread, nullptr);
      // The calls have begun before the source goes.
      for (int Wait = 0; Wait < 20000 && Calls.Made == 0; Wait++) Sleep(1);
      Sleep(static_cast<DWORD>(Round % 4));
      Client.TakeSource()->Release();
      EXPECT_EQ(WaitForSingleObject(Thread, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
      CloseHandle(Thread);
      EXPECT_EQ(Calls.Refused, 1);
    }
    Stream->Release();
    // A bound for a stuck count only, not for speed.
    for (int Wait = 0; Wait < 20000 && MFHelpers::BaseObject::Count() != Before; Wait++) Sleep(1);
    EXPECT_EQ(MFHelpers::BaseObject::Count(), Before);
  }
}

} // namespace
