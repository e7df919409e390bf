#include "dictionary.h"

#include "diagnostic.h"
#include "helper.h"
#include "label.h"
#include "mdtraits.h"
#include "mdtype.h"

#include "qmplatform.h"

#include <cstring>

namespace mxfcore {

namespace {

const char *Text(const char *p) { return p ? p : ""; }

// The space of that name, made (and so registered) when there is none yet; a row that names
// none means the default space.
SymbolSpacePtr SpaceNamed(const char *SpaceName) {
  if (!SpaceName) return DefaultSymbolSpace();
  SymbolSpacePtr Space = SymbolSpace::FindSpace(SpaceName);
  if (!Space) Space = new SymbolSpace(SpaceName);
  return Space;
}

const SymbolSpacePtr &OrDefault(const SymbolSpacePtr &Space) { return Space ? Space : DefaultSymbolSpace(); }

// Walks a table to its end row (kind 0). A row of SpaceKind selects the symbol space for the
// rows after it (Current, left at the last selected); every other row goes to Read, which moves
// Row past the rows it takes and answers false to stop the walk (the walk then answers false).
template <class RowType, class ReadFn>
bool WalkTable(const RowType *Rows, UInt32 SpaceKind, SymbolSpacePtr &Current, ReadFn Read) {
  for (const RowType *Row = Rows; Row && Row->Kind != 0;) {
    if (Row->Kind == SpaceKind) {
      Current = SpaceNamed(Row->SymSpace);
      Row++;
    } else if (!Read(Row, Current)) {
      return false;
    }
  }
  return true;
}

// The loader's own types and class, installed before anything of the tables.
const ConstTypeRow BuiltInTypeRows[] = {
    {1, "Internal-UInt8", "Internally used 8 bit unsigned integer", "",
     "8F 64 35 9B FE 75 36 89 8C 4E 57 91 CD 68 6C E3", nullptr, 1, 0, 0, -1, nullptr, nullptr},
    {3, "UnknownType", "Array of bytes", "Internal-UInt8", "8F 64 35 9B FE 75 36 89 8C 4E 57 91 CD 68 6C E4",
     nullptr, 0, 0, 0, -1, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, -1, nullptr, nullptr},
};

const ConstClassRow BuiltInClassRows[] = {
    {5, 0, 0, "Unknown", "Unknown Set", 1, "UnknownType", 0, "E0 72 D2 17 EF 1E FB 6E 9B 9E E1 A8 83 B6 4B 3C",
     nullptr, nullptr, -1, "", nullptr, 1},
    {0, 0, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, -1, nullptr, nullptr, 0},
};

bool BuiltInTypesInstalled = false;
bool BuiltInClassesInstalled = false;

// Set before installing, so the nested resolve does not come back here.
void InstallBuiltInTypes() {
  if (BuiltInTypesInstalled) return;
  BuiltInTypesInstalled = true;
  InstallTypeTable(BuiltInTypeRows, DefaultSymbolSpace());
}

GuidSource ReplacedSource = nullptr;

bool PlatformGuid(UInt8 Bytes[16]) {
  GUID Guid;
  if (FAILED(CoCreateGuid(&Guid))) return false;
  std::memcpy(Bytes, &Guid, 16);
  return true;
}

TypeRecordPtr ReadTypeRow(const ConstTypeRow &Row, const SymbolSpacePtr &Current) {
  TypeRecordPtr Record = new TypeRecord;
  Record->Class = static_cast<Int32>(Row.Kind);
  Record->Name = Text(Row.Name);
  Record->Detail = Text(Row.Detail);
  Record->Base = Text(Row.Base);
  if (Row.Label && *Row.Label) Record->UL = ULFromText(Row.Label);
  if (Row.Value) Record->Value = Row.Value;
  Record->Size = Row.Size;
  Record->Endian = Row.Endian != 0;
  Record->IsBatch = Row.IsBatch != 0;
  Record->RefType = Row.RefType;
  if (Row.RefTarget) Record->RefTarget = Row.RefTarget;
  Record->SymSpace = Row.SymSpace ? SpaceNamed(Row.SymSpace) : Current;
  return Record;
}

// A base or member type by name in the default space, else by the label that the text spells.
MDTypePtr FindBaseType(const std::string &Base) {
  MDTypePtr Type = MDType::FindInDefaultSpace(Base, false);
  if (!Type && !Base.empty()) Type = MDType::FindByUL(ULFromText(Base));
  return Type;
}

void BindTraits(const MDTypePtr &Type, const char *Fallback) {
  MDTraitsPtr Coder = MDType::TraitsForName(Type->Name, Fallback);
  if (Coder) Type->AttachTraits(Coder);
}

// Defines the type or label of one record; false when it must wait for a base.
bool ResolveTypeRecord(const TypeRecordPtr &Record) {
  const char *Name = Record->Name.c_str();
  // Interpretations, multiples and enumerations wait for their base type.
  const bool Based = Record->Class == 2 || Record->Class == 3 || Record->Class == 6;
  MDTypePtr Base = Based ? FindBaseType(Record->Base) : MDTypePtr();
  if (Based && !Base) {
    EmitDiagnostic(Record->Class == 2   ? "Interpretation \"%s\" is based on (as yet) undefined base \"%s\"\n"
                   : Record->Class == 3 ? "Multiple \"%s\" is based on (as yet) undefined base \"%s\"\n"
                                        : "Enumeration \"%s\" is based on (as yet) undefined base \"%s\"\n",
                   Name, Record->Base.c_str());
    return false;
  }
  MDTypePtr Type;
  switch (Record->Class) {
  case 1:
    Type = MDType::DefineBasic(Record->Name, Record->UL, Record->Size);
    BindTraits(Type, "Default-Basic");
    break;
  case 2:
    Type = MDType::DefineInterpretation(Record->Name, Base, Record->UL, Record->Size);
    BindTraits(Type, "");
    break;
  case 3:
    Type = MDType::DefineMultiple(Record->Name, Base, Record->UL, Record->Size);
    if (Record->IsBatch) Type->ArrayKind = 1;
    BindTraits(Type, "Default-Array");
    break;
  case 4: {
    std::list<MDTypePtr> MemberTypes;
    for (const TypeRecordPtr &Member : Record->Children) {
      MDTypePtr MemberType = FindBaseType(Member->Base);
      if (!MemberType) {
        EmitDiagnostic("Compound item \"%s\" in \"%s\" is based on (as yet) undefined base \"%s\"\n",
                       Member->Name.c_str(), Name, Member->Base.c_str());
        return false;
      }
      MemberTypes.push_back(MemberType);
    }
    Type = MDType::DefineCompound(Record->Name, Record->UL);
    BindTraits(Type, "Default-Compound");
    Record->SymSpace->InsertName(Record->Name, Record->UL);
    auto MemberType = MemberTypes.begin();
    for (const TypeRecordPtr &Member : Record->Children) {
      Type->insert(std::make_pair(Member->Name, *MemberType++));
      Type->MemberOrder.push_back(Member->Name);
      Record->SymSpace->InsertName(Record->Name + "/" + Member->Name, Member->UL);
    }
    return true;
  }
  case 6: {
    Type = MDType::DefineEnumeration(Record->Name, Base, Record->UL);
    if (!Type) {
      EmitDiagnostic("Failed to build enumerated type %s\n", Name);
      return true;
    }
    BindTraits(Type, "Default-Enum");
    for (const TypeRecordPtr &Value : Record->Children) Type->DefineEnumerationValueText(Value->Name, Value->Value);
    break;
  }
  case 7: {
    UInt8 Mask[16] = {0};
    bool HasMask = false;
    if (!Record->Value.empty()) {
      const char *Cursor = Record->Value.c_str();
      HasMask = ParseHexBytes(Cursor, 16, Mask, " \t.") > 0;
    }
    if (!Label::Define(Record->Name, Record->Detail, Record->UL, HasMask ? Mask : nullptr)) {
      EmitDiagnostic("Failed to add label %s - this probably means that it matches an existing label definition",
                     Name);
      return true;
    }
    Record->SymSpace->InsertName(Record->Name, Record->UL);
    return true;
  }
  default:
    return true;
  }

  Record->SymSpace->InsertName(Record->Name, Record->UL);
  if (Record->RefType != -1) Type->RefType = Record->RefType;
  if (!Record->RefTarget.empty()) Type->SetRefTargetName(Record->RefTarget);
  return true;
}

// Container rows nest; no compiled table goes near this depth.
const int MaxClassDepth = 64;

ClassRecordPtr ReadClassEntry(const ConstClassRow *&Rows, const SymbolSpacePtr &Space, int Depth) {
  const ConstClassRow &Row = *Rows++;
  if (Row.Kind < 1 || Row.Kind > 5) {
    EmitDiagnostic("Class table row \"%s\" has the unknown kind %u\n", Text(Row.Name),
                   static_cast<unsigned>(Row.Kind));
    return nullptr;
  }
  if (Depth > MaxClassDepth) {
    EmitDiagnostic("Class table row \"%s\" is nested too deeply\n", Text(Row.Name));
    return nullptr;
  }
  ClassRecordPtr Record = new ClassRecord;
  Record->Class = static_cast<Int32>(Row.Kind);
  Record->MinSize = Row.MinSize;
  Record->MaxSize = Row.MaxSize;
  Record->Name = Text(Row.Name);
  Record->Detail = Text(Row.Detail);
  Record->Usage = static_cast<Int32>(Row.Usage);
  Record->Base = Text(Row.Base);
  Record->LocalTag = Row.LocalTag;
  UInt8 Key[16];
  if (Row.Key && ParseKeyText(Row.Key, 16, Key, " \t.") == 16) Record->UL = new UL(Key);
  Record->HasDefault = Row.Default != nullptr;
  Record->Default = Text(Row.Default);
  Record->HasDValue = Row.DValue != nullptr;
  Record->DValue = Text(Row.DValue);
  Record->RefType = Row.RefType;
  Record->RefTarget = Text(Row.RefTarget);
  Record->SymSpace = Row.SymSpace ? SpaceNamed(Row.SymSpace) : Space;
  Record->ExtendSubs = Row.ExtendSubs != 0;

  if (Row.Kind != 5) {
    while (Rows->Kind != 0) {
      ClassRecordPtr Child = ReadClassEntry(Rows, Space, Depth + 1);
      if (!Child) return nullptr;
      Record->Children.push_back(Child);
    }
    Rows++; // the closing row
  }
  return Record;
}

} // namespace

ULPtr GeneratedLabel() {
  UInt8 Guid[16];
  bool Made = ReplacedSource ? ReplacedSource(Guid) : false;
  if (!Made) Made = PlatformGuid(Guid);
  if (!Made) {
    // No GUID to be had: still unique in this process, and still marked as not a SMPTE label.
    static UInt64 Counter = 0;
    UInt64 n = ++Counter;
    std::memset(Guid, 0, 16);
    for (int i = 7; i >= 0; i--, n >>= 8) Guid[i] = static_cast<UInt8>(n);
    Guid[8] = 0xFF;
  }
  UInt8 Bytes[16];
  std::memcpy(Bytes, Guid + 8, 8);
  std::memcpy(Bytes + 8, Guid, 8);
  return new UL(Bytes);
}

void SetGuidSource(GuidSource Source) { ReplacedSource = Source; }

Int32 InstallDictionaryTables(const ConstDictionaryTable *Tables, const SymbolSpacePtr &Space, bool FastFail) {
  Int32 Result = 0;
  for (const ConstDictionaryTable *Table = Tables; Table && Table->Kind != 0; Table++) {
    Int32 One;
    if (Table->Kind == DictionaryTypeTable)
      One = InstallTypeTable(static_cast<const ConstTypeRow *>(Table->Rows), DefaultSymbolSpace());
    else
      One = InstallClassTable(static_cast<const ConstClassRow *>(Table->Rows), Space);
    if (One != 0) Result = -1;
    if (FastFail && Result != 0) return -1;
  }
  MDOType::ResolveRefTargets();
  return Result;
}

Int32 InstallTypeTable(const ConstTypeRow *Rows, const SymbolSpacePtr &Space) {
  SymbolSpacePtr Current = OrDefault(Space);
  TypeRecordList Records;
  WalkTable(Rows, 8, Current, [&Records](const ConstTypeRow *&Row, const SymbolSpacePtr &In) {
    TypeRecordPtr Record = ReadTypeRow(*Row, In);
    const bool Grouped = Row->Kind == 4 || Row->Kind == 6;
    Row++;
    if (Grouped)
      for (; Row->Kind == 5; Row++) Record->Children.push_back(ReadTypeRow(*Row, In));
    Records.push_back(Record);
    return true;
  });
  return ResolveTypeRecords(Records, DefaultSymbolSpace());
}

Int32 ResolveTypeRecords(const TypeRecordList &Records, const SymbolSpacePtr &Space) {
  RegisterBuiltInTraitsNames();
  InstallBuiltInTypes();

  TypeRecordList Pending;
  for (const TypeRecordPtr &Record : Records) {
    if (!Record->SymSpace) Record->SymSpace = OrDefault(Space);
    if (!Record->UL) Record->UL = GeneratedLabel();
    if (!ResolveTypeRecord(Record)) Pending.push_back(Record);
  }
  if (Pending.empty()) return 0;
  if (Pending.size() == Records.size()) {
    EmitDiagnostic("Undefined base type or circular reference in types definitions (first unresolvable = %s)\n",
                   Pending.front()->Name.c_str());
    for (const TypeRecordPtr &Record : Pending) EmitDiagnostic("Unresolved Type: %s\n", Record->Name.c_str());
    return -1;
  }
  return ResolveTypeRecords(Pending, DefaultSymbolSpace());
}

Int32 InstallClassTable(const ConstClassRow *Rows, const SymbolSpacePtr &Space) {
  SymbolSpacePtr Current = OrDefault(Space);
  ClassRecordList Records;
  const bool Read = WalkTable(Rows, 7, Current, [&Records](const ConstClassRow *&Row, const SymbolSpacePtr &In) {
    ClassRecordPtr Record = ReadClassTableEntry(Row, In);
    if (!Record) return false;
    Records.push_back(Record);
    return true;
  });
  if (!Read) return -1;
  return ResolveClassRecords(Records, Current);
}

ClassRecordPtr ReadClassTableEntry(const ConstClassRow *&Rows, const SymbolSpacePtr &Space) {
  if (!Rows) return nullptr;
  return ReadClassEntry(Rows, OrDefault(Space), 0);
}

Int32 ResolveClassRecords(const ClassRecordList &Records, const SymbolSpacePtr &Space) {
  if (!BuiltInClassesInstalled) {
    BuiltInClassesInstalled = true;
    // Unknown is made of UnknownType, which a class table read first would not have.
    InstallBuiltInTypes();
    InstallClassTable(BuiltInClassRows, DefaultSymbolSpace());
  }

  const SymbolSpacePtr &Use = OrDefault(Space);
  ClassRecordList Pending;
  for (const ClassRecordPtr &Record : Records)
    if (!MDOType::DefineFromRecord(Record, Use, MDOTypePtr())) Pending.push_back(Record);

  Int32 Result = 0;
  if (!Pending.empty()) {
    if (Pending.size() == Records.size()) {
      EmitDiagnostic("Undefined base class or circular reference in class definitions (first unresolvable = %s)\n",
                     Pending.front()->Name.c_str());
      for (const ClassRecordPtr &Record : Pending) EmitDiagnostic("Unresolved Class: %s\n", Record->Name.c_str());
      return -1;
    }
    Result = ResolveClassRecords(Pending, Space);
  }
  MDOType::BuildPrimer(true);
  return Result;
}

} // namespace mxfcore
