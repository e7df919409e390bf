/*
 * Opens fixtures as media sources and brings up what they need. OpenFixture joins the path, the
 * byte stream and the source; the outcome lands in a SourceHold, whose destructor ends the source.
 */
#include "sourcefixture.h"

#include "dictionary.h"
#include "fixtures.h"

#include <mfapi.h>
#include <objbase.h>

#include <string>

namespace qmtest {

// Widens char by char without decoding, so it suits ASCII text only.
std::wstring WideText(const std::string &Text) { return std::wstring(Text.begin(), Text.end()); }

std::wstring FixtureWidePath(const std::string &FileName) {
  std::wstring Path = WideText(FixturePath(FileName));
  for (wchar_t &Each : Path)
    if (Each == L'/') Each = L'\\';
  return Path;
}

std::wstring FixtureFileUrl(const std::string &FileName) {
  std::wstring Path = WideText(FixturePath(FileName));
  for (wchar_t &Each : Path)
    if (Each == L'\\') Each = L'/';
  return L"file:///" + Path;
}

IMFByteStream *OpenByteStream(const std::wstring &Path) {
  IMFByteStream *Stream = nullptr;
  if (FAILED(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, Path.c_str(), &Stream)))
    return nullptr;
  return Stream;
}

SourceHold::~SourceHold() {
  if (!Source) return;
  if (Source->GetState() != MXFSource::STATE_SHUTDOWN) Source->Shutdown();
  Source->Release();
}

void OpenSource(SourceHold &Hold, IMFByteStream *Stream, const WCHAR *Name) {
  ASSERT_EQ(MXFSource::Create(&Hold.Source), S_OK);
  // A failed Open is no test failure here: the caller judges Hold.Result, which stays E_FAIL if
  // this line is not reached.
  Hold.Result = Hold.Source->Open(Stream, Name);
}

void OpenFixture(SourceHold &Hold, const std::string &FileName) {
  const std::wstring Path = FixtureWidePath(FileName);
  IMFByteStream *Stream = OpenByteStream(Path);
  ASSERT_NE(Stream, nullptr) << FileName;
  OpenSource(Hold, Stream, Path.c_str());
  // Reached even when an ASSERT in OpenSource fails, since that returns from OpenSource only.
  Stream->Release();
}

void MediaSourceTest::SetUpTestSuite() {
  ASSERT_EQ(0, InstallBuiltInDictionary());
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
}

// Undoes the setup in reverse: Media Foundation goes down before COM.
void MediaSourceTest::TearDownTestSuite() {
  MFShutdown();
  CoUninitialize();
}

// Repeated for each test, so that one starts with the built-in dictionary whatever ran before it.
void MediaSourceTest::SetUp() { ASSERT_EQ(0, InstallBuiltInDictionary()); }

} // namespace qmtest
