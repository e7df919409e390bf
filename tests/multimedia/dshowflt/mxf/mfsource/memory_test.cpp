// Memory over many plays in one process, under Wine: a source opened, played to its end and
// shut down, 200 times, adds nothing from the 20th play on but what the platform itself keeps:
// Wine keeps a little of every work item MFPutWorkItem runs and of every event its queue hands
// to an asynchronous reader (BeginGetEvent). Those shares are measured in the same process with
// trivial loops, and the plays' work items and events counted through the program's imports.
// Measured as the bytes in use in the process's heaps, and as its resident size: Wine reports no
// process memory counters, and a file opened through Wine is opened by its server (Z:\proc\self
// is the server's), so the size is read from the Linux process whose pid tools/wine-run.sh
// passes in QM_UNIX_PID.
#include "contractclient.h"
#include "importslot.h"
#include "memoryuse.h"
#include "sourcefixture.h"
#include "sourcereading.h"

#include "baseobject.h"
#include "comobject.h"
#include "comptr.h"

#include <gtest/gtest.h>

#include <mfapi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace qmtest;

class SourceMemory : public MediaSourceTest {};

// The text of one file of the Linux process's /proc entry; empty when it cannot be read.
std::string ProcFile(const char *Name) {
  const char *Pid = std::getenv("QM_UNIX_PID");
  if (!Pid) return std::string();
  const std::string Path = std::string("Z:\\proc\\") + Pid + "\\" + Name;
  FILE *File = std::fopen(Path.c_str(), "rb");
  if (!File) return std::string();
  std::string Text;
  char Chunk[512];
  for (size_t Got; (Got = std::fread(Chunk, 1, sizeof(Chunk), File)) > 0;) Text.append(Chunk, Got);
  std::fclose(File);
  return Text;
}

// The process's resident size in KiB; 0 when it cannot be read.
long ResidentKiB() {
  const std::string Status = ProcFile("status");
  const size_t At = Status.find("VmRSS:");
  return At == std::string::npos ? 0 : std::strtol(Status.c_str() + At + 6, nullptr, 10);
}

// The program's import of MFPutWorkItem, through which the source posts its operations.
extern "C" void *ImportedMFPutWorkItem asm("__imp__MFPutWorkItem@12");
using PutWorkItem = HRESULT(WINAPI *)(DWORD, IMFAsyncCallback *, IUnknown *);
PutWorkItem PlatformPutWorkItem = nullptr;
volatile LONG WorkItemsPosted = 0;
volatile LONG EventsTaken = 0; // events handed to asynchronous readers of the source's queues

// What a run of plays adds to the process: bytes in use in its heaps (exact, and blind to the
// stacks of the pool's threads, which come and go, a megabyte each) and its resident size.
struct Growth {
  long long HeapBytes = 0;
  long ResidentKiB = 0;
  LONG WorkItems = 0; // counted while a CountedWorkItems lives
  LONG Events = 0;    // counted while a CountedEvents lives
};

// The growth from the end of cycle 20 to the end of cycle 200 of Play.
Growth GrowthOver200Cycles(const std::function<void()> &Play) {
  Growth After20;
  const LONG Objects = MFHelpers::BaseObject::Count();
  for (int Cycle = 1; Cycle <= 200; Cycle++) {
    Play();
    if (::testing::Test::HasFatalFailure()) return Growth();
    // The source reader lets the source go on the platform's threads, after its own release:
    // a play is over when its objects are.
    for (int Tries = 0; Tries < 5000 && MFHelpers::BaseObject::Count() != Objects; Tries++) Sleep(1);
    if (Cycle == 20) After20 = Growth{BytesInUse(), ResidentKiB(), WorkItemsPosted, EventsTaken};
  }
  return Growth{BytesInUse() - After20.HeapBytes, ResidentKiB() - After20.ResidentKiB,
                WorkItemsPosted - After20.WorkItems, EventsTaken - After20.Events};
}

const char *const Fixture = "mpeg2_longgop_pcm"; // 40 pictures and 40 sound elements
const size_t FixtureSamples = 80;
// What the plays may add beyond the platform's shares (Wine's pool and heaps vary by this much).
const long long Slack = 64 * 1024;


HRESULT WINAPI CountedPutWorkItem(DWORD Queue, IMFAsyncCallback *Callback, IUnknown *State) {
  InterlockedIncrement(&WorkItemsPosted);
  return PlatformPutWorkItem(Queue, Callback, State);
}

// Counts the work items posted while it lives.
class CountedWorkItems {
public:
  CountedWorkItems() : Swapped(&ImportedMFPutWorkItem, reinterpret_cast<void *>(&CountedPutWorkItem)) {
    PlatformPutWorkItem = reinterpret_cast<PutWorkItem>(Swapped.Original());
  }
  LONG Posted() const { return WorkItemsPosted; }

private:
  SwappedImport Swapped;
};

// The program's import of MFCreateEventQueue, through which the source and its streams make
// their event queues.
extern "C" void *ImportedMFCreateEventQueue asm("__imp__MFCreateEventQueue@4");
using CreateEventQueue = HRESULT(WINAPI *)(IMFMediaEventQueue **);
CreateEventQueue PlatformCreateEventQueue = nullptr;

// An event queue of the platform's that counts the events it hands to asynchronous readers: each
// reaches its reader through a work item of the platform's own.
class CountingEventQueue final : public ComObject<IMFMediaEventQueue> {
public:
  explicit CountingEventQueue(IMFMediaEventQueue *Queue) : ComObject(1), Queue(Queue) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    static const QITAB Interfaces[] = {QITABENT(CountingEventQueue, IMFMediaEventQueue), {nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }
  STDMETHODIMP GetEvent(DWORD Flags, IMFMediaEvent **Event) override { return Queue->GetEvent(Flags, Event); }
  STDMETHODIMP BeginGetEvent(IMFAsyncCallback *Callback, IUnknown *State) override {
    return Queue->BeginGetEvent(Callback, State);
  }
  STDMETHODIMP EndGetEvent(IMFAsyncResult *Result, IMFMediaEvent **Event) override {
    const HRESULT Ended = Queue->EndGetEvent(Result, Event);
    if (SUCCEEDED(Ended)) InterlockedIncrement(&EventsTaken);
    return Ended;
  }
  STDMETHODIMP QueueEvent(IMFMediaEvent *Event) override { return Queue->QueueEvent(Event); }
  STDMETHODIMP QueueEventParamVar(MediaEventType Type, REFGUID Extended, HRESULT Status,
                                  const PROPVARIANT *Value) override {
    return Queue->QueueEventParamVar(Type, Extended, Status, Value);
  }
  STDMETHODIMP QueueEventParamUnk(MediaEventType Type, REFGUID Extended, HRESULT Status, IUnknown *Value) override {
    return Queue->QueueEventParamUnk(Type, Extended, Status, Value);
  }
  STDMETHODIMP Shutdown() override { return Queue->Shutdown(); }

private:
  ~CountingEventQueue() override = default;
  ComPtr<IMFMediaEventQueue> Queue;
};

HRESULT WINAPI CountedCreateEventQueue(IMFMediaEventQueue **Made) {
  IMFMediaEventQueue *Queue = nullptr;
  const HRESULT Result = PlatformCreateEventQueue(&Queue);
  if (FAILED(Result)) return Result;
  *Made = new CountingEventQueue(Queue);
  return *Made ? S_OK : E_OUTOFMEMORY;
}

// Counts the events taken asynchronously from the queues made while it lives.
class CountedEvents {
public:
  CountedEvents() : Swapped(&ImportedMFCreateEventQueue, reinterpret_cast<void *>(&CountedCreateEventQueue)) {
    PlatformCreateEventQueue = reinterpret_cast<CreateEventQueue>(Swapped.Original());
  }

private:
  SwappedImport Swapped;
};

// A callback that counts its calls and, given a queue, takes its event.
class TrivialCallback final : public ComObject<IMFAsyncCallback> {
public:
  TrivialCallback() : ComObject(1) {}
  IMFMediaEventQueue *Queue = nullptr;
  volatile LONG Calls = 0;
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    static const QITAB Interfaces[] = {QITABENT(TrivialCallback, IMFAsyncCallback), {nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }
  STDMETHODIMP GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(IMFAsyncResult *Result) override {
    IMFMediaEvent *Event = nullptr;
    if (Queue && SUCCEEDED(Queue->EndGetEvent(Result, &Event))) Event->Release();
    InterlockedIncrement(&Calls);
    return S_OK;
  }
  void WaitFor(LONG Count) {
    while (Calls < Count) Sleep(0);
  }

private:
  ~TrivialCallback() override = default;
};

const int Trials = 20000;

// Heap bytes the platform keeps per work item of MFPutWorkItem with a trivial callback.
double PlatformBytesPerWorkItem() {
  ComPtr<TrivialCallback> Callback(new TrivialCallback());
  auto PostAll = [&Callback](int Count) {
    const LONG Target = Callback->Calls + Count;
    for (int Index = 0; Index < Count; Index++)
      EXPECT_EQ(MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, Callback.Get(), nullptr), S_OK);
    Callback->WaitFor(Target);
  };
  PostAll(Trials / 10);
  const long long Before = BytesInUse();
  PostAll(Trials);
  return static_cast<double>(BytesInUse() - Before) / Trials;
}

// Heap bytes the platform keeps per event its queue hands to a BeginGetEvent reader.
double PlatformBytesPerEvent() {
  ComPtr<TrivialCallback> Events(new TrivialCallback());
  EXPECT_EQ(MFCreateEventQueue(&Events->Queue), S_OK);
  if (!Events->Queue) return 0;
  auto DeliverAll = [&Events](int Count) {
    for (int Index = 0; Index < Count; Index++) {
      const LONG Before = Events->Calls;
      EXPECT_EQ(Events->Queue->BeginGetEvent(Events.Get(), nullptr), S_OK);
      EXPECT_EQ(Events->Queue->QueueEventParamVar(MEStreamTick, GUID_NULL, S_OK, nullptr), S_OK);
      Events->WaitFor(Before + 1);
    }
  };
  DeliverAll(Trials / 10);
  const long long Before = BytesInUse();
  DeliverAll(Trials);
  const long long Kept = BytesInUse() - Before;
  Events->Queue->Shutdown();
  Events->Queue->Release();
  return static_cast<double>(Kept) / Trials;
}

// The size read is this process's: the pid names the test program.
TEST_F(SourceMemory, TheSizeReadIsThisProcesss) {
  ASSERT_NE(std::getenv("QM_UNIX_PID"), nullptr) << "run through tools/wine-run.sh";
  EXPECT_NE(ProcFile("cmdline").find("qmmfsource_client_tests"), std::string::npos) << ProcFile("cmdline");
  EXPECT_GT(ResidentKiB(), 0);
}

// A player's loop on the source's own events (taken without BeginGetEvent): one request at a
// time on each stream until its end. The source's operations are work items of the standard
// queue, a few for every sample.
TEST_F(SourceMemory, TwoHundredPlaysOnTheSourcesEventsAddOnlyThePlatformsShareOfTheirWorkItems) {
  const double PerWorkItem = PlatformBytesPerWorkItem();
  CountedWorkItems Counted;
  const Growth Added = GrowthOver200Cycles([] {
    ContractClient Client;
    ASSERT_TRUE(Client.Open(std::string(Fixture) + ".mxf"));
    ASSERT_EQ(Client.Start(nullptr), S_OK);
    Client.SourceEventsUntil(MESourceStarted);
    size_t Samples = 0;
    for (DWORD Id : Client.SelectedIds()) {
      bool Ended = false;
      while (!Ended && !::testing::Test::HasFailure()) Samples += Client.ReadSamples(Id, 1, &Ended).size();
    }
    ASSERT_EQ(Samples, FixtureSamples);
  });
  const long long Share = static_cast<long long>(Added.WorkItems * PerWorkItem);
  std::printf("cycles 20 to 200: %lld heap bytes, %ld KiB resident; %ld work items, %.1f bytes each kept by "
              "the platform\n",
              Added.HeapBytes, Added.ResidentKiB, Added.WorkItems, PerWorkItem);
  EXPECT_GE(Added.WorkItems, static_cast<LONG>(180 * FixtureSamples));
  EXPECT_LE(Added.HeapBytes, Share + Slack);
  // A few new threads of the pool at most.
  EXPECT_LT(Added.ResidentKiB, (Share + Slack) / 1024 + 4096);
}

// The platform's source reader as the player: it takes the source's events with BeginGetEvent,
// so the share of the events it takes is added to that of the source's work items.
TEST_F(SourceMemory, TwoHundredSourceReaderPlaysAddOnlyThePlatformsShareOfTheirWorkItemsAndEvents) {
  const double PerWorkItem = PlatformBytesPerWorkItem();
  const double PerEvent = PlatformBytesPerEvent();
  CountedWorkItems Counted;
  CountedEvents CountedReads;
  const Growth Added = GrowthOver200Cycles([] {
    SourceHold Hold;
    OpenFixture(Hold, std::string(Fixture) + ".mxf");
    ASSERT_EQ(Hold.Result, S_OK);
    ReadJob Job;
    Job.File = Fixture;
    Job.Source = Hold.Source;
    ReadToEnd(&Job);
    ASSERT_EQ(Job.Failure, S_OK);
  });
  const long long Share = static_cast<long long>(Added.WorkItems * PerWorkItem + Added.Events * PerEvent);
  std::printf("cycles 20 to 200: %lld heap bytes, %ld KiB resident; %ld work items, %.1f bytes each, %ld "
              "events, %.1f bytes each kept by the platform\n",
              Added.HeapBytes, Added.ResidentKiB, Added.WorkItems, PerWorkItem, Added.Events, PerEvent);
  // The samples' events at least, on every play.
  EXPECT_GE(Added.Events, static_cast<LONG>(180 * FixtureSamples));
  EXPECT_LE(Added.HeapBytes, Share + Slack);
}

} // namespace
