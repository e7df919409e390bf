// Memory over many plays in one process, under Wine: a source opened, played to its end and
// shut down, 200 times, adds nothing from the 20th play on but what the platform itself keeps.
// Measured as the bytes in use in the process's heaps, and as its resident size: Wine reports no
// process memory counters, and a file opened through Wine is opened by its server (Z:\proc\self
// is the server's), so the size is read from the Linux process whose pid tools/wine-run.sh
// passes in QM_UNIX_PID.
#include "contractclient.h"
#include "memoryuse.h"
#include "sourcefixture.h"
#include "sourcereading.h"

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

// What a run of plays adds to the process: bytes in use in its heaps (exact, and blind to the
// stacks of the pool's threads, which come and go, a megabyte each) and its resident size.
struct Growth {
  long long HeapBytes = 0;
  long ResidentKiB = 0;
};

// The growth from the end of cycle 20 to the end of cycle 200 of Play.
Growth GrowthOver200Cycles(const std::function<void()> &Play) {
  Growth After20;
  for (int Cycle = 1; Cycle <= 200; Cycle++) {
    Play();
    if (::testing::Test::HasFatalFailure()) return Growth();
    if (Cycle == 20) After20 = Growth{BytesInUse(), ResidentKiB()};
  }
  return Growth{BytesInUse() - After20.HeapBytes, ResidentKiB() - After20.ResidentKiB};
}

const char *const Fixture = "mpeg2_longgop_pcm"; // 40 pictures and 40 sound elements
const size_t FixtureSamples = 80;

// The size read is this process's: the pid names the test program.
TEST_F(SourceMemory, TheSizeReadIsThisProcesss) {
  ASSERT_NE(std::getenv("QM_UNIX_PID"), nullptr) << "run through tools/wine-run.sh";
  EXPECT_NE(ProcFile("cmdline").find("qmmfsource_client_tests"), std::string::npos) << ProcFile("cmdline");
  EXPECT_GT(ResidentKiB(), 0);
}

// A player's loop on the source's own events: one request at a time on each stream until its
// end. Disabled: every sample posts work items of Media Foundation's standard queue (the
// source's operations), and Wine's implementation keeps about 150 bytes of each: 3.4 MB over the
// 180 plays measured. Posting them to the process's thread pool instead keeps nothing (this test
// passes, with 0.3 KB), but Wine's media session then misses its end in about one play in five.
TEST_F(SourceMemory, DISABLED_TwoHundredPlaysOnTheSourcesEventsStayFlat) {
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
  EXPECT_LT(Added.HeapBytes, 64 * 1024);
  // A few new threads of the pool at most.
  EXPECT_LT(Added.ResidentKiB, 4096);
}

// Wine's event queue keeps as much of every event it hands to an asynchronous reader
// (BeginGetEvent), which the source reader is: its own share, measured here on a queue of the
// platform with as many events as the plays deliver samples, is all that the plays may add.
// Disabled for the source's work items as above (5.2 MB against the events' 2.3 MB).
TEST_F(SourceMemory, DISABLED_TwoHundredSourceReaderPlaysAddNoMoreThanThePlatformsOwnEvents) {
  class Taker : public IMFAsyncCallback {
  public:
    IMFMediaEventQueue *Queue = nullptr;
    volatile LONG Taken = 0;
    STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
      *Object = (Iid == IID_IUnknown || Iid == IID_IMFAsyncCallback) ? this : nullptr;
      return *Object ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(IMFAsyncResult *Result) override {
      IMFMediaEvent *Event = nullptr;
      if (SUCCEEDED(Queue->EndGetEvent(Result, &Event))) Event->Release();
      InterlockedIncrement(&Taken);
      return S_OK;
    }
  } Events;
  ASSERT_EQ(MFCreateEventQueue(&Events.Queue), S_OK);
  // The samples' events, and those of the starts and ends of the source and its two streams.
  const size_t EventsPerPlay = FixtureSamples + 8;
  const Growth Platform = GrowthOver200Cycles([&Events, EventsPerPlay] {
    for (size_t Index = 0; Index < EventsPerPlay; Index++) {
      const LONG Before = Events.Taken;
      ASSERT_EQ(Events.Queue->BeginGetEvent(&Events, nullptr), S_OK);
      ASSERT_EQ(Events.Queue->QueueEventParamVar(MEStreamTick, GUID_NULL, S_OK, nullptr), S_OK);
      while (Events.Taken == Before) Sleep(0);
    }
  });
  Events.Queue->Shutdown();
  Events.Queue->Release();

  const Growth Plays = GrowthOver200Cycles([] {
    SourceHold Hold;
    OpenFixture(Hold, std::string(Fixture) + ".mxf");
    ASSERT_EQ(Hold.Result, S_OK);
    ReadJob Job;
    Job.File = Fixture;
    Job.Source = Hold.Source;
    ReadToEnd(&Job);
    ASSERT_EQ(Job.Failure, S_OK);
  });
  std::printf("heap bytes added from cycle 20 to cycle 200: %lld by the plays, %lld by the platform's events alone\n",
              Plays.HeapBytes, Platform.HeapBytes);
  // A quarter more for the source reader's own variation (it may start the source twice); the
  // work items of the source's operations once added as much again as the events.
  EXPECT_LT(Plays.HeapBytes, Platform.HeapBytes + Platform.HeapBytes / 4);
}

} // namespace
