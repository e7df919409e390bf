// Named maps from symbol names to labels, and the program-wide registry of them.
#pragma once

#include "identifier.h"
#include "refcount.h"

#include <map>
#include <string>

namespace mxfcore {

class SymbolSpace;
typedef SmartPtr<SymbolSpace> SymbolSpacePtr;

class SymbolSpace : public RefCount<SymbolSpace>, public std::map<std::string, ULPtr> {
public:
  // Enters the space into the registry unless a space of that name is registered already.
  // Spaces are always made on the heap and held by SmartPtr.
  explicit SymbolSpace(const std::string &SpaceName);
  ~SymbolSpace() override {}

  // False, keeping the first label, when the name is already in this space.
  bool InsertName(const std::string &Symbol, const ULPtr &Label);
  // The label of the name here; with SearchAll, else the first registered space holding it.
  ULPtr FindName(const std::string &Symbol, bool SearchAll = false) const;
  static SymbolSpacePtr FindSpace(const std::string &SpaceName);

  const std::string Name;
};

// Every registered space by name.
std::map<std::string, SymbolSpacePtr> &SymbolSpaceRegistry();
// The space into which the compiled dictionary is installed.
const SymbolSpacePtr &DefaultSymbolSpace();
// The label of a name as types and classes are looked up: "Space::Name" in that space ("::Name"
// in the default one), a plain name in Space (none without Space); SearchAll as FindName's.
ULPtr FindQualifiedName(const std::string &QualifiedName, const SymbolSpacePtr &Space, bool SearchAll);

} // namespace mxfcore
