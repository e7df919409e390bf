// Value types of the dictionary: basic, interpretation, multiple, compound and enumeration,
// with the program-wide registries that own them and find them by label.
#pragma once

#include "identifier.h"
#include "keys.h"
#include "refcount.h"
#include "symbolspace.h"

#include <list>
#include <map>
#include <string>
#include <utility>

namespace mxfcore {

class MDType;
class MDTraits;
class MDValue;
class MDValuePtr;
typedef SmartPtr<MDType> MDTypePtr;
typedef ParentPtr<MDType> MDTypeParent;
typedef SmartPtr<MDTraits> MDTraitsPtr;

enum class MDTypeClass : Int32 { Basic = 0, Interpretation = 1, Multiple = 2, Compound = 3, Enumeration = 4 };

// Reference kinds of types and object classes.
enum : Int32 { RefNone = 0, RefStrong = 1, RefWeak = 2, RefTarget = 3, RefGlobal = 4, RefAsBase = -1 };

// A Compound type is itself the map of its members (in name order).
class MDType : public RefCount<MDType>, public std::map<std::string, MDTypePtr> {
public:
  ~MDType() override;

  static MDTypePtr DefineBasic(const std::string &TypeName, const ULPtr &Label, UInt32 ByteSize);
  static MDTypePtr DefineInterpretation(const std::string &TypeName, const MDTypePtr &BaseType, const ULPtr &Label,
                                        UInt32 ValueSize = 0);
  static MDTypePtr DefineMultiple(const std::string &TypeName, const MDTypePtr &ElementType, const ULPtr &Label,
                                  UInt32 Count = 0);
  static MDTypePtr DefineCompound(const std::string &TypeName, const ULPtr &Label);
  static MDTypePtr DefineEnumeration(const std::string &TypeName, const MDTypePtr &BaseType, const ULPtr &Label);

  static void RegisterType(const MDTypePtr &Type, const UL &Label);

  // False, with a message, for a type that is not an enumeration, a name it has, or a value it has.
  bool DefineEnumerationValue(const std::string &ValueName, const MDValuePtr &Value);
  bool DefineEnumerationValueText(const std::string &ValueName, const std::string &ValueText);

  void AttachTraits(const MDTraitsPtr &Coder) { Traits = Coder; }
  void SetRefTargetName(const std::string &Target) { RefTargetName = Target; }

  // Following Base from interpretations and enumerations to a type of another class.
  MDTypePtr ResolvedType();
  MDTypeClass ResolvedClass();
  MDTypePtr ResolvedBase();
  Int32 ResolvedRefType();
  std::string ResolvedRefTargetName();
  // The byte size every value has, 0 when values may differ.
  UInt32 FixedSize();

  static MDTypePtr FindByUL(const UL &Label);
  static MDTypePtr FindByUL(const ULPtr &Label);
  static MDTypePtr FindByName(const std::string &TypeName, const SymbolSpacePtr &Space, bool SearchAll = false);
  static MDTypePtr FindInDefaultSpace(const std::string &TypeName, bool SearchAll = false);

  static bool MapTraitsName(const std::string &TypeName, const std::string &TraitsName);
  static MDTraitsPtr TraitsForName(const std::string &TypeName, const std::string &FallbackName);

  std::string Name;
  MDTypeClass Class = MDTypeClass::Basic;
  Int32 ArrayKind = 0; // 1: batch
  MDTraitsPtr Traits;
  ULPtr TypeUL;
  Int32 RefType = RefAsBase;
  std::string RefTargetName;
  std::list<std::pair<std::string, SmartPtr<MDValue>>> EnumValues;
  MDTypeParent Base;
  std::list<std::string> MemberOrder;
  UInt32 Size = 0;

private:
  MDType(const std::string &TypeName, MDTypeClass TypeClass, const ULPtr &Label);
  static MDTypePtr Create(const std::string &TypeName, MDTypeClass TypeClass, const ULPtr &Label);
  // A type over BaseType that codes its values with BaseType's coder (the default without one).
  static MDTypePtr DefineOver(const std::string &TypeName, MDTypeClass TypeClass, const MDTypePtr &BaseType,
                              const ULPtr &Label, UInt32 TypeSize);
};

// Every type ever defined, in definition order: it keeps each type alive.
std::list<MDTypePtr> &AllTypes();
std::map<UL, MDTypePtr> &TypesByUL();
// SMPTE labels with byte 7 set to 01.
std::map<UL, MDTypePtr> &TypesByNormalisedUL();
std::map<std::string, MDTraitsPtr> &TraitsByTypeName();

// Sets byte 7 of a copy to 01: the key of SMPTE labels (IsSMPTELabel) in the normalised maps.
UL NormalisedLabel(const UL &Label);

// The entry of a label registry pair: Label's own, else for an SMPTE label the one under its
// normalised form; null without either.
template <class Map>
typename Map::mapped_type FindLabelled(const Map &Exact, const Map &Normalised, const UL &Label) {
  auto It = Exact.find(Label);
  if (It != Exact.end()) return It->second;
  if (IsSMPTELabel(Label)) {
    auto Normal = Normalised.find(NormalisedLabel(Label));
    if (Normal != Normalised.end()) return Normal->second;
  }
  return nullptr;
}

} // namespace mxfcore
