// Media Foundation for the length of a test program's scope: MFStartup first and MFShutdown
// last in the windows build; natively the sample layer needs neither.
#pragma once

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {

class MediaFoundationScope {
public:
  MediaFoundationScope();
  ~MediaFoundationScope();
  MediaFoundationScope(const MediaFoundationScope &) = delete;
  MediaFoundationScope &operator=(const MediaFoundationScope &) = delete;

  bool Started() const { return Ok; }

private:
  bool Ok = false;
};

// A test suite whose tests run with Media Foundation started (once for the suite).
class MediaFoundationTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Scope = std::make_unique<MediaFoundationScope>(); }
  static void TearDownTestSuite() { Scope.reset(); }
  void SetUp() override { ASSERT_TRUE(Scope && Scope->Started()); }

private:
  static std::unique_ptr<MediaFoundationScope> Scope;
};

} // namespace qmtest
