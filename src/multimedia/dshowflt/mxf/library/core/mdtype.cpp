/*
 * Builds the type dictionary and answers questions about it. Each Define call goes through Create,
 * which puts the new type in the owning list and, when it has a label, in the label maps; the
 * Define call then fills in coder, base and size. Interpretations and arrays copy the coder of
 * their base at that moment, while reference kind and target are found through Base on demand.
 * Lookup by name first turns the name into a label, so only types registered under a label can be
 * found.
 */
#include "mdtype.h"

#include "diagnostic.h"
#include "mdtraits.h"
#include "mdvalue.h"

#include <cstring>

namespace mxfcore {

// A static inside the function is built on the first call, so types can be defined while other
// static objects are still being constructed, whatever their order. The registries below work the
// same way.
std::list<MDTypePtr> &AllTypes() {
  static std::list<MDTypePtr> Types;
  return Types;
}

std::map<UL, MDTypePtr> &TypesByUL() {
  static std::map<UL, MDTypePtr> Types;
  return Types;
}

std::map<UL, MDTypePtr> &TypesByNormalisedUL() {
  static std::map<UL, MDTypePtr> Types;
  return Types;
}

std::map<std::string, MDTraitsPtr> &TraitsByTypeName() {
  static std::map<std::string, MDTraitsPtr> Traits;
  return Traits;
}

UL NormalisedLabel(const UL &Label) {
  UInt8 Bytes[16];
  std::memcpy(Bytes, Label.GetValue(), 16);
  // Counting from 0, this is the version byte of an SMPTE label: labels starting 06 0E 2B 34 01 01
  // 01 02 and 06 0E 2B 34 01 01 01 05 with the same last eight bytes get one key.
  Bytes[7] = 0x01;
  return UL(Bytes);
}

MDType::MDType(const std::string &TypeName, MDTypeClass TypeClass, const ULPtr &Label)
    : Name(TypeName), Class(TypeClass), TypeUL(Label) {}

MDType::~MDType() {}

MDTypePtr MDType::Create(const std::string &TypeName, MDTypeClass TypeClass, const ULPtr &Label) {
  MDTypePtr Type = new MDType(TypeName, TypeClass, Label);
  AllTypes().push_back(Type);
  if (Label) RegisterType(Type, *Label);
  return Type;
}

MDTypePtr MDType::DefineBasic(const std::string &TypeName, const ULPtr &Label, UInt32 ByteSize) {
  MDTypePtr Type = Create(TypeName, MDTypeClass::Basic, Label);
  Type->Traits = DefaultTraits();
  Type->Size = ByteSize;
  return Type;
}

MDTypePtr MDType::DefineInterpretation(const std::string &TypeName, const MDTypePtr &BaseType, const ULPtr &Label,
                                       UInt32 ValueSize) {
  // Size is a count of elements, not bytes, when the base is an array: over an array of 3, a
  // ValueSize of 0 gives 3 again, and MDValue::SetCount relies on that.
  return DefineOver(TypeName, MDTypeClass::Interpretation, BaseType, Label,
                    ValueSize ? ValueSize : (BaseType ? BaseType->Size : 0));
}

MDTypePtr MDType::DefineMultiple(const std::string &TypeName, const MDTypePtr &ElementType, const ULPtr &Label,
                                 UInt32 Count) {
  return DefineOver(TypeName, MDTypeClass::Multiple, ElementType, Label, Count);
}

MDTypePtr MDType::DefineOver(const std::string &TypeName, MDTypeClass TypeClass, const MDTypePtr &BaseType,
                             const ULPtr &Label, UInt32 TypeSize) {
  MDTypePtr Type = Create(TypeName, TypeClass, Label);
  Type->Base = BaseType;
  // The coder is copied, not looked up later: AttachTraits on the base after this point does not
  // reach the new type.
  Type->Traits = BaseType ? BaseType->Traits : DefaultTraits();
  Type->Size = TypeSize;
  return Type;
}

MDTypePtr MDType::DefineCompound(const std::string &TypeName, const ULPtr &Label) {
  MDTypePtr Type = Create(TypeName, MDTypeClass::Compound, Label);
  Type->Traits = DefaultTraits();
  return Type;
}

MDTypePtr MDType::DefineEnumeration(const std::string &TypeName, const MDTypePtr &BaseType, const ULPtr &Label) {
  MDTypePtr Type = Create(TypeName, MDTypeClass::Enumeration, Label);
  Type->Base = BaseType;
  // Unlike DefineOver, this does not take the base's coder; the default stays until AttachTraits
  // replaces it.
  Type->Traits = DefaultTraits();
  Type->Size = BaseType ? BaseType->Size : 0;
  return Type;
}

void MDType::RegisterType(const MDTypePtr &Type, const UL &Label) {
  // Assignment replaces an earlier type under the same label. In the normalised map, labels that
  // differ only in byte 7 compete for one entry and the last registered wins, which is why lookups
  // try the exact map first.
  TypesByUL()[Label] = Type;
  if (IsSMPTELabel(Label)) TypesByNormalisedUL()[NormalisedLabel(Label)] = Type;
}

namespace {
bool SameValue(const MDValuePtr &A, const MDValuePtr &B) {
  if (!A || !B) return false;
  // Comparing resolved types lets a value of an interpretation match one of its base type when the
  // bytes agree.
  if (A->Type->ResolvedType() != B->Type->ResolvedType()) return false;
  UInt32 Size = A->Bytes.GetSize();
  if (Size != B->Bytes.GetSize()) return false;
  return Size == 0 || std::memcmp(A->Bytes.GetData(), B->Bytes.GetData(), Size) == 0;
}
} // namespace

bool MDType::DefineEnumerationValue(const std::string &ValueName, const MDValuePtr &Value) {
  if (Class != MDTypeClass::Enumeration) {
    EmitDiagnostic("Attempted to add enumerated value %s to type %s, which is not an enumeration\n",
                   ValueName.c_str(), Name.c_str());
    return false;
  }
  // A missing value is refused without a message, unlike the other refusals.
  if (!Value) return false;
  // The whole list is checked before anything is added, so names and values both stay unique and a
  // refused call leaves the type unchanged.
  for (const auto &Entry : EnumValues) {
    if (Entry.first == ValueName) {
      EmitDiagnostic("Attempted to add enumerated value named %s to type %s, which already has a value of "
                     "this name\n",
                     ValueName.c_str(), Name.c_str());
      return false;
    }
    if (SameValue(Entry.second, Value)) {
      EmitDiagnostic("Attempted to add enumerated value of %s to type %s, which already has this value\n",
                     Value->GetString().c_str(), Name.c_str());
      return false;
    }
  }
  EnumValues.push_back(std::make_pair(ValueName, Value));
  return true;
}

bool MDType::DefineEnumerationValueText(const std::string &ValueName, const std::string &ValueText) {
  if (!Base) {
    // Not an enumeration (or one without a base): the refusal and its message.
    return DefineEnumerationValue(ValueName, nullptr);
  }
  // The value is made in the base type, so that the base's coder turns the text into bytes.
  MDValuePtr Value = new MDValue(MDTypePtr(Base));
  Value->SetString(ValueText);
  return DefineEnumerationValue(ValueName, Value);
}

MDTypePtr MDType::ResolvedType() {
  MDTypePtr Type = this;
  // Interpretation and enumeration chains are short; the bound stops a cycle made by hand.
  for (int Depth = 0; Depth < 64; Depth++) {
    if (Type->Class != MDTypeClass::Interpretation && Type->Class != MDTypeClass::Enumeration) return Type;
    if (!Type->Base) return Type;
    Type = MDTypePtr(Type->Base);
  }
  // Reached only after 64 steps; the result may then still be an interpretation or enumeration.
  return Type;
}

MDTypeClass MDType::ResolvedClass() {
  // As ResolvedType, without taking a count on every type of the chain: values ask this of
  // dictionary types shared by every file and thread.
  const MDType *Type = this;
  for (int Depth = 0; Depth < 64; Depth++) {
    if (Type->Class != MDTypeClass::Interpretation && Type->Class != MDTypeClass::Enumeration) break;
    const MDType *Next = Type->Base.GetPtr();
    if (!Next) break;
    Type = Next;
  }
  return Type->Class;
}

// For an array, or an interpretation of one, this is the element type; null when the resolved type
// has no base.
MDTypePtr MDType::ResolvedBase() {
  MDTypePtr Type = ResolvedType();
  return Type->Base ? MDTypePtr(Type->Base) : MDTypePtr();
}

Int32 MDType::ResolvedRefType() {
  MDTypePtr Type = this;
  for (int Depth = 0; Depth < 64 && Type; Depth++) {
    // RefAsBase defers to the base, so the first type in the chain with a kind of its own decides,
    // even if that kind is RefNone. A chain that ends without one gives RefNone.
    if (Type->RefType != RefAsBase) return Type->RefType;
    if (Type->Class != MDTypeClass::Interpretation && Type->Class != MDTypeClass::Enumeration) return RefNone;
    Type = MDTypePtr(Type->Base);
  }
  return RefNone;
}

std::string MDType::ResolvedRefTargetName() {
  MDTypePtr Type = this;
  for (int Depth = 0; Depth < 64 && Type; Depth++) {
    if (!Type->RefTargetName.empty()) return Type->RefTargetName;
    if (Type->Class != MDTypeClass::Interpretation && Type->Class != MDTypeClass::Enumeration) break;
    Type = MDTypePtr(Type->Base);
  }
  return std::string();
}

UInt32 MDType::FixedSize() {
  switch (Class) {
  case MDTypeClass::Multiple: {
    if (!Base || Size == 0) return 0;
    // The product is taken in 64 bits: 0x10000 elements of 0x10000 bytes make 2^32, which does not
    // fit and gives 0. An element of varying size also gives 0, since its own answer is 0.
    UInt64 Total = static_cast<UInt64>(Base->FixedSize()) * Size;
    return Total > 0xFFFFFFFFu ? 0 : static_cast<UInt32>(Total);
  }
  case MDTypeClass::Compound: {
    if (empty()) return 0;
    UInt64 Total = 0;
    for (auto &Member : *this) {
      UInt32 MemberSize = Member.second ? Member.second->FixedSize() : 0;
      // One member of varying size makes the whole compound vary.
      if (MemberSize == 0) return 0;
      Total += MemberSize;
    }
    return Total > 0xFFFFFFFFu ? 0 : static_cast<UInt32>(Total);
  }
  default:
    return Size;
  }
}

MDTypePtr MDType::FindByUL(const UL &Label) { return FindLabelled(TypesByUL(), TypesByNormalisedUL(), Label); }

MDTypePtr MDType::FindByUL(const ULPtr &Label) { return Label ? FindByUL(*Label) : MDTypePtr(); }

MDTypePtr MDType::FindByName(const std::string &TypeName, const SymbolSpacePtr &Space, bool SearchAll) {
  ULPtr Label = FindQualifiedName(TypeName, Space, SearchAll);
  return Label ? FindByUL(*Label) : MDTypePtr();
}

MDTypePtr MDType::FindInDefaultSpace(const std::string &TypeName, bool SearchAll) {
  return FindByName(TypeName, DefaultSymbolSpace(), SearchAll);
}

bool MDType::MapTraitsName(const std::string &TypeName, const std::string &TraitsName) {
  MDTraitsPtr Coder;
  if (!TraitsName.empty()) Coder = LookupTraits(TraitsName);
  // An unknown or empty coder name still makes an entry, with the default coder, so TraitsForName
  // finds it and does not go on to its fallback.
  if (!Coder) Coder = DefaultTraits();
  TraitsByTypeName()[TypeName] = Coder;
  return true;
}

// Tries the mapping of the type's own name, then the mapping of the fallback name, then the
// fallback as the name of a coder itself. Null when there is no mapping and no fallback.
MDTraitsPtr MDType::TraitsForName(const std::string &TypeName, const std::string &FallbackName) {
  std::map<std::string, MDTraitsPtr> &Map = TraitsByTypeName();
  auto It = Map.find(TypeName);
  if (It != Map.end()) return It->second;
  if (FallbackName.empty()) return nullptr;
  It = Map.find(FallbackName);
  if (It != Map.end()) return It->second;
  return LookupTraits(FallbackName);
}

} // namespace mxfcore
