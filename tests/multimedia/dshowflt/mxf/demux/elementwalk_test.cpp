// What playing every pin in turn, as a player reads, costs the element walk: the partitions'
// elements are found once for all the pins, not once a pin, no KLV handle is made per element,
// and the file's bytes are read about once. Costs are counted (KLV handles made, bytes the
// reader gave), and the samples are those of each pin played alone.
#include "elementlist.h"
#include "klvwalk.h"
#include "openpin.h"
#include "samplerecorder.h"

#include "fixtures.h"

#include "file/klvobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace mxfcore;
using namespace qmtest;

class ElementWalk : public PinTest {};

// One sample of each pin in turn until every stream has ended.
struct PlayedInTurn {
  RecordingSourceSink Source;
  std::vector<std::unique_ptr<RecordingStreamSink>> Streams;
};

void PlayInTurn(CQMMxfDmxCore &Core, PlayedInTurn &Out) {
  Core.OwnerSource = &Out.Source;
  for (CQMMxfDmxOutputPin *Pin : Core.OutputPins) {
    Out.Streams.emplace_back(new RecordingStreamSink);
    Out.Source.AddStream(Out.Streams.back().get());
    Pin->BindStream(Out.Streams.back().get());
  }
  for (bool Going = true; Going;) {
    Going = false;
    for (size_t i = 0; i < Core.OutputPins.size(); i++) {
      RecordingStreamSink &Stream = *Out.Streams[i];
      if (Stream.HasEnded()) continue;
      Stream.Want(1);
      ASSERT_EQ(Core.OutputPins[i]->ProcessRequest(), S_OK);
      Going = true;
    }
  }
}

TEST_F(ElementWalk, PinsInTurnVisitEachElementOnceAndReadTheFileOnce) {
  for (const char *Fixture : {"mpeg2_longgop_pcm", "dv25", "d10_aes3", "j2k_1080", "mpeg2_interlaced",
                              "gst_h264_mp2", "gst_mpeg2_ac3", "gst_j2k_alaw"}) {
    SCOPED_TRACE(Fixture);
    const std::vector<uint8_t> Bytes = ReadFixtureBytes(std::string(Fixture) + ".mxf");
    const size_t FileKLVs = WalkFile(Bytes).Keys.size();
    TestReaderHold Reader(TestReader::OverMemory(Bytes));
    CQMMxfDmxCore Core(nullptr);
    ASSERT_EQ(Core.GetInputPin()->Connect(Reader.Get()), S_OK);
    ASSERT_GE(Core.OutputPins.size(), 2u);
    const UInt64 HandlesBefore = KLVObjectsMadeOnThisThread();
    const UInt64 ListedBefore = ElementList::ListedOnThisThread();
    const int64_t BytesBefore = Reader->BytesRead;
    PlayedInTurn InTurn;
    PlayInTurn(Core, InTurn);
    const UInt64 Handles = KLVObjectsMadeOnThisThread() - HandlesBefore;
    const UInt64 Visited = Handles + ElementList::ListedOnThisThread() - ListedBefore;
    const int64_t Read = Reader->BytesRead - BytesBefore;

    // Each pin alone, from the start again, delivers the same samples (the first track to end
    // ends every stream, so those in turn may stop earlier).
    size_t Samples = 0;
    for (size_t i = 0; i < Core.OutputPins.size(); i++) {
      CQMMxfDmxOutputPin *Pin = Core.OutputPins[i];
      Pin->PlaceCursorAtFirstElement();
      Drained Alone;
      Drain(Core, Pin, Alone);
      const std::vector<RecordedSample> &Turned = InTurn.Streams[i]->Samples();
      ASSERT_GE(Alone.Stream.Samples().size(), Turned.size()) << "pin " << i;
      for (size_t s = 0; s < Turned.size(); s++)
        ASSERT_EQ(Alone.Stream.Samples()[s].Describe(), Turned[s].Describe()) << "pin " << i << " sample " << s;
      Samples += Turned.size();
    }
    EXPECT_GT(Samples, Core.OutputPins.size());
    // Every element of the file at most once for all the pins together, and far fewer handles
    // than samples: the sample path makes none per element.
    EXPECT_LE(Visited, FileKLVs) << Visited;
    EXPECT_LT(Handles, Samples) << Handles;
    // The playback reads the file's bytes about once.
    EXPECT_LE(Read, static_cast<int64_t>(Bytes.size() * 11 / 10)) << Read << " of " << Bytes.size();
  }
}

} // namespace

// After a seek ahead of what the pins have listed, playing on in turn visits each element from
// where the pins landed at most once, and still makes no handle per element.
TEST_F(ElementWalk, PlayAfterASeekAheadStaysOnTheList) {
  const std::vector<uint8_t> Bytes = ReadFixtureBytes("mpeg2_longgop_pcm.mxf");
  const WalkedFile Walked = WalkFile(Bytes);
  ConnectedCore Opened = ConnectBytes(Bytes);
  ASSERT_EQ(Opened.Result, S_OK);
  CQMMxfDmxCore &Core = *Opened.Core;
  ASSERT_EQ(Core.OutputPins.size(), 2u);
  RecordingSourceSink Source;
  Core.OwnerSource = &Source;
  RecordingStreamSink Streams[2];
  for (size_t i = 0; i < 2; i++) {
    Source.AddStream(&Streams[i]);
    Core.OutputPins[i]->BindStream(&Streams[i]);
    Streams[i].Want(2);
    ASSERT_EQ(Core.OutputPins[i]->ProcessRequest(), S_OK);
  }
  // 1.2 s of the 1.6 s, well past the elements listed for the first samples.
  LONGLONG Position = 12000000;
  ASSERT_EQ(Core.SetPositions(&Position), S_OK);
  const UInt64 HandlesBefore = KLVObjectsMadeOnThisThread();
  const UInt64 ListedBefore = ElementList::ListedOnThisThread();
  // The file's KLVs from where the pins landed on.
  const int64_t Landed = std::min(Core.OutputPins[0]->ElementPosition, Core.OutputPins[1]->ElementPosition);
  size_t Ahead = 0;
  for (const auto &Entry : Walked.Keys) Ahead += Entry.first >= Landed ? 1 : 0;
  PlayedInTurn After;
  PlayInTurn(Core, After);
  const UInt64 Handles = KLVObjectsMadeOnThisThread() - HandlesBefore;
  const UInt64 Visited = Handles + ElementList::ListedOnThisThread() - ListedBefore;
  const size_t Played = After.Streams[0]->Samples().size() + After.Streams[1]->Samples().size();
  EXPECT_GT(Played, 10u);
  EXPECT_LT(Handles, Played / 2) << Handles << " handles for " << Played << " samples";
  EXPECT_LE(Visited, Ahead) << Visited;
}
