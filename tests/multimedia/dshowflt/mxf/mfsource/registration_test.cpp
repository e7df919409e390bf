// Registration of the built module with Wine's regsvr32 in the build's private prefix: the keys
// written and removed, the version guard against copies of the module with other file versions,
// a registered file that is gone, and a module in a folder named outside the ANSI code page.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include "comptr.h"
#include "fixtures.h"
#include "imfbytestreamhandler.h"
#include "module.h"
#include "moduleregistration.h"
#include "qmfmxfsource.h"

namespace {

using qmtest::HandlerValue;
using qmtest::ModulePath;
using qmtest::RegisteredServer;
using qmtest::RunRegsvr32;

const std::wstring FriendlyName = L"Corvane MXF Source ByteStreamHandler";

bool SamePath(const std::wstring &A, const std::wstring &B) {
  return CompareStringOrdinal(A.c_str(), -1, B.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A copy of a built module at a scratch path of this test program.
std::wstring CopyModule(const std::wstring &From, const std::string &Name) {
  const std::wstring To = qmtest::WindowsPath(qmtest::ScratchPath(Name));
  EXPECT_TRUE(CopyFileW(From.c_str(), To.c_str(), FALSE)) << GetLastError();
  return To;
}

class RegistrationTest : public ::testing::Test {
protected:
  void SetUp() override { qmtest::RemoveRegistration(); }
  void TearDown() override { qmtest::RemoveRegistration(); }
};

TEST_F(RegistrationTest, WritesEveryEntryAndRemovesThemAgain) {
  ASSERT_EQ(0, RunRegsvr32(ModulePath()));
  EXPECT_EQ(FriendlyName, qmtest::RegisteredClassName());
  EXPECT_TRUE(SamePath(ModulePath(), RegisteredServer())) << "registered: " << testing::PrintToString(RegisteredServer());
  EXPECT_EQ(L"Both", qmtest::RegisteredThreadingModel());
  EXPECT_EQ(FriendlyName, HandlerValue(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(FriendlyName, HandlerValue(HKEY_CURRENT_USER));
  EXPECT_TRUE(qmtest::TypeLibraryRegistered());
  BSTR LibraryPath = nullptr;
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_QMFMxfSourceLib, 1, 0, 0, &LibraryPath));
  EXPECT_TRUE(SamePath(ModulePath(), LibraryPath)) << testing::PrintToString(std::wstring(LibraryPath));
  SysFreeString(LibraryPath);

  // Registering again over its own registration changes nothing.
  ASSERT_EQ(0, RunRegsvr32(ModulePath()));
  EXPECT_TRUE(SamePath(ModulePath(), RegisteredServer()));

  ASSERT_EQ(0, RunRegsvr32(ModulePath(), true));
  EXPECT_FALSE(qmtest::ClassKeyPresent());
  EXPECT_EQ(L"", HandlerValue(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(L"", HandlerValue(HKEY_CURRENT_USER));
  EXPECT_FALSE(qmtest::TypeLibraryRegistered());
  // Removing what is not registered is no failure.
  EXPECT_EQ(0, RunRegsvr32(ModulePath(), true));
}

// The module is 1.0.0.1. The copies: 1.0.1.0 (same high part, higher low part) and 0.9.9.9
// (lower high part, higher low part), so that both halves of the comparison count, high first;
// a copy of the module itself has the same version.
TEST_F(RegistrationTest, VersionGuardKeepsANewerRegisteredModule) {
  const std::wstring Newer = qmtest::WindowsPath(QM_MODULE_NEWER_PATH);
  const std::wstring Older = qmtest::WindowsPath(QM_MODULE_OLDER_PATH);
  const std::wstring Same = CopyModule(ModulePath(), "same_version.dll");
  const struct {
    const char *Name;
    std::wstring Path;
    bool Replaced;
  } Rows[] = {{"1.0.1.0", Newer, false}, {"0.9.9.9", Older, true}, {"1.0.0.1 copy", Same, true}};
  for (const auto &Row : Rows) {
    SCOPED_TRACE(Row.Name);
    qmtest::RemoveRegistration();
    ASSERT_EQ(0, RunRegsvr32(Row.Path));
    ASSERT_TRUE(SamePath(Row.Path, RegisteredServer()));
    // Whether the module writes at all shows in a value it would write again.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers\\.MXF",
                       qmtest::HandlerClsidText().c_str());
    // A refused registration reports success.
    EXPECT_EQ(0, RunRegsvr32(ModulePath()));
    EXPECT_TRUE(SamePath(Row.Replaced ? ModulePath() : Row.Path, RegisteredServer()));
    EXPECT_EQ(Row.Replaced ? FriendlyName : L"", HandlerValue(HKEY_CURRENT_USER));
  }
}

TEST_F(RegistrationTest, UnregistrationLeavesAnotherExistingModulesEntries) {
  const std::wstring Newer = qmtest::WindowsPath(QM_MODULE_NEWER_PATH);
  ASSERT_EQ(0, RunRegsvr32(Newer));
  EXPECT_EQ(0, RunRegsvr32(ModulePath(), true));
  EXPECT_TRUE(SamePath(Newer, RegisteredServer()));
  EXPECT_EQ(FriendlyName, HandlerValue(HKEY_LOCAL_MACHINE));
  EXPECT_TRUE(qmtest::TypeLibraryRegistered());
  // Its own module removes it.
  EXPECT_EQ(0, RunRegsvr32(Newer, true));
  EXPECT_FALSE(qmtest::ClassKeyPresent());
}

TEST_F(RegistrationTest, ARegisteredFileThatIsGoneIsReplacedAndRemoved) {
  const std::wstring Gone = CopyModule(qmtest::WindowsPath(QM_MODULE_NEWER_PATH), "gone.dll");
  ASSERT_EQ(0, RunRegsvr32(Gone));
  ASSERT_TRUE(SamePath(Gone, RegisteredServer()));
  ASSERT_TRUE(DeleteFileW(Gone.c_str()));
  // Unregistration removes everything although another file is named.
  EXPECT_EQ(0, RunRegsvr32(ModulePath(), true));
  EXPECT_FALSE(qmtest::ClassKeyPresent());
  EXPECT_EQ(L"", HandlerValue(HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(qmtest::TypeLibraryRegistered());

  // Registration replaces a newer version whose file is gone.
  const std::wstring GoneAgain = CopyModule(qmtest::WindowsPath(QM_MODULE_NEWER_PATH), "gone_again.dll");
  ASSERT_EQ(0, RunRegsvr32(GoneAgain));
  ASSERT_TRUE(DeleteFileW(GoneAgain.c_str()));
  EXPECT_EQ(0, RunRegsvr32(ModulePath()));
  EXPECT_TRUE(SamePath(ModulePath(), RegisteredServer()));
}

TEST_F(RegistrationTest, AModuleInAFolderNamedOutsideTheAnsiCodePageRegistersUnderItsPath) {
  // Greek and Japanese letters: outside every single-byte ANSI code page Wine may run with.
  const std::wstring Folder = qmtest::WindowsPath(qmtest::ScratchPath("\xCE\xA9\xCE\xBC\xCE\xAD\xE6\x97\xA5\xE6\x9C\xAC"));
  // Wine makes such a name only under a UTF-8 locale (LANG=C.UTF-8); without one the folder is missing.
  ASSERT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
      << "the folder cannot be made (error " << GetLastError() << "): is the locale UTF-8?";
  // The name does not survive the ANSI code page, so that a narrow call would register another path.
  char Narrow[MAX_PATH] = {};
  BOOL Lossy = FALSE;
  WideCharToMultiByte(CP_ACP, 0, Folder.c_str(), -1, Narrow, MAX_PATH, nullptr, &Lossy);
  ASSERT_TRUE(Lossy) << "code page " << GetACP();
  const std::wstring Copy = Folder + L"\\QMMFMxfSource.dll";
  ASSERT_TRUE(CopyFileW(ModulePath().c_str(), Copy.c_str(), FALSE)) << GetLastError();
  ASSERT_EQ(0, RunRegsvr32(Copy));
  EXPECT_TRUE(SamePath(Copy, RegisteredServer())) << "registered: " << testing::PrintToString(RegisteredServer());
  EXPECT_TRUE(qmtest::TypeLibraryRegistered());

  // COM finds the module by that path.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    qmtest::ComPtr<IMFByteStreamHandler> Handler;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_MXFByteStreamHandler, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IMFByteStreamHandler, reinterpret_cast<void **>(Handler.Out())));
  }
  CoUninitialize();
  EXPECT_EQ(0, RunRegsvr32(Copy, true));
  EXPECT_FALSE(qmtest::ClassKeyPresent());
}

} // namespace
