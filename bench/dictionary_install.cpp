// Times one install of the built-in dictionary. The loader runs once per process, so a timing
// is one run of this program; run it several times and take the median.
#include "core/dictionary.h"
#include "core/mdotype.h"
#include "core/mdtype.h"

#include <chrono>
#include <cstdio>

int main() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point Start = Clock::now();
  const mxfcore::Int32 Result =
      mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
  const Clock::time_point End = Clock::now();
  const double Ms = std::chrono::duration<double, std::milli>(End - Start).count();
  std::printf("install_ms=%.3f result=%d types=%u classes=%u\n", Ms, static_cast<int>(Result),
              static_cast<unsigned>(mxfcore::AllTypes().size()), static_cast<unsigned>(mxfcore::AllClasses().size()));
  return Result == 0 ? 0 : 1;
}
