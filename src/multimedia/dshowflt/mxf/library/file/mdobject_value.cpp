// Reading object values from bytes and writing objects back, driven by the class's container
// kind, key format and length format.
#include "mdobject.h"

#include "../core/checkedmath.h"
#include "../core/diagnostic.h"
#include "../core/helper.h"
#include "../core/objectbudget.h"
#include "builtin_labels.h"
#include "mdobject_flat.h"

#include <cstdint>

namespace mxfcore {

namespace {

// Turns bytes into trees of MDObject and such trees back into bytes. ReadObjectFromFile takes key,
// length and value from a file; ReadValue then picks a reader by container kind, and ReadSet,
// ReadPack and ReadItems call it again for their children, offering a number of bytes and getting
// back the number used. Writing goes the other way: WriteKLVUnder recurses through the children
// and gathers each value in a scratch chunk before its length is written. In both directions the
// parent's class, not the child's, decides which key and length fields stand before a child.
void AppendBigEndian(DataChunk &Buffer, UInt64 Value, UInt32 Count) {
  UInt8 Bytes[8];
  PutBigEndian(Bytes, Value, Count);
  Buffer.AppendBytes(Count, Bytes);
}

} // namespace

// Gives the bytes a batch really fills: its 8-byte header plus the whole items that fit. With a
// count of 10, items of 11 bytes and Size 100, 92 / 11 holds 8 items, so the result is 96. Cutting
// Count to Held also keeps the 32-bit product from wrapping. A zero item size must return early,
// as it would be a divisor.
UInt32 BatchExtent(const UInt8 *Buffer, UInt32 Size) {
  if (Size < 8) return Size;
  const UInt32 ItemSize = GetU32BE(Buffer + 4);
  if (ItemSize == 0) return 8;
  UInt32 Count = GetU32BE(Buffer);
  const UInt32 Held = (Size - 8) / ItemSize;
  if (Count > Held) Count = Held;
  return 8 + Count * ItemSize;
}

namespace {
// The fewest bytes an item of the class's children can be coded in: each value of a fixed size
// takes that size, any other at least a byte; arrays inside an item may be empty.
UInt32 MinItemSize(const MDOType &Class) {
  // Summed in 64 bits so that many large parts cannot wrap to a small minimum; the result is
  // capped on return.
  UInt64 Total = 0;
  for (const MDOTypePtr &Part : Class.Children) {
    if (!Part || Part->ContainerType == ContainerArray || Part->ContainerType == ContainerBatch) continue;
    UInt32 Size = Part->ValueType ? Part->ValueType->FixedSize() : 0;
    // A FixedSize() of 0 stands for a varying size here, as does a missing value type; MinLength
    // is then used if it is set.
    if (Size == 0) Size = Part->MinLength ? Part->MinLength : 1;
    Total += Size;
  }
  return Total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(Total);
}
} // namespace

bool IsIndexEntryArray(const MDObject &Object) {
  return Object.ObjectUL && Object.ObjectUL->EqualIgnoringVersion(IndexTableSegment_IndexEntryArray_UL);
}

// Gives only the width of a key and reads no bytes. 0 means the format has no key or is unknown,
// and ReadSet stops on it.
UInt32 MDObject::ReadKey(Int32 Format) {
  switch (Format) {
  case FormatOneByte: return 1;
  case FormatLocalTag: return 2;
  case FormatLabel: return 16;
  case FormatFourBytes: return 4;
  default: return 0;
  }
}

// Returns the width of the length field and puts the length itself in ReadLen. On failure both are
// 0, which ReadSet and ReadPack handle like an empty value.
UInt32 MDObject::ReadLength(Int32 Format, UInt32 Size, const UInt8 *Buffer, Int64 &ReadLen) {
  ReadLen = 0;
  UInt32 Needed;
  switch (Format) {
  case FormatOneByte: Needed = 1; break;
  case FormatTwoBytes: Needed = 2; break;
  case FormatFourBytes: Needed = 4; break;
  case FormatBER: Needed = 1; break;
  default: return 0;
  }
  if (!Buffer || Size < Needed) {
    EmitDiagnostic("Not enough bytes for required length field in MDObject::ReadLength()\n");
    return 0;
  }
  if (Format != FormatBER) {
    ReadLen = static_cast<Int64>(GetBigEndian(Buffer, Needed));
    return Needed;
  }

  // BER short form: a first byte below 0x80 is the length itself, so 0x53 means 83 bytes in a
  // field of one byte.
  if (Buffer[0] < 0x80) {
    ReadLen = Buffer[0];
    return 1;
  }
  // BER long form: the low seven bits count the length bytes that follow. 83 00 01 00 gives Count
  // 3, a length of 256 and a field width of 4.
  UInt32 Count = Buffer[0] & 0x7F;
  if (Size < Count + 1) {
    EmitDiagnostic("Not enough bytes for required length field in MDObject::ReadLength()\n");
    return 0;
  }
  if (Count > 8) {
    EmitDiagnostic("Excessive BER length field in MDObject::ReadLength()\n");
    return 0;
  }
  UInt64 Length = GetBigEndian(Buffer + 1, Count);
  // Tested while still unsigned: an eight-byte length with its top bit set would turn negative in
  // ReadLen and slip past the callers' comparisons.
  if (Length >= ReadSizeLimit) {
    EmitDiagnostic("Excessive BER length field in MDObject::ReadLength() - Metadata objects are limited to 4Gb "
                   "each\n");
    return 0;
  }
  ReadLen = static_cast<Int64>(Length);
  return Count + 1;
}

// Returns the number of bytes used. The primer and EntriesRaw matter to sets alone, since only
// their items are found by key.
UInt32 MDObject::ReadValue(const UInt8 *Buffer, UInt32 Size, const PrimerPtr &UsePrimer, bool EntriesRaw) {
  IsModified = false;
  // With no buffer the size becomes 0, and the size checks in the container readers then keep them
  // from touching the pointer.
  if (!Buffer) Size = 0;
  switch (Kind()) {
  case ContainerItem: return Value ? Value->ReadValue(Buffer, Size) : 0;
  case ContainerSet: return ReadSet(Buffer, Size, UsePrimer, EntriesRaw);
  case ContainerPack: return ReadPack(Buffer, Size);
  case ContainerBatch:
  case ContainerArray: return ReadMultiple(Buffer, Size);
  default: return 0;
  }
}

// Rebuilds the children from the keys found in the bytes, in contrast to ReadPack, which fills
// children that already exist. Returns how far the walk came.
UInt32 MDObject::ReadSet(const UInt8 *Buffer, UInt32 Size, const PrimerPtr &UsePrimer, bool EntriesRaw) {
  // Every set and pack says where it is read; the text is made only for an observer.
  if (DiagnosticsObserved()) EmitDiagnostic("Reading set at 0x%s\n", Hex8(AbsoluteLocation()).c_str());
  Children.clear();
  // Entries decoded before the set's SliceCount was read are decoded again at the end, so that
  // the slice offsets are right whatever order the items come in.
  MDObject *Entries = nullptr;
  bool DecodeEntriesAgain = false;

  const Int32 KeyFormat = ObjectClass->KeyFormat;
  const Int32 LenFormat = ObjectClass->LenFormat;
  const UInt32 KeySize = ReadKey(KeyFormat);
  UInt32 Consumed = 0;
  // Every step takes at least the key, so the walk always moves forward.
  while (Consumed < Size) {
    // A key width of 0 would leave the walk without a key to go by. The budget is asked before
    // each item, so a set with very many items ends early with what it has.
    if (KeySize == 0 || ObjectBudgetSpent()) break;
    const UInt32 Left = Size - Consumed;
    if (Left < KeySize) {
      EmitDiagnostic("Not enough bytes for required key type in MDObject::ReadKey()\n");
      return Consumed;
    }
    const UInt8 *Key = Buffer + Consumed;
    Int64 Length = 0;
    const UInt32 LenSize = ReadLength(LenFormat, Left - KeySize, Key + KeySize, Length);
    const UInt32 Header = KeySize + LenSize;
    // An item without a value makes no child; only its key and length field are stepped over.
    if (Length == 0) {
      Consumed += Header;
      continue;
    }
    // Cannot wrap: the key was checked against Left, and ReadLength returns no more than the bytes
    // it was offered.
    const UInt32 Available = Left - Header;
    if (Length > Available) {
      EmitDiagnostic("Not enough bytes for value for %s at 0x%s in %s\n", PathName().c_str(),
                     Hex8(AbsoluteLocation()).c_str(), SourceName().c_str());
      Length = Available;
    }
    // Length is at most Available by now, so the narrowing loses nothing.
    const UInt32 ItemLength = static_cast<UInt32>(Length);

    MDObjectPtr Child;
    if (KeyFormat == FormatLocalTag) {
      // The tag is stored high byte first: bytes 3C 0A make 0x3C0A. The primer goes along because
      // a local tag has meaning only through a table of labels.
      Child = new MDObject(static_cast<Tag>((Key[0] << 8) | Key[1]), UsePrimer);
    } else if (KeyFormat == FormatLabel) {
      ULPtr Label = new UL(Key);
      Child = new MDObject(Label);
    } else {
      return 0;
    }
    // Parent and position are set before the value is read, because OfferTo and the messages
    // further down rely on the child's path.
    Child->ParentObject = this;
    Child->Location = Consumed;
    Child->KeyLengthSize = Header;
    if (Child->Kind() == ContainerSet) {
      // Sets refer to each other, they never hold one another: a set inside a set is the file
      // nesting values without bound, so it is passed over rather than read.
      EmitDiagnostic("Local set %s at 0x%s in %s holds the set %s by value; it is skipped\n", PathName().c_str(),
                     Hex8(AbsoluteLocation()).c_str(), SourceName().c_str(), Child->Name.c_str());
      Consumed += Header + ItemLength;
      continue;
    }

    // A 2-byte length cannot describe a longer batch: 0xFFFF then stands for "to the end".
    const bool ToEnd = ItemLength == 0xFFFF && LenFormat == FormatTwoBytes && Child->Kind() == ContainerBatch;
    const UInt8 *ChildBytes = Key + Header;
    // For a batch marked "to the end" the batch's own header decides the size. 6000 entries of 11
    // bytes fill 66008 bytes, more than the 65535 the field can say, so everything left is
    // offered.
    const UInt32 Offered = ToEnd ? Available : ItemLength;
    UInt32 Used;
    if (Child->Kind() == ContainerBatch && IsIndexEntryArray(*Child)) {
      Used = BatchExtent(ChildBytes, Offered);
      // The coded bytes are kept beside the decoded entries. They allow a second decoding once
      // SliceCount is known, and with EntriesRaw they are all there is, to be written back by
      // WriteKLVUnder.
      Child->RawValue = new DataChunk(Used, ChildBytes);
      // ReadValue would clear this flag, but it is not called when the entries stay raw.
      Child->IsModified = false;
      if (!EntriesRaw) Used = Child->ReadValue(ChildBytes, Offered);
      Entries = Child.GetPtr();
    } else {
      Used = Child->ReadValue(ChildBytes, Offered);
      if (Entries && !EntriesRaw && Child->Name == "SliceCount") DecodeEntriesAgain = true;
    }
    if (!ToEnd && Used != ItemLength)
      EmitDiagnostic("Failed to read complete %s value at 0x%s in %s - specified length=%u, read=%u\n",
                     Child->PathName().c_str(), Hex8(Child->AbsoluteLocation()).c_str(),
                     Child->SourceName().c_str(), ItemLength, Used);
    // The larger of the two counts moves the walk. A child that used 16 of 20 bytes is still
    // passed by 20, so the next key is found; a batch that ran beyond 0xFFFF is passed by what it
    // used.
    UInt32 Counted = Used > ItemLength ? Used : ItemLength;
    // Keeps Consumed from going past Size, which the unsigned subtraction at the top of the loop
    // depends on.
    if (Counted > Available) Counted = Available;
    Consumed += Header + Counted;
    AddChildObject(Child, false);
  }
  // All items are attached by now, so OfferTo can find SliceCount. ReadMultiple clears the
  // children first, so this pass replaces the earlier entries instead of adding to them.
  if (DecodeEntriesAgain) Entries->ReadValue(Entries->RawValue->GetData(), Entries->RawValue->GetSize());
  return Consumed;
}

// Tells how many bytes a child of this container may take. An array has no count or size of its
// own and would swallow the fields after it, so the two known arrays followed by other data are
// cut short here.
UInt32 MDObject::OfferTo(const MDObject &Child, UInt32 Left) const {
  if (Child.Kind() != ContainerArray) return Left;
  if (Child.Name == "SliceOffsetArray" && Child.PathName() == "IndexTableSegment/IndexEntryArray/SliceOffsetArray") {
    Int64 Slices = 0;
    // This object is the entry batch, so SliceCount is looked up among its siblings, through the
    // parent set.
    const MDObject *Owner = ParentObject.GetPtr();
    if (Owner) {
      MDObjectPtr SliceCount = Owner->ChildByName("SliceCount");
      // Unsigned: a count of 128 slices or more is no negative number.
      if (SliceCount && SliceCount->Value) Slices = SliceCount->Value->GetUInt();
    }
    // A count from the file: never more than the bytes that are there.
    if (Slices <= 0) return 0;
    // Four bytes for each slice offset: a SliceCount of 2 offers 8 bytes. The product is made in
    // 64 bits so that a huge count cannot wrap below Left.
    UInt64 Wanted = 4 * static_cast<UInt64>(Slices);
    return Wanted < Left ? static_cast<UInt32>(Wanted) : Left;
  }
  // The pack's final Length item follows the array.
  if (Child.Name == "PartitionArray" && Child.PathName() == "RandomIndexMetadata/PartitionArray")
    return Left > 4 ? Left - 4 : 0;
  return Left;
}

// Fills the existing children in list order, since a pack has no keys and a value is known by its
// position alone. With FormatNone each child decides how many bytes it uses; otherwise a length
// field stands before each.
UInt32 MDObject::ReadPack(const UInt8 *Buffer, UInt32 Size) {
  if (DiagnosticsObserved()) EmitDiagnostic("Reading pack at 0x%s\n", Hex8(AbsoluteLocation()).c_str());
  const Int32 LenFormat = ObjectClass->LenFormat;
  UInt32 Consumed = 0;
  MDObjectChildList::iterator It = Children.begin();

  if (Size != 0) {
    if (Children.empty()) {
      EmitDiagnostic("Extra bytes found parsing buffer in MDObject::ReadValue()\n");
      return 0;
    }
    while (It != Children.end()) {
      MDObject *Child = It->second.GetPtr();
      // Advanced before the child is read, so that It points at the first child not yet reached;
      // both checks for surplus and missing bytes below rest on this.
      ++It;
      if (!Child) continue;
      Child->ParentObject = this;
      Child->Location = Consumed;
      Child->KeyLengthSize = 0;
      // The break at the end of each pass leaves Consumed below Size, so this is at least 1.
      const UInt32 Left = Size - Consumed;

      if (LenFormat == FormatNone) {
        const UInt32 Offer = OfferTo(*Child, Left);
        UInt32 Used = Child->ReadValue(Buffer + Consumed, Offer);
        if (Used > Offer) Used = Offer;
        Consumed += Used;
      } else {
        Int64 Length = 0;
        const UInt32 LenSize = ReadLength(LenFormat, Left, Buffer + Consumed, Length);
        Consumed += LenSize;
        // The child keeps the value it had, and its modified flags are cleared here because
        // ReadValue, which does that otherwise, is not called.
        if (Length == 0) {
          Child->ClearModifiedTree();
        } else {
          const UInt32 Available = Left - LenSize;
          if (Length > Available) {
            EmitDiagnostic("Not enough bytes for value for %s at 0x%s in %s\n", PathName().c_str(),
                           Hex8(AbsoluteLocation()).c_str(), SourceName().c_str());
            Length = Available;
          }
          // The length field, not the child, decides where the next child starts.
          Child->ReadValue(Buffer + Consumed, static_cast<UInt32>(Length));
          Consumed += static_cast<UInt32>(Length);
        }
      }

      // Tested before the check for surplus bytes, so a buffer that ends exactly with the last
      // child gives no message.
      if (Consumed >= Size) break;
      if (It == Children.end()) {
        EmitDiagnostic("Extra bytes found parsing buffer in MDObject::ReadValue()\n");
        break;
      }
    }
  }

  // Also reached with an empty buffer: It is then still at the first child.
  if (It != Children.end())
    EmitDiagnostic("Not enough bytes in buffer for %s at 0x%s in %s\n", PathName().c_str(),
                   Hex8(AbsoluteLocation()).c_str(), SourceName().c_str());
  return Consumed;
}

// An array is read as bare items to the end of its bytes. A batch starts with a 4-byte count and a
// 4-byte item size, and both are checked against the bytes present before any item is made.
UInt32 MDObject::ReadMultiple(const UInt8 *Buffer, UInt32 Size) {
  Children.clear();
  // -1 means that no item size was read. WriteKLVUnder tells by it whether an empty batch can
  // repeat the size it came with.
  ReadItemSize = -1;
  if (Kind() == ContainerArray) return ReadItems(Buffer, Size, 0, 0, 0);

  if (Size < 8) {
    // Too short for count and item size: nothing here is an item.
    EmitDiagnostic("Malformed batch found in %s at 0x%s in %s - total bytes = %u\n", PathName().c_str(),
                   Hex8(AbsoluteLocation()).c_str(), SourceName().c_str(), Size);
    return Size;
  }
  UInt32 Count = GetU32BE(Buffer);
  const UInt32 ItemSize = GetU32BE(Buffer + 4);
  ReadItemSize = ItemSize;
  const UInt32 Left = Size - 8;
  // In 32 bits a count of 0x10000 with items of 0x10000 bytes would give 0.
  const UInt64 Needed = static_cast<UInt64>(Count) * ItemSize;
  if (Needed != Left) {
    EmitDiagnostic("Malformed batch found in %s at 0x%s in %s - item size = %u, count = %u, but bytes = %u\n",
                   PathName().c_str(), Hex8(AbsoluteLocation()).c_str(), SourceName().c_str(), ItemSize, Count,
                   Left);
    // Only whole items are kept: 50 bytes with a count of 5 and items of 16 need 80, so Count
    // becomes 3. ItemSize cannot be 0 here, as Needed would then be 0 too. With surplus bytes the
    // stated count stands.
    if (Left < Needed) Count = Left / ItemSize;
  }
  // Items of no bytes carry nothing; a count of them must not make objects without end. Nor
  // may an item be shorter than its parts can be coded in (16 bytes for a reference), or a few
  // bytes would make objects by the thousand.
  if (ItemSize == 0) Count = 0;
  const UInt32 Smallest = MinItemSize(*ObjectClass);
  if (Count && ItemSize < Smallest) {
    EmitDiagnostic("Malformed batch found in %s at 0x%s in %s - item size = %u is smaller than the %u bytes of its "
                   "parts\n",
                   PathName().c_str(), Hex8(AbsoluteLocation()).c_str(), SourceName().c_str(), ItemSize, Smallest);
    Count = 0;
  }
  // ReadItems lowers Count before testing it, so a count of 0 passed on would wrap around. The
  // header's 8 bytes are still reported as used.
  if (Count == 0) return 8;
  return ReadItems(Buffer, Size, 8, Count, ItemSize);
}

// Makes one child for each contained class in turn and starts again at the first class, all in one
// flat list: three items of two classes give six children. WriteKLVUnder regroups them by the same
// class count.
UInt32 MDObject::ReadItems(const UInt8 *Buffer, UInt32 Size, UInt32 Consumed, UInt32 Count, UInt32 ItemSize) {
  const std::list<MDOTypePtr> &Classes = ObjectClass->Children;
  if (Classes.empty()) {
    EmitDiagnostic("Object %s at 0x%s in %s is a multiple, but has no contained types\n", PathName().c_str(),
                   Hex8(AbsoluteLocation()).c_str(), SourceName().c_str());
    return Consumed;
  }
  const bool Batch = Kind() == ContainerBatch;
  // For a batch this is what remains of the current item and is refilled with each new one; for an
  // array it is all that remains.
  UInt32 Budget = Batch ? ItemSize : Size - Consumed;
  std::list<MDOTypePtr>::const_iterator ClassIt = Classes.begin();

  // A batch makes at most Count cycles, which the header check bounds by the bytes; an array
  // stops at the first child that takes nothing.
  while ((Batch || Budget > 0) && !ObjectBudgetSpent()) {
    MDObjectPtr Child = new MDObject(*ClassIt);
    Child->ParentObject = this;
    Child->Location = Consumed;
    Child->KeyLengthSize = 0;
    const UInt32 Left = Size - Consumed;
    // Bounded by the item as well as by the buffer, so a part of one batch item cannot read into
    // the next.
    const UInt32 Offer = OfferTo(*Child, Budget < Left ? Budget : Left);
    UInt32 Used = Child->ReadValue(Buffer + Consumed, Offer);
    if (Used > Offer) Used = Offer;
    Consumed += Used;
    Budget = Budget > Used ? Budget - Used : 0;
    AppendChild(Child);

    if (++ClassIt == Classes.end()) {
      ClassIt = Classes.begin();
      if (Batch) {
        if (--Count == 0) break;
        Budget = ItemSize;
        continue;
      }
    }
    if (!Batch && Used == 0) break;
  }

  // Anywhere but at the first class, the last item lacks some of its parts. With a single class
  // the iterator is back at the start after each child.
  if (Classes.size() >= 2 && ClassIt != Classes.begin())
    EmitDiagnostic("Multiple %s at 0x%s in %s does not contain an integer number of sub-items\n",
                   PathName().c_str(), Hex8(AbsoluteLocation()).c_str(), SourceName().c_str());
  return Consumed;
}

namespace {
// The dictionary's own tag for a label, looked up without adding anything to any primer.
Tag StaticTagFor(const UL &Label) {
  PrimerPtr Static = MDOType::StaticPrimer();
  if (Static) {
    auto Found = Static->TagLookup.find(Label);
    if (Found != Static->TagLookup.end()) return Found->second;
  }
  // Second try: the class found for the label may carry its tag as a two-byte key.
  MDOTypePtr Class = MDOType::FindByUL(Label);
  if (Class && Class->Key.GetSize() == 2) return static_cast<Tag>(GetBigEndian(Class->Key.GetData(), 2));
  return 0;
}
} // namespace

// Returns the number of bytes appended. When no key can be written it reports this, appends
// nothing and returns 0.
UInt32 MDObject::WriteKey(const DataChunkPtr &Buffer, Int32 Format, const PrimerPtr &UsePrimer) const {
  if (!Buffer) return 0;
  if (Format == FormatLocalTag || Format == FormatLabel) {
    if (!ObjectUL) {
      EmitDiagnostic("Call to WriteKey() for %s, but the UL is not known\n", PathName().c_str());
      return 0;
    }
    if (Format == FormatLabel) {
      Buffer->AppendBytes(16, ObjectUL->GetValue());
      return 16;
    }
    Tag KeyTag = UsePrimer ? UsePrimer->TagForUL(ObjectUL) : StaticTagFor(*ObjectUL);
    if (!KeyTag) {
      // Without a primer of the caller's there is nowhere to record a dynamic tag, and the
      // program-wide primer must not grow with every write.
      EmitDiagnostic("Call to WriteKey() for %s, but no primer was given and the UL has no static local tag\n",
                     PathName().c_str());
      return 0;
    }
    AppendBigEndian(*Buffer, KeyTag, 2);
    return 2;
  }
  if (Format == FormatOneByte || Format == FormatFourBytes)
    EmitDiagnostic("Call to WriteKey() for %s, but 1 and 4 byte tags not currently supported\n", PathName().c_str());
  return 0;
}

// Returns the width of the field, 0 for a format without one. A length too large for a fixed field
// is set to the field's maximum: 70000 in two bytes becomes 0xFFFF, which ReadSet takes as "to the
// end" for a batch.
UInt32 MDObject::WriteLength(const DataChunkPtr &Buffer, Int64 WriteLen, Int32 Format, UInt32 BERSize) {
  if (!Buffer) return 0;
  const UInt64 Length = WriteLen < 0 ? 0 : static_cast<UInt64>(WriteLen);
  switch (Format) {
  case FormatOneByte:
    AppendBigEndian(*Buffer, Length > 0xFF ? 0xFF : Length, 1);
    return 1;
  case FormatTwoBytes:
    AppendBigEndian(*Buffer, Length > 0xFFFF ? 0xFFFF : Length, 2);
    return 2;
  case FormatFourBytes:
    AppendBigEndian(*Buffer, Length > 0xFFFFFFFFu ? 0xFFFFFFFFu : Length, 4);
    return 4;
  case FormatBER: {
    // Nine bytes hold the longest form: one byte for the count and eight for the length.
    UInt8 Field[9];
    UInt32 Count = MakeBER(Field, sizeof(Field), Length, BERSize);
    Buffer->AppendBytes(Count, Field);
    return Count;
  }
  default: return 0;
  }
}

UInt32 MDObject::WriteKLV(const DataChunkPtr &Buffer, const MDObjectPtr &Parent, const PrimerPtr &UsePrimer,
                          UInt32 BERSize) const {
  if (!Buffer) return 0;
  return WriteKLVUnder(Buffer, Parent.GetPtr(), UsePrimer, BERSize);
}

UInt32 MDObject::WriteChildren(const DataChunkPtr &Buffer, const PrimerPtr &UsePrimer, UInt32 BERSize) const {
  UInt32 Bytes = 0;
  for (const auto &Entry : Children)
    if (Entry.second) Bytes += Entry.second->WriteKLVUnder(Buffer, this, UsePrimer, BERSize);
  return Bytes;
}

// Appends this object and returns all bytes added, header included. The header follows from the
// parent: a set gives key and length, a pack length only, a batch or array neither, and no parent
// means a full label with a BER length.
UInt32 MDObject::WriteKLVUnder(const DataChunkPtr &Buffer, const MDObject *Parent, const PrimerPtr &UsePrimer,
                               UInt32 BERSize) const {
  UInt32 Written = 0;
  Int32 LenFormat;
  if (Parent) {
    const Int32 ParentKind = Parent->Kind();
    if (ParentKind == ContainerSet) Written += WriteKey(Buffer, Parent->ObjectClass->KeyFormat, UsePrimer);
    if (ParentKind == ContainerBatch || ParentKind == ContainerArray || ParentKind < 0)
      LenFormat = FormatNone;
    else
      LenFormat = Parent->ObjectClass->LenFormat;
  } else {
    Written += WriteKey(Buffer, FormatLabel, UsePrimer);
    LenFormat = FormatBER;
  }

  // The value goes to a scratch buffer first: its length field comes before it.
  DataChunkPtr Scratch = new DataChunk();
  switch (Kind()) {
  case ContainerPack:
    // Written in the order the class lists its names, whatever the order of the child list,
    // because a reader knows the parts of a pack by position alone.
    for (const std::string &ChildName : ObjectClass->ChildNames) {
      MDObjectPtr Child = ChildByName(ChildName);
      if (!Child) {
        EmitDiagnostic("Pack %s is missing sub-item %s\n", PathName().c_str(), ChildName.c_str());
        continue;
      }
      Child->WriteKLVUnder(Scratch, this, UsePrimer, BERSize);
    }
    Written += WriteLength(Buffer, Scratch->GetSize(), LenFormat, BERSize);
    break;

  case ContainerBatch: {
    // Entries kept raw go out as they came in. RawValue already begins with count and item size,
    // so the 8 header bytes are not added again.
    if (RawValue && Children.empty()) {
      Scratch = new DataChunk(RawValue);
      Written += WriteLength(Buffer, Scratch->GetSize(), LenFormat, BERSize);
      break;
    }
    UInt32 Count = 0;
    UInt32 ItemSize = 0;
    // The children lie flat, so this many of them form one item: six children with two classes
    // give a count of 3.
    const size_t PerItem = ObjectClass->Children.empty() ? 1 : ObjectClass->Children.size();
    size_t InCycle = 0;
    UInt32 ItemStart = 0;
    for (const auto &Entry : Children) {
      if (InCycle == 0) {
        Count++;
        ItemStart = Scratch->GetSize();
      }
      if (Entry.second) Entry.second->WriteKLVUnder(Scratch, this, UsePrimer, BERSize);
      // Measured from the start of the current item after each child, so the loop ends with the
      // size of the last item.
      ItemSize = Scratch->GetSize() - ItemStart;
      if (++InCycle == PerItem) InCycle = 0;
    }
    // An empty batch has nothing to measure, so the item size it was read with is written again.
    if (Children.empty() && ReadItemSize >= 0) {
      ItemSize = static_cast<UInt32>(ReadItemSize);
    } else if (Children.empty()) {
      // The item size of an empty batch: one item of fresh objects.
      DataChunkPtr Fresh = new DataChunk();
      for (const MDOTypePtr &ChildClass : ObjectClass->Children) {
        if (!ChildClass) continue;
        MDObjectPtr Item = new MDObject(ChildClass);
        Item->WriteKLVUnder(Fresh, this, UsePrimer, BERSize);
      }
      ItemSize = Fresh->GetSize();
    }
    // The 8 covers count and item size, which go straight to Buffer and not into Scratch. The
    // length field has to be appended before them.
    Written += WriteLength(Buffer, static_cast<Int64>(Scratch->GetSize()) + 8, LenFormat, BERSize);
    AppendBigEndian(*Buffer, Count, 4);
    AppendBigEndian(*Buffer, ItemSize, 4);
    Written += 8;
    break;
  }

  case ContainerArray:
    WriteChildren(Scratch, UsePrimer, BERSize);
    Written += WriteLength(Buffer, Scratch->GetSize(), LenFormat, BERSize);
    break;

  default:
    // Sets and single items end up here. Children take precedence over a value, and an object with
    // neither is written with a length of 0.
    if (!Children.empty()) {
      WriteChildren(Scratch, UsePrimer, BERSize);
      Written += WriteLength(Buffer, Scratch->GetSize(), LenFormat, BERSize);
    } else if (Value) {
      Scratch = Value->Serialise();
      Written += WriteLength(Buffer, Scratch->GetSize(), LenFormat, BERSize);
    } else {
      Written += WriteLength(Buffer, 0, LenFormat, BERSize);
    }
    break;
  }

  Buffer->AppendChunk(Scratch);
  // Written covers only what went directly into Buffer, so the scratch bytes are added here.
  return Written + Scratch->GetSize();
}

DataChunkPtr MDObject::WriteToChunk(const PrimerPtr &UsePrimer, UInt32 BERSize) const {
  DataChunkPtr Result = new DataChunk();
  WriteKLVUnder(Result, nullptr, UsePrimer, BERSize);
  return Result;
}

// Gives the value without the object's own key and length. A decoded value comes first, then kept
// raw bytes if there are no children, then the children one after another.
DataChunkPtr MDObject::SerialiseValue(const PrimerPtr &UsePrimer) const {
  if (Value) return Value->Serialise();
  if (RawValue && Children.empty()) return new DataChunk(RawValue);
  DataChunkPtr Result = new DataChunk();
  WriteChildren(Result, UsePrimer, 0);
  return Result;
}

// Start is taken before the key is read, so that the object's place in the file is that of its
// key. Null means no file or no key; an object whose value is empty or too large to read is still
// returned.
MDObjectPtr ReadObjectFromFile(const MXFFilePtr &File, const PrimerPtr &UsePrimer, bool EntriesRaw) {
  if (!File) return nullptr;
  const Position Start = File->Tell();
  ULPtr Key = File->ReadKeyUL();
  if (!Key) return nullptr;
  MDObjectPtr Object = new MDObject(Key);
  ReadObjectValueFromFile(File, Start, *Object, UsePrimer, EntriesRaw);
  return Object;
}

void ReadObjectValueFromFile(const MXFFilePtr &File, Position Start, MDObject &Object, const PrimerPtr &UsePrimer,
                             bool EntriesRaw) {
  const Length ValueLength = File->ReadBERLength();
  // The object stays as its constructor made it.
  if (ValueLength <= 0) return;
  if (static_cast<UInt64>(ValueLength) >= ReadSizeLimit) {
    EmitDiagnostic("Maximum read size on this platform is 4Gbytes - However, requested to read object %s at 0x%s "
                   "which has size of 0x%s\n",
                   Object.Name.c_str(), Hex8(Start).c_str(), Hex8(ValueLength).c_str());
    // The value is passed over so that the next read begins behind it. If that position cannot be
    // expressed, the end of the file is used instead.
    const Position Here = File->Tell();
    Position End;
    if (Here >= 0 && CheckedAdd(Here, ValueLength, &End))
      File->Seek(End);
    else
      File->SeekEnd();
    return;
  }

  // Must be taken before ReadChunk moves the file on: a 16-byte key with a 4-byte length gives 20.
  const UInt32 KeyAndLength = static_cast<UInt32>(File->Tell() - Start);
  // ReadChunk never allocates beyond what the file holds.
  DataChunkPtr Bytes = File->ReadChunk(static_cast<UInt32>(ValueLength));
  // A file that ends early is reported, and the bytes that were there are still decoded.
  if (Bytes->GetSize() < static_cast<UInt64>(ValueLength))
    EmitDiagnostic("Not enough data in file for object %s at 0x%s\n", Object.Name.c_str(), Hex8(Start).c_str());
  // Set before decoding, because the readers name source and location in their messages.
  Object.SetFileSource(File, Start, KeyAndLength);
  Object.ReadValueKeeping(Bytes, Bytes->GetData(), Bytes->GetSize(), UsePrimer, EntriesRaw);
}

MDObjectPtr MXFFile::ReadObject(const PrimerPtr &UsePrimer) { return ReadObjectFromFile(MXFFilePtr(this), UsePrimer); }

} // namespace mxfcore
