// Media Foundation's source resolver reaching our handler through the ".MXF" registration, with
// the module registered by regsvr32 for the test and removed after it.
#include <gtest/gtest.h>

#include <mferror.h>

#include "fixtures.h"
#include "handlerclient.h"
#include "mediafoundation.h"
#include "moduleregistration.h"
#include "qmfmxfsource.h"
#include "sourcereading.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using qmtest::ComPtr;

class ResolverTest : public qmtest::MediaFoundationTest {
protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    qmtest::MediaFoundationTest::SetUpTestSuite();
    Registration = new qmtest::ModuleRegistration();
  }
  static void TearDownTestSuite() {
    delete Registration;
    Registration = nullptr;
    qmtest::MediaFoundationTest::TearDownTestSuite();
    CoUninitialize();
  }
  void SetUp() override {
    qmtest::MediaFoundationTest::SetUp();
    ASSERT_TRUE(Registration && Registration->Ok());
    ASSERT_EQ(S_OK, MFCreateSourceResolver(Resolver.Out()));
  }

  // The media source the resolver made, checked to be ours (it answers our automation
  // interface); its stream count, or 0.
  static DWORD CheckOurs(MF_OBJECT_TYPE Type, IUnknown *Object) {
    EXPECT_EQ(MF_OBJECT_MEDIASOURCE, Type);
    ComPtr<IMFMediaSource> Source;
    ComPtr<IQMFMxfSource> Automation;
    if (FAILED(Object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source.Out())))) return 0;
    EXPECT_EQ(S_OK, Object->QueryInterface(IID_IQMFMxfSource, reinterpret_cast<void **>(Automation.Out())));
    ComPtr<IMFPresentationDescriptor> Descriptor;
    DWORD Count = 0;
    if (SUCCEEDED(Source->CreatePresentationDescriptor(Descriptor.Out()))) Descriptor->GetStreamDescriptorCount(&Count);
    EXPECT_EQ(S_OK, Source->Shutdown());
    return Count;
  }

  static qmtest::ModuleRegistration *Registration;
  ComPtr<IMFSourceResolver> Resolver;
};

qmtest::ModuleRegistration *ResolverTest::Registration = nullptr;

TEST_F(ResolverTest, OpensEveryFixtureByUrlAndByByteStream) {
  for (const std::string &Name : qmtest::FixtureNames()) {
    SCOPED_TRACE(Name);
    const std::wstring Path = qmtest::WindowsPath(qmtest::FixturePath(Name + ".mxf"));
    MF_OBJECT_TYPE Type = MF_OBJECT_INVALID;
    ComPtr<IUnknown> Object;
    ASSERT_EQ(S_OK, Resolver->CreateObjectFromURL(Path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &Type,
                                                  Object.Out()));
    const DWORD ByUrl = CheckOurs(Type, Object.Get());
    EXPECT_GE(ByUrl, 1u);

    ComPtr<IMFByteStream> Stream;
    ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Path, Stream.Out()));
    Type = MF_OBJECT_INVALID;
    ASSERT_EQ(S_OK, Resolver->CreateObjectFromByteStream(Stream.Get(), Path.c_str(), MF_RESOLUTION_MEDIASOURCE,
                                                         nullptr, &Type, Object.Out()));
    EXPECT_EQ(ByUrl, CheckOurs(Type, Object.Get()));
  }
  // Once the client has let everything go, nothing of the module's is left alive.
  HMODULE Module = GetModuleHandleW(L"QMMFMxfSource.dll");
  ASSERT_NE(nullptr, Module);
  auto CanUnload = qmtest::ModuleExport<HRESULT(STDAPICALLTYPE *)()>(Module, "DllCanUnloadNow");
  ASSERT_NE(nullptr, CanUnload);
  EXPECT_TRUE(qmtest::WaitUntil([&] { return CanUnload() == S_OK; }));
}

// The files of a directory (not its subdirectories), by name.
std::vector<std::string> FilesIn(const std::string &Directory, bool Directories = false) {
  std::vector<std::string> Names;
  WIN32_FIND_DATAA Found;
  HANDLE Find = FindFirstFileA((Directory + "/*").c_str(), &Found);
  if (Find == INVALID_HANDLE_VALUE) return Names;
  do {
    const bool IsDirectory = (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string Name = Found.cFileName;
    if (IsDirectory == Directories && Name != "." && Name != "..") Names.push_back(Name);
  } while (FindNextFileA(Find, &Found));
  FindClose(Find);
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::vector<uint8_t> ReadBytes(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The hostile files (tests/fixtures/hostile) and every fuzz target's committed corpus, each
// opened through the resolver by URL and by byte stream (under a ".mxf" name, so that the
// resolver comes to our handler): a clear failure, or a source that the source reader reads to
// the end of every selected stream; never a crash or a hang, and nothing left alive.
TEST_F(ResolverTest, HostileFilesAndFuzzInputsFailOrPlay) {
  std::vector<std::pair<std::string, std::string>> Inputs; // (what, path)
  const std::string Hostile = qmtest::FixturePath("hostile");
  for (const std::string &Name : FilesIn(Hostile))
    if (Name.size() > 4 && Name.substr(Name.size() - 4) == ".mxf") Inputs.push_back({"hostile/" + Name, Hostile + "/" + Name});
  const size_t HostileCount = Inputs.size();
  EXPECT_GE(HostileCount, 3u);
  for (const std::string &Target : FilesIn(QM_FUZZ_CORPUS_DIR, true))
    for (const std::string &Name : FilesIn(std::string(QM_FUZZ_CORPUS_DIR) + "/" + Target))
      Inputs.push_back({Target + "/" + Name, std::string(QM_FUZZ_CORPUS_DIR) + "/" + Target + "/" + Name});
  EXPECT_GT(Inputs.size(), HostileCount);
  int Opened = 0;
  for (size_t Index = 0; Index < Inputs.size(); Index++) {
    SCOPED_TRACE(Inputs[Index].first);
    const std::string Copy = qmtest::ScratchPath("input_" + std::to_string(Index) + ".mxf");
    qmtest::WriteFile(Copy, ReadBytes(Inputs[Index].second));
    const std::wstring Path = qmtest::WindowsPath(Copy);
    for (bool ByStream : {false, true}) {
      SCOPED_TRACE(ByStream ? "by byte stream" : "by URL");
      MF_OBJECT_TYPE Type = MF_OBJECT_INVALID;
      ComPtr<IUnknown> Object;
      ComPtr<IMFByteStream> Stream;
      HRESULT Result = S_OK;
      if (ByStream) {
        ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Path, Stream.Out()));
        Result = Resolver->CreateObjectFromByteStream(Stream.Get(), Path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr,
                                                      &Type, Object.Out());
      } else {
        Result = Resolver->CreateObjectFromURL(Path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &Type, Object.Out());
      }
      if (FAILED(Result)) {
        EXPECT_FALSE(Object);
        continue;
      }
      Opened++;
      ComPtr<IMFMediaSource> Source;
      ASSERT_EQ(S_OK, Object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source.Out())));
      qmtest::ReadJob Job;
      Job.Source = Source.Get();
      qmtest::ReadToEnd(&Job);
      EXPECT_NE(Job.Failure, E_UNEXPECTED) << "a stream did not end";
      // The source reader shuts its source down when it goes.
      EXPECT_EQ(MF_E_SHUTDOWN, Source->Shutdown());
    }
  }
  // The corpus holds the fixtures' seeds, which play.
  EXPECT_GT(Opened, 0);
  HMODULE Module = GetModuleHandleW(L"QMMFMxfSource.dll");
  ASSERT_NE(nullptr, Module);
  auto CanUnload = qmtest::ModuleExport<HRESULT(STDAPICALLTYPE *)()>(Module, "DllCanUnloadNow");
  ASSERT_NE(nullptr, CanUnload);
  EXPECT_TRUE(qmtest::WaitUntil([&] { return CanUnload() == S_OK; }));
}

TEST_F(ResolverTest, AMissingFileOrOneThatIsNotMxfFails) {
  const std::string NotMxf = qmtest::ScratchPath("not_mxf.mxf");
  qmtest::WriteFile(NotMxf, std::vector<uint8_t>(4096, 'x'));
  const std::wstring Rows[] = {qmtest::WindowsPath(NotMxf), qmtest::WindowsPath(qmtest::ScratchPath("missing.mxf"))};
  for (const std::wstring &Path : Rows) {
    SCOPED_TRACE(testing::PrintToString(Path));
    MF_OBJECT_TYPE Type = MF_OBJECT_MEDIASOURCE;
    ComPtr<IUnknown> Object;
    EXPECT_TRUE(FAILED(Resolver->CreateObjectFromURL(Path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &Type,
                                                     Object.Out())));
    EXPECT_FALSE(Object);
  }
}

} // namespace
