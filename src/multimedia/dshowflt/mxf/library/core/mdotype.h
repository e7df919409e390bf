// Object classes of the dictionary: items, local sets, packs, batches and arrays, with the
// program-wide registries that find them by label, local tag and name.
#pragma once

#include "datachunk.h"
#include "identifier.h"
#include "mdtype.h"
#include "primer.h"
#include "refcount.h"
#include "symbolspace.h"

#include <list>
#include <map>
#include <string>
#include <unordered_map>

namespace mxfcore {

class MDOType;
class ClassRecord;
typedef SmartPtr<MDOType> MDOTypePtr;
typedef ParentPtr<MDOType> MDOTypeParent;
typedef SmartPtr<ClassRecord> ClassRecordPtr;

// ContainerType
enum : Int32 { ContainerItem = 0, ContainerSet = 1, ContainerPack = 2, ContainerBatch = 3, ContainerArray = 4 };
// KeyFormat and LenFormat of a container's children
enum : Int32 { FormatNone = 0, FormatOneByte = 1, FormatTwoBytes = 2, FormatLocalTag = 2, FormatBER = 3,
               FormatLabel = 3, FormatFourBytes = 4 };

// The child map is keyed by child name; Children and ChildNames keep the child order.
class MDOType : public RefCount<MDOType>, public std::map<std::string, MDOTypePtr> {
public:
  MDOType();
  MDOType(Int32 Container, const std::string &Root, const std::string &ClassName, const std::string &ClassDetail,
          const MDTypePtr &Type, Int32 Keys, Int32 Lengths, UInt32 MinLen, UInt32 MaxLen, Int32 Usage);
  ~MDOType() override {}

  void InsertChild(const MDOTypePtr &Child);
  MDOTypePtr FindChildByUL(const ULPtr &Label) const;

  static MDOTypePtr FindByUL(const UL &Label);
  static MDOTypePtr FindByUL(const ULPtr &Label);
  // Through the primer's tag map (the static primer when none is given).
  static MDOTypePtr FindByTag(Tag LocalTag, const PrimerPtr &UsePrimer = PrimerPtr());
  static MDOTypePtr FindByName(const std::string &ClassName, const SymbolSpacePtr &Space, bool SearchAll = false);
  static MDOTypePtr FindInDefaultSpace(const std::string &ClassName, bool SearchAll = false);

  static PrimerPtr BuildPrimer(bool MakeStatic);
  static PrimerPtr StaticPrimer();

  // Along this class and its chain of bases.
  bool DerivesFromType(const MDOTypePtr &Other);
  bool DerivesFromUL(const UL &Label); // byte 7 not compared
  bool DerivesFromName(const std::string &ClassName);

  // Binds RefTarget from RefTargetName for every class; run once after loading.
  static void ResolveRefTargets();

  // Defines or updates a class from a dictionary record; null when it cannot be defined yet.
  static MDOTypePtr DefineFromRecord(const ClassRecordPtr &Record, const SymbolSpacePtr &Space,
                                     const MDOTypePtr &ParentClass);
  static MDOTypePtr DefineChildFromRecord(const ClassRecordPtr &Record, const MDOTypePtr &ParentClass,
                                          const SymbolSpacePtr &Space);
  void CopyFromBase(const MDOTypePtr &BaseClass);
  void Redefine(const std::string &NewDetail, const std::string &NewTypeName, UInt32 MinLen, UInt32 MaxLen);
  void InheritChildren(const MDOTypePtr &BaseClass);

  // The path name: RootName followed by Name.
  std::string FullName() const { return RootName + Name; }

  Int32 ContainerType = ContainerItem;
  std::string RootName;
  MDTypePtr ValueType;
  MDOTypeParent Base;
  std::list<std::string> ChildNames;
  std::list<MDOTypePtr> Children;
  MDOTypeParent Parent;
  ULPtr TypeUL;
  DataChunk Key;
  DataChunk GlobalKey;
  std::string Name;
  std::string Detail;
  std::string TypeName;
  Int32 KeyFormat = FormatNone;
  Int32 LenFormat = FormatBER;
  UInt32 MinLength = 0;
  UInt32 MaxLength = 0xFFFFFFFFu;
  Int32 Use = 0;
  DataChunk Default;
  DataChunk DValue;
  Int32 RefType = RefNone;
  MDOTypeParent RefTarget;
  std::string RefTargetName;
};

// Looked up for every key read from a file: hashed.
typedef std::unordered_map<UL, MDOTypePtr, ULHash> ClassesByLabel;
ClassesByLabel &ClassesByUL();
ClassesByLabel &ClassesByNormalisedUL();
std::map<std::string, MDOTypePtr> &ClassesByPath();
// In the order definitions complete (children before their parent).
std::list<MDOTypePtr> &AllClasses();

} // namespace mxfcore
