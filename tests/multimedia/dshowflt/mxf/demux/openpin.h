// The output pins of a fixture opened through the test reader.
#pragma once

#include "opencore.h"
#include "outputpin.h"
#include "samplerecorder.h"

#include "dictionary.h"
#include "fixtures.h"
#include "mediafoundation.h"

#include <memory>
#include <string>
#include <vector>

namespace qmtest {

// The first pin of a kind in an opened core; null when it did not open or has none.
CQMMxfDmxOutputPin *PinOfKind(const ConnectedCore &Opened, EssenceKind Kind);
// BaseName.mxf of tests/fixtures opened into Opened, and its first pin of a kind.
CQMMxfDmxOutputPin *OpenPin(const std::string &BaseName, EssenceKind Kind, ConnectedCore &Opened);

// ffprobe's packets of one stream of BaseName, in file order.
std::vector<FfprobePacket> StreamPackets(const std::string &BaseName, int Stream);

// A pin's whole track through one stream that always wants more.
struct Drained {
  RecordingSourceSink Source;
  RecordingStreamSink Stream;
  HRESULT Result = E_FAIL;
};
void Drain(CQMMxfDmxCore &Core, CQMMxfDmxOutputPin *Pin, Drained &Out);

// Tests of pins that fill samples: the built-in dictionary and Media Foundation, for the suite.
class PinTest : public WithBuiltInDictionary {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

private:
  static std::unique_ptr<MediaFoundationScope> Platform;
};

} // namespace qmtest
