/*
 * Installs the dictionary through a function-local static, so the tables are loaded once per
 * process.
 */
#include "dictionary.h"

#include "core/dictionary.h"

namespace qmtest {

int32_t InstallBuiltInDictionary() {
  static const int32_t Result =
      mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
  return Result;
}

} // namespace qmtest
