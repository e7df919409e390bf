/*
 * Runs a fixture's demultiplexer pin straight into recording sinks, without a media source, to get
 * reference samples for other tests. The helpers list the streams to try, record a pin's run, look
 * up a sample by time and compare two runs field by field.
 */
#include "pinsamples.h"

#include "dmxcore.h"
#include "fixtures.h"
#include "opencore.h"
#include "outputpin.h"

#include <gtest/gtest.h>

namespace qmtest {

std::vector<PlayableStream> PlayableStreams() {
  std::vector<PlayableStream> Streams;
  for (const std::string &Name : FixtureNames()) {
    ConnectedCore Core = ConnectFixture(Name);
    EXPECT_EQ(Core.Result, S_OK) << Name;
    const LONG Pins = Core.Core->GetPinCount();
    if (Pins < 1 || Pins > 32) continue;
    // A fixture with two pins adds {Name, 0, 2} and {Name, 1, 2}.
    for (DWORD Id = 0; Id < static_cast<DWORD>(Pins); Id++) Streams.push_back({Name, Id, static_cast<DWORD>(Pins)});
  }
  return Streams;
}

std::vector<RecordedSample> PinSamples(const std::string &BaseName, DWORD PinIndex) {
  ConnectedCore Core = ConnectFixture(BaseName);
  EXPECT_EQ(Core.Result, S_OK);
  RecordingSourceSink Source;
  RecordingStreamSink Stream;
  Core.Core->OwnerSource = &Source;
  Source.AddStream(&Stream);
  CQMMxfDmxOutputPin *Pin = Core.Core->GetPin(static_cast<LONG>(PinIndex));
  if (!Pin) return {};
  // The sink has to be bound before ProcessRequest, whose one call fills it with the whole run.
  Pin->BindStream(&Stream);
  EXPECT_EQ(Pin->ProcessRequest(), S_OK);
  return Stream.Samples();
}

// Untimed samples are passed over: with times 0, none, 400000, a Time of 399999 finds the first.
// The result points into Samples and lasts only as long as that vector.
const RecordedSample *SampleAt(const std::vector<RecordedSample> &Samples, LONGLONG Time) {
  const RecordedSample *Found = nullptr;
  for (const RecordedSample &Sample : Samples)
    if (Sample.HasTime && Sample.Time <= Time) Found = &Sample;
  return Found;
}

void ExpectSameSamples(const std::vector<RecordedSample> &Got, const std::vector<RecordedSample> &Expected) {
  // A count mismatch leaves this function before the loop could index past the shorter list; the
  // calling test carries on.
  ASSERT_EQ(Got.size(), Expected.size());
  for (size_t Index = 0; Index < Got.size(); Index++) {
    SCOPED_TRACE(testing::Message() << "sample " << Index << ": " << Got[Index].Describe() << " expected "
                                    << Expected[Index].Describe());
    EXPECT_EQ(Got[Index].HasTime, Expected[Index].HasTime);
    EXPECT_EQ(Got[Index].Time, Expected[Index].Time);
    EXPECT_EQ(Got[Index].HasDuration, Expected[Index].HasDuration);
    EXPECT_EQ(Got[Index].Duration, Expected[Index].Duration);
    EXPECT_EQ(Got[Index].Size, Expected[Index].Size);
    EXPECT_EQ(Got[Index].CleanPoint, Expected[Index].CleanPoint);
    EXPECT_EQ(Got[Index].Discontinuity, Expected[Index].Discontinuity);
    EXPECT_EQ(Got[Index].Hash, Expected[Index].Hash);
  }
}

} // namespace qmtest
