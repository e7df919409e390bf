// The sample path repeated: a file opened, every pin played to its end, sought into and played
// again, the core let go, 30 times. From the 5th time on nothing stays allocated (natively
// AddressSanitizer's count, which LeakSanitizer's report at exit backs; under Wine the heaps'
// busy bytes, with the platform's samples).
#include "openpin.h"
#include "samplerecorder.h"

#include "memoryuse.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace qmtest;

class SampleMemory : public PinTest {};

// Every pin of Fixture drained from where it stands, with streams bound anew; the samples.
size_t DrainEveryPin(CQMMxfDmxCore &Core) {
  RecordingSourceSink Source;
  std::vector<std::unique_ptr<RecordingStreamSink>> Streams;
  Core.OwnerSource = &Source;
  size_t Samples = 0;
  for (CQMMxfDmxOutputPin *Pin : Core.OutputPins) {
    Streams.push_back(std::make_unique<RecordingStreamSink>());
    Source.AddStream(Streams.back().get());
    Pin->BindStream(Streams.back().get());
    EXPECT_EQ(Pin->ProcessRequest(), S_OK);
    Samples += Streams.back()->Samples().size();
  }
  for (CQMMxfDmxOutputPin *Pin : Core.OutputPins) Pin->BindStream(nullptr);
  Core.OwnerSource = nullptr;
  return Samples;
}

TEST_F(SampleMemory, RepeatedPlaysKeepNothing) {
  if (BytesInUse() < 0) GTEST_SKIP() << "no allocation count in this build";
  // Pictures with PCM, and GStreamer's MPEG-2 with AC-3 (whose seek reads its elements).
  for (const char *Fixture : {"mpeg2_longgop_pcm", "gst_mpeg2_ac3"}) {
    SCOPED_TRACE(Fixture);
    long long After5 = 0;
    for (int Cycle = 1; Cycle <= 30; Cycle++) {
      {
        ConnectedCore Opened = ConnectFixture(Fixture);
        ASSERT_EQ(Opened.Result, S_OK);
        ASSERT_GT(DrainEveryPin(*Opened.Core), 0u);
        LONGLONG Position = 2000000;
        ASSERT_EQ(Opened.Core->SetPositions(&Position), S_OK);
        ASSERT_GT(DrainEveryPin(*Opened.Core), 0u);
      }
      if (Cycle == 5) After5 = BytesInUse();
    }
    EXPECT_EQ(BytesInUse() - After5, 0);
  }
}

} // namespace
