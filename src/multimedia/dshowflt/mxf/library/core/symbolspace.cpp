#include "symbolspace.h"

#include "diagnostic.h"

namespace mxfcore {

std::map<std::string, SymbolSpacePtr> &SymbolSpaceRegistry() {
  static std::map<std::string, SymbolSpacePtr> Registry;
  return Registry;
}

const SymbolSpacePtr &DefaultSymbolSpace() {
  // The registry is made first, so it outlives the default space.
  SymbolSpaceRegistry();
  static const SymbolSpacePtr Space = new SymbolSpace("mxfcore");
  return Space;
}

namespace {
// Made and registered at start-up, not on first use: a qualified name "mxfcore::X" or a search
// of all spaces must find the default space before anything has asked for it.
const SymbolSpacePtr &StartUpDefaultSpace = DefaultSymbolSpace();
} // namespace

SymbolSpace::SymbolSpace(const std::string &SpaceName) : Name(SpaceName) {
  std::map<std::string, SymbolSpacePtr> &Registry = SymbolSpaceRegistry();
  if (Registry.count(SpaceName)) {
    EmitDiagnostic("Duplicate symbol space name \"%s\"\n", SpaceName.c_str());
    return;
  }
  Registry[SpaceName] = this;
}

bool SymbolSpace::InsertName(const std::string &Symbol, const ULPtr &Label) {
  return insert(value_type(Symbol, Label)).second;
}

ULPtr SymbolSpace::FindName(const std::string &Symbol, bool SearchAll) const {
  const_iterator It = find(Symbol);
  if (It != end()) return It->second;
  if (!SearchAll) return nullptr;
  for (const auto &Entry : SymbolSpaceRegistry()) {
    const SymbolSpace &Other = *Entry.second;
    const_iterator Found = Other.find(Symbol);
    if (Found != Other.end()) return Found->second;
  }
  return nullptr;
}

SymbolSpacePtr SymbolSpace::FindSpace(const std::string &SpaceName) {
  std::map<std::string, SymbolSpacePtr> &Registry = SymbolSpaceRegistry();
  auto It = Registry.find(SpaceName);
  return It == Registry.end() ? SymbolSpacePtr() : It->second;
}

ULPtr FindQualifiedName(const std::string &QualifiedName, const SymbolSpacePtr &Space, bool SearchAll) {
  size_t Split = QualifiedName.size() < 2 ? std::string::npos : QualifiedName.find("::");
  if (Split == std::string::npos) return Space ? Space->FindName(QualifiedName, SearchAll) : ULPtr();
  SymbolSpacePtr Named = Split == 0 ? DefaultSymbolSpace() : SymbolSpace::FindSpace(QualifiedName.substr(0, Split));
  return Named ? Named->FindName(QualifiedName.substr(Split + 2), SearchAll) : ULPtr();
}

} // namespace mxfcore
