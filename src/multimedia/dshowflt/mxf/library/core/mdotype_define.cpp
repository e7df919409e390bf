/*
 * Turns dictionary records into classes and enters them in the shared registries. Each record runs
 * in its own journal scope; child records are defined through the same entry point, so they nest
 * in the log of the outermost one. A record that fails returns null and unwinds its changes, those
 * of its finished children included. A class gets its label and name entries only after its
 * children succeeded, and bases and value types have to be defined before the records that use
 * them.
 */
#include "mdotype.h"

#include "dictionary.h"
#include "diagnostic.h"
#include "mdvalue.h"

#include <functional>
#include <set>
#include <vector>

namespace mxfcore {

namespace {

// Everything a definition writes into shared state is logged with its undo, so a record that
// fails part-way (a child whose type is not known yet) leaves nothing behind: the loader's retry
// then starts from a clean slate instead of meeting a half-made class.
class DefineJournal {
public:
  // Filled in the order of the changes and run backwards, so an entry changed twice ends at its
  // oldest value. The actions hold smart pointers, which keep the replaced classes alive until the
  // log is gone.
  std::vector<std::function<void()>> Undo;
};

// Null outside a definition; Remember then drops the action, so helpers such as CopyFromBase also
// work without a log. A plain global without a lock: definitions must not run on two threads at
// once.
DefineJournal *ActiveJournal = nullptr;

void Remember(std::function<void()> Action) {
  if (ActiveJournal) ActiveJournal->Undo.push_back(std::move(Action));
}

// One call of DefineFromRecord: undoes its own entries on failure; the outermost call owns the log.
class JournalScope {
public:
  // The mark is the log's length on entry. If a parent has logged 3 changes when a child starts,
  // the child's mark is 3 and its rollback leaves those 3 alone.
  JournalScope() : Outermost(ActiveJournal == nullptr) {
    if (Outermost) ActiveJournal = &Own;
    Mark = ActiveJournal->Undo.size();
  }
  // Undoes nothing by itself. After a nested success the entries stay in the outer log, so a
  // parent that fails later takes back its finished children too.
  ~JournalScope() {
    if (Outermost) ActiveJournal = nullptr;
  }
  JournalScope(const JournalScope &) = delete;
  JournalScope &operator=(const JournalScope &) = delete;

  void RollBack() {
    std::vector<std::function<void()>> &Undo = ActiveJournal->Undo;
    // The log is still active here, so an undo action must change the containers directly: one
    // that called Remember would put a new entry above the mark and keep the loop going.
    while (Undo.size() > Mark) {
      std::function<void()> Action = std::move(Undo.back());
      Undo.pop_back();
      Action();
    }
  }

private:
  DefineJournal Own;
  bool Outermost;
  size_t Mark = 0;
};

template <class Registry, class Key> void RememberEntry(Registry &Map, const Key &Where) {
  if (!ActiveJournal) return;
  auto It = Map.find(Where);
  // Presence is kept apart from the value, because undoing a new entry must erase it; writing a
  // null back would leave the key behind.
  bool Had = It != Map.end();
  MDOTypePtr Old = Had ? It->second : MDOTypePtr();
  Remember([&Map, Where, Had, Old]() {
    if (Had)
      Map[Where] = Old;
    else
      Map.erase(Where);
  });
}

template <class Registry, class Key> void SetEntry(Registry &Map, const Key &Where, const MDOTypePtr &Class) {
  // Has to come before the assignment, which destroys the value to be remembered.
  RememberEntry(Map, Where);
  Map[Where] = Class;
}

void AppendToAllClasses(const MDOTypePtr &Class) {
  AllClasses().push_back(Class);
  Remember([Class]() {
    std::list<MDOTypePtr> &All = AllClasses();
    // Searched from the back, because a redefined class is listed again and the undo must remove
    // the newest listing, not the first.
    for (auto It = All.end(); It != All.begin();) {
      --It;
      if (*It == Class) {
        All.erase(It);
        return;
      }
    }
  });
}

void InsertName(const SymbolSpacePtr &Space, const std::string &Symbol, const ULPtr &Label) {
  // Logged only when InsertName reports success; otherwise the undo would erase a name that
  // belongs to an earlier definition.
  if (!Space || !Space->InsertName(Symbol, Label)) return;
  Remember([Space, Symbol]() { Space->erase(Symbol); });
}

void AttachChild(const MDOTypePtr &Parent, const MDOTypePtr &Child) {
  // Read before InsertChild, which fills the map. If another child holds the name already, the
  // undo must leave that map entry in place.
  bool Mapped = Parent->find(Child->Name) == Parent->end();
  Parent->InsertChild(Child);
  Remember([Parent, Child, Mapped]() {
    // Undoing in reverse order brings this child back to the end of the lists, so taking off the
    // last element is enough.
    if (!Parent->Children.empty() && Parent->Children.back() == Child) {
      Parent->Children.pop_back();
      Parent->ChildNames.pop_back();
    }
    if (Mapped) Parent->erase(Child->Name);
  });
}

// The fields a redefinition, a reference hand-down or an inheritance may change in a class that
// exists already.
void RememberFields(const MDOTypePtr &Class) {
  // Only the fields saved here come back after a failure. Code that starts to change another field
  // of an existing class has to save it here as well, and the call must come before the first
  // change.
  if (!ActiveJournal) return;
  std::string OldDetail = Class->Detail;
  MDTypePtr OldType = Class->ValueType;
  UInt32 OldMin = Class->MinLength;
  UInt32 OldMax = Class->MaxLength;
  Int32 OldRef = Class->RefType;
  std::string OldTarget = Class->RefTargetName;
  DataChunkPtr OldKey = new DataChunk(Class->Key);
  DataChunkPtr OldDefault = new DataChunk(Class->Default);
  DataChunkPtr OldDValue = new DataChunk(Class->DValue);
  Remember([=]() {
    Class->Detail = OldDetail;
    Class->ValueType = OldType;
    Class->MinLength = OldMin;
    Class->MaxLength = OldMax;
    Class->RefType = OldRef;
    Class->RefTargetName = OldTarget;
    Class->Key = *OldKey;
    Class->Default = *OldDefault;
    Class->DValue = *OldDValue;
  });
}

void RememberChildren(const MDOTypePtr &Class) {
  if (!ActiveJournal) return;
  std::map<std::string, MDOTypePtr> OldMap = *Class;
  std::list<MDOTypePtr> OldChildren = Class->Children;
  std::list<std::string> OldNames = Class->ChildNames;
  Remember([=]() {
    // The cast assigns the map part alone; assigning the whole object would touch every other
    // field of the class.
    static_cast<std::map<std::string, MDOTypePtr> &>(*Class) = OldMap;
    Class->Children = OldChildren;
    Class->ChildNames = OldNames;
  });
}

void StoreValue(DataChunk &Into, const MDTypePtr &Type, const std::string &Text) {
  // A type without traits cannot turn text into bytes, so the old content of Into stays.
  if (!Type || !Type->Traits) return;
  MDValuePtr Value = new MDValue(Type);
  Value->SetString(Text);
  DataChunkPtr Bytes = Value->Serialise();
  // Replaced whole: a shorter redefinition must not keep the tail of the old value.
  Into.Resize(0);
  Into.SetAt(Bytes, 0);
}

// Record classes 1 to 4 are pack, set, batch and array, and 5 is an item. These are not the
// ContainerType numbers: record class 1 makes ContainerPack (2) and record class 2 makes
// ContainerSet (1).
bool IsContainerRecord(Int32 RecordClass) { return RecordClass >= 1 && RecordClass <= 4; }

MDOTypePtr DefineRecord(const ClassRecord &Rec, const SymbolSpacePtr &Space, const MDOTypePtr &ParentClass);

} // namespace

MDOTypePtr MDOType::DefineChildFromRecord(const ClassRecordPtr &Record, const MDOTypePtr &ParentClass,
                                          const SymbolSpacePtr &Space) {
  return DefineFromRecord(Record, Space, ParentClass);
}

// The only place that rolls back: DefineRecord can return null at any step without tidying up.
// Null tells the caller that nothing of this record remains.
MDOTypePtr MDOType::DefineFromRecord(const ClassRecordPtr &Record, const SymbolSpacePtr &Space,
                                     const MDOTypePtr &ParentClass) {
  if (!Record) return nullptr;
  JournalScope Scope;
  MDOTypePtr Class = DefineRecord(*Record, Space, ParentClass);
  if (!Class) Scope.RollBack();
  return Class;
}

namespace {

MDOTypePtr DefineRecord(const ClassRecord &Rec, const SymbolSpacePtr &Space, const MDOTypePtr &ParentClass) {
  // A symbol space named by the record itself goes before the caller's and is also handed to the
  // children.
  SymbolSpacePtr UseSpace = Rec.SymSpace ? Rec.SymSpace : Space;
  bool OwnLabel = static_cast<bool>(Rec.UL);
  ULPtr Label = OwnLabel ? ULPtr(new UL(*Rec.UL)) : GeneratedLabel();
  if (!Label) return nullptr;
  // A child's root is its parent's path and a slash: below the class "Set" it is "Set/", and below
  // "Set/Batch" it is "Set/Batch/".
  std::string Root = ParentClass ? ParentClass->RootName + ParentClass->Name + "/" : std::string();

  // A labelled child is sought by label among its parent's children only, so the same label under
  // another parent makes a new class. Other records are sought by path name.
  MDOTypePtr Class = OwnLabel && ParentClass ? ParentClass->FindChildByUL(Label)
                                             : MDOType::FindByName(Root + Rec.Name, UseSpace, false);
  bool IsNew = !Class;

  if (!IsNew) {
    RememberFields(Class);
    // For an existing container only a non-empty detail text is taken over. For an item, Base is
    // the name of a value type, and Redefine decides which of the values count.
    if (Rec.Class != 5) {
      if (!Rec.Detail.empty()) Class->Detail = Rec.Detail;
    } else {
      Class->Redefine(Rec.Detail, Rec.Base, static_cast<UInt32>(Rec.MinSize), static_cast<UInt32>(Rec.MaxSize));
    }
  } else if (IsContainerRecord(Rec.Class) && !Rec.Base.empty()) {
    MDOTypePtr BaseClass = MDOType::FindByName(Rec.Base, UseSpace, false);
    // The base may simply not be defined yet; null lets the caller try the record again later.
    if (!BaseClass) return nullptr;
    EmitDiagnostic("Deriving %s from %s\n", Rec.Name.c_str(), BaseClass->Name.c_str());
    Class = new MDOType;
    Class->RootName = Root;
    Class->Name = Rec.Name;
    // Name is set before this call, because the copied children are registered under it; Detail
    // and Use are set after it, because the call overwrites them with the base's.
    Class->CopyFromBase(BaseClass);
    Class->Detail = Rec.Detail;
    Class->Use = Rec.Usage;
    SetEntry(ClassesByPath(), Class->FullName(), Class);
  } else {
    UInt32 MinSize = static_cast<UInt32>(Rec.MinSize);
    UInt32 MaxSize = static_cast<UInt32>(Rec.MaxSize);
    // The MDOType constructor writes this path entry itself and without logging, so the old state
    // is saved before any of the cases runs.
    RememberEntry(ClassesByPath(), Root + Rec.Name);
    switch (Rec.Class) {
    case 4:
      Class = new MDOType(ContainerArray, Root, Rec.Name, Rec.Detail, nullptr, FormatNone, FormatNone, 0, 0, Rec.Usage);
      break;
    case 3:
      Class = new MDOType(ContainerBatch, Root, Rec.Name, Rec.Detail, nullptr, FormatNone, FormatNone, 0, 0, Rec.Usage);
      break;
    case 1:
      // In a pack record MaxSize is not a length limit but the LenFormat of the children, which
      // has no value above 4.
      if (MaxSize > 4) {
        EmitDiagnostic("Item %s has an invalid length size of %u\n", Rec.Name.c_str(), MaxSize);
        return nullptr;
      }
      Class = new MDOType(ContainerPack, Root, Rec.Name, Rec.Detail, nullptr, FormatNone, Rec.MaxSize, 0, 0,
                          Rec.Usage);
      break;
    case 2:
      // In a set record MinSize is the KeyFormat and MaxSize the LenFormat: 2 and 2 mean two-byte
      // local tags with two-byte lengths, while a 3 stands for a label key or a BER length, not
      // for three bytes.
      if (MinSize > 4) {
        EmitDiagnostic("Item %s has an invalid tag size of %u\n", Rec.Name.c_str(), MinSize);
        return nullptr;
      }
      if (MaxSize > 4) {
        EmitDiagnostic("Item %s has an invalid length size of %u\n", Rec.Name.c_str(), MaxSize);
        return nullptr;
      }
      Class = new MDOType(ContainerSet, Root, Rec.Name, Rec.Detail, nullptr, Rec.MinSize, Rec.MaxSize, 0, 0,
                          Rec.Usage);
      break;
    case 5: {
      MDTypePtr Type = MDType::FindByName(Rec.Base, UseSpace, false);
      if (!Type) {
        EmitDiagnostic("Item %s is of type %s which is not known\n", Rec.Name.c_str(), Rec.Base.c_str());
        return nullptr;
      }
      MDTypePtr Element;
      Int32 Kind = RefNone;
      // For a type of several elements the reference kind comes from the type, or from its element
      // when the type says RefAsBase.
      if (Type->ResolvedClass() == MDTypeClass::Multiple) {
        Element = Type->ResolvedBase();
        Kind = Type->RefType;
        if (Kind == RefAsBase) Kind = Element ? Element->ResolvedRefType() : RefNone;
      }
      if (Element && Kind != RefNone && Kind != RefAsBase) {
        // A batch or array of references: one "_Item" child carries the element type.
        Class = new MDOType(ContainerBatch, Root, Rec.Name, Rec.Detail, nullptr, FormatNone, FormatNone, 0, 0,
                            Rec.Usage);
        // A record named "Refs" gives the batch "Refs" and the item "Refs/Refs_Item". The item's
        // Base is the element type, so its own definition goes through the item case again with
        // that type.
        ClassRecordPtr ItemRecord = new ClassRecord(Rec);
        ItemRecord->Name = Rec.Name + "_Item";
        ItemRecord->Base = Element->Name;
        ItemRecord->SymSpace = UseSpace;
        MDOType::DefineFromRecord(ItemRecord, UseSpace, Class);
      } else {
        Class = new MDOType(ContainerItem, Root, Rec.Name, Rec.Detail, Type, FormatNone, FormatNone, MinSize, MaxSize,
                            Rec.Usage);
      }
      break;
    }
    default:
      return nullptr;
    }
  }

  // References
  Int32 Kind = Rec.RefType;
  std::string Target = Rec.RefTarget;
  if (IsNew) {
    if (ParentClass) {
      Class->Parent = ParentClass;
      AttachChild(ParentClass, Class);
      // Clearing the parent's kind after the hand-down means that only the first new child
      // receives it. The target name stays on the parent unchanged and so needs no undo.
      if (ParentClass->RefType != RefNone) {
        // A vector or array record that carries the reference kind hands it to its item.
        Kind = ParentClass->RefType;
        Target = ParentClass->RefTargetName;
        Int32 OldKind = ParentClass->RefType;
        MDOTypePtr Holder = ParentClass;
        Remember([Holder, OldKind]() { Holder->RefType = OldKind; });
        ParentClass->RefType = RefNone;
      }
      Class->RootName = Root;
    }
    // RefAsBase leaves the choice to the value type. A target named by the record or handed down
    // by the parent goes before the type's own.
    if (Class->ValueType) {
      if (Kind == RefAsBase) Kind = Class->ValueType->ResolvedRefType();
      if (Target.empty()) Target = Class->ValueType->ResolvedRefTargetName();
    }
  }
  // Still RefAsBase here means a class without a value type to ask, and its references stay as
  // they are.
  if (Kind != RefAsBase) {
    if (!Class->Children.empty()) {
      for (const MDOTypePtr &Child : Class->Children) {
        // Only children of exactly 16 bytes, the size of an identifier, take the reference.
        if (!Child || Child->MinLength != 16 || Child->MaxLength != 16) continue;
        // The child may be older than this record or shared with a base class, so its fields are
        // saved first.
        RememberFields(Child);
        Child->RefType = Kind;
        Child->RefTargetName = Target;
      }
    } else {
      Class->RefType = Kind;
      Class->RefTargetName = Target;
    }
  }

  // Keys
  if (Rec.LocalTag != 0) {
    // Stored with the high byte first: 0x3C0A becomes 3C 0A. The old key is emptied beforehand
    // because BuildPrimer knows a tagged class by a key size of exactly 2. A record without a tag
    // leaves an existing class's key alone.
    UInt8 TagBytes[2] = {static_cast<UInt8>(Rec.LocalTag >> 8), static_cast<UInt8>(Rec.LocalTag & 0xFF)};
    Class->Key.Resize(0);
    Class->Key.SetBytes(2, TagBytes);
  }
  // GlobalKey always takes the full label, and Key takes it too when there is no local tag. For a
  // derived class this replaces the keys copied from its base; an existing class keeps its label.
  if (IsNew) {
    Class->GlobalKey.Resize(0);
    Class->GlobalKey.SetBytes(16, Label->GetValue());
    if (Rec.LocalTag == 0) {
      Class->Key.Resize(0);
      Class->Key.SetBytes(16, Label->GetValue());
    }
    Class->TypeUL = Label;
  }

  // Default and distinguished values; containers have none.
  if (Class->ValueType) {
    if (Rec.HasDefault) StoreValue(Class->Default, Class->ValueType, Rec.Default);
    if (Rec.HasDValue) StoreValue(Class->DValue, Class->ValueType, Rec.DValue);
  }

  for (const ClassRecordPtr &Child : Rec.Children) {
    if (!Child) continue;
    // A child extends subclasses only if its parent's record does too. The result is written into
    // the record, and repeating the step on a retry gives the same value.
    Child->ExtendSubs = Child->ExtendSubs && Rec.ExtendSubs;
    if (!MDOType::DefineChildFromRecord(Child, Class, UseSpace)) return nullptr;
  }

  if (IsNew) {
    // Follows the children on purpose: should a child carry the same label, the parent's entry is
    // the one that remains. The second registry takes SMPTE labels only.
    SetEntry(ClassesByUL(), UL(*Label), Class);
    InsertName(UseSpace, Class->FullName(), Label);
    if (IsSMPTELabel(*Label)) SetEntry(ClassesByNormalisedUL(), NormalisedLabel(*Label), Class);
  }
  // Runs for redefinitions as well, so a class can be listed more than once and readers of the
  // list have to cope with that.
  AppendToAllClasses(Class);

  // An existing container may just have gained children; classes derived from it, directly or
  // through others, hold their own child lists and need the additions too. Done skips repeated
  // listings.
  if (!IsNew && Rec.ExtendSubs && !Class->Children.empty()) {
    std::set<MDOType *> Done;
    std::list<MDOTypePtr> Snapshot = AllClasses();
    for (const MDOTypePtr &Other : Snapshot) {
      if (!Other || Other == Class || !Done.insert(Other.GetPtr()).second) continue;
      if (!Other->DerivesFromType(Class)) continue;
      // InheritChildren does not log its changes, so the lists are saved here first.
      RememberChildren(Other);
      Other->InheritChildren(Class);
    }
  }
  return Class;
}

} // namespace

// Name and TypeUL are left out, as they identify the new class. Fields are copied one by one, so a
// field added to MDOType reaches derived classes only if it is added here.
void MDOType::CopyFromBase(const MDOTypePtr &BaseClass) {
  if (!BaseClass) return;
  Key = BaseClass->Key;
  GlobalKey = BaseClass->GlobalKey;
  RootName = BaseClass->RootName;
  ContainerType = BaseClass->ContainerType;
  Detail = BaseClass->Detail;
  ValueType = BaseClass->ValueType;
  TypeName = BaseClass->TypeName;
  KeyFormat = BaseClass->KeyFormat;
  LenFormat = BaseClass->LenFormat;
  MinLength = BaseClass->MinLength;
  MaxLength = BaseClass->MaxLength;
  Use = BaseClass->Use;
  Default = BaseClass->Default;
  DValue = BaseClass->DValue;
  RefType = BaseClass->RefType;
  Parent = BaseClass->Parent;
  Base = BaseClass;

  // The children are the base's own objects, shared, not copies.
  clear();
  Children.clear();
  ChildNames.clear();
  auto NameIt = BaseClass->ChildNames.begin();
  for (const MDOTypePtr &Child : BaseClass->Children) {
    // The name iterator moves on before the null test, which keeps names and children in step when
    // a child is skipped.
    std::string ChildName = NameIt != BaseClass->ChildNames.end() ? *NameIt++ : (Child ? Child->Name : "");
    if (!Child) continue;
    insert(value_type(ChildName, Child));
    Children.push_back(Child);
    ChildNames.push_back(ChildName);
    // Gives the shared child a second path: with base "A" and derived class "B", "B/X" leads to
    // the same object as "A/X", and its FullName stays as it was.
    SetEntry(ClassesByPath(), RootName + Name + "/" + ChildName, Child);
  }

  RefTarget = BaseClass->RefTarget;
  RefTargetName = BaseClass->RefTargetName;
}

// Empty texts and zero lengths mean no change; a MaxLen of 0 does not lift the limit here as it
// does in the constructor. The type is sought in the default space, and an unknown one is reported
// while the old type stays and the lengths still apply.
void MDOType::Redefine(const std::string &NewDetail, const std::string &NewTypeName, UInt32 MinLen, UInt32 MaxLen) {
  if (!NewDetail.empty()) Detail = NewDetail;
  if (!NewTypeName.empty()) {
    MDTypePtr Type = MDType::FindInDefaultSpace(NewTypeName);
    if (Type)
      ValueType = Type;
    else
      EmitDiagnostic("Attempt to redefine %s to be of type %s which is not known\n", FullName().c_str(),
                     NewTypeName.c_str());
  }
  if (MinLen != 0) MinLength = MinLen;
  if (MaxLen != 0) MaxLength = MaxLen;
}

// Merges children the base has gained into this class. With base A B C and own children A B X, the
// common prefix is A B, and C goes in before X, giving A B C X.
void MDOType::InheritChildren(const MDOTypePtr &BaseClass) {
  if (!BaseClass || BaseClass.GetPtr() == this) return;
  auto Own = Children.begin();
  auto OwnName = ChildNames.begin();
  auto BaseName = BaseClass->ChildNames.begin();
  bool Differs = false;
  for (const MDOTypePtr &Child : BaseClass->Children) {
    std::string ChildName = BaseName != BaseClass->ChildNames.end() ? *BaseName++ : (Child ? Child->Name : "");
    if (!Child) continue;
    if (!Differs) {
      // Children are compared as objects, not by name, because a derived class shares its base's
      // objects.
      if (Own != Children.end() && *Own == Child) {
        ++Own;
        if (OwnName != ChildNames.end()) ++OwnName;
        continue;
      }
      // From here on Own stays on the first child behind the prefix.
      Differs = true;
    }
    // A child this class has already (an earlier merge) is not listed twice.
    bool Present = false;
    for (const MDOTypePtr &Mine : Children)
      if (Mine == Child) Present = true;
    if (Present) continue;
    // Behind the common prefix, in the base's order, ahead of this class's own children.
    insert(value_type(ChildName, Child));
    // List iterators survive insertion and Own still points to the same child, so several
    // additions line up in the base's order. In the map, a name this class already uses keeps its
    // own child.
    Children.insert(Own, Child);
    ChildNames.insert(OwnName, ChildName);
  }
}

} // namespace mxfcore
