// Opens a byte buffer through the demultiplexer's input side as the media source does, then
// plays it: every pin's samples filled (a bounded number), and a few seeks each followed by
// more samples.
#include "demuxinput.h"

#include "outputpin.h"

namespace {

// Samples a pin fills before the next step: enough to cross a few elements and partitions,
// few enough to keep each input cheap.
const unsigned SamplesPerStep = 24;

class CountingStream : public IDemuxStreamSink {
public:
  HRESULT AddSample(IMFSample *) override {
    if (Wanted) Wanted--;
    return S_OK;
  }
  bool WantsMoreSamples() override { return Wanted > 0 && !Ended; }
  unsigned Wanted = 0;
  bool Ended = false;
};

class EndingSource : public IDemuxSourceSink {
public:
  HRESULT EndAllStreams() override {
    for (CountingStream &Stream : *Streams) Stream.Ended = true;
    return S_OK;
  }
  void QueueErrorEvent(HRESULT) override {}
  std::vector<CountingStream> *Streams = nullptr;
};

void FillEveryPin(CQMMxfDmxCore &Core, std::vector<CountingStream> &Streams, bool Rebind) {
  for (LONG i = 0; i < Core.GetPinCount(); i++) {
    CountingStream &Stream = Streams[static_cast<size_t>(i)];
    Stream.Wanted = SamplesPerStep;
    Stream.Ended = false;
    if (Rebind) Core.GetPin(i)->BindStream(&Stream);
    Core.GetPin(i)->ProcessRequest();
  }
}

void Play(CQMMxfDmxCore &Core) {
  std::vector<CountingStream> Streams(static_cast<size_t>(Core.GetPinCount()));
  EndingSource Source;
  Source.Streams = &Streams;
  Core.OwnerSource = &Source;
  FillEveryPin(Core, Streams, true);
  FillEveryPin(Core, Streams, false);
  LONGLONG Duration = 0;
  Core.GetDuration(&Duration);
  for (LONGLONG Time : {Duration / 2, Duration / 3 + 1, LONGLONG(0), Duration}) {
    LONGLONG Position = Time;
    Core.SetPositions(&Position);
    FillEveryPin(Core, Streams, true);
  }
  Core.OwnerSource = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) { return OpenThroughCore(Data, Size, Play); }
