// The compiled dictionary: constant table rows, the records they are read into, and the loader
// that turns them into types, labels and object classes.
#pragma once

#include "identifier.h"
#include "mdotype.h"
#include "refcount.h"
#include "symbolspace.h"

#include <list>
#include <string>

namespace mxfcore {

// One row of a type table. Texts are constant; null means "not given" where a field allows it.
struct ConstTypeRow {
  UInt32 Kind;           // 0 end, 1 basic, 2 interpretation, 3 multiple, 4 compound, 5 member or value,
                         // 6 enumeration, 7 label, 8 symbol space
  const char *Name;
  const char *Detail;
  const char *Base;
  const char *Label;     // null or empty: none (a label is generated)
  const char *Value;     // enumeration value text, or a label's mask; may be null
  UInt32 Size;
  UInt8 Endian;
  UInt8 IsBatch;
  Int32 RefType;         // -1: not given
  const char *RefTarget; // may be null
  const char *SymSpace;  // may be null
};

// One row of a class table; a container row is followed by its children and a kind-0 row.
struct ConstClassRow {
  UInt32 Kind;       // 0 end, 1 pack, 2 set, 3 vector, 4 array, 5 item, 7 symbol space
  Int32 MinSize;     // item: least length; set: key format
  Int32 MaxSize;     // item: largest length (0 any); set and pack: length format
  const char *Name;
  const char *Detail;
  UInt32 Usage;
  const char *Base;  // item: value type; container: base class, empty when none
  UInt16 LocalTag;   // 0: none
  const char *Key;   // the 16-byte label; empty: none (a label is generated)
  const char *Default; // null: none
  const char *DValue;  // null: none
  Int32 RefType;     // -1: not given
  const char *RefTarget;
  const char *SymSpace; // null: the table's current space
  UInt8 ExtendSubs;
};

enum : UInt32 { DictionaryTypeTable = 1, DictionaryClassTable = 2 };

struct ConstDictionaryTable {
  UInt32 Kind; // 0 ends the list
  const void *Rows;
};

class TypeRecord;
typedef SmartPtr<TypeRecord> TypeRecordPtr;
typedef std::list<TypeRecordPtr> TypeRecordList;
typedef std::list<ClassRecordPtr> ClassRecordList;

class TypeRecord : public RefCount<TypeRecord> {
public:
  ~TypeRecord() override {}

  Int32 Class = 0;
  std::string Name;
  std::string Detail;
  std::string Base;
  ULPtr UL;
  std::string Value;
  UInt32 Size = 0;
  bool Endian = false;
  bool IsBatch = false;
  Int32 RefType = -1;
  std::string RefTarget;
  SymbolSpacePtr SymSpace;
  TypeRecordList Children;
};

class ClassRecord : public RefCount<ClassRecord> {
public:
  ClassRecord() {}
  // Copies the definition, never the count.
  ClassRecord(const ClassRecord &Other) : RefCount<ClassRecord>() { *this = Other; }
  ClassRecord &operator=(const ClassRecord &Other) {
    Class = Other.Class;
    MinSize = Other.MinSize;
    MaxSize = Other.MaxSize;
    Name = Other.Name;
    Detail = Other.Detail;
    Usage = Other.Usage;
    Base = Other.Base;
    LocalTag = Other.LocalTag;
    UL = Other.UL;
    HasDefault = Other.HasDefault;
    Default = Other.Default;
    HasDValue = Other.HasDValue;
    DValue = Other.DValue;
    Children = Other.Children;
    RefType = Other.RefType;
    RefTarget = Other.RefTarget;
    SymSpace = Other.SymSpace;
    ExtendSubs = Other.ExtendSubs;
    return *this;
  }
  ~ClassRecord() override {}

  Int32 Class = 0;
  Int32 MinSize = 0;
  Int32 MaxSize = 0;
  std::string Name;
  std::string Detail;
  Int32 Usage = 0;
  std::string Base;
  UInt16 LocalTag = 0;
  ULPtr UL;
  bool HasDefault = false;
  std::string Default;
  bool HasDValue = false;
  std::string DValue;
  ClassRecordList Children;
  Int32 RefType = -1;
  std::string RefTarget;
  SymbolSpacePtr SymSpace;
  bool ExtendSubs = true;
};

// 0 when every table installed, else -1.
Int32 InstallDictionaryTables(const ConstDictionaryTable *Tables, const SymbolSpacePtr &Space,
                              bool FastFail = false);
Int32 InstallTypeTable(const ConstTypeRow *Rows, const SymbolSpacePtr &Space);
Int32 InstallClassTable(const ConstClassRow *Rows, const SymbolSpacePtr &Space);
ClassRecordPtr ReadClassTableEntry(const ConstClassRow *&Rows, const SymbolSpacePtr &Space);
Int32 ResolveTypeRecords(const TypeRecordList &Records, const SymbolSpacePtr &Space);
Int32 ResolveClassRecords(const ClassRecordList &Records, const SymbolSpacePtr &Space);

// The compiled tables of the built-in dictionary, in load order, ending with kind 0.
extern const ConstDictionaryTable BuiltInDictionary[];

// A label made from a new GUID: GUID bytes 8 to 15, then 0 to 7.
ULPtr GeneratedLabel();

// Where new GUIDs come from (the platform's CoCreateGuid unless a test replaces it; null
// restores it). Bytes are in the GUID's memory order.
typedef bool (*GuidSource)(UInt8 Bytes[16]);
void SetGuidSource(GuidSource Source);

} // namespace mxfcore
