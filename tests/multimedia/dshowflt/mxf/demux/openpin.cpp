/*
 * Finds pins by kind in an opened core, picks out ffprobe's packets for them and runs a pin into
 * recording sinks.
 */
#include "openpin.h"

namespace qmtest {

CQMMxfDmxOutputPin *PinOfKind(const ConnectedCore &Opened, EssenceKind Kind) {
  if (Opened.Result != S_OK || !Opened.Core) return nullptr;
  for (CQMMxfDmxOutputPin *Pin : Opened.Core->OutputPins)
    if (Pin->PinKind == Kind) return Pin;
  return nullptr;
}

CQMMxfDmxOutputPin *OpenPin(const std::string &BaseName, EssenceKind Kind, ConnectedCore &Opened) {
  Opened = ConnectFixture(BaseName);
  // The pin belongs to the core in Opened, so it is good only while that stays open.
  return PinOfKind(Opened, Kind);
}

std::vector<FfprobePacket> StreamPackets(const std::string &BaseName, int Stream) {
  std::vector<FfprobePacket> Result;
  for (const FfprobePacket &Packet : ReadFfprobePackets(BaseName))
    if (Packet.Stream == Stream) Result.push_back(Packet);
  return Result;
}

// Source and stream must be in place before ProcessRequest, which delivers the samples within the
// call.
void Drain(CQMMxfDmxCore &Core, CQMMxfDmxOutputPin *Pin, Drained &Out) {
  Core.OwnerSource = &Out.Source;
  Out.Source.AddStream(&Out.Stream);
  Pin->BindStream(&Out.Stream);
  Out.Result = Pin->ProcessRequest();
}

std::unique_ptr<MediaFoundationScope> PinTest::Platform;

void PinTest::SetUpTestSuite() {
  WithBuiltInDictionary::SetUpTestSuite();
  Platform = std::make_unique<MediaFoundationScope>();
}

void PinTest::TearDownTestSuite() { Platform.reset(); }

void PinTest::SetUp() {
  WithBuiltInDictionary::SetUp();
  // A fatal failure in SetUp keeps the test body from running without Media Foundation.
  ASSERT_TRUE(Platform && Platform->Started());
}

} // namespace qmtest
