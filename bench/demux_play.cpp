// The demultiplexer playing a file through a reader: "play" fills and releases every pin's
// samples to the end (bytes delivered, file bytes read, wall time); "seek" makes 1,000 seeks to
// random times, each followed by the first sample of every pin (median, 90th percentile and
// slowest, in milliseconds).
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

class EndingSource : public IDemuxSourceSink {
public:
  HRESULT EndAllStreams() override {
    for (CountingStream &Stream : Streams) Stream.Ended = true;
    return S_OK;
  }
  void QueueErrorEvent(HRESULT Status) override { std::fprintf(stderr, "error event 0x%08x\n", static_cast<unsigned>(Status)); }
  std::vector<CountingStream> Streams;
};

double MillisecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

int Play(CQMMxfDmxCore &Core, EndingSource &Source, const FileReader &Reader, long ReadsBefore) {
  const Clock::time_point Start = Clock::now();
  for (LONG i = 0; i < Core.GetPinCount(); i++) {
    CountingStream &Stream = Source.Streams[static_cast<size_t>(i)];
    Stream.Budget = UINT64_MAX;
    // One request takes the whole track: the stream wants more until the data ends, which
    // ends every stream; each pin is played on its own.
    for (CountingStream &Each : Source.Streams) Each.Ended = false;
    Core.GetPin(i)->BindStream(&Stream);
    Core.GetPin(i)->ProcessRequest();
  }
  const double Ms = MillisecondsSince(Start);
  uint64_t Bytes = 0, Samples = 0;
  for (const CountingStream &Stream : Source.Streams) Bytes += Stream.Bytes, Samples += Stream.Samples;
  std::printf("play_ms=%.1f pins=%ld samples=%" PRIu64 " sample_bytes=%" PRIu64 " reads=%ld\n", Ms,
              static_cast<long>(Core.GetPinCount()), Samples, Bytes, Reader.Reads - ReadsBefore);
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
      Stream.Budget = 1;
      Stream.Ended = false;
      Core.GetPin(i)->BindStream(&Stream);
      Core.GetPin(i)->ProcessRequest();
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
  if (argc != 3 || (std::strcmp(argv[1], "play") != 0 && std::strcmp(argv[1], "seek") != 0)) {
    std::fprintf(stderr, "usage: %s play|seek FILE.mxf\n", argv[0]);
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
  const int Result = std::strcmp(argv[1], "play") == 0 ? Play(Core, Source, Reader, Reader.Reads) : Seek(Core, Source);
  Core.GetInputPin()->Disconnect();
  close(Fd);
  return Result;
}
