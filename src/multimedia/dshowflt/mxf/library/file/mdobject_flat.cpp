// Flat objects: a local set or pack read from a file whose items are all of a fixed size keeps
// its bytes, and makes its children, by the ordinary read, when they are first asked for. The
// structure of the bytes is checked before: a value is kept flat only when the read would take
// it whole, item by item, without a message, so that what is made later is what the read would
// have made now. Until then the items the partition needs (integers of a pack, identities of
// references) are taken from the bytes.
#include "mdobject_flat.h"

#include "../core/diagnostic.h"
#include "../core/helper.h"
#include "../core/mdtraits.h"

#include <memory>

namespace mxfcore {

namespace {

// The bytes a value of the class takes from any offer of at least that many; 0 when the
// count may be another (texts, arrays, compounds, items without a type).
UInt32 FixedValueSize(const MDOType &Class) {
  if (Class.ContainerType != ContainerItem || !Class.ValueType) return 0;
  MDType &Type = *Class.ValueType;
  if (!Type.Traits) return 0;
  const bool Whole = Type.Traits->CodesWholeValue();
  if (!Whole && Type.ResolvedClass() != MDTypeClass::Basic) return 0;
  switch (Type.Size) {
  case 1:
  case 2:
  case 4:
  case 8: return Type.Size;
  case 16:
  case 32: return Whole ? Type.Size : 0;
  default: return 0;
  }
}

// One child of a flat value as the read makes it: its class, where its value lies, and for a
// batch its elements.
struct FlatPart {
  const MDOType *Class = nullptr;
  UInt32 Offset = 0;
  UInt32 Size = 0;
  bool Batch = false;
  UInt32 Count = 0;
  UInt32 ItemSize = 0;
};

// A batch of Size bytes of the class that the read takes whole: one element class of a fixed
// size, the header's count of exactly that size filling the bytes.
bool FitsBatch(const MDOType &Class, const UInt8 *Bytes, UInt32 Size, FlatPart &Part) {
  if (Size < 8 || Class.Children.size() != 1) return false;
  const MDOTypePtr &Element = Class.Children.front();
  if (!Element || !Element->TypeUL) return false;
  const UInt32 Count = GetU32BE(Bytes);
  const UInt32 ItemSize = GetU32BE(Bytes + 4);
  if (ItemSize == 0 || FixedValueSize(*Element) != ItemSize) return false;
  if (static_cast<UInt64>(Count) * ItemSize != Size - 8) return false;
  Part.Batch = true;
  Part.Count = Count;
  Part.ItemSize = ItemSize;
  return true;
}

// The class of a set item's tag, as the object made from the tag gets it; null when the
// object would be of the class "Unknown".
MDOTypePtr ClassOfTag(Tag ItemTag, const Primer *UsePrimer) {
  if (UsePrimer) {
    Primer::const_iterator It = UsePrimer->find(ItemTag);
    if (It != UsePrimer->end()) return MDOType::FindByUL(It->second);
  }
  MDOTypePtr Class = MDOType::FindByTag(ItemTag);
  return Class && Class->TypeUL ? Class : MDOTypePtr();
}

// Visits the children a set of the class would make from the bytes; false, at once, when the
// read would not take the bytes as fixed-size items and batches of them.
template <class Visit>
bool WalkFlatSet(const MDOType &Class, const UInt8 *Bytes, UInt32 Size, const Primer *UsePrimer, Visit Child) {
  if (Class.KeyFormat != FormatLocalTag || Class.LenFormat != FormatTwoBytes) return false;
  UInt32 Consumed = 0;
  while (Consumed < Size) {
    const UInt32 Left = Size - Consumed;
    if (Left < 4) return false;
    const UInt8 *Key = Bytes + Consumed;
    const UInt32 Length = GetBigEndian(Key + 2, 2);
    Consumed += 4;
    if (Length == 0) continue;
    if (Length > Left - 4) return false;
    MDOTypePtr ItemClass = ClassOfTag(static_cast<Tag>((Key[0] << 8) | Key[1]), UsePrimer);
    if (!ItemClass) return false;
    FlatPart Part;
    Part.Class = ItemClass.GetPtr();
    Part.Offset = Consumed;
    Part.Size = Length;
    if (ItemClass->ContainerType == ContainerBatch) {
      // A length of 0xFFFF would stand for the rest of the set.
      if (Length == 0xFFFF || !FitsBatch(*ItemClass, Key + 4, Length, Part)) return false;
    } else if (FixedValueSize(*ItemClass) != Length) {
      return false;
    }
    Child(Part);
    Consumed += Length;
  }
  return true;
}

// Visits the children a fixed pack of the class would make from the bytes, in class order,
// until Child gives false; false when the read would not take the bytes whole as fixed-size
// items and a last batch (a walk stopped early has checked only what it passed).
template <class Visit> bool WalkFlatPack(const MDOType &Class, const UInt8 *Bytes, UInt32 Size, Visit Child) {
  if (Class.LenFormat != FormatNone || Size == 0) return false;
  UInt32 Consumed = 0;
  bool Any = false;
  for (auto It = Class.Children.begin(); It != Class.Children.end(); ++It) {
    const MDOTypePtr &ChildClass = *It;
    if (!ChildClass || !ChildClass->TypeUL) continue;
    if (Consumed == Size) return false;
    FlatPart Part;
    Part.Class = ChildClass.GetPtr();
    Part.Offset = Consumed;
    const UInt32 Left = Size - Consumed;
    if (ChildClass->ContainerType == ContainerBatch) {
      if (!FitsBatch(*ChildClass, Bytes + Consumed, Left, Part)) return false;
      Part.Size = Left;
    } else {
      Part.Size = FixedValueSize(*ChildClass);
      if (Part.Size == 0 || Part.Size > Left) return false;
    }
    if (!Child(Part)) return true;
    Consumed += Part.Size;
    Any = true;
  }
  return Any && Consumed == Size;
}

UInt32 LabelledChildClasses(const MDOType &Class) {
  UInt32 Count = 0;
  for (const MDOTypePtr &ChildClass : Class.Children)
    if (ChildClass && ChildClass->TypeUL) Count++;
  return Count;
}

bool IsSource(Int32 Kind) { return Kind == RefStrong || Kind == RefWeak || Kind == RefGlobal; }

} // namespace

MDObjectChildList::~MDObjectChildList() { delete Pending; }

MDObjectChildList::size_type MDObjectChildList::size() const {
  return Pending ? Pending->ChildCount : List::size();
}

void MDObjectChildList::clear() {
  delete Pending;
  Pending = nullptr;
  List::clear();
}

void MDObjectChildList::MakeChildren() const {
  Pending->Owner->MakeFlatChildren();
}

void MDObject::MakeFlatChildren() {
  std::unique_ptr<FlatValue> Flat(Children.Pending);
  Children.Pending = nullptr;
  if (Kind() == ContainerPack) MakePackChildren();
  if (Flat->Bytes()) {
    const bool Modified = IsModified;
    ReadValue(Flat->Bytes(), Flat->ByteCount(), Flat->ItemPrimerPtr());
    IsModified = Modified;
  }
  if (Flat->LinkCount() == 0) return;
  UInt32 Ordinal = 0;
  UInt32 Next = 0;
  auto Take = [&](MDObject &Source) {
    if (Next < Flat->LinkCount() && Flat->LinkOrdinal(Next) == Ordinal) Source.LinkedObject = Flat->LinkTarget(Next++);
    Ordinal++;
  };
  for (auto &Entry : Children) {
    if (!Entry.second) continue;
    Take(*Entry.second);
    for (auto &Inner : Entry.second->Children)
      if (Inner.second) Take(*Inner.second);
  }
}

UInt32 MDObject::ReadValueKeeping(const DataChunkPtr &Holder, const UInt8 *Buffer, UInt32 Size,
                                  const PrimerPtr &UsePrimer) {
  // Messages are made as the read goes: an observed read is done at once.
  const bool Held = Holder && Buffer && Buffer >= Holder->GetData() && Size <= Holder->GetSize() &&
                    static_cast<size_t>(Buffer - Holder->GetData()) <= Holder->GetSize() - Size;
  if (!Held || !ObjectClass || DiagnosticsObserved()) return ReadValue(Buffer, Size, UsePrimer);
  UInt32 Count = 0;
  auto CountChild = [&Count](const FlatPart &) {
    Count++;
    return true;
  };
  const Int32 Container = Kind();
  if (Container == ContainerSet) {
    if (!WalkFlatSet(*ObjectClass, Buffer, Size, UsePrimer.GetPtr(), CountChild))
      return ReadValue(Buffer, Size, UsePrimer);
    Children.clear();
    Children.Pending = new FlatValue(this, Count);
  } else if (Container == ContainerPack) {
    // Only a pack still standing for its class defaults: one whose children were made may
    // have been changed.
    if (!Children.Pending || Children.Pending->Bytes() || !WalkFlatPack(*ObjectClass, Buffer, Size, CountChild))
      return ReadValue(Buffer, Size, UsePrimer);
  } else {
    return ReadValue(Buffer, Size, UsePrimer);
  }
  IsModified = false;
  Children.Pending->Keep(Holder, Buffer, Size, UsePrimer);
  return Size;
}

void MDObject::MakePackChildren() {
  for (const MDOTypePtr &ChildClass : ObjectClass->Children)
    if (ChildClass) AppendChild(MakePackChild(ChildClass));
}

void MDObject::StartFlatPack() { Children.Pending = new FlatValue(this, LabelledChildClasses(*ObjectClass)); }

MDValuePtr MDObject::ItemValueByUL(const UL &Label, bool &Present) const {
  const FlatValue *Flat = Children.Pending;
  if (!Flat || Kind() != ContainerPack) {
    MDObjectPtr Child = ChildByUL(Label);
    Present = static_cast<bool>(Child);
    return Child ? Child->Value : MDValuePtr();
  }
  // The child ChildByUL would find: the first of the label, else, for an SMPTE label, the
  // first that differs in the version byte only.
  const MDOTypePtr *Wanted = nullptr;
  for (int Pass = 0; Pass < 2 && !Wanted; Pass++) {
    if (Pass == 1 && !IsSMPTELabel(Label)) break;
    for (const MDOTypePtr &ChildClass : ObjectClass->Children) {
      if (!ChildClass || !ChildClass->TypeUL) continue;
      if (Pass == 0 ? *ChildClass->TypeUL == Label : ChildClass->TypeUL->EqualIgnoringVersion(Label)) {
        Wanted = &ChildClass;
        break;
      }
    }
  }
  Present = Wanted != nullptr;
  if (!Wanted) return nullptr;
  const MDOType &Class = **Wanted;
  const UInt8 *Bytes = Flat->Bytes();
  if (Bytes && Class.ContainerType == ContainerItem) {
    // A fixed-size item: its value alone, read as the child would read it.
    MDValuePtr Value;
    WalkFlatPack(*ObjectClass, Bytes, Flat->ByteCount(), [&](const FlatPart &Part) {
      if (Part.Class != &Class) return true;
      Value = new MDValue(Class.ValueType);
      if (Class.Default.GetSize() != 0) Value->ReadValue(Class.Default.GetData(), Class.Default.GetSize());
      Value->ReadValue(Bytes + Part.Offset, Part.Size);
      return false;
    });
    return Value;
  }
  MDObjectPtr Child = MakePackChild(*Wanted);
  if (Bytes) {
    WalkFlatPack(*ObjectClass, Bytes, Flat->ByteCount(), [&](const FlatPart &Part) {
      if (Part.Class != &Class) return true;
      Child->ReadValue(Bytes + Part.Offset, Part.Size);
      return false;
    });
  }
  return Child->Value;
}

void MDObject::FlatTargets(const std::function<void(const UInt8 *Identity)> &Visit) const {
  const FlatValue *Flat = Children.Pending;
  const UInt8 *Bytes = Flat ? Flat->Bytes() : nullptr;
  if (!Bytes || Kind() != ContainerSet) return;
  WalkFlatSet(*ObjectClass, Bytes, Flat->ByteCount(), Flat->ItemPrimer(), [&](const FlatPart &Part) {
    if (Part.Class->RefType == RefTarget && !Part.Batch && Part.Size == 16) Visit(Bytes + Part.Offset);
  });
}

bool MDObject::LinkFlatSources(const std::function<MDObject *(const UInt8 *Identity)> &Find,
                               std::vector<const MDObject *> &StrongTargets) {
  FlatValue *Flat = Children.Pending;
  const UInt8 *Bytes = Flat ? Flat->Bytes() : nullptr;
  if (!Bytes || Kind() != ContainerSet) return false;
  std::vector<std::pair<UInt32, MDObject *>> Found;
  std::vector<Int32> Kinds;
  bool All = true;
  UInt32 Ordinal = 0;
  // A batch itself has no value, so it links nothing; its elements may.
  auto Source = [&](const MDOType &Class, const UInt8 *Identity, UInt32 Size) {
    const UInt32 Here = Ordinal++;
    if (!All || !IsSource(Class.RefType) || Size != 16) return;
    MDObject *Target = Find(Identity);
    if (!Target) {
      All = false;
      return;
    }
    Found.emplace_back(Here, Target);
    Kinds.push_back(Class.RefType);
  };
  WalkFlatSet(*ObjectClass, Bytes, Flat->ByteCount(), Flat->ItemPrimer(), [&](const FlatPart &Part) {
    if (!Part.Batch) {
      Source(*Part.Class, Bytes + Part.Offset, Part.Size);
      return;
    }
    Ordinal++;
    const MDOType &Element = *Part.Class->Children.front();
    for (UInt32 i = 0; i < Part.Count; i++)
      Source(Element, Bytes + Part.Offset + 8 + i * Part.ItemSize, Part.ItemSize);
  });
  if (!All) return false;
  for (size_t i = 0; i < Found.size(); i++) {
    Flat->AddLink(Found[i].first, Found[i].second);
    if (Kinds[i] == RefStrong) StrongTargets.push_back(Found[i].second);
  }
  return true;
}

} // namespace mxfcore
