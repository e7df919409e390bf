// The built-in dictionary, installed once per test program that needs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace qmtest {

// Installs the compiled dictionary into the default symbol space on the first call and returns
// the loader's result (0 when every table installed); later calls return the same result.
int32_t InstallBuiltInDictionary();

// A test fixture whose tests all run with the built-in dictionary installed.
class WithBuiltInDictionary : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(0, InstallBuiltInDictionary()); }
  void SetUp() override { ASSERT_EQ(0, InstallBuiltInDictionary()); }
};

} // namespace qmtest
