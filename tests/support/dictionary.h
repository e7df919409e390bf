// The built-in dictionary, installed once per test program that needs it.
#pragma once

#include <cstdint>

namespace qmtest {

// Installs the compiled dictionary into the default symbol space on the first call and returns
// the loader's result (0 when every table installed); later calls return the same result.
int32_t InstallBuiltInDictionary();

} // namespace qmtest
