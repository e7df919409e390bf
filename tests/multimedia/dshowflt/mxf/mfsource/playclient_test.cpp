// The play client (tools/play) run as its own process with the module registered: what it
// prints and writes for a fixture, a seek and a dump, and its one-line errors.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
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

PlayRun Play(const std::wstring &Arguments) {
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
  if (CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup, &Process)) {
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

} // namespace
