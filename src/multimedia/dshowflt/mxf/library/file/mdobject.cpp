/*
 * Makes metadata objects from dictionary classes, keeps their labelled children, and gives typed
 * access to their values. Constructors start from a label, a tag or a class, and all end in
 * InitFromType, which prepares the value or the pack defaults that fit the class. Setters by label
 * find or add the child first and then change its value, while getters by label tell a missing
 * child from one without a value. Positions and path names come from walking the ParentObject
 * chain upwards. ObjectInterface passes its calls on to the object it holds and answers with
 * defaults when it holds none.
 */
#include "mdobject.h"

#include "../core/diagnostic.h"
#include "../core/helper.h"
#include "../core/keys.h"
#include "../core/mdtraits.h"
#include "../core/objectbudget.h"

#include <cstring>
#include <vector>

namespace mxfcore {

namespace {
const char *const UnknownClassName = "Unknown";
} // namespace

UInt64 MDObject::ObjectsMade() { return ObjectsMadeOnThisThread(); }

ULPtr MDObject::SharedLabel(const UL &Key, const MDOTypePtr &Class) {
  // A class may be found for a key that is not its exact label; such a key gets a label of its
  // own, so that its bytes are not swapped for the class's.
  if (Class && Class->TypeUL && *Class->TypeUL == Key) return Class->TypeUL;
  return new UL(Key);
}

ULPtr MDObject::SharedLabel(const UL &Key) { return SharedLabel(Key, MDOType::FindByUL(Key)); }

MDObjectPtr MDObject::FromKey(const UL &Key) {
  MDOTypePtr Class = MDOType::FindByUL(Key);
  if (Class && Class->TypeUL && *Class->TypeUL == Key) return new MDObject(Class);
  // This constructor looks the class up again but keeps Key itself as the object's label.
  return new MDObject(Key);
}

MDObjectPtr MDObjectPtr::ChildByUL(const UL &Label) const {
  MDObject *Object = GetPtr();
  return Object ? Object->ChildByUL(Label) : MDObjectPtr();
}

MDObject::MDObject(const ULPtr &Label) : ObjectUL(Label) { InitFromUL(); }

MDObject::MDObject(const UL &Label) : ObjectUL(new UL(Label)) { InitFromUL(); }

MDObject::MDObject(Tag ObjectTag, const PrimerPtr &UsePrimer) {
  if (UsePrimer) {
    Primer::const_iterator It = UsePrimer->find(ObjectTag);
    if (It != UsePrimer->end()) {
      // The class may be null here. The primer's label is kept all the same, and the name is then
      // built from tag and label.
      ObjectClass = MDOType::FindByUL(It->second);
      ObjectUL = SharedLabel(It->second, ObjectClass);
    } else {
      EmitDiagnostic("Metadata object with Tag \"%s\" doesn't exist in specified Primer\n",
                     TagToText(ObjectTag).c_str());
      // A tag missing from the primer is not fatal: it is looked up as if no primer had been
      // given.
      ObjectClass = MDOType::FindByTag(ObjectTag);
      if (ObjectClass) ObjectUL = ObjectClass->TypeUL;
    }
  } else {
    ObjectClass = MDOType::FindByTag(ObjectTag);
    if (ObjectClass) ObjectUL = ObjectClass->TypeUL;
  }

  if (ObjectClass) {
    Name = ObjectClass->Name;
  } else {
    // Unknown objects still get a class, so that InitFromType can give them what that class
    // provides. Its label is borrowed only when the primer gave none; otherwise the real label
    // would be lost.
    ObjectClass = MDOType::FindInDefaultSpace(UnknownClassName);
    if (!ObjectUL) {
      Name = "Unknown " + TagToText(ObjectTag);
      if (ObjectClass) ObjectUL = ObjectClass->TypeUL;
    } else {
      Name = "Unknown " + TagToText(ObjectTag) + " " + ObjectUL->ToText();
    }
  }
  LocalTag = ObjectTag;
  InitFromType();
}

// A null class leaves the object without name, label and value, and AppendChild then ignores it.
MDObject::MDObject(const MDOTypePtr &Class) : ObjectClass(Class) {
  if (ObjectClass) {
    Name = ObjectClass->Name;
    ObjectUL = ObjectClass->TypeUL;
  }
  LocalTag = 0;
  InitFromType();
}

void MDObject::InitFromUL() {
  // Only the class comes from the look-up: ObjectUL stays the label the caller gave, also when the
  // class is the fallback one.
  ObjectClass = MDOType::FindByUL(ObjectUL);
  if (ObjectClass) {
    Name = ObjectClass->Name;
  } else {
    ObjectClass = MDOType::FindInDefaultSpace(UnknownClassName);
    Name = "Unknown " + (ObjectUL ? ObjectUL->ToText() : std::string());
  }
  LocalTag = 0;
  InitFromType();
}

void MDObject::InitFromType() {
  // Counted before the early returns, so that objects without a class or value type count as well.
  CountObjectMade();
  IsModified = true;
  if (!ObjectClass) return;
  switch (ObjectClass->ContainerType) {
  case ContainerItem: {
    MDTypePtr Type = ObjectClass->ValueType;
    // An item class without a value type falls back to a general one; only if that is missing too
    // does the item stay without Value.
    if (!Type) Type = MDType::FindInDefaultSpace("UnknownType");
    if (!Type) return;
    Value = new MDValue(Type);
    // A value coded as one block (a UUID, label or UMID) keeps its bytes flat: elements of
    // its own would cost an object a byte and be read by nothing.
    const bool Whole = Type->Traits && Type->Traits->CodesWholeValue();
    // Other arrays start with the fewest elements their class allows.
    if (Type->ResolvedClass() == MDTypeClass::Multiple && !Whole) Value->SetCount(ObjectClass->MinLength);
    break;
  }
  // No child is made yet: the pack stands for its class defaults until its children are asked for.
  case ContainerPack: StartFlatPack(); break;
  default:
    break;
  }
}

MDObjectPtr MDObject::MakePackChild(const MDOTypePtr &ChildClass) {
  MDObjectPtr Child = new MDObject(ChildClass);
  // Without a class default the child keeps the value its constructor gave it.
  if (Child->Value && ChildClass->Default.GetSize() != 0)
    Child->Value->ReadValue(ChildClass->Default.GetData(), ChildClass->Default.GetSize());
  return Child;
}

MDObjectPtr MDObject::ChildByUL(const UL &Label) const {
  // The exact label is tried on all children before the looser match. With two labels that differ
  // only in the version byte, each request thus finds its own child, whatever their order. Among
  // equal labels the first wins.
  for (const auto &Entry : Children)
    if (Entry.first == Label) return Entry.second;
  // Items keep the label of the file's primer, which other writers give another version byte.
  if (!IsSMPTELabel(Label)) return nullptr;
  for (const auto &Entry : Children)
    if (Entry.first.EqualIgnoringVersion(Label)) return Entry.second;
  return nullptr;
}

MDObjectPtr MDObject::ChildByName(const std::string &ChildName) const {
  for (const auto &Entry : Children)
    if (Entry.second && Entry.second->Name == ChildName) return Entry.second;
  return nullptr;
}

void MDObject::AppendChild(const MDObjectPtr &Child) {
  // The list is keyed by label, so a child without one cannot be entered and is dropped silently.
  // Equal labels are not checked for: a second child with the same label goes in behind the first.
  if (!Child || !Child->ObjectUL) return;
  // Made in place: the label copy lives only inside the list.
  Children.emplace_back();
  Children.back().first = *Child->ObjectUL;
  Children.back().second = Child;
}

MDObjectPtr MDObject::AddChildObject(const MDObjectPtr &Child, bool Replace) {
  // Replacing removes every child of the same class, not just the first, and the new child goes to
  // the end of the list rather than into the old place. Classes are compared by pointer, not by
  // label.
  if (Replace && Child) {
    IsModified = true;
    const MDOType *Class = Child->ObjectClass.GetPtr();
    for (MDObjectChildList::iterator It = Children.begin(); It != Children.end();) {
      // Erasing gives the next position, so the iterator is stepped only past children that stay.
      if (It->second && It->second->ObjectClass.GetPtr() == Class)
        It = Children.erase(It);
      else
        ++It;
    }
  }
  AppendChild(Child);
  return Child;
}

MDObjectPtr MDObject::AddChildByUL(const UL &Label, bool Reuse) {
  // Marked even when an existing child is returned, since callers such as the setters go on to
  // change it.
  IsModified = true;
  if (Reuse) {
    MDObjectPtr Existing = ChildByUL(Label);
    if (Existing) return Existing;
  }
  ULPtr Wanted = new UL(Label);
  // The object's own class is asked first, as it knows its child classes; a label it does not list
  // is looked up on its own and may end as an unknown object.
  MDOTypePtr ChildClass = ObjectClass ? ObjectClass->FindChildByUL(Wanted) : MDOTypePtr();
  MDObjectPtr Child = ChildClass ? new MDObject(ChildClass) : new MDObject(Wanted);
  AppendChild(Child);
  return Child;
}

// Adds the child when it is missing. A child that has no Value is only marked as modified, and
// NewValue is not stored.
void MDObject::SetChildInt64(const UL &Label, Int64 NewValue) {
  MDObjectPtr Child = AddChildByUL(Label);
  if (!Child) return;
  Child->IsModified = true;
  if (Child->Value) Child->Value->SetInt64(NewValue);
}

void MDObject::SetChildUInt(const UL &Label, UInt32 NewValue) {
  MDObjectPtr Child = AddChildByUL(Label);
  if (!Child) return;
  Child->IsModified = true;
  if (Child->Value) Child->Value->SetUInt(NewValue);
}

void MDObject::SetChildValue(const UL &Label, const DataChunk &Bytes) {
  MDObjectPtr Child = AddChildByUL(Label);
  // The bytes are decoded by the child's own class, so they must be in the coded form of its
  // value.
  if (Child) Child->ReadValue(Bytes.GetData(), Bytes.GetSize());
}

void MDObject::CopyChildValue(const UL &Label, const MDObjectPtr &Source) {
  MDObjectPtr Child = AddChildByUL(Label);
  // The child has been added by now: with no source value it stays, with the value it had.
  if (!Child || !Source || !Source->Value) return;
  // Going through bytes gives the child a value of its own, which shares no elements with the
  // source's.
  DataChunkPtr Bytes = Source->Value->Serialise();
  Child->ReadValue(Bytes->GetData(), Bytes->GetSize());
}

bool MDObject::SetChildDValue(const UL &Label) {
  // The child is added even if its class has no distinguished value and the result is false.
  MDObjectPtr Child = AddChildByUL(Label);
  return Child && Child->LoadDValue();
}

std::string MDObject::PathName() const {
  std::vector<const MDObject *> Chain;
  // Collected from this object up to the top, then joined in reverse: an item C in B in A gives
  // "A/B/C". Index 0 is this object, so no slash follows it.
  for (const MDObject *Object = this; Object; Object = Object->ParentObject.GetPtr()) Chain.push_back(Object);
  std::string Path;
  for (size_t i = Chain.size(); i-- > 0;) {
    Path += Chain[i]->Name;
    if (i) Path += "/";
  }
  return Path;
}

Int64 MDObject::AbsoluteLocation() const {
  Int64 Result = Location;
  // A child's Location counts from the start of its parent's value, so each parent adds its own
  // Location and its key and length. An item at 10 in a top-level set at 1000 with a KeyLengthSize
  // of 20 lies at 1030. The object's own KeyLengthSize is left out: the result is where its key
  // starts.
  for (const MDObject *Parent = ParentObject.GetPtr(); Parent; Parent = Parent->ParentObject.GetPtr())
    Result += Parent->Location + Parent->KeyLengthSize;
  return Result;
}

std::string MDObject::SourceName() const {
  const MDObject *Top = this;
  while (Top->ParentObject) Top = Top->ParentObject.GetPtr();
  // Only the topmost object's File is looked at; a File set on an object that has a parent does
  // not count here.
  if (Top->File) return "file \"" + Top->File->Name + "\"";
  return "memory buffer";
}

std::string MDObject::SourceLocationText() const {
  return "0x" + Hex8(AbsoluteLocation()) + " in " + SourceName();
}

void MDObject::SetFileSource(const MXFFilePtr &SourceFile, Int64 FileLocation, UInt32 KeyAndLengthSize) {
  Location = FileLocation;
  KeyLengthSize = KeyAndLengthSize;
  BuiltInMemory = false;
  // Without a parent, AbsoluteLocation gives FileLocation unchanged and SourceName uses the file
  // set here.
  ParentObject = nullptr;
  File = SourceFile;
}

bool MDObject::IsTypeOrDerived(const UL &Label) const {
  return ObjectClass && ObjectClass->DerivesFromUL(Label);
}

UInt32 MDObject::GetUInt(UInt32 Default) const { return Value ? Value->GetUInt() : Default; }

UInt64 MDObject::GetUInt64Value(UInt64 Default) const { return Value ? Value->GetUInt64() : Default; }

std::string MDObject::GetString(const std::string &Default) const {
  return Value ? Value->GetString() : Default;
}

UInt32 MDObject::GetUIntByUL(const UL &Label, UInt32 Default) const {
  bool Present;
  // Asking for the value rather than the child lets a flat pack answer from its bytes without
  // making its children. Present is needed because a null value alone could mean either no child
  // or a child without a value.
  MDValuePtr ItemValue = ItemValueByUL(Label, Present);
  if (!Present) return Default;
  return ItemValue ? ItemValue->GetUInt() : 0;
}

Int64 MDObject::GetInt64ByUL(const UL &Label, Int64 Default) const {
  bool Present;
  MDValuePtr ItemValue = ItemValueByUL(Label, Present);
  if (!Present) return Default;
  return ItemValue ? ItemValue->GetInt64() : 0;
}

Int32 MDObject::GetIntByUL(const UL &Label, Int32 Default) const {
  bool Present;
  MDValuePtr ItemValue = ItemValueByUL(Label, Present);
  if (!Present) return Default;
  return ItemValue ? ItemValue->GetInt() : 0;
}

std::string MDObject::GetStringByUL(const UL &Label, const std::string &Default) const {
  bool Present;
  MDValuePtr ItemValue = ItemValueByUL(Label, Present);
  if (!Present) return Default;
  return ItemValue ? ItemValue->GetString() : std::string();
}

UInt32 MDObject::GetUIntByName(const std::string &ChildName, UInt32 Default) const {
  // A child object of that name comes before a member of this object's own Value. Once the child
  // is found its answer is final: without a value it gives 0, and Default is not used.
  MDObjectPtr Child = ChildByName(ChildName);
  if (Child) return Child->GetUInt(0);
  if (Value) {
    MDValuePtr Member = Value->ChildByName(ChildName);
    if (Member) return Member->GetUInt();
  }
  return Default;
}

Int32 MDObject::GetIntByName(const std::string &ChildName, Int32 Default) const {
  MDObjectPtr Child = ChildByName(ChildName);
  if (Child) return Child->Value ? Child->Value->GetInt() : 0;
  if (Value) {
    MDValuePtr Member = Value->ChildByName(ChildName);
    if (Member) return Member->GetInt();
  }
  return Default;
}

std::string MDObject::GetStringByName(const std::string &ChildName, const std::string &Default) const {
  MDObjectPtr Child = ChildByName(ChildName);
  // A child without a value gives an empty string here, not Default.
  if (Child) return Child->GetString();
  if (Value) return Value->GetStringByName(ChildName, Default);
  return Default;
}

DataChunkPtr MDObject::GetValueData() const {
  DataChunkPtr Result = new DataChunk();
  if (Value) *Result = Value->Bytes;
  return Result;
}

bool MDObject::EqualsDValue() const {
  // An empty DValue means that the class has none, so even an empty value does not equal it.
  if (!ObjectClass || ObjectClass->DValue.GetSize() == 0) return false;
  DataChunkPtr Mine = SerialiseValue();
  const DataChunk &Wanted = ObjectClass->DValue;
  // The sizes are compared first, as memcmp reads the full wanted size from both sides.
  return Mine->GetSize() == Wanted.GetSize() &&
         std::memcmp(Mine->GetData(), Wanted.GetData(), Wanted.GetSize()) == 0;
}

bool MDObject::LoadDValue() {
  if (!ObjectClass || ObjectClass->DValue.GetSize() == 0) return false;
  IsModified = true;
  // The class outlives this read, and with it the bytes read.
  MDOTypePtr Class = ObjectClass;
  ReadValue(Class->DValue.GetData(), Class->DValue.GetSize());
  return true;
}

void MDObject::ClearModifiedTree() {
  // New objects start out marked as modified, so this is what gives a whole tree a clean start; it
  // reaches every level below this object.
  IsModified = false;
  for (auto &Entry : Children)
    if (Entry.second) Entry.second->ClearModifiedTree();
}

MDObjectPtr ObjectInterface::ChildByUL(const UL &Label) const {
  return Object ? Object->ChildByUL(Label) : MDObjectPtr();
}

bool ObjectInterface::IsA(const UL &Label) const { return Object && Object->IsTypeOrDerived(Label); }

Int64 ObjectInterface::GetInt64(const UL &Label, Int64 Default) const {
  return Object ? Object->GetInt64ByUL(Label, Default) : Default;
}

UInt64 ObjectInterface::GetUInt64(const UL &Label, UInt64 Default) const {
  // Default is for no object or no such child; a child that is there without a value gives 0, as
  // in the getters of MDObject.
  if (!Object) return Default;
  bool Present;
  MDValuePtr ItemValue = Object->ItemValueByUL(Label, Present);
  if (!Present) return Default;
  return ItemValue ? ItemValue->GetUInt64() : 0;
}

std::string ObjectInterface::Name() const { return Object ? Object->Name : std::string(); }

} // namespace mxfcore
