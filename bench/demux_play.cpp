// The demultiplexer playing a file through a reader: "play" fills and releases every pin's
// samples to the end, one sample of each pin in turn as a player reads, "play-each" each pin's
// whole track one pin after the other (bytes delivered, reads and the bytes they brought, wall
// time); "seek" makes 1,000 seeks to random times, each followed by the first sample of every
// pin (median, 90th percentile and slowest, in milliseconds).
#include "core/dictionary.h"
#include "dmxcore.h"
#include "inputpin.h"
#include "outputpin.h"

#include "benchreader.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Takes every sample it is given, up to a budget, and counts their bytes.
class CountingStream : public IDemuxStreamSink {
public:
  HRESULT AddSample(IMFSample *Sample) override {
    DWORD Length = 0;
    if (SUCCEEDED(Sample->GetTotalLength(&Length))) Bytes += Length;
    Samples++;
    if (Budget) Budget--;
    return S_OK;
  }
  bool WantsMoreSamples() override { return Budget > 0 && !Ended; }
  uint64_t Bytes = 0, Samples = 0, Budget = 0;
  bool Ended = false;
};

// Ends the stream of the pin being filled, as the media source does: the others go on to the
// ends of their own data.
class EndingSource : public IDemuxSourceSink {
public:
  HRESULT EndAllStreams() override {
    if (Filling) Filling->Ended = true;
    return S_OK;
  }
  void QueueErrorEvent(HRESULT Status) override { std::fprintf(stderr, "error event 0x%08x\n", static_cast<unsigned>(Status)); }
  std::vector<CountingStream> Streams;
  CountingStream *Filling = nullptr;
};

double MillisecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// One request of Budget samples for pin Index.
void Request(CQMMxfDmxCore &Core, EndingSource &Source, LONG Index, uint64_t Budget) {
  CountingStream &Stream = Source.Streams[static_cast<size_t>(Index)];
  Stream.Budget = Budget;
  Source.Filling = &Stream;
  Core.GetPin(Index)->ProcessRequest();
  Source.Filling = nullptr;
}

// Interleaved: one sample of each pin in turn, as a player reads; else each pin's whole track
// in one request, one pin after the other.
int Play(CQMMxfDmxCore &Core, EndingSource &Source, FileReader &Reader, bool Interleaved) {
  const long ReadsBefore = Reader.Reads;
  const long long BytesBefore = Reader.BytesRead;
  const Clock::time_point Start = Clock::now();
  const LONG Pins = Core.GetPinCount();
  for (LONG i = 0; i < Pins; i++) {
    Source.Streams[static_cast<size_t>(i)].Ended = false;
    Core.GetPin(i)->BindStream(&Source.Streams[static_cast<size_t>(i)]);
  }
  if (Interleaved) {
    for (bool Any = true; Any;) {
      Any = false;
      for (LONG i = 0; i < Pins; i++) {
        if (Source.Streams[static_cast<size_t>(i)].Ended) continue;
        Any = true;
        Request(Core, Source, i, 1);
      }
    }
  } else {
    for (LONG i = 0; i < Pins; i++) Request(Core, Source, i, UINT64_MAX);
  }
  const double Ms = MillisecondsSince(Start);
  uint64_t Bytes = 0, Samples = 0;
  for (const CountingStream &Stream : Source.Streams) Bytes += Stream.Bytes, Samples += Stream.Samples;
  LONGLONG FileBytes = 0;
  Reader.Length(&FileBytes, nullptr);
  const long long ReadBytes = Reader.BytesRead - BytesBefore;
  std::printf("play_ms=%.1f order=%s pins=%ld samples=%" PRIu64 " sample_bytes=%" PRIu64
              " reads=%ld read_bytes=%lld read_per_file_byte=%.3f\n",
              Ms, Interleaved ? "interleaved" : "each", static_cast<long>(Pins), Samples, Bytes,
              Reader.Reads - ReadsBefore, ReadBytes,
              FileBytes ? static_cast<double>(ReadBytes) / static_cast<double>(FileBytes) : 0.0);
  return 0;
}

int Seek(CQMMxfDmxCore &Core, EndingSource &Source) {
  LONGLONG Duration = 0;
  Core.GetDuration(&Duration);
  std::mt19937_64 Random(12345);
  std::uniform_int_distribution<LONGLONG> Times(0, Duration > 0 ? Duration - 1 : 0);
  std::vector<double> Ms;
  for (int n = 0; n < 1000; n++) {
    LONGLONG Position = Times(Random);
    const Clock::time_point Start = Clock::now();
    Core.SetPositions(&Position);
    for (LONG i = 0; i < Core.GetPinCount(); i++) {
      CountingStream &Stream = Source.Streams[static_cast<size_t>(i)];
      Stream.Ended = false;
      Core.GetPin(i)->BindStream(&Stream);
      Request(Core, Source, i, 1);
    }
    Ms.push_back(MillisecondsSince(Start));
  }
  std::sort(Ms.begin(), Ms.end());
  std::printf("seeks=%zu median_ms=%.3f p90_ms=%.3f max_ms=%.3f\n", Ms.size(), Ms[Ms.size() / 2],
              Ms[Ms.size() * 9 / 10], Ms.back());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const bool Known = argc == 3 && (std::strcmp(argv[1], "play") == 0 || std::strcmp(argv[1], "play-each") == 0 ||
                                   std::strcmp(argv[1], "seek") == 0);
  if (!Known) {
    std::fprintf(stderr, "usage: %s play|play-each|seek FILE.mxf\n", argv[0]);
    return 2;
  }
  mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
  const int Fd = open(argv[2], O_RDONLY);
  if (Fd < 0) return 1;
  FileReader Reader(Fd);
  EndingSource Source;
  CQMMxfDmxCore Core(&Source);
  if (FAILED(Core.GetInputPin()->Connect(&Reader))) return 1;
  Source.Streams.resize(static_cast<size_t>(Core.GetPinCount()));
  const int Result = std::strcmp(argv[1], "seek") == 0 ? Seek(Core, Source)
                                                       : Play(Core, Source, Reader, std::strcmp(argv[1], "play") == 0);
  Core.GetInputPin()->Disconnect();
  close(Fd);
  return Result;
}
