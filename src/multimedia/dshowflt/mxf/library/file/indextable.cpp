#include "indextable.h"

#include "../core/checkedmath.h"
#include "../core/diagnostic.h"
#include "../core/helper.h"
#include "builtin_labels.h"

#include <cstdint>

namespace mxfcore {

namespace {

const UInt32 EntryCountsShown = 35;

// The complete triples of a DeltaEntryArray (or its older form) object.
IndexDeltaArray ReadDeltas(const MDObjectPtr &Array, const MDObject &Segment) {
  IndexDeltaArray Result;
  std::vector<MDObject *> Items;
  Items.reserve(Array->Children.size());
  for (const auto &Entry : Array->Children) Items.push_back(Entry.second.GetPtr());

  const size_t Count = Items.size() / 3;
  Result.reserve(Count);
  for (size_t i = 0; i < Count; i++) {
    MDObject *Index = Items[3 * i];
    MDObject *Slice = Items[3 * i + 1];
    MDObject *Delta = Items[3 * i + 2];
    IndexDelta Entry;
    Entry.PosTableIndex = static_cast<Int8>(Index && Index->Value ? Index->Value->GetInt() : 0);
    Entry.Slice = static_cast<UInt8>(Slice && Slice->Value ? Slice->Value->GetUInt() : 0);
    Entry.ElementDelta = Delta && Delta->Value ? Delta->Value->GetUInt() : 0;
    Result.push_back(Entry);
  }
  if (Items.size() % 3 != 0)
    EmitDiagnostic("Malformed DeltaEntryArray in %s at %s\n", Segment.PathName().c_str(),
                   Segment.SourceLocationText().c_str());
  return Result;
}

IndexPosPtr NotFound() { return new IndexPos(); }

// The first entries of a segment, byte by byte, for an observer of the messages.
void ShowEntries(const UInt8 *Bytes, Int32 Size, Int32 Count) {
  EmitDiagnostic("\nAddIndexEntries() %d, %d:\n", static_cast<int>(Size), static_cast<int>(Count));
  for (Int32 i = 0; i < Count && static_cast<UInt32>(i) < EntryCountsShown; i++) {
    const UInt8 *Entry = Bytes + static_cast<size_t>(i) * static_cast<UInt32>(Size);
    EmitDiagnostic(" %3d: %2d %3d  0x%02x  0x", static_cast<int>(i), static_cast<int>(static_cast<Int8>(Entry[0])),
                   static_cast<int>(static_cast<Int8>(Entry[1])), static_cast<unsigned>(Entry[2]));
    for (UInt32 b = 3; b < IndexEntryFixedSize; b++) EmitDiagnostic("%02x", static_cast<unsigned>(Entry[b]));
    for (UInt32 b = IndexEntryFixedSize; b + 4 <= static_cast<UInt32>(Size); b += 4) {
      EmitDiagnostic(" 0x");
      for (UInt32 k = 0; k < 4; k++) EmitDiagnostic("%02x", static_cast<unsigned>(Entry[b + k]));
    }
    EmitDiagnostic("\n");
  }
}

} // namespace

UInt32 IndexEntrySizeFor(UInt64 SliceCount, UInt64 PosTableCount) {
  // Each count below 2^32, so the sum cannot wrap in 64 bits.
  if (SliceCount > UINT32_MAX || PosTableCount > UINT32_MAX) return UINT32_MAX;
  const UInt64 Size = IndexEntryFixedSize + 4 * SliceCount + 8 * PosTableCount;
  return Size > UINT32_MAX ? UINT32_MAX : static_cast<UInt32>(Size);
}

// ---- IndexSegment

IndexSegment::IndexSegment(IndexTable *Owner, Int64 Start) : StartPosition(Start), EntryBytes(new DataChunk()) {
  Table = Owner;
  if (Owner) {
    SetDeltas(Owner->BaseDeltaArray);
    SliceCount = Owner->SliceCount;
    PosTableCount = Owner->PosTableCount;
    IndexEntrySize = Owner->IndexEntrySize;
  }
}

IndexSegmentPtr IndexSegment::Create(const IndexTablePtr &Owner, Int64 Start) {
  return new IndexSegment(Owner.GetPtr(), Start);
}

void IndexSegment::SetDeltas(const IndexDeltaArray &Deltas) {
  DeltaArray = Deltas;
  DeltaCount = static_cast<UInt32>(DeltaArray.size());
}

void IndexSegment::SetLayout(UInt32 Slices, UInt32 PosTables) {
  SliceCount = Slices;
  PosTableCount = PosTables;
  IndexEntrySize = IndexEntrySizeFor(Slices, PosTables);
}

bool IndexSegment::AddIndexEntries(Int32 Count, Int32 Size, const UInt8 *Bytes, UInt32 ByteCount) {
  if (Size < 0 || static_cast<UInt32>(Size) != IndexEntrySize) {
    EmitDiagnostic("Current index table has entries of size %u, tried to add entries of size %d\n", IndexEntrySize,
                   static_cast<int>(Size));
    return false;
  }
  if (Count < 0) return false;
  if (!Bytes) ByteCount = 0;
  const Int32 Asked = Count;
  // Size is IndexEntrySize, at least 11: never a division by 0.
  const UInt64 Held = ByteCount / static_cast<UInt32>(Size);
  if (static_cast<UInt64>(Count) > Held) {
    EmitDiagnostic("Only %u bytes for %d index entries of %d bytes\n", ByteCount, static_cast<int>(Count),
                   static_cast<int>(Size));
    Count = static_cast<Int32>(Held);
  }
  const UInt64 Total = static_cast<UInt64>(IndexEntrySize) * static_cast<UInt32>(EntryCount) +
                       static_cast<UInt64>(Count) * static_cast<UInt32>(Size);
  if (Total > IndexSegmentMaxBytes) {
    // Writers split longer indexes into segments: a 2-byte item length holds no more.
    EmitDiagnostic("Index table segment at edit unit %s would hold %s bytes of entries; a segment of more than "
                   "65535 bytes of entries is not read\n",
                   Int64ToText(StartPosition).c_str(), Int64ToText(static_cast<Int64>(Total)).c_str());
    return false;
  }
  if (Count == 0) return Asked == 0;

  if (DiagnosticsObserved()) ShowEntries(Bytes, Size, Count);

  if (!EntryBytes) EntryBytes = new DataChunk();
  if (!EntryBytes->AppendBytes(static_cast<UInt32>(Count) * static_cast<UInt32>(Size), Bytes)) return false;
  EntryCount += Count;
  return true;
}

const UInt8 *IndexSegment::EntryAt(Int64 Index) const {
  if (Index < 0 || Index >= EntryCount || !EntryBytes) return nullptr;
  const UInt64 Offset = static_cast<UInt64>(Index) * IndexEntrySize;
  if (Offset + IndexEntrySize > EntryBytes->GetSize()) return nullptr;
  return EntryBytes->GetData() + Offset;
}

const IndexDelta *IndexSegment::DeltaAt(Int64 Index) const {
  if (Index < 0 || Index >= static_cast<Int64>(DeltaCount) || static_cast<UInt64>(Index) >= DeltaArray.size())
    return nullptr;
  return &DeltaArray[static_cast<size_t>(Index)];
}

// ---- IndexTable

IndexTable::~IndexTable() { Segments.clear(); }

void IndexTable::SetBaseDeltas(const IndexDeltaArray &Deltas) {
  BaseDeltaArray = Deltas;
  BaseDeltaCount = static_cast<UInt32>(BaseDeltaArray.size());
}

const IndexDelta *IndexTable::BaseDeltaAt(Int64 Index) const {
  if (Index < 0 || Index >= static_cast<Int64>(BaseDeltaCount) ||
      static_cast<UInt64>(Index) >= BaseDeltaArray.size())
    return nullptr;
  return &BaseDeltaArray[static_cast<size_t>(Index)];
}

IndexSegmentPtr IndexTable::NewSegment(Int64 Start) { return new IndexSegment(this, Start); }

IndexSegmentPtr IndexTable::AddSegment(Int64 Start) {
  // Made from the raw pointer: a SmartPtr to this table made here could be its only count.
  IndexSegmentPtr Segment = NewSegment(Start);
  Segments.insert(std::make_pair(Start, Segment));
  return Segment;
}

IndexSegmentPtr IndexTable::AddSegmentFromObject(const MDObjectPtr &Object) {
  if (!Object) return nullptr;
  MDObject &Source = *Object;

  EditUnitByteCount = Source.GetUIntByUL(IndexTableSegmentBase_EditUnitByteCount_UL, 0);
  if (IndexSID == 0) {
    IndexSID = Source.GetUIntByUL(IndexTableSegmentBase_IndexSID_UL, 0);
    BodySID = Source.GetUIntByUL(IndexTableSegmentBase_BodySID_UL, 0);
  }
  // The rate only when it is taken: the owner has normally set it already.
  auto RateItem = [&Source]() { return Source.ItemCopyByUL(IndexTableSegmentBase_IndexEditRate_UL); };
  MDObjectPtr Deltas = Source.ItemCopyByUL(IndexTableSegment_DeltaEntryArray_UL);

  if (EditUnitByteCount != 0) {
    if (MDObjectPtr Rate = RateItem()) {
      EditRate.Numerator = Rate->GetIntByName("Numerator", 0);
      EditRate.Denominator = Rate->GetIntByName("Denominator", 0);
    }
    if (Deltas) SetBaseDeltas(ReadDeltas(Deltas, Source));
    return nullptr;
  }

  // The owner normally sets the rate; a table that has none yet takes the segment's, so that a
  // table made only of segments is an index.
  MDObjectPtr Rate = HasEditRate() ? MDObjectPtr() : RateItem();
  if (Rate) {
    EditRate.Numerator = Rate->GetIntByName("Numerator", 0);
    EditRate.Denominator = Rate->GetIntByName("Denominator", 0);
  }

  IndexSegmentPtr Segment = AddSegment(Source.GetInt64ByUL(IndexTableSegmentBase_IndexStartPosition_UL, 0));
  Segment->SetDeltas(Deltas ? ReadDeltas(Deltas, Source) : IndexDeltaArray());

  SliceCount = Source.GetUIntByUL(IndexTableSegmentBase_SliceCount_UL, 0);
  PosTableCount = Source.GetUIntByUL(IndexTableSegmentBase_PosTableCount_UL, 0);
  IndexEntrySize = IndexEntrySizeFor(SliceCount, PosTableCount);
  Segment->SetLayout(SliceCount, PosTableCount);

  if (BaseDeltaCount == 0 && Segment->DeltaCount != 0) SetBaseDeltas(Segment->DeltaArray);

  // Entries kept as bytes by a flat segment are taken from there.
  const UInt8 *FlatEntries = nullptr;
  UInt32 FlatEntriesSize = 0;
  const bool Flat = Source.FlatRawBytes(IndexTableSegment_IndexEntryArray_UL, FlatEntries, FlatEntriesSize);
  MDObjectPtr Entries = Flat ? MDObjectPtr() : Source.ItemCopyByUL(IndexTableSegment_IndexEntryArray_UL);
  if (!Flat && !Entries) {
    Segment->EntryCount = 0;
    EmitDiagnostic("No IndexEntryArray in VBR index segment - is this supposed to be a CBR index?\n");
    return Segment;
  }

  // Entries read from a file come as their bytes; a segment built in memory has them as
  // objects, written out again (the batch header then holds the count and item size of the
  // items, not those a file claimed).
  DataChunkPtr Buffer;
  UInt32 ValueStart = 0;
  if (Flat) {
    // Read here, while the segment stays as it is.
    Buffer = new DataChunk();
    Buffer->WrapBuffer(const_cast<UInt8 *>(FlatEntries), FlatEntriesSize);
  } else if (Entries->RawValue && Entries->Children.empty()) {
    Buffer = Entries->RawValue;
  } else {
    Buffer = Entries->WriteToChunk();
    const UInt32 Written = Buffer->GetSize();
    if (Written < 17) return Segment;
    // The length field after the 16-byte key: one byte, or 0x80 + n and n bytes.
    ValueStart = 17;
    if (Buffer->GetData()[16] & 0x80) ValueStart += Buffer->GetData()[16] & 0x7F;
    if (ValueStart > Written) return Segment;
  }
  const UInt8 *Data = Buffer->GetData();
  const UInt32 Size = Buffer->GetSize();
  if (Size - ValueStart < 8) return Segment;

  const UInt32 Count = GetU32BE(Data + ValueStart);
  const UInt32 ItemSize = GetU32BE(Data + ValueStart + 4);
  if (ItemSize != Segment->IndexEntrySize) {
    EmitDiagnostic("IndexEntryArray items should be %u bytes, but are %u\n", Segment->IndexEntrySize, ItemSize);
    return Segment;
  }
  const UInt32 Left = Size - ValueStart - 8;
  // ItemSize is the entry size, at least 11; the count never exceeds the items the bytes hold.
  const UInt32 Held = Left / ItemSize;
  const UInt32 Taken = Count < Held ? Count : Held;
  Segment->AddIndexEntries(static_cast<Int32>(Taken), static_cast<Int32>(ItemSize), Data + ValueStart + 8, Left);
  return Segment;
}

IndexPosPtr IndexTable::Lookup(Int64 EditUnit, Int32 SubItem, bool Reorder) {
  if (!HasEditRate()) return NotFound();
  if (EditUnitByteCount != 0) return LookupCBR(EditUnit, SubItem);
  return LookupVBR(EditUnit, SubItem, Reorder);
}

IndexPosPtr IndexTable::LookupCBR(Int64 EditUnit, Int32 SubItem) const {
  // No edit unit before the first, and none whose offset leaves the signed range.
  Int64 Location = 0;
  if (EditUnit < 0 || !CheckedMul(EditUnit, EditUnitByteCount, &Location)) return NotFound();
  IndexPosPtr Result = new IndexPos();
  Result->Location = Location;
  if (SubItem == 0) {
    Result->IsExact = true;
  } else if (const IndexDelta *Delta = SubItem > 0 ? BaseDeltaAt(SubItem) : nullptr) {
    if (!CheckedAdd(Result->Location, Delta->ElementDelta, &Result->Location)) return NotFound();
    Result->IsExact = true;
  }
  Result->EditUnit = EditUnit;
  Result->AnchorLocation = Result->Location;
  return Result;
}

IndexPosPtr IndexTable::LookupVBR(Int64 EditUnit, Int32 SubItem, bool Reorder) {
  std::map<Int64, IndexSegmentPtr>::const_iterator It = Segments.upper_bound(EditUnit);
  if (It == Segments.begin()) return NotFound();
  --It;
  const IndexSegment *Segment = It->second.GetPtr();
  if (!Segment) return NotFound();
  if (Segment->EntryCount <= 0) {
    EmitDiagnostic("IndexTableSegment contains no index entries!\n");
    return NotFound();
  }

  // EditUnit >= StartPosition, so the difference fits unsigned.
  const UInt64 Offset = static_cast<UInt64>(EditUnit) - static_cast<UInt64>(Segment->StartPosition);
  IndexPosPtr Result = new IndexPos();
  if (Offset >= static_cast<UInt64>(Segment->EntryCount)) {
    const Int64 Last = Segment->EntryCount - 1;
    const UInt8 *Entry = Segment->EntryAt(Last);
    // The last edit unit lies below EditUnit, so this sum stays in range.
    if (!Entry || !CheckedCast(GetU64BE(Entry + 3), &Result->Location)) return NotFound();
    Result->EditUnit = Segment->StartPosition + Last;
    Result->IsOtherEditUnit = true;
    Result->AnchorLocation = Result->Location;
    return Result;
  }

  const Int64 Index = static_cast<Int64>(Offset);
  const UInt8 *Entry = Segment->EntryAt(Index);
  if (!Entry) return NotFound();
  const Int8 TemporalOffset = static_cast<Int8>(Entry[0]);
  const Int8 AnchorOffset = static_cast<Int8>(Entry[1]);
  const IndexDelta *Delta = Segment->DeltaAt(SubItem);

  if (Reorder && TemporalOffset != 0 && Delta && Delta->PosTableIndex < 0) {
    Int64 Stored;
    if (!CheckedAdd(EditUnit, TemporalOffset, &Stored)) return NotFound();
    return Lookup(Stored, SubItem, false);
  }

  // Stream offsets beyond the signed range are no position.
  if (!CheckedCast(GetU64BE(Entry + 3), &Result->Location)) return NotFound();
  Result->EditUnit = EditUnit;
  Result->AnchorOffset = AnchorOffset;
  Result->Flags = Entry[2];
  // Index is below 65,535, so the key frame's index cannot overflow.
  const UInt8 *Anchor = Segment->EntryAt(Index + AnchorOffset);
  if (!Anchor || !CheckedCast(GetU64BE(Anchor + 3), &Result->AnchorLocation)) Result->AnchorLocation = -1;

  if (!Delta) return Result;
  Result->IsExact = true;
  if (SubItem > 0) {
    UInt64 Add = Delta->ElementDelta;
    if (Delta->Slice != 0) {
      const UInt64 SliceAt = IndexEntryFixedSize + 4 * static_cast<UInt64>(Delta->Slice - 1);
      if (Delta->Slice <= Segment->SliceCount && SliceAt + 4 <= Segment->IndexEntrySize) {
        Add += GetU32BE(Entry + SliceAt);
      } else {
        // A slice the entry does not have: where the element lies is not known.
        Result->IsExact = false;
        Add = 0;
      }
    }
    if (!CheckedAdd(Result->Location, Add, &Result->Location)) return NotFound();
  }
  if (Delta->PosTableIndex > 0) {
    const UInt64 TableAt = IndexEntryFixedSize + 4 * static_cast<UInt64>(Segment->SliceCount) +
                           8 * static_cast<UInt64>(Delta->PosTableIndex - 1);
    if (static_cast<UInt32>(Delta->PosTableIndex) <= Segment->PosTableCount && TableAt + 8 <= Segment->IndexEntrySize) {
      Result->PosTableOffset.Numerator = static_cast<Int32>(GetU32BE(Entry + TableAt));
      Result->PosTableOffset.Denominator = static_cast<Int32>(GetU32BE(Entry + TableAt + 4));
      Result->HasPosTableOffset = true;
    }
  }
  return Result;
}

} // namespace mxfcore
