// Files the fuzz targets found faults with, opened through the demultiplexer's input side as the
// media source opens them: each connects or is refused cleanly, with the pins its tracks allow.
#include "opencore.h"

#include "dictionary.h"

#include <gtest/gtest.h>

namespace {

class FuzzFindings : public qmtest::WithBuiltInDictionary {};

TEST_F(FuzzFindings, OpenCleanlyWithTheirUsablePins) {
  const struct {
    const char *Name; // under tests/fixtures/hostile/
    HRESULT Result;
    LONG Pins;
  } Cases[] = {
      // OP-Atom PCM whose AudioSamplingRate is 48000/65536: 1.46 bytes a second but no whole
      // sample a second, so no stream (the piece size divided by zero).
      {"pcm_rate_under_1hz", S_OK, 0},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::ConnectedCore Opened = qmtest::ConnectFixture(std::string("hostile/") + C.Name);
    EXPECT_EQ(Opened.Result, C.Result);
    EXPECT_EQ(Opened.Core->GetPinCount(), C.Pins);
    Opened.Core->GetInputPin()->Disconnect();
  }
}

} // namespace
