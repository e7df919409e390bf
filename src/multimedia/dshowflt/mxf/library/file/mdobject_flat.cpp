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
#include "../core/objectbudget.h"
#include "builtin_labels.h"

#include <memory>

namespace mxfcore {

namespace {

// The bytes a value of the type takes from any offer of at least that many, as a basic value
// or one coded whole; 0 when the count may be another.
UInt32 FixedTypeSize(MDType &Type) {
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

// The bytes a value of the class takes from any offer of at least that many: a basic or whole
// value, or a compound of basic members (a rational); 0 when the count may be another (texts,
// arrays, items without a type).
UInt32 FixedValueSize(const MDOType &Class) {
  if (Class.ContainerType != ContainerItem || !Class.ValueType) return 0;
  MDType &Type = *Class.ValueType;
  if (Type.Class != MDTypeClass::Compound) return FixedTypeSize(Type);
  if (!Type.Traits || Type.Traits->CodesWholeValue() || Type.empty() || Type.MemberOrder.size() != Type.size())
    return 0;
  UInt32 Total = 0;
  for (const std::string &Member : Type.MemberOrder) {
    auto It = Type.find(Member);
    const UInt32 Size = It == Type.end() || !It->second ? 0 : FixedTypeSize(*It->second);
    if (Size == 0) return 0;
    Total += Size;
  }
  return Total;
}

// A batch of Size bytes of the class that the read takes whole: child classes of fixed sizes
// that add up to the item size, the header's count of items filling the bytes.
bool FitsBatch(const MDOType &Class, const UInt8 *Bytes, UInt32 Size, FlatPart &Part) {
  if (Size < 8 || Class.Children.empty()) return false;
  UInt64 Sum = 0;
  for (const MDOTypePtr &Element : Class.Children) {
    const UInt32 ElementSize = Element && Element->TypeUL ? FixedValueSize(*Element) : 0;
    if (ElementSize == 0) return false;
    Sum += ElementSize;
  }
  const UInt32 Count = GetU32BE(Bytes);
  const UInt32 ItemSize = GetU32BE(Bytes + 4);
  if (ItemSize == 0 || Sum != ItemSize) return false;
  if (static_cast<UInt64>(Count) * ItemSize != Size - 8) return false;
  Part.Batch = true;
  Part.Count = Count;
  Part.ItemSize = ItemSize;
  return true;
}

// The class of a set item's tag, and the label its object gets, as the object made from the
// tag gets them; null when the object would be of the class "Unknown".
MDOTypePtr ClassOfTag(Tag ItemTag, const Primer *UsePrimer, const UL *&Label) {
  if (UsePrimer) {
    Primer::const_iterator It = UsePrimer->find(ItemTag);
    if (It != UsePrimer->end()) {
      Label = &It->second;
      return MDOType::FindByUL(It->second);
    }
  }
  MDOTypePtr Class = MDOType::FindByTag(ItemTag);
  if (!Class || !Class->TypeUL) return nullptr;
  Label = Class->TypeUL.GetPtr();
  return Class;
}

// Visits the children a set of the class would make from the bytes; false, at once, when the
// read would not take the bytes as fixed-size items and batches of them (and, with EntriesRaw,
// index entry arrays as bytes).
template <class Visit>
bool WalkFlatSet(const MDOType &Class, const UInt8 *Bytes, UInt32 Size, const Primer *UsePrimer, bool EntriesRaw,
                 Visit Child) {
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
    FlatPart Part;
    Part.ItemTag = static_cast<Tag>((Key[0] << 8) | Key[1]);
    MDOTypePtr ItemClass = ClassOfTag(Part.ItemTag, UsePrimer, Part.Label);
    if (!ItemClass) return false;
    Part.Class = ItemClass.GetPtr();
    Part.Offset = Consumed;
    Part.Size = Length;
    if (ItemClass->ContainerType == ContainerBatch) {
      // A length of 0xFFFF would stand for the rest of the set.
      if (Length == 0xFFFF) return false;
      if (EntriesRaw && Part.Label->EqualIgnoringVersion(IndexTableSegment_IndexEntryArray_UL)) {
        if (BatchExtent(Key + 4, Length) != Length) return false;
        Part.Raw = true;
      } else if (!FitsBatch(*ItemClass, Key + 4, Length, Part)) {
        return false;
      }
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
    Part.Label = ChildClass->TypeUL.GetPtr();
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

// The objects and values an item of the class is made of: the object, its value and the
// values of a compound's members.
UInt64 ObjectsOfItem(const MDOType &Class) {
  const MDType *Type = Class.ValueType.GetPtr();
  return 2 + (Type && Type->Class == MDTypeClass::Compound ? Type->size() : 0);
}

// The objects and values the read makes for a child: a batch's elements each an item.
UInt64 ObjectsOf(const FlatPart &Part) {
  if (Part.Raw) return 1;
  if (!Part.Batch) return ObjectsOfItem(*Part.Class);
  UInt64 PerItem = 0;
  for (const MDOTypePtr &Element : Part.Class->Children) PerItem += ObjectsOfItem(*Element);
  return 1 + PerItem * Part.Count;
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
    ReadValue(Flat->Bytes(), Flat->ByteCount(), Flat->ItemPrimerPtr(), Flat->EntriesRaw);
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
                                  const PrimerPtr &UsePrimer, bool EntriesRaw, std::vector<const UInt8 *> *Targets) {
  // Messages are made as the read goes: an observed read is done at once.
  const bool Held = Holder && Buffer && Buffer >= Holder->GetData() && Size <= Holder->GetSize() &&
                    static_cast<size_t>(Buffer - Holder->GetData()) <= Holder->GetSize() - Size;
  if (!Held || !ObjectClass || DiagnosticsObserved()) return ReadValue(Buffer, Size, UsePrimer, EntriesRaw);
  UInt32 Count = 0;
  UInt64 Objects = 0;
  const size_t TargetsBefore = Targets ? Targets->size() : 0;
  auto CountChild = [&](const FlatPart &Part) {
    Count++;
    Objects += ObjectsOf(Part);
    if (Targets && Part.Class->RefType == RefTarget && !Part.Batch && !Part.Raw && Part.Size == 16)
      Targets->push_back(Buffer + Part.Offset);
    return true;
  };
  // What the children cost when made is bounded here (a value kept flat makes at most an object
  // for every two of its bytes) and charged to the budget of the read as promised.
  auto Cheap = [&]() { return Objects <= Size / 2 + 1; };
  const Int32 Container = Kind();
  if (Container == ContainerSet) {
    if (!WalkFlatSet(*ObjectClass, Buffer, Size, UsePrimer.GetPtr(), EntriesRaw, CountChild) || !Cheap()) {
      if (Targets) Targets->resize(TargetsBefore);
      return ReadValue(Buffer, Size, UsePrimer, EntriesRaw);
    }
    Children.clear();
    Children.Pending = new FlatValue(this, Count);
    Children.Pending->EntriesRaw = EntriesRaw;
  } else if (Container == ContainerPack) {
    // Only a pack still standing for its class defaults: one whose children were made may
    // have been changed.
    if (!Children.Pending || Children.Pending->Bytes() || !WalkFlatPack(*ObjectClass, Buffer, Size, CountChild) ||
        !Cheap())
      return ReadValue(Buffer, Size, UsePrimer, EntriesRaw);
  } else {
    return ReadValue(Buffer, Size, UsePrimer, EntriesRaw);
  }
  IsModified = false;
  Children.Pending->Keep(Holder, Buffer, Size, UsePrimer);
  CountObjectsPromised(Objects);
  return Size;
}

void MDObject::MakePackChildren() {
  for (const MDOTypePtr &ChildClass : ObjectClass->Children)
    if (ChildClass) AppendChild(MakePackChild(ChildClass));
}

void MDObject::StartFlatPack() { Children.Pending = new FlatValue(this, LabelledChildClasses(*ObjectClass)); }

bool MDObject::FindFlatChild(const UL &Label, FlatPart &Found) const {
  FlatValue *Flat = Children.Pending;
  const UInt8 *Bytes = Flat ? Flat->Bytes() : nullptr;
  const Int32 Container = Kind();
  // The child ChildByUL would find: the first of the label, else, for an SMPTE label, the
  // first that differs in the version byte only.
  for (int Pass = 0; Pass < 2; Pass++) {
    if (Pass == 1 && !IsSMPTELabel(Label)) break;
    bool Match = false;
    auto Try = [&](const FlatPart &Part) {
      if (Match) return false;
      Match = Pass == 0 ? *Part.Label == Label : Part.Label->EqualIgnoringVersion(Label);
      if (Match) Found = Part;
      return !Match;
    };
    if (Container == ContainerSet) {
      if (!Flat->Parts()) {
        std::vector<FlatPart> &Parts = Flat->NewParts();
        Parts.reserve(Flat->ChildCount);
        WalkFlatSet(*ObjectClass, Bytes, Flat->ByteCount(), Flat->ItemPrimer(), Flat->EntriesRaw,
                    [&](const FlatPart &Part) { Parts.push_back(Part); });
      }
      for (const FlatPart &Part : *Flat->Parts())
        if (!Try(Part)) break;
    } else if (Bytes) {
      WalkFlatPack(*ObjectClass, Bytes, Flat->ByteCount(), Try);
    } else {
      // A pack of its class defaults: its labelled child classes.
      for (const MDOTypePtr &ChildClass : ObjectClass->Children) {
        if (!ChildClass || !ChildClass->TypeUL) continue;
        FlatPart Part;
        Part.Class = ChildClass.GetPtr();
        Part.Label = ChildClass->TypeUL.GetPtr();
        if (!Try(Part)) break;
      }
    }
    if (Match) return true;
  }
  return false;
}

MDObjectPtr MDObject::MakeFlatChild(const FlatPart &Part) const {
  const FlatValue &Flat = *Children.Pending;
  const UInt8 *Value = Flat.Bytes() ? Flat.Bytes() + Part.Offset : nullptr;
  MDObjectPtr Child;
  if (Kind() == ContainerPack) {
    for (const MDOTypePtr &ChildClass : ObjectClass->Children)
      if (ChildClass.GetPtr() == Part.Class) Child = MakePackChild(ChildClass);
    if (!Child) return nullptr;
    Child->Location = Part.Offset;
  } else {
    // As the set's read makes it, the key and length in front of the value.
    Child = new MDObject(Part.ItemTag, Flat.ItemPrimerPtr());
    Child->Location = Part.Offset - 4;
    Child->KeyLengthSize = 4;
  }
  Child->ParentObject = const_cast<MDObject *>(this);
  if (!Value) return Child;
  if (Part.Raw) {
    Child->RawValue = new DataChunk(Part.Size, Value);
    Child->IsModified = false;
  } else {
    Child->ReadValue(Value, Part.Size);
  }
  return Child;
}

MDObjectPtr MDObject::ItemCopyByUL(const UL &Label) const {
  if (!Children.IsFlat()) return ChildByUL(Label);
  FlatPart Part;
  return FindFlatChild(Label, Part) ? MakeFlatChild(Part) : MDObjectPtr();
}

bool MDObject::FlatRawBytes(const UL &Label, const UInt8 *&Bytes, UInt32 &Size) const {
  FlatPart Part;
  if (!Children.IsFlat() || !Children.Pending->Bytes() || !FindFlatChild(Label, Part) || !Part.Raw) return false;
  Bytes = Children.Pending->Bytes() + Part.Offset;
  Size = Part.Size;
  return true;
}

MDValuePtr MDObject::ItemValueByUL(const UL &Label, bool &Present) const {
  const FlatValue *Flat = Children.Pending;
  FlatPart Part;
  if (!Flat) {
    MDObjectPtr Child = ChildByUL(Label);
    Present = static_cast<bool>(Child);
    return Child ? Child->Value : MDValuePtr();
  }
  Present = FindFlatChild(Label, Part);
  if (!Present) return nullptr;
  const UInt8 *Bytes = Flat->Bytes();
  if (Bytes && !Part.Batch && !Part.Raw) {
    // A fixed-size item: its value alone, read as the child reads it (a pack's child from its
    // class default first).
    MDValuePtr Value = new MDValue(Part.Class->ValueType);
    const DataChunk &Default = Part.Class->Default;
    if (Kind() == ContainerPack && Default.GetSize() != 0) Value->ReadValue(Default.GetData(), Default.GetSize());
    Value->ReadValue(Bytes + Part.Offset, Part.Size);
    return Value;
  }
  MDObjectPtr Child = MakeFlatChild(Part);
  return Child ? Child->Value : MDValuePtr();
}

bool MDObject::LinkFlatSources(const std::function<MDObject *(const UInt8 *Identity)> &Find,
                               std::vector<const MDObject *> &StrongTargets) {
  FlatValue *Flat = Children.Pending;
  const UInt8 *Bytes = Flat ? Flat->Bytes() : nullptr;
  if (!Bytes || Kind() != ContainerSet) return false;
  // The links found, in a few slots first: most sets have one or two sources.
  struct Found {
    UInt32 Ordinal;
    Int32 Kind;
    MDObject *Target;
  };
  Found Few[4];
  size_t FoundCount = 0;
  std::vector<Found> Many;
  bool All = true;
  UInt32 Ordinal = 0;
  // A batch itself has no value, so it links nothing; its elements may. Index entries kept as
  // bytes have no elements.
  auto Source = [&](const MDOType &Class, const UInt8 *Identity, UInt32 Size) {
    const UInt32 Here = Ordinal++;
    if (!All || !IsSource(Class.RefType) || Size != 16) return;
    MDObject *Target = Find(Identity);
    if (!Target) {
      All = false;
      return;
    }
    const Found Link{Here, Class.RefType, Target};
    if (FoundCount < 4)
      Few[FoundCount] = Link;
    else
      Many.push_back(Link);
    FoundCount++;
  };
  WalkFlatSet(*ObjectClass, Bytes, Flat->ByteCount(), Flat->ItemPrimer(), Flat->EntriesRaw, [&](const FlatPart &Part) {
    if (!Part.Batch) {
      if (Part.Raw)
        Ordinal++;
      else
        Source(*Part.Class, Bytes + Part.Offset, Part.Size);
      return;
    }
    Ordinal++;
    UInt32 At = Part.Offset + 8;
    for (UInt32 i = 0; i < Part.Count; i++) {
      for (const MDOTypePtr &Element : Part.Class->Children) {
        const UInt32 ElementSize = FixedValueSize(*Element);
        Source(*Element, Bytes + At, ElementSize);
        At += ElementSize;
      }
    }
  });
  if (!All) return false;
  for (size_t i = 0; i < FoundCount; i++) {
    const Found &Link = i < 4 ? Few[i] : Many[i - 4];
    Flat->AddLink(Link.Ordinal, Link.Target);
    if (Link.Kind == RefStrong) StrongTargets.push_back(Link.Target);
  }
  return true;
}

} // namespace mxfcore
