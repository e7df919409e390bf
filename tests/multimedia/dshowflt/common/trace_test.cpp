// The trace with its flag word on (windows build, under Wine): the prefix, the shared context and
// its file, the flush timer, and two further modules sharing one context.
#include "stopwatch.h"
#include "trace.h"
#include "tracecontext.h"

#include "fixtures.h"
#include "linklist.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <regex>
#include <string>

namespace {

std::wstring Wide(const std::string &Text) { return std::wstring(Text.begin(), Text.end()); }

// A file name of this test process in the scratch folder, in Windows form.
std::wstring ScratchFile(const std::string &Name) {
  std::string Path = qmtest::ScratchPath(std::to_string(GetCurrentProcessId()) + "_" + Name);
  for (char &c : Path)
    if (c == '/') c = '\\';
  return Wide(Path);
}

std::string FileText(const std::wstring &Path) {
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE) return "(absent)";
  std::string Text;
  char Block[4096];
  DWORD Got = 0;
  while (ReadFile(File, Block, sizeof(Block), &Got, nullptr) && Got > 0) Text.append(Block, Got);
  CloseHandle(File);
  return Text;
}

const std::string Bom = "\xEF\xBB\xBF";

bool WaitUntilEndsWith(const std::wstring &Path, const std::string &Tail) {
  for (int i = 0; i < 200; i++) {
    std::string Text = FileText(Path);
    if (Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0) return true;
    Sleep(50);
  }
  return false;
}

// Waits for the flush timer to write the expected text; the bound is generous, not a speed test.
bool WaitForFile(const std::wstring &Path, const std::string &Expected) {
  for (int i = 0; i < 200; i++) {
    if (FileText(Path) == Expected) return true;
    Sleep(50);
  }
  return false;
}

std::string MappingName(const std::wstring &Path) {
  char Head[32];
  std::snprintf(Head, sizeof(Head), "%08X.322.", static_cast<unsigned>(GetCurrentProcessId()));
  std::string Name = Head;
  for (wchar_t c : Path) Name += c == L'\\' ? '/' : static_cast<char>(c);
  return Name;
}

bool MappingExists(const std::wstring &Path) {
  HANDLE Mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName(Path).c_str());
  if (!Mapping) return false;
  CloseHandle(Mapping);
  return true;
}

// This process's own module traces into one file for all tests here; the path is set before
// its first line.
class TraceFile : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static const std::wstring Path = ScratchFile("trace.txt");
    wcscpy(TraceFilePath, Path.c_str());
  }
  void SetUp() override {
    DeleteFileW(TraceFilePath);
    ASSERT_EQ(FileText(TraceFilePath), "(absent)");
  }
};

TEST_F(TraceFile, LineEndsBecomeCrLfAndANewFileStartsWithTheMark) {
  TracePrintf("a\rb\nc\r\nd");
  ASSERT_TRUE(WaitForFile(TraceFilePath, Bom + "a\r\nb\r\nc\r\nd")) << FileText(TraceFilePath);
  EXPECT_TRUE(MappingExists(TraceFilePath));
  // The file is not empty now: no second mark.
  TracePrintf("%s|%d\n\r\r", "e", 5);
  ASSERT_TRUE(WaitForFile(TraceFilePath, Bom + "a\r\nb\r\nc\r\nde|5\r\n\r\n\r\n")) << FileText(TraceFilePath);
}

// A failed call's line: the caller's text with the code, then the code's name from the table.
TEST_F(TraceFile, AFailureCarriesItsCodeAndItsName) {
  const std::string Name = GetErrorText(E_OUTOFMEMORY);
  EXPECT_NE(Name.find("E_OUTOFMEMORY"), std::string::npos) << Name;
  TraceFailure("Call failed: 0x%08X", E_OUTOFMEMORY);
  ASSERT_TRUE(WaitForFile(TraceFilePath, Bom + "Call failed: 0x8007000E (" + Name + ")")) << FileText(TraceFilePath);
}

TEST_F(TraceFile, AnExistingFileGetsNoMark) {
  HANDLE File = CreateFileW(TraceFilePath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  DWORD Written;
  WriteFile(File, "old\r\n", 5, &Written, nullptr);
  CloseHandle(File);
  TracePrintf("new");
  ASSERT_TRUE(WaitForFile(TraceFilePath, "old\r\nnew")) << FileText(TraceFilePath);
}

// A stopwatch given a report format traces its time when it passes the threshold: milliseconds
// below a second, seconds with milliseconds from a second on. It keeps its own copy of the format.
TEST_F(TraceFile, StopwatchReports) {
  { CStopwatch Quick("short %s|", 1000000); }
  {
    char Format[] = "took %s|";
    CStopwatch Watch(Format, 10);
    Format[0] = 'X';
    Sleep(30);
  }
  {
    CStopwatch Watch("then %s|", 999);
    Sleep(1050);
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  TracePrintf(nullptr);
#pragma GCC diagnostic pop
  TracePrintf("end");
  ASSERT_TRUE(WaitUntilEndsWith(TraceFilePath, "end"));
  std::string Text = FileText(TraceFilePath);
  std::smatch Match;
  // A loaded machine may sleep past a second where 30 ms were asked: either form then.
  ASSERT_TRUE(std::regex_match(Text, Match,
                               std::regex(Bom + "took (\\d{3})ms\\|then (\\d+)\\.(\\d{3})s\\|end|" + Bom +
                                          "took (\\d+)\\.(\\d{3})s\\|then (\\d+)\\.(\\d{3})s\\|end")))
      << Text;
  if (Match[1].matched) {
    EXPECT_GE(std::stoi(Match[1].str()), 30);
    EXPECT_GE(std::stoi(Match[2].str()) * 1000 + std::stoi(Match[3].str()), 1050);
  } else {
    EXPECT_GE(std::stoi(Match[6].str()) * 1000 + std::stoi(Match[7].str()), 1050);
  }
}

TEST_F(TraceFile, LinesStayWithinTheLineBuffer) {
  std::string Long(5000, 'x');
  TracePrintf("%s", Long.c_str());
  std::string Expected = Bom + std::string(TraceLineChars - 1, 'x');
  ASSERT_TRUE(WaitForFile(TraceFilePath, Expected)) << FileText(TraceFilePath).size();
}

// An assertion names the condition in the words the list's own texts use, and its source.
TEST_F(TraceFile, AListAssertionNamesItsTextAndSource) {
  MFHelpers::List<int> Numbers;
  int Got = 0;
  EXPECT_EQ(Numbers.RemoveItem(Numbers.GetAnchor(), &Got), E_INVALIDARG);
  const std::string Line = "Assertion failed: \"pNode != &m_anchor\" in linklist, line ";
  bool Found = false;
  for (int i = 0; i < 200 && !Found; i++) {
    Found = FileText(TraceFilePath).find(Line) != std::string::npos;
    if (!Found) Sleep(50);
  }
  EXPECT_TRUE(Found) << FileText(TraceFilePath);
}

struct LineWriter {
  int Thread;
  int Lines;
};

DWORD WINAPI WriteLines(void *Argument) {
  const LineWriter *W = static_cast<const LineWriter *>(Argument);
  for (int i = 0; i < W->Lines; i++) {
    TracePrintf("t%d n%d\n", W->Thread, i);
    if (i % 50 == 0) Sleep(1);
  }
  return 0;
}

// Lines from several threads while the timer writes: every line lands once, each thread's in
// its order.
TEST_F(TraceFile, LinesFromSeveralThreadsAllLand) {
  constexpr int Threads = 4, Lines = 300;
  LineWriter Writers[Threads];
  HANDLE Handles[Threads];
  for (int t = 0; t < Threads; t++) {
    Writers[t] = {t, Lines};
    Handles[t] = CreateThread(nullptr, 0, WriteLines, &Writers[t], 0, nullptr);
    ASSERT_NE(Handles[t], nullptr);
  }
  WaitForMultipleObjects(Threads, Handles, TRUE, INFINITE);
  for (HANDLE H : Handles) CloseHandle(H);
  TracePrintf("done\n");
  ASSERT_TRUE(WaitUntilEndsWith(TraceFilePath, "done\r\n"));
  std::string Text = FileText(TraceFilePath);
  ASSERT_EQ(Text.compare(0, 3, Bom), 0);
  int Next[Threads] = {};
  size_t At = 3;
  while (At < Text.size()) {
    size_t End = Text.find("\r\n", At);
    ASSERT_NE(End, std::string::npos);
    std::string Line = Text.substr(At, End - At);
    At = End + 2;
    if (Line == "done") break;
    int Thread = -1, Number = -1;
    ASSERT_EQ(std::sscanf(Line.c_str(), "t%d n%d", &Thread, &Number), 2) << Line;
    ASSERT_TRUE(Thread >= 0 && Thread < Threads) << Line;
    EXPECT_EQ(Number, Next[Thread]) << Line;
    Next[Thread] = Number + 1;
  }
  EXPECT_EQ(At, Text.size());
  for (int t = 0; t < Threads; t++) EXPECT_EQ(Next[t], Lines) << "thread " << t;
}

// A line that begins with a newline: "\r\n" per newline, then the time, the handle count and the
// thread id (flag word 0x6F).
TEST(TracePrefix, Forms) {
  char Out[TraceLineChars];
  const char *Plain = "no newline first";
  EXPECT_EQ(FormatTracePrefix(Out, sizeof(Out), Plain), Plain);

  std::string Line = FormatTracePrefix(Out, sizeof(Out), "\n\nhello");
  char Thread[16];
  std::snprintf(Thread, sizeof(Thread), "%08x", static_cast<unsigned>(GetCurrentThreadId()));
  std::regex Form("\r\n\r\n\n?(\\+\\d+d )?\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: +-?\\d+ ([0-9a-f]{8}): hello");
  std::smatch Match;
  ASSERT_TRUE(std::regex_match(Line, Match, Form)) << Line;
  EXPECT_EQ(Match[2].str(), Thread);

  // After a pause of more than 100 ms a blank line comes first.
  Sleep(150);
  Line = FormatTracePrefix(Out, sizeof(Out), "\nlater");
  EXPECT_EQ(Line.substr(0, 3), "\r\n\n") << Line;
}

TEST(TracePrefix, ManyNewlinesAndTinyBuffersStayInBounds) {
  char Out[TraceLineChars];
  std::string Text(40, '\n');
  Text += "tail";
  std::string Line = FormatTracePrefix(Out, sizeof(Out), Text.c_str());
  // The prefix holds at most 49 characters; the rest of the text follows it whole.
  EXPECT_LE(Line.size(), TracePrefixChars - 1 + 4);
  EXPECT_EQ(Line.substr(Line.size() - 4), "tail");
  EXPECT_EQ(Line.substr(0, 4), "\r\n\r\n");

  char Small[8];
  std::memset(Small, 'z', sizeof(Small));
  Line = FormatTracePrefix(Small, sizeof(Small), "\nabcdef");
  EXPECT_EQ(Line.size(), 7u);
  EXPECT_EQ(Small[7], '\0');
}

typedef void(__cdecl *SetPathFn)(const wchar_t *);
typedef void(__cdecl *LineFn)(const char *);
typedef void *(__cdecl *ContextFn)();
typedef const wchar_t *(__cdecl *PathFn)();

// One of the two further modules that carry the trace code.
struct TraceModule {
  explicit TraceModule(const char *Name) {
    std::string Path = std::string(QM_TRACE_MODULE_DIR) + "/" + Name;
    Module = LoadLibraryA(Path.c_str());
    if (!Module) return;
    SetPath = reinterpret_cast<SetPathFn>(reinterpret_cast<void *>(GetProcAddress(Module, "TraceModuleSetPath")));
    Line = reinterpret_cast<LineFn>(reinterpret_cast<void *>(GetProcAddress(Module, "TraceModuleLine")));
    Context = reinterpret_cast<ContextFn>(reinterpret_cast<void *>(GetProcAddress(Module, "TraceModuleContext")));
    Path_ = reinterpret_cast<PathFn>(reinterpret_cast<void *>(GetProcAddress(Module, "TraceModulePath")));
  }
  ~TraceModule() { Unload(); }
  bool Loaded() const { return Module && SetPath && Line && Context && Path_; }
  void Unload() {
    if (Module) FreeLibrary(Module);
    Module = nullptr;
  }
  HMODULE Module = nullptr;
  SetPathFn SetPath = nullptr;
  LineFn Line = nullptr;
  ContextFn Context = nullptr;
  PathFn Path_ = nullptr;
};

TEST(TraceModules, ShareOneContextAndLoseNothingAtUnload) {
  std::wstring Path = ScratchFile("modules.txt");
  DeleteFileW(Path.c_str());
  TraceModule A("tracemodule_a.dll"), B("tracemodule_b.dll");
  ASSERT_TRUE(A.Loaded() && B.Loaded()) << GetLastError();
  // Each module starts with the path its trace code was built with.
  std::wstring Default = Wide(QM_TRACE_DEFAULT_PATH);
  for (wchar_t &c : Default)
    if (c == L'/') c = L'\\';
  EXPECT_EQ(std::wstring(A.Path_()), Default);
  EXPECT_EQ(std::wstring(B.Path_()), Default);
  A.SetPath(Path.c_str());
  B.SetPath(Path.c_str());
  EXPECT_EQ(std::wstring(B.Path_()), Path);
  EXPECT_FALSE(MappingExists(Path));

  A.Line("from a 1\n");
  B.Line("from b 1\n");
  ASSERT_NE(A.Context(), nullptr);
  EXPECT_EQ(A.Context(), B.Context());
  EXPECT_TRUE(MappingExists(Path));

  // Unloading writes out at once what the module's lines left buffered.
  B.Line("from b 2\n");
  B.Unload();
  EXPECT_EQ(FileText(Path), Bom + "from a 1\r\nfrom b 1\r\nfrom b 2\r\n");
  EXPECT_TRUE(MappingExists(Path));

  A.Line("from a 2\n");
  A.Unload();
  EXPECT_EQ(FileText(Path), Bom + "from a 1\r\nfrom b 1\r\nfrom b 2\r\nfrom a 2\r\n");
  // The last module gone, the context and its mapping are gone too.
  EXPECT_FALSE(MappingExists(Path));
}

TEST(TraceModules, TheTimerMovesOnWhenItsModuleLeavesFirst) {
  std::wstring Path = ScratchFile("handover.txt");
  DeleteFileW(Path.c_str());
  TraceModule A("tracemodule_a.dll"), B("tracemodule_b.dll");
  ASSERT_TRUE(A.Loaded() && B.Loaded());
  A.SetPath(Path.c_str());
  B.SetPath(Path.c_str());
  A.Line("a made the timer\n"); // first line: A's code runs the timer
  B.Line("b\n");
  A.Unload();
  EXPECT_EQ(FileText(Path), Bom + "a made the timer\r\nb\r\n");
  // B's next line starts a timer of its own, which writes without any unload.
  B.Line("after a\n");
  EXPECT_TRUE(WaitForFile(Path, Bom + "a made the timer\r\nb\r\nafter a\r\n")) << FileText(Path);
  B.Unload();
  EXPECT_FALSE(MappingExists(Path));
}

// A file that another opener keeps locked: the writer retries for a second, then drops the text
// instead of waiting for good.
TEST(TraceModules, ALockedFileIsRetriedForASecondThenGivenUp) {
  std::wstring Path = ScratchFile("locked.txt");
  DeleteFileW(Path.c_str());
  HANDLE Locked = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(Locked, INVALID_HANDLE_VALUE);
  {
    TraceModule A("tracemodule_a.dll");
    ASSERT_TRUE(A.Loaded());
    A.SetPath(Path.c_str());
    A.Line("never written\n");
    DWORD Start = GetTickCount();
    A.Unload(); // writes out at once, or tries to
    EXPECT_GE(GetTickCount() - Start, 900u);
  }
  CloseHandle(Locked);
  EXPECT_EQ(FileText(Path), "");
  TraceModule B("tracemodule_b.dll");
  ASSERT_TRUE(B.Loaded());
  B.SetPath(Path.c_str());
  B.Line("written\n");
  B.Unload();
  EXPECT_EQ(FileText(Path), Bom + "written\r\n");
}

TEST(TraceModules, ADirectoryInTheFilesPlaceTakesTheFileInside) {
  std::wstring Path = ScratchFile("traced.txt");
  std::wstring Inside = Path + L"\\" + Path.substr(Path.rfind(L'\\') + 1);
  DeleteFileW(Inside.c_str());
  RemoveDirectoryW(Path.c_str());
  ASSERT_TRUE(CreateDirectoryW(Path.c_str(), nullptr));
  {
    TraceModule A("tracemodule_a.dll");
    ASSERT_TRUE(A.Loaded());
    A.SetPath(Path.c_str());
    A.Line("redirected\n");
    A.Unload();
  }
  EXPECT_EQ(FileText(Inside), Bom + "redirected\r\n");
  DeleteFileW(Inside.c_str());
  RemoveDirectoryW(Path.c_str());
}

} // namespace
