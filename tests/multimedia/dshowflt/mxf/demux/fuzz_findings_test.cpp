// Files the fuzz targets found faults with, opened through the demultiplexer's input side as the
// media source opens them and played as the sample fuzz target plays them: each connects or is
// refused cleanly, with the pins its tracks allow, and its pins deliver or end.
#include "openpin.h"
#include "samplerecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FuzzFindings : public qmtest::PinTest {};

// A few samples from every pin, as the sample fuzz target asks for them.
void PlayEveryPin(CQMMxfDmxCore &Core) {
  std::vector<qmtest::RecordingStreamSink> Streams(static_cast<size_t>(Core.GetPinCount()));
  qmtest::RecordingSourceSink Source;
  for (qmtest::RecordingStreamSink &Stream : Streams) Source.AddStream(&Stream);
  Core.OwnerSource = &Source;
  for (LONG i = 0; i < Core.GetPinCount(); i++) {
    qmtest::RecordingStreamSink &Stream = Streams[static_cast<size_t>(i)];
    Stream.Want(24);
    Core.GetPin(i)->BindStream(&Stream);
    EXPECT_TRUE(SUCCEEDED(Core.GetPin(i)->ProcessRequest()));
    EXPECT_LE(Stream.Samples().size(), 24u);
  }
  Core.OwnerSource = nullptr;
}

TEST_F(FuzzFindings, OpenCleanlyWithTheirUsablePinsAndPlay) {
  const struct {
    const char *Name; // under tests/fixtures/hostile/
    HRESULT Result;
    LONG Pins;
  } Cases[] = {
      // OP-Atom PCM whose AudioSamplingRate is 48000/65536: 1.46 bytes a second but no whole
      // sample a second, so no stream (the piece size divided by zero).
      {"pcm_rate_under_1hz", S_OK, 0},
      // A track that starts so far before another that the file's start saturates at the
      // lowest time: the later track's time base was their difference, beyond 64 bits.
      {"start_far_before_zero", S_OK, 2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::ConnectedCore Opened = qmtest::ConnectFixture(std::string("hostile/") + C.Name);
    EXPECT_EQ(Opened.Result, C.Result);
    EXPECT_EQ(Opened.Core->GetPinCount(), C.Pins);
    if (SUCCEEDED(Opened.Result)) PlayEveryPin(*Opened.Core);
    Opened.Core->GetInputPin()->Disconnect();
  }
}

} // namespace
