// Reliability under Wine: two sources on two files read to the end at once by their own
// threads, and a bounded run of random requests from two threads beside sample requests (fixed
// seeds) with no crash, hang or leaked object, after which the source still plays to its end.
#include "contractclient.h"
#include "pinsamples.h"
#include "sourcereading.h"

#include "baseobject.h"
#include "dmxcore.h"
#include "fixtures.h"
#include "opencore.h"

#include <gtest/gtest.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfreadwrite.h>
#include <windows.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qmtest;

class SourceReliability : public MediaSourceTest {};

// Two fixtures, each read by its own thread at once: each delivers every sample of its selected
// streams, as when read alone.
TEST_F(SourceReliability, TwoSourcesOnTwoThreads) {
  const char *Files[2] = {"mpeg2_longgop_pcm", "dv50"};
  ReadJob Jobs[2];
  SourceHold Sources[2];
  for (int Index = 0; Index < 2; Index++) {
    Jobs[Index].File = Files[Index];
    OpenFixture(Sources[Index], Jobs[Index].File + ".mxf");
    ASSERT_EQ(Sources[Index].Result, S_OK) << Files[Index];
    Jobs[Index].Source = Sources[Index].Source;
  }
  HANDLE Threads[2];
  for (int Index = 0; Index < 2; Index++) {
    Threads[Index] = CreateThread(nullptr, 0, ReadToEnd, &Jobs[Index], 0, nullptr);
    ASSERT_NE(Threads[Index], nullptr);
  }
  EXPECT_EQ(WaitForMultipleObjects(2, Threads, TRUE, 300000), WAIT_OBJECT_0);
  for (HANDLE Thread : Threads) CloseHandle(Thread);
  for (ReadJob &Job : Jobs) {
    SCOPED_TRACE(Job.File);
    EXPECT_EQ(Job.Failure, S_OK);
    ASSERT_FALSE(Job.Samples.empty());
    for (const auto &Stream : Job.Samples) {
      SCOPED_TRACE(testing::Message() << "stream " << Stream.first);
      const std::vector<RecordedSample> Expected = PinSamples(Job.File, Stream.first);
      const auto &Seen = Job.Seen[Stream.first];
      // Wine's source reader, read on several streams in turn, may start the source a second
      // time with VT_I8 0 before it has seen the first start (a seek to 0): the samples up to
      // then come again. What comes is then a beginning of the track followed by all of it.
      ASSERT_GE(Seen.size(), Expected.size());
      const size_t Again = Seen.size() - Expected.size();
      EXPECT_LE(Again, Expected.size());
      for (size_t Index = 0; Index < Seen.size(); Index++) {
        const RecordedSample &Want = Expected[Index < Again ? Index : Index - Again];
        if (Seen[Index].second != Want.Size) {
          ADD_FAILURE() << "sample " << Index << ": time " << Seen[Index].first << " size " << Seen[Index].second
                        << ", expected " << Want.Describe() << " (" << Again << " came again)";
          break;
        }
      }
    }
  }
}

// The streams the source has handed out, and a pump that takes every event of the source and
// of those streams while the random requests run (so that no queue grows without bound).
class EventPump {
public:
  explicit EventPump(MXFSource *Source) : Source(Source) {
    Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~EventPump() {
    Stop();
    for (IMFMediaStream *Stream : Streams) Stream->Release();
    CloseHandle(Done);
  }
  void Stop() {
    if (!Thread) return;
    SetEvent(Done);
    WaitForSingleObject(Thread, 60000);
    CloseHandle(Thread);
    Thread = nullptr;
  }
  // A stream handed out so far (with a reference), or null.
  IMFMediaStream *Pick(unsigned Choice) {
    ScopedLock Guard(&Lock);
    if (Streams.empty()) return nullptr;
    IMFMediaStream *Stream = Streams[Choice % Streams.size()];
    Stream->AddRef();
    return Stream;
  }
  std::vector<IMFMediaStream *> Taken() {
    ScopedLock Guard(&Lock);
    return Streams;
  }
  size_t Events = 0;

private:
  static DWORD WINAPI Run(void *Self) {
    static_cast<EventPump *>(Self)->Loop();
    return 0;
  }
  void Drain(IMFMediaEventGenerator *Generator) {
    for (;;) {
      IMFMediaEvent *Event = nullptr;
      if (FAILED(Generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event)) || !Event) return;
      Events++;
      MediaEventType Type = MEUnknown;
      Event->GetType(&Type);
      PROPVARIANT Value;
      PropVariantInit(&Value);
      if ((Type == MENewStream || Type == MEUpdatedStream) && SUCCEEDED(Event->GetValue(&Value)) &&
          Value.vt == VT_UNKNOWN && Value.punkVal) {
        IMFMediaStream *Stream = nullptr;
        if (SUCCEEDED(Value.punkVal->QueryInterface(IID_IMFMediaStream, reinterpret_cast<void **>(&Stream)))) {
          ScopedLock Guard(&Lock);
          bool Known = false;
          for (IMFMediaStream *Each : Streams) Known = Known || Each == Stream;
          if (Known)
            Stream->Release();
          else
            Streams.push_back(Stream);
        }
      }
      PropVariantClear(&Value);
      Event->Release();
    }
  }
  void Loop() {
    while (WaitForSingleObject(Done, 1) == WAIT_TIMEOUT) {
      Drain(Source);
      for (IMFMediaStream *Stream : Taken()) Drain(Stream);
    }
  }

  MXFSource *Source;
  CriticalSection Lock;
  std::vector<IMFMediaStream *> Streams;
  HANDLE Done = nullptr;
  HANDLE Thread = nullptr;
};

struct RandomJob {
  MXFSource *Source = nullptr;
  IMFPresentationDescriptor *Descriptor = nullptr;
  EventPump *Pump = nullptr;
  unsigned Seed = 0;
  int Steps = 0;
  LONGLONG Duration = 0;
  bool ShutdownAtEnd = false;
};

// Random requests: starts (empty, at 0, at a random time), pauses, stops, rates and, most often,
// sample requests on a stream handed out so far.
DWORD WINAPI RandomRequests(void *Argument) {
  RandomJob &Job = *static_cast<RandomJob *>(Argument);
  std::mt19937 Random(Job.Seed);
  const float Rates[] = {0.0f, 0.5f, 1.0f, 2.0f, 1.5f, -1.0f};
  for (int Step = 0; Step < Job.Steps; Step++) {
    const unsigned Choice = Random() % 16;
    PROPVARIANT Position;
    PropVariantInit(&Position);
    switch (Choice) {
    case 0:
      Job.Source->Start(Job.Descriptor, nullptr, &Position);
      break;
    case 1:
      Position.vt = VT_I8;
      Position.hVal.QuadPart = Job.Duration > 0 ? static_cast<LONGLONG>(Random() % static_cast<unsigned>(Job.Duration)) : 0;
      Job.Source->Start(Job.Descriptor, nullptr, &Position);
      break;
    case 2:
      Job.Source->Pause();
      break;
    case 3:
      Job.Source->Stop();
      break;
    case 4:
      Job.Source->SetRate(FALSE, Rates[Random() % 6]);
      break;
    default:
      if (IMFMediaStream *Stream = Job.Pump->Pick(Random())) {
        Stream->RequestSample(nullptr);
        Stream->Release();
      }
      break;
    }
  }
  if (Job.ShutdownAtEnd) Job.Source->Shutdown();
  return 0;
}

// Runs Jobs on their own threads; false when they did not all end in time (a hang).
bool RunAll(std::vector<RandomJob> &Jobs) {
  std::vector<HANDLE> Threads;
  for (RandomJob &Job : Jobs) Threads.push_back(CreateThread(nullptr, 0, RandomRequests, &Job, 0, nullptr));
  const DWORD Waited = WaitForMultipleObjects(static_cast<DWORD>(Threads.size()), Threads.data(), TRUE, 300000);
  for (HANDLE Thread : Threads) CloseHandle(Thread);
  return Waited == WAIT_OBJECT_0;
}

// Two jobs on the client's source, seeded Seed and Seed + 1.
std::vector<RandomJob> MakeJobs(ContractClient &Client, EventPump &Pump, unsigned Seed, LONGLONG Duration) {
  std::vector<RandomJob> Jobs(2);
  for (size_t Index = 0; Index < Jobs.size(); Index++) {
    Jobs[Index].Source = Client.Source();
    Jobs[Index].Descriptor = Client.Descriptor();
    Jobs[Index].Pump = &Pump;
    Jobs[Index].Seed = Seed + static_cast<unsigned>(Index);
    Jobs[Index].Duration = Duration;
  }
  return Jobs;
}

// Waits until the source's queue is empty and stays so (the work queue runs what is left).
void Settle(MXFSource *Source) {
  for (int Quiet = 0, Wait = 0; Quiet < 20 && Wait < 20000; Wait++) {
    Quiet = Source->QueuedCount() == 0 ? Quiet + 1 : 0;
    Sleep(1);
  }
}

TEST_F(SourceReliability, RandomRequestsFromTwoThreads) {
  const LONG Before = MFHelpers::BaseObject::Count();
  {
    ContractClient Client;
    ASSERT_TRUE(Client.Open("mpeg2_longgop_pcm.mxf"));
    MXFSource *Source = Client.Source();
    UINT64 Duration = 0;
    Client.Descriptor()->GetUINT64(MF_PD_DURATION, &Duration);
    {
      EventPump Pump(Source);
      std::vector<RandomJob> Jobs = MakeJobs(Client, Pump, 20261230u, static_cast<LONGLONG>(Duration));
      for (RandomJob &Job : Jobs) Job.Steps = 2500;
      ASSERT_TRUE(RunAll(Jobs)) << "the random requests hung";
      Settle(Source);
      Pump.Stop();
      EXPECT_GT(Pump.Events, 0u);
    }
    // Afterwards the source still plays: stopped, started from the beginning, every selected
    // stream read to its end, one end of presentation.
    while (HasEvent(Source)) {
    }
    ASSERT_EQ(Source->Stop(), S_OK);
    Client.SourceEventsUntil(MESourceStopped);
    ASSERT_EQ(Client.Start(nullptr), S_OK);
    const std::vector<SeenEvent> Started = Client.SourceEventsUntil(MESourceStarted);
    EXPECT_EQ(Started.back().Status, S_OK);
    for (DWORD Id : Client.SelectedIds()) {
      SCOPED_TRACE(Id);
      while (HasEvent(Client.Stream(Id))) {
      }
      const std::vector<RecordedSample> Expected = PinSamples("mpeg2_longgop_pcm", Id);
      bool Ended = false;
      const std::vector<RecordedSample> Got = Client.ReadSamples(Id, Expected.size(), &Ended);
      ExpectSameSamples(Got, Expected);
      if (!Ended) Client.StreamEventsUntil(Id, MEEndOfStream);
    }
    EXPECT_EQ(TypesOf(Client.SourceEventsUntil(MEEndOfPresentation)),
              std::vector<MediaEventType>{MEEndOfPresentation});

    // Shutdown from one thread while the other still asks.
    EventPump Pump(Source);
    std::vector<RandomJob> Jobs = MakeJobs(Client, Pump, 7u, static_cast<LONGLONG>(Duration));
    Jobs[0].Steps = 200;
    Jobs[0].ShutdownAtEnd = true;
    Jobs[1].Steps = 1500;
    ASSERT_TRUE(RunAll(Jobs)) << "the random requests hung around the shutdown";
    Pump.Stop();
    EXPECT_EQ(Source->GetState(), MXFSource::STATE_SHUTDOWN);
  }
  for (int Wait = 0; Wait < 5000 && MFHelpers::BaseObject::Count() != Before; Wait++) Sleep(1);
  EXPECT_EQ(MFHelpers::BaseObject::Count(), Before) << "a source was not destroyed";
}

// Every fixture cut short at several places, opened by path: a clear failure, or a source that
// the source reader reads to the end of every selected stream (whatever it holds), never a crash
// or a hang.
TEST_F(SourceReliability, TruncatedFixturesFailOrPlay) {
  const LONG Before = MFHelpers::BaseObject::Count();
  int Opened = 0, Refused = 0;
  for (const std::string &Name : FixtureNames()) {
    const std::vector<uint8_t> Bytes = ReadFixtureBytes(Name + ".mxf");
    // Inside the header partition pack, then after a quarter, a half and three quarters.
    const size_t Cuts[] = {100, Bytes.size() / 4, Bytes.size() / 2, Bytes.size() * 3 / 4};
    for (size_t Quarter = 0; Quarter < 4; Quarter++) {
      const size_t Cut = Cuts[Quarter];
      SCOPED_TRACE(testing::Message() << Name << " cut at " << Cut);
      const std::string Path = ScratchPath(Name + "_cut" + std::to_string(Quarter) + ".mxf");
      WriteFile(Path, std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(Cut)));
      SourceHold Source;
      OpenSource(Source, nullptr, WideText(Path).c_str());
      if (FAILED(Source.Result)) {
        Refused++;
        EXPECT_EQ(Source->GetState(), MXFSource::STATE_SHUTDOWN);
        continue;
      }
      Opened++;
      ReadJob Job;
      Job.Source = Source.Source;
      ReadToEnd(&Job);
      EXPECT_TRUE(Job.Failure == S_OK || FAILED(Job.Failure)) << std::hex << Job.Failure;
      EXPECT_NE(Job.Failure, E_UNEXPECTED) << "a stream did not end";
    }
  }
  // Both outcomes occur.
  EXPECT_GT(Opened, 0);
  EXPECT_GT(Refused, 0);
  for (int Wait = 0; Wait < 5000 && MFHelpers::BaseObject::Count() != Before; Wait++) Sleep(1);
  EXPECT_EQ(MFHelpers::BaseObject::Count(), Before);
}

} // namespace
