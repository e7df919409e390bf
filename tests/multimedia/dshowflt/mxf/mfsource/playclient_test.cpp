// The play client (tools/play) run as its own process with the module registered: what it
// prints and writes for a fixture, a seek and a dump, its options and its one-line errors, the
// streams' durations against ffprobe, and the library's messages under --verbose.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "moduleregistration.h"

namespace {

struct PlayRun {
  int Code = -1;
  std::string Out, Err;
};

std::string ReadAll(const std::wstring &Path) {
  std::ifstream In(Path.c_str(), std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

HANDLE Inheritable(const std::wstring &Path) {
  SECURITY_ATTRIBUTES Security = {sizeof(Security), nullptr, TRUE};
  return CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Security, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Runs the client in Folder (the test's own working folder when empty).
PlayRun Play(const std::wstring &Arguments, const std::wstring &Folder = std::wstring()) {
  const std::wstring OutPath = qmtest::WindowsPath(qmtest::ScratchPath("play_out.txt"));
  const std::wstring ErrPath = qmtest::WindowsPath(qmtest::ScratchPath("play_err.txt"));
  std::wstring Command = L"\"" + qmtest::WindowsPath(QM_PLAY_PATH) + L"\" " + Arguments;
  std::vector<WCHAR> Line(Command.begin(), Command.end());
  Line.push_back(0);
  STARTUPINFOW Startup = {};
  Startup.cb = sizeof(Startup);
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdOutput = Inheritable(OutPath);
  Startup.hStdError = Inheritable(ErrPath);
  Startup.hStdInput = nullptr;
  PROCESS_INFORMATION Process = {};
  PlayRun Result;
  if (CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, Folder.empty() ? nullptr : Folder.c_str(),
                     &Startup, &Process)) {
    // A client that hangs fails the test instead of stopping the run; the bound is generous.
    if (WaitForSingleObject(Process.hProcess, 120000) == WAIT_OBJECT_0) {
      DWORD Code = 0;
      GetExitCodeProcess(Process.hProcess, &Code);
      Result.Code = static_cast<int>(Code);
    } else {
      TerminateProcess(Process.hProcess, 3);
      WaitForSingleObject(Process.hProcess, INFINITE);
      Result.Code = -2;
    }
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
  }
  CloseHandle(Startup.hStdOutput);
  CloseHandle(Startup.hStdError);
  Result.Out = ReadAll(OutPath);
  Result.Err = ReadAll(ErrPath);
  return Result;
}

std::wstring Quoted(const std::string &Path) { return L"\"" + qmtest::WindowsPath(Path) + L"\""; }

// The rows of a --samples file, header aside: stream, time, duration, size, clean point,
// discontinuity. A sample without a time or duration has an empty field: NoValue here.
constexpr long long NoValue = LLONG_MIN;

size_t LineCount(const std::string &Text) { return static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')); }

std::vector<std::vector<long long>> CsvRows(const std::wstring &Path) {
  std::vector<std::vector<long long>> Rows;
  std::istringstream In(ReadAll(Path));
  std::string Line;
  std::getline(In, Line);
  while (std::getline(In, Line)) {
    std::vector<long long> Row;
    std::istringstream Fields(Line);
    std::string Field;
    while (std::getline(Fields, Field, ',')) Row.push_back(Field.empty() ? NoValue : std::stoll(Field));
    Rows.push_back(Row);
  }
  return Rows;
}

class PlayClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Registration = new qmtest::ModuleRegistration(); }
  static void TearDownTestSuite() {
    delete Registration;
    Registration = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(Registration->Ok()); }
  static qmtest::ModuleRegistration *Registration;
};

qmtest::ModuleRegistration *PlayClientTest::Registration = nullptr;

TEST_F(PlayClientTest, AMissingFileOrOneThatIsNotMxfGetsOneLineAndStatus1) {
  const std::string Rows[] = {qmtest::ScratchPath("missing.mxf"), qmtest::FixturePath("README.md"),
                              qmtest::FixturePath("")};
  for (const std::string &Path : Rows) {
    SCOPED_TRACE(Path);
    const PlayRun Result = Play(Quoted(Path));
    EXPECT_EQ(1, Result.Code);
    EXPECT_EQ(0u, Result.Err.rfind("play: ", 0)) << Result.Err;
    EXPECT_EQ(1, std::count(Result.Err.begin(), Result.Err.end(), '\n')) << Result.Err;
    EXPECT_EQ("", Result.Out);
  }
  EXPECT_EQ(1, Play(L"").Code);
  EXPECT_EQ(1, Play(Quoted(qmtest::FixturePath("dm_tracks.mxf")) + L" --seek soon").Code);
}

// Expected counts from ffprobe's packet view of the fixture (dm_tracks.packets.csv).
TEST_F(PlayClientTest, ReadsEveryStreamAndWritesOneCsvLinePerSample) {
  const std::wstring Csv = qmtest::WindowsPath(qmtest::ScratchPath("dm_tracks.csv"));
  const PlayRun Result = Play(Quoted(qmtest::FixturePath("dm_tracks.mxf")) + L" --all-streams --samples \"" + Csv + L"\"");
  ASSERT_EQ(0, Result.Code) << Result.Out << Result.Err;
  EXPECT_NE(std::string::npos, Result.Out.find("Streams: 2")) << Result.Out;
  EXPECT_NE(std::string::npos, Result.Out.find("Identification:")) << Result.Out;
  EXPECT_NE(std::string::npos, Result.Out.find("Metadata tracks:")) << Result.Out;

  const std::vector<qmtest::FfprobePacket> Packets = qmtest::ReadFfprobePackets("dm_tracks");
  const std::vector<std::vector<long long>> Rows = CsvRows(Csv);
  // Every line, and the lines since the stream's last discontinuity: Wine's source reader, read
  // on two streams in turn, may start the source again at 0 (a seek) after the first samples
  // came, and those then come again, the first of them a discontinuity.
  size_t PerStream[2] = {0, 0}, SinceRestart[2] = {0, 0}, Expected[2] = {0, 0};
  for (const auto &Packet : Packets)
    if (Packet.Stream == 0 || Packet.Stream == 1) Expected[Packet.Stream]++;
  for (const auto &Row : Rows) {
    ASSERT_EQ(6u, Row.size());
    ASSERT_TRUE(Row[0] == 0 || Row[0] == 1);
    PerStream[Row[0]]++;
    SinceRestart[Row[0]] = Row[5] == 1 ? 1 : SinceRestart[Row[0]] + 1;
  }
  EXPECT_EQ(Expected[0], SinceRestart[0]);
  EXPECT_EQ(Expected[1], SinceRestart[1]);
  for (size_t i = 0; i < 2; i++) {
    const std::string Line = "Stream #" + std::to_string(i) + ": " + std::to_string(PerStream[i]) + " samples";
    EXPECT_NE(std::string::npos, Result.Out.find(Line)) << Line << "\n" << Result.Out;
  }
}

TEST_F(PlayClientTest, SeeksAndDumpsEachStream) {
  const std::wstring Csv = qmtest::WindowsPath(qmtest::ScratchPath("dm_tracks_seek.csv"));
  const std::wstring Folder = qmtest::WindowsPath(qmtest::ScratchPath("dump"));
  CreateDirectoryW(Folder.c_str(), nullptr);
  const PlayRun Result = Play(Quoted(qmtest::FixturePath("dm_tracks.mxf")) + L" --seek 1 --samples \"" + Csv +
                          L"\" --dump \"" + Folder + L"\"");
  ASSERT_EQ(0, Result.Code) << Result.Out << Result.Err;
  const std::vector<std::vector<long long>> Rows = CsvRows(Csv);
  ASSERT_FALSE(Rows.empty());
  long long Bytes[2] = {0, 0};
  for (const auto &Row : Rows) {
    // Nothing from far before the seek point (the 1.6 s file; a GOP is at most 0.5 s here).
    // Pictures between key frames carry no time.
    if (Row[1] != NoValue) {
      EXPECT_GE(Row[1], 5000000);
    }
    if (Row[0] < 2) Bytes[Row[0]] += Row[3];
  }
  // Elementary streams: the video's bytes as they are, the PCM in a WAV file (44-byte header
  // with a plain WAVEFORMATEX, 46 with its cbSize field).
  WIN32_FILE_ATTRIBUTE_DATA Video = {}, Audio = {};
  ASSERT_TRUE(GetFileAttributesExW((Folder + L"\\stream0.m2v").c_str(), GetFileExInfoStandard, &Video));
  ASSERT_TRUE(GetFileAttributesExW((Folder + L"\\stream1.wav").c_str(), GetFileExInfoStandard, &Audio));
  EXPECT_EQ(Bytes[0], static_cast<long long>(Video.nFileSizeLow));
  const long long Header = static_cast<long long>(Audio.nFileSizeLow) - Bytes[1];
  EXPECT_TRUE(Header == 44 || Header == 46) << Header;
}

// The options as a table: what each answers with, on which channel, and its exit status.
TEST_F(PlayClientTest, OptionsAnswerWithTheUsageOrOneLine) {
  const std::wstring File = Quoted(qmtest::FixturePath("mpeg2_longgop_pcm.mxf"));
  const struct {
    std::wstring Arguments;
    int Code;
    const char *Out; // what stdout starts with, "" for nothing at all
    const char *Err; // what stderr starts with, "" for nothing at all
    size_t ErrLines; // the second of two is the usage
  } Rows[] = {
      {L"--help", 0, "usage: qmplay FILE.mxf", "", 0},
      {L"-h", 0, "usage: qmplay FILE.mxf", "", 0},
      {File + L" --help", 0, "usage: qmplay FILE.mxf", "", 0},
      // An unknown option, or one without its value: the usage on stderr, status 2.
      {File + L" --bogus", 2, "", "play: unknown option --bogus", 2},
      {File + L" -x", 2, "", "play: unknown option -x", 2},
      {File + L" --seek", 2, "", "play: a value is missing after --seek", 2},
      // The file lasts 1.6 s (ffprobe's format view): a start at or past its end is refused
      // before anything is printed or read.
      {File + L" --seek 99", 1, "", "play: --seek 99 is at or past the end of the file (00:00:01.600)", 1},
      {File + L" --seek 1.6", 1, "", "play: --seek 1.6 is at or past the end of the file (00:00:01.600)", 1},
      {File + L" --seek 1e300", 1, "", "play: --seek 1e300 is at or past the end", 1},
      {File + L" --seek nan", 1, "", "play: --seek wants a number of seconds", 1},
  };
  for (const auto &Row : Rows) {
    SCOPED_TRACE(testing::PrintToString(Row.Arguments));
    const PlayRun Result = Play(Row.Arguments);
    EXPECT_EQ(Row.Code, Result.Code);
    EXPECT_EQ(0u, Result.Out.rfind(Row.Out, 0)) << Result.Out;
    if (!*Row.Out) {
      EXPECT_EQ("", Result.Out);
    }
    EXPECT_EQ(0u, Result.Err.rfind(Row.Err, 0)) << Result.Err;
    EXPECT_EQ(Row.ErrLines, LineCount(Result.Err)) << Result.Err;
    if (Row.ErrLines == 2) {
      EXPECT_NE(std::string::npos, Result.Err.find("\nusage: qmplay FILE.mxf")) << Result.Err;
    }
  }
  // Just before the end the last pictures play.
  EXPECT_EQ(0, Play(File + L" --seek 1.5").Code);
}

// FILE, --samples and --dump are the caller's: relative paths are taken from its folder.
TEST_F(PlayClientTest, RelativePathsAreTakenFromTheWorkingFolder) {
  const std::wstring Folder = qmtest::WindowsPath(qmtest::ScratchPath("elsewhere"));
  ASSERT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW((Folder + L"\\dump").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CopyFileW(qmtest::WindowsPath(qmtest::FixturePath("dm_tracks.mxf")).c_str(), (Folder + L"\\mine.mxf").c_str(),
                        FALSE));
  const PlayRun Result = Play(L"mine.mxf --samples out.csv --dump dump", Folder);
  ASSERT_EQ(0, Result.Code) << Result.Out << Result.Err;
  EXPECT_FALSE(CsvRows(Folder + L"\\out.csv").empty());
  WIN32_FILE_ATTRIBUTE_DATA Video = {};
  EXPECT_TRUE(GetFileAttributesExW((Folder + L"\\dump\\stream0.m2v").c_str(), GetFileExInfoStandard, &Video));
  EXPECT_GT(Video.nFileSizeLow, 0u);
}

// "Stream #i: ..., duration hh:mm:ss.mmm" of the client's summary, in milliseconds, by stream;
// and each stream's kind ("video", "audio") from its listing "  #i (id n)  kind ..." (DV is
// listed as "interleaved", ffprobe's video).
struct StreamSummary {
  std::string Kind;
  long long DurationMs = -1;
};

std::vector<StreamSummary> Summaries(const std::string &Out) {
  std::vector<StreamSummary> Streams;
  std::istringstream In(Out);
  std::string Line;
  while (std::getline(In, Line)) {
    unsigned Index = 0, Id = 0;
    char Kind[16] = {};
    int Hours = 0, Minutes = 0, Seconds = 0, Millis = 0;
    if (sscanf(Line.c_str(), "  #%u (id %u) %15s", &Index, &Id, Kind) == 3) {
      if (Streams.size() <= Index) Streams.resize(Index + 1);
      Streams[Index].Kind = std::string(Kind) == "interleaved" ? "video" : Kind;
    }
    const size_t At = Line.rfind("duration ");
    if (Line.rfind("Stream #", 0) == 0 && At != std::string::npos &&
        sscanf(Line.c_str(), "Stream #%u:", &Index) == 1 &&
        sscanf(Line.c_str() + At, "duration %d:%d:%d.%d", &Hours, &Minutes, &Seconds, &Millis) == 4 &&
        Index < Streams.size())
      Streams[Index].DurationMs = ((Hours * 60LL + Minutes) * 60 + Seconds) * 1000 + Millis;
  }
  return Streams;
}

// Each stream's duration as ffprobe gives it, by kind in stream order: the total of its
// packets' durations (in the stream's time base), in milliseconds. That is the streams view's
// duration on every fixture but three, where ffprobe's two views disagree and its packets are
// the file's essence: openheader (no duration: the header was written before the end was
// known), gst_mpeg2_ac3's AC-3 (0.08 s for 15 frames of 32 ms) and opatom_pcm_clips (the first
// of its two clips, 0.45 s of 1 s).
std::map<std::string, std::vector<long long>> FfprobeDurations(const std::string &Base) {
  const std::map<std::string, std::string> View = qmtest::ReadFlatView(Base + ".streams.txt");
  std::map<int, long long> Units;
  for (const qmtest::FfprobePacket &Packet : qmtest::ReadFfprobePackets(Base))
    if (Packet.Duration != qmtest::FfprobePacket::NoValue) Units[Packet.Stream] += Packet.Duration;
  std::map<std::string, std::vector<long long>> ByKind;
  for (int Stream = 0;; Stream++) {
    const std::string Key = "streams.stream." + std::to_string(Stream) + ".";
    if (!View.count(Key + "codec_type")) break;
    long long Numerator = 0, Denominator = 0;
    sscanf(View.at(Key + "time_base").c_str(), "%lld/%lld", &Numerator, &Denominator);
    ByKind[View.at(Key + "codec_type")].push_back(
        std::llround(1000.0 * static_cast<double>(Units[Stream] * Numerator) / static_cast<double>(Denominator)));
  }
  return ByKind;
}

// The per-stream summary's duration on every fixture that plays, read whole: pictures that
// carry no time (the predicted ones of a long GOP) and A-law samples count too.
TEST_F(PlayClientTest, EachStreamsDurationIsFfprobes) {
  std::vector<std::string> Fixtures = qmtest::FixtureNames();
  for (const char *More : {"dm_tracks", "primer_version7", "opatom_pcm_clips", "opatom_pcm_parts", "opatom_dv25",
                            "opatom_j2k"})
    Fixtures.push_back(More);
  for (const std::string &Base : Fixtures) {
    SCOPED_TRACE(Base);
    const PlayRun Result = Play(Quoted(qmtest::FixturePath(Base + ".mxf")) + L" --all-streams");
    ASSERT_EQ(0, Result.Code) << Result.Out << Result.Err;
    std::map<std::string, std::vector<long long>> Expected = FfprobeDurations(Base);
    std::map<std::string, size_t> Seen;
    const std::vector<StreamSummary> Streams = Summaries(Result.Out);
    ASSERT_FALSE(Streams.empty()) << Result.Out;
    for (const StreamSummary &Stream : Streams) {
      // The tracks without a stream (ffmpeg's H.264, GStreamer's MPEG-4 Visual) are each file's
      // one video track: the streams of each kind keep ffprobe's order.
      const std::vector<long long> &Durations = Expected[Stream.Kind];
      size_t &Next = Seen[Stream.Kind];
      ASSERT_LT(Next, Durations.size()) << Stream.Kind << "\n" << Result.Out;
      EXPECT_EQ(Durations[Next], Stream.DurationMs) << Stream.Kind << " stream " << Next << "\n" << Result.Out;
      Next++;
    }
  }
}

// With --verbose the library's messages about the file come first on stderr: the check that
// failed and where, or why a track gets no stream; then the client's one line.
TEST_F(PlayClientTest, VerboseNamesTheFailedCheck) {
  const struct {
    const char *Fixture;
    int Code;
    const char *Message;
  } Rows[] = {
      // A ContentStorage whose Packages batch holds items of one byte: the set at 0xc3.
      {"hostile/batch_one_byte_items", 1, "mxf: Malformed batch found in ContentStorage/Packages at 0x000000c3"},
      // Its one sound track's rate is 48000/65536: no stream, so the file does not open.
      {"hostile/pcm_rate_under_1hz", 1, "mxf: Track 2 of the material package gets no stream: its sampling rate is under 1 Hz"},
      // ffmpeg's H.264 plays its sound only.
      {"h264", 0, "mxf: Track 2 of the material package gets no stream: unknown essence container label"},
      // 34 tracks with a stream, more than a source holds.
      {"tracks_over32", 1, "mxf: a media source holds at most 32 streams"},
  };
  for (const auto &Row : Rows) {
    SCOPED_TRACE(Row.Fixture);
    const PlayRun Result = Play(Quoted(qmtest::FixturePath(std::string(Row.Fixture) + ".mxf")) + L" --verbose");
    EXPECT_EQ(Row.Code, Result.Code);
    EXPECT_NE(std::string::npos, Result.Err.find(Row.Message)) << Result.Err;
    if (Row.Code != 0) {
      const size_t Last = Result.Err.rfind('\n', Result.Err.size() - 2);
      EXPECT_EQ(0u, Result.Err.compare(Last + 1, 6, "play: ")) << Result.Err;
    }
  }
  // Without --verbose none of it.
  EXPECT_EQ(std::string::npos, Play(Quoted(qmtest::FixturePath("h264.mxf"))).Err.find("mxf: "));
}

} // namespace
