// Two cores open two files on two threads at once and each gives what it gives alone (run
// natively, where the sanitizers watch the shared dictionary).
#include "opencore.h"

#include "bstrutf8.h"

#include "dictionary.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace qmtest;

// Facts carries no labels, so equality also depends on order: one essence size per partition, then
// start, end and buffer size for each track. Result starts at E_FAIL, so a Summary that was never
// filled cannot equal a successful one.
struct Summary {
  HRESULT Result = E_FAIL;
  std::vector<mxfcore::Int64> Facts;
  std::string Company;
  bool operator==(const Summary &O) const { return Result == O.Result && Facts == O.Facts && Company == O.Company; }
};

Summary Open(const std::vector<uint8_t> &Bytes) {
  Summary S;
  ConnectedCore Opened = ConnectBytes(Bytes);
  S.Result = Opened.Result;
  for (const PartitionDataPtr &Record : Opened.Core->Partitions) S.Facts.push_back(Record->EssenceSize);
  for (const PackageTrackPtr &Track : Opened.Core->PackageTracks) {
    // Runs before BufferSize is read on the next line, so the figure recorded is the one after
    // this computation.
    Opened.Core->ComputeMaxElementSize(Track);
    S.Facts.insert(S.Facts.end(), {Track->TrackStart, Track->TrackEnd, Track->BufferSize});
  }
  BstrHold Company;
  Opened.Core->GetCompanyName(Company.Out());
  S.Company = Company.Utf8();
  return S;
}

class Concurrency : public WithBuiltInDictionary {};

TEST_F(Concurrency, TwoCoresOnTwoThreadsReadWhatEachReadsAlone) {
  const std::vector<uint8_t> A = ReadFixtureBytes("dm_tracks.mxf"), B = ReadFixtureBytes("d10_aes3.mxf");
  const Summary AloneA = Open(A), AloneB = Open(B);
  ASSERT_EQ(AloneA.Result, S_OK);
  ASSERT_EQ(AloneB.Result, S_OK);
  // Each round starts new threads and empty summaries. Each thread writes only its own summary,
  // and both joins come before the comparisons read them.
  for (int Round = 0; Round < 4; Round++) {
    Summary GotA, GotB;
    std::thread First([&] { GotA = Open(A); });
    std::thread Second([&] { GotB = Open(B); });
    First.join();
    Second.join();
    EXPECT_EQ(GotA, AloneA);
    EXPECT_EQ(GotB, AloneB);
  }
}

} // namespace
