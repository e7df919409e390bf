/*
 * Holds the program-wide class registries and answers lookups in them. A primer turns a local tag
 * into a label and a symbol space turns a name into one; the label then leads to the class. The
 * static primer is made from AllClasses on first demand, so it reflects the classes defined by
 * then. Derivation tests follow the chain of bases, and reference targets are bound by path in a
 * separate pass.
 */
#include "mdotype.h"

#include "diagnostic.h"

#include <cstring>

namespace mxfcore {

ClassesByLabel &ClassesByUL() {
  static ClassesByLabel Classes;
  return Classes;
}

ClassesByLabel &ClassesByNormalisedUL() {
  static ClassesByLabel Classes;
  return Classes;
}

std::map<std::string, MDOTypePtr> &ClassesByPath() {
  static std::map<std::string, MDOTypePtr> Classes;
  return Classes;
}

std::list<MDOTypePtr> &AllClasses() {
  static std::list<MDOTypePtr> Classes;
  return Classes;
}

namespace {
PrimerPtr &StaticPrimerSlot() {
  static PrimerPtr Slot;
  return Slot;
}

// Base chains are a few classes long; the bound stops a cycle made by hand.
const int MaxBaseDepth = 256;
} // namespace

MDOType::MDOType() {}

// Registers the new class under its path at once, replacing any entry there; the default
// constructor registers nothing. A MaxLen of 0 means no upper limit.
MDOType::MDOType(Int32 Container, const std::string &Root, const std::string &ClassName,
                 const std::string &ClassDetail, const MDTypePtr &Type, Int32 Keys, Int32 Lengths, UInt32 MinLen,
                 UInt32 MaxLen, Int32 Usage)
    : ContainerType(Container), RootName(Root), ValueType(Type), Name(ClassName), Detail(ClassDetail),
      TypeName(Type ? Type->Name : ClassName), KeyFormat(Keys), LenFormat(Lengths), MinLength(MinLen),
      MaxLength(MaxLen == 0 ? 0xFFFFFFFFu : MaxLen), Use(Usage) {
  ClassesByPath()[Root + ClassName] = this;
}

// When the name is taken, the map keeps its first child while both lists still take the new one.
void MDOType::InsertChild(const MDOTypePtr &Child) {
  if (!Child) return;
  insert(value_type(Child->Name, Child));
  Children.push_back(Child);
  ChildNames.push_back(Child->Name);
}

// Reads the map, so a child that is only in the lists is not found.
MDOTypePtr MDOType::FindChildByUL(const ULPtr &Label) const {
  if (!Label) return nullptr;
  for (const auto &Entry : *this) {
    const MDOTypePtr &Child = Entry.second;
    if (Child && Child->TypeUL && *Child->TypeUL == *Label) return Child;
  }
  return nullptr;
}

MDOTypePtr MDOType::FindByUL(const UL &Label) { return FindLabelled(ClassesByUL(), ClassesByNormalisedUL(), Label); }

MDOTypePtr MDOType::FindByUL(const ULPtr &Label) { return Label ? FindByUL(*Label) : MDOTypePtr(); }

MDOTypePtr MDOType::FindByTag(Tag LocalTag, const PrimerPtr &UsePrimer) {
  PrimerPtr Map = UsePrimer ? UsePrimer : StaticPrimer();
  if (!Map) return nullptr;
  Primer::const_iterator It = Map->find(LocalTag);
  if (It == Map->end()) return nullptr;
  return FindByUL(It->second);
}

// Goes from name to label to class: without a label for the name in the symbol space the result is
// null, and ClassesByPath is not asked here.
MDOTypePtr MDOType::FindByName(const std::string &ClassName, const SymbolSpacePtr &Space, bool SearchAll) {
  ULPtr Label = FindQualifiedName(ClassName, Space, SearchAll);
  return Label ? FindByUL(*Label) : MDOTypePtr();
}

MDOTypePtr MDOType::FindInDefaultSpace(const std::string &ClassName, bool SearchAll) {
  return FindByName(ClassName, DefaultSymbolSpace(), SearchAll);
}

PrimerPtr MDOType::BuildPrimer(bool MakeStatic) {
  PrimerPtr Result = new Primer;
  for (const MDOTypePtr &Class : AllClasses()) {
    // Only a two-byte key is a local tag, read with the high byte first: 3C 0A becomes 0x3C0A.
    // Classes keyed by their 16-byte label have no place in a primer.
    if (!Class || Class->Key.GetSize() != 2) continue;
    const UInt8 *KeyBytes = Class->Key.GetData();
    Tag LocalTag = static_cast<Tag>((KeyBytes[0] << 8) | KeyBytes[1]);
    if (Class->GlobalKey.GetSize() != 16) {
      EmitDiagnostic("Dictionary entry for \"%s\" has a 2-byte tag, but doesn't have a 16-byte UL\n",
                     Class->FullName().c_str());
      continue;
    }
    ULPtr Label = new UL(Class->GlobalKey.GetData());
    Result->AddEntry(LocalTag, *Label);
  }
  if (MakeStatic) StaticPrimerSlot() = Result;
  return Result;
}

PrimerPtr MDOType::StaticPrimer() {
  // Built once. Classes defined afterwards do not enter it until BuildPrimer(true) puts a new
  // primer in the slot.
  if (!StaticPrimerSlot()) BuildPrimer(true);
  return StaticPrimerSlot();
}

// The walk starts at the class itself, so a class derives from itself in all three tests.
bool MDOType::DerivesFromType(const MDOTypePtr &Other) {
  if (!Other) return false;
  int Depth = 0;
  for (const MDOType *Class = this; Class && Depth < MaxBaseDepth; Class = Class->Base.GetPtr(), Depth++)
    if (Class == Other.GetPtr()) return true;
  return false;
}

bool MDOType::DerivesFromUL(const UL &Label) {
  const UInt8 *Wanted = Label.GetValue();
  int Depth = 0;
  for (const MDOType *Class = this; Class && Depth < MaxBaseDepth; Class = Class->Base.GetPtr(), Depth++) {
    // A class without a label is passed over, and the walk goes on to its base.
    if (!Class->TypeUL) continue;
    const UInt8 *Own = Class->TypeUL->GetValue();
    // Byte 7 is the version byte, which files may give differently.
    if (std::memcmp(Own, Wanted, 7) == 0 && std::memcmp(Own + 8, Wanted + 8, 8) == 0) return true;
  }
  return false;
}

bool MDOType::DerivesFromName(const std::string &ClassName) {
  int Depth = 0;
  for (const MDOType *Class = this; Class && Depth < MaxBaseDepth; Class = Class->Base.GetPtr(), Depth++)
    if (Class->Name == ClassName) return true;
  return false;
}

// Targets are looked up by full path, such as "Set/Item", not by bare name. A class that is bound
// already is skipped, so a second run tries only the open ones; an unknown target is reported and
// left unbound.
void MDOType::ResolveRefTargets() {
  std::map<std::string, MDOTypePtr> &Paths = ClassesByPath();
  for (const MDOTypePtr &Class : AllClasses()) {
    if (!Class || Class->RefTargetName.empty() || Class->RefTarget) continue;
    auto It = Paths.find(Class->RefTargetName);
    if (It != Paths.end() && It->second) {
      Class->RefTarget = It->second;
    } else {
      EmitDiagnostic("Type %s specifies an unknown reference target type of %s\n", Class->Name.c_str(),
                     Class->RefTargetName.c_str());
    }
  }
}

} // namespace mxfcore
