// Media sources over the real fixtures under Wine: Media Foundation started once per suite,
// the built-in dictionary installed, sources opened by path, by URL or through a byte stream.
#pragma once

#include "mxfsource.h"

#include <gtest/gtest.h>

#include <string>

namespace qmtest {

std::wstring WideText(const std::string &Text);
// The fixture's Windows path (Z:...) and its file: URL.
std::wstring FixtureWidePath(const std::string &FileName);
std::wstring FixtureFileUrl(const std::string &FileName);
// MFCreateFile over a path; null when it cannot be opened.
IMFByteStream *OpenByteStream(const std::wstring &Path);

// A source released (and shut down when the test did not) at the end of the scope.
struct SourceHold {
  MXFSource *Source = nullptr;
  HRESULT Result = E_FAIL;
  SourceHold() = default;
  SourceHold(const SourceHold &) = delete;
  SourceHold &operator=(const SourceHold &) = delete;
  ~SourceHold();
  MXFSource *operator->() const { return Source; }
};

// Opens Name with Stream (either may be null); Hold.Result is Open's result.
void OpenSource(SourceHold &Hold, IMFByteStream *Stream, const WCHAR *Name);
// Opens a fixture by its path with a byte stream over it.
void OpenFixture(SourceHold &Hold, const std::string &FileName);

class MediaSourceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
};

} // namespace qmtest
