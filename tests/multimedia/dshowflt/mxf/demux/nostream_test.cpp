// A track that gets no stream says why, in one message that names the track and the reason.
#include "openpin.h"

#include "diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NoStreamMessages : public qmtest::WithBuiltInDictionary {};

// The messages of one open that say a track gets no stream.
std::vector<std::string> NoStreamLines(const std::string &Fixture) {
  qmtest::DiagnosticRecorder Recorder;
  qmtest::ConnectedCore Opened = qmtest::ConnectFixture(Fixture);
  EXPECT_EQ(Opened.Result, S_OK);
  Opened.Core->GetInputPin()->Disconnect();
  std::vector<std::string> Lines;
  for (const std::string &Text : Recorder.Messages())
    if (Text.find("gets no stream") != std::string::npos) Lines.push_back(Text);
  return Lines;
}

// The tracks without a pin are those of the pin table in outputpin_test.cpp; the TrackIDs are
// those of the files' material packages, where both writers number their timecode track 1.
TEST_F(NoStreamMessages, NameTheTrackAndWhy) {
  const struct {
    const char *Fixture;
    const char *Track; // "Track N "
    const char *Why;
  } Rows[] = {
      {"h264", "Track 2 ", "unknown essence container label"},
      {"gst_mpeg4_mp3", "Track 2 ", "no MPEG-4 Visual configuration item"},
      {"hostile/pcm_rate_under_1hz", "Track 2 ", "under 1 Hz"},
  };
  for (const auto &Row : Rows) {
    SCOPED_TRACE(Row.Fixture);
    const std::vector<std::string> Lines = NoStreamLines(Row.Fixture);
    bool Found = false;
    for (const std::string &Line : Lines)
      Found = Found || (Line.rfind(Row.Track, 0) == 0 && Line.find(Row.Why) != std::string::npos);
    EXPECT_TRUE(Found) << testing::PrintToString(Lines);
  }
}

// Every essence track of a file that plays whole gets a stream: only its timecode track (no
// clip of essence) is named.
TEST_F(NoStreamMessages, OnlyTheTimecodeTrackOfAFileThatPlaysWhole) {
  const std::vector<std::string> Lines = NoStreamLines("mpeg2_longgop_pcm");
  ASSERT_EQ(1u, Lines.size()) << testing::PrintToString(Lines);
  EXPECT_EQ(0u, Lines[0].rfind("Track 1 ", 0)) << Lines[0];
  EXPECT_NE(std::string::npos, Lines[0].find("no clip of it refers to essence")) << Lines[0];
}

} // namespace
