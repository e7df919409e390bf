/*
 * Reads what a partition of an MXF file holds: the header metadata as a graph of linked sets, the
 * index table segments, and the essence elements one KLV at a time. ReadMetadataFrom works in two
 * passes: it parses the KLVs and records each set and its identity, then LinkReadSets resolves the
 * references and lists the sets that no strong reference names. AddMetadata links at once instead,
 * and references without a target wait in UnmatchedRefs. The element cursor needs StartElements
 * before NextElement or StepElement, since that sets ElementLimit. Reading moves the position of
 * the shared file object, which other readers of it will notice.
 */
#include "partition.h"

#include "../core/checkedmath.h"
#include "../core/diagnostic.h"
#include "../core/helper.h"
#include "../core/keys.h"
#include "../core/mdotype.h"
#include "../core/objectbudget.h"
#include "builtin_labels.h"

#include <algorithm>
#include <unordered_set>

namespace mxfcore {

namespace {

// The size of a KLV key, and also the only size accepted for the value of a reference or of a
// reference target.
const UInt32 KeySize = 16;

// The objects and values that header metadata may make: one a byte is more than a real header
// needs (an item takes five bytes at least, a character of text two), and no header makes more
// than the 32-bit module can hold (each costs a few hundred bytes of heap).
const UInt64 HeaderObjectsPerByte = 1;
// Gives small headers room: 100 bytes may make 100 * 1 + 4096 = 4196 objects.
const UInt64 HeaderObjectsSpare = 4096;
// Takes over from the sum above once a header has more than 995904 bytes, since 995904 + 4096 =
// 1000000.
const UInt64 MaxHeaderObjects = 1000000;

// An item without a class counts as RefNone and so takes no part in linking.
Int32 RefKind(const MDObject &Item) { return Item.ObjectClass ? Item.ObjectClass->RefType : RefNone; }

// The serialised value bytes; an empty chunk without value.
DataChunkPtr ValueBytes(const MDObject &Item) {
  return Item.Value ? Item.Value->Serialise() : DataChunkPtr(new DataChunk());
}

// The chunk must hold 16 bytes: both callers compare its size with KeySize first.
UUID IdentityOf(const DataChunk &Bytes) { return UUID(Bytes.GetData()); }

std::string FullName(const MDObject &Object) {
  return Object.ParentObject ? Object.ParentObject->PathName() + "/" + Object.Name : Object.Name;
}

} // namespace

Partition::Partition(const ULPtr &Key) : ObjectInterface(MDObjectPtr(new MDObject(Key))) {}

Partition::~Partition() {}

// The index maps the object's address to its list entry, so that RemoveTopLevel needs no search
// through the list. The two must change together, because the index holds iterators into the list.
void Partition::AppendTopLevel(const MDObjectPtr &Object) {
  TopLevelList.push_back(Object);
  TopLevelIndex.emplace(Object.GetPtr(), std::prev(TopLevelList.end()));
}

// Takes out every entry of the object, and does nothing when it has none, so callers need not know
// whether the object was listed.
void Partition::RemoveTopLevel(const MDObject *Object) {
  auto Range = TopLevelIndex.equal_range(Object);
  if (Range.first == Range.second) return;
  // The object may die with its last list entry; the index only compares its address.
  for (auto It = Range.first; It != Range.second; ++It) TopLevelList.erase(It->second);
  // The index entries go last, as they hold the iterators that the loop above erases by.
  TopLevelIndex.erase(Range.first, Range.second);
}

// Drops all that an earlier read left, before a new read and after one that fails, so that sets of
// two headers never mix. TopLevelIndex must not outlive TopLevelList, whose iterators it holds.
void Partition::ClearHeaderState() {
  HeaderPrimer = nullptr;
  UnmatchedRefs.clear();
  RefTargets.clear();
  TopLevelIndex.clear();
  TopLevelList.clear();
  AllMetadata.clear();
}

// Records Object under the identity that Item holds and links the references that were waiting for
// it. Returns true when one of those was strong, which tells AddSets to keep the object off the
// top-level list. A value of the wrong size is reported and records nothing.
bool Partition::TakeTarget(const MDObjectPtr &Object, const MDObjectPtr &Item) {
  DataChunkPtr Bytes = ValueBytes(*Item);
  if (Bytes->GetSize() != KeySize) {
    EmitDiagnostic("Metadata Object \"%s/%s\" should be a reference target (a UUID), but has size %u\n",
                   Object->Name.c_str(), Item->Name.c_str(), Bytes->GetSize());
    return false;
  }
  const UUID Identity = IdentityOf(*Bytes);
  RefTargets.insert(std::make_pair(Identity, Object));
  bool Strong = false;
  // Several items can wait for one identity, so entries are taken one by one until none is left.
  for (;;) {
    auto Waiting = UnmatchedRefs.find(Identity);
    if (Waiting == UnmatchedRefs.end()) break;
    // Copied before the erase, which destroys the entry that holds it.
    MDObjectPtr Source = Waiting->second;
    // Erased before the null test below: an entry with a null source would otherwise be found
    // again on every turn and the loop would not end.
    UnmatchedRefs.erase(Waiting);
    if (!Source) continue;
    if (Source->GetLink()) EmitDiagnostic("Internal error - Object in UnmatchedRefs but already linked!");
    Source->LinkedObject = Object;
    if (RefKind(*Source) == RefStrong) Strong = true;
  }
  return Strong;
}

void Partition::AddMetadata(const MDObjectPtr &NewObject) { AddSets(NewObject, false); }

// First pass for one set read from a file. A flat set has no child objects to walk, so its
// identities come through FlatTargets, each a pointer to 16 bytes; any other set goes through
// AddSets. No reference is resolved here: LinkReadSets must run after the last set.
void Partition::AddReadSet(const MDObjectPtr &Set, const std::vector<const UInt8 *> &FlatTargets) {
  if (!Set->Children.IsFlat()) {
    AddSets(Set, true);
    return;
  }
  AllMetadata.push_back(Set);
  for (const UInt8 *Identity : FlatTargets) RefTargets.insert(std::make_pair(UUID(Identity), Set));
}

// Second pass, run when every set has its identity in RefTargets, so that a reference finds its
// target whether that came earlier or later in the file. Strongly referenced sets are collected
// first and the top-level list is built from the rest, in the order read: if A, B and C were read
// and A strongly references B, the list becomes A, C.
void Partition::LinkReadSets() {
  std::vector<const MDObject *> Strong;
  // Most sets of a large header are the target of one strong reference.
  Strong.reserve(AllMetadata.size());
  // From here on LinkItem also notes the strong targets it finds in this vector.
  StrongLinks = &Strong;
  auto Find = [this](const UInt8 *Identity) -> MDObject * {
    auto Target = RefTargets.find(UUID(Identity));
    return Target == RefTargets.end() ? nullptr : Target->second.GetPtr();
  };
  for (const MDObjectPtr &Set : AllMetadata) {
    // A flat set whose sources all name sets stays flat; any other is linked item by item.
    if (Set->Children.IsFlat() && Set->LinkFlatSources(Find, Strong)) continue;
    LinkChildRefs(Set);
  }
  // The vector ends with this call, so the pointer to it must not stay set.
  StrongLinks = nullptr;
  // The binary search below needs sorted addresses. A set with several strong references appears
  // several times, which does not disturb it.
  std::sort(Strong.begin(), Strong.end());
  for (const MDObjectPtr &Set : AllMetadata)
    if (!std::binary_search(Strong.begin(), Strong.end(), Set.GetPtr())) AppendTopLevel(Set);
}

// Records NewObject, and the sets reachable from it by strong links already made, in AllMetadata
// and RefTargets. With Deferred set it stops there and leaves the rest to LinkReadSets. Otherwise
// each set, once its linked sets are done, goes on the top-level list unless strongly referenced,
// and has its own references resolved.
void Partition::AddSets(const MDObjectPtr &NewObject, bool Deferred) {
  if (!NewObject) return;

  // Sets linked in memory are added with the set that links them, depth first, on a stack of
  // our own: a chain of any length cannot exhaust the call stack, and a set seen before in
  // this call is not entered again, so cycles end.
  std::vector<AddFrame> &Stack = AddStack;
  // The stack is a member shared by all calls, so nothing called from the loop may enter AddSets
  // again.
  Stack.clear();
  std::unordered_set<const MDObject *> Seen;

  auto Enter = [&](const MDObjectPtr &Object) {
    AllMetadata.push_back(Object);
    // The inner iterator is only a placeholder until InInner becomes true.
    Stack.push_back(AddFrame{Object, Object->Children.begin(), false, MDObjectChildList::const_iterator(), false});
  };
  Enter(NewObject);

  while (!Stack.empty()) {
    // Top refers to an entry of the vector, which entering another set may reallocate. The link
    // found is therefore carried out of this scope in Next and followed only when Top is gone.
    MDObjectPtr Next;
    {
      AddFrame &Top = Stack.back();
      const MDObjectChildList &Children = Top.Object->Children;
      while (!Next && Top.Child != Children.end()) {
        const MDObjectPtr &Item = Top.Child->second;
        if (!Item) {
          ++Top.Child;
          continue;
        }
        // An item with children of its own, such as an array of references, is scanned by a second
        // cursor. Child stays on that item until the inner cursor reaches the end.
        if (Top.InInner) {
          if (Top.Inner == Item->Children.end()) {
            Top.InInner = false;
            ++Top.Child;
            continue;
          }
          const MDObjectPtr &Element = Top.Inner->second;
          // Moved on before the link is followed, so that the scan resumes with the next element
          // when this frame is on top again.
          ++Top.Inner;
          if (!Element) continue;
          if (RefKind(*Element) == RefStrong) {
            Next = Element->GetLink();
          } else if (!Element->Children.empty()) {
            EmitDiagnostic("Internal error for object %s - Cannot process nesting > 2 in AddMetadata()\n",
                           FullName(*Element).c_str());
          }
          continue;
        }
        const Int32 Kind = RefKind(*Item);
        if (Kind == RefTarget) {
          if (TakeTarget(Top.Object, Item)) Top.StronglyTargeted = true;
        } else if (Kind == RefStrong) {
          Next = Item->GetLink();
        } else if (!Item->Children.empty()) {
          Top.InInner = true;
          Top.Inner = Item->Children.begin();
          continue;
        }
        // Also reached when a link was found, so the same item is not followed twice after the
        // linked set is done.
        ++Top.Child;
      }
    }

    if (Next) {
      // Filled only once a link is followed: most sets link nothing when they are added.
      if (Seen.empty()) Seen.insert(NewObject.GetPtr());
      // A set seen before is not entered again, but this further strong link still takes it off
      // the top-level list. In a cycle where A links B and B links A, starting from A, the removal
      // of A finds nothing yet; B is removed when it is finished, and A, finished last, stays as
      // the top-level set.
      if (Seen.insert(Next.GetPtr()).second)
        Enter(Next);
      else
        RemoveTopLevel(Next.GetPtr());
      continue;
    }

    // The object and its flag are copied because the pop destroys the frame.
    MDObjectPtr Done = Stack.back().Object;
    const bool StronglyTargeted = Stack.back().StronglyTargeted;
    Stack.pop_back();
    if (Deferred) continue;
    // Listed before its references are resolved, so that a strong reference from the set to itself
    // can take it off again.
    if (!StronglyTargeted) AppendTopLevel(Done);
    LinkChildRefs(Done);
    // The set that linked this one holds a strong reference to it.
    if (!Stack.empty()) RemoveTopLevel(Done.GetPtr());
  }
}

// Resolves one reference item by the 16 bytes of its value; items of other kinds are passed over.
// When the target is not known yet, the item waits in UnmatchedRefs until TakeTarget meets that
// identity. A strong reference also takes its target off the top-level list, a weak or global one
// does not.
void Partition::LinkItem(const MDObject &Owner, const MDObjectPtr &Item) {
  const Int32 Kind = RefKind(*Item);
  if (Kind != RefStrong && Kind != RefWeak && Kind != RefGlobal) return;
  if (!Item->Value) {
    // A global reference may go without a value, so only the other two kinds are reported.
    if (Kind != RefGlobal)
      EmitDiagnostic("Metadata Object \"%s/%s\" should be a reference source (a UUID), but has no valid value\n",
                     Owner.Name.c_str(), Item->Name.c_str());
    return;
  }
  DataChunkPtr Bytes = Item->Value->Serialise();
  if (Bytes->GetSize() != KeySize) {
    if (Kind == RefGlobal)
      EmitDiagnostic("Metadata Object \"%s/%s\" should be a global reference (a UL or UUID), but has size %u\n",
                     Owner.Name.c_str(), Item->Name.c_str(), Bytes->GetSize());
    else
      EmitDiagnostic("Metadata Object \"%s/%s\" should be a reference source (a UUID), but has size %u\n",
                     Owner.Name.c_str(), Item->Name.c_str(), Bytes->GetSize());
    return;
  }
  const UUID Identity = IdentityOf(*Bytes);
  auto Target = RefTargets.find(Identity);
  if (Target == RefTargets.end()) {
    UnmatchedRefs.insert(std::make_pair(Identity, Item));
    return;
  }
  Item->LinkedObject = Target->second;
  if (Kind != RefStrong) return;
  RemoveTopLevel(Target->second.GetPtr());
  // During LinkReadSets the top-level list is not built yet, so removing the target from it is not
  // enough: it is noted here to be left out later.
  if (StrongLinks) StrongLinks->push_back(Target->second.GetPtr());
}

// Resolves the references among the object's items at every depth. It goes down through children
// only and does not follow links into other sets.
void Partition::LinkChildRefs(const MDObjectPtr &Object) {
  if (!Object) return;
  // Every depth, in child order, without nesting calls.
  auto &Stack = LinkStack;
  Stack.clear();
  Stack.emplace_back(Object.GetPtr(), Object->Children.begin());
  while (!Stack.empty()) {
    const MDObject *Owner = Stack.back().first;
    MDObjectChildList::const_iterator &It = Stack.back().second;
    if (It == Owner->Children.end()) {
      Stack.pop_back();
      continue;
    }
    MDObjectPtr Item = It->second;
    // Stepped past before the push below, after which the reference It is not used again, since a
    // growing stack may move its entries.
    ++It;
    if (!Item) continue;
    // An item linked already, in memory or by TakeTarget, keeps its link.
    if (!Item->GetLink()) LinkItem(*Owner, Item);
    if (!Item->Children.empty()) Stack.emplace_back(Item.GetPtr(), Item->Children.begin());
  }
}

// The position just after the partition pack, or -1 when its location or length gives none. A pack
// at 1000 with a 4-byte length field and a value of 120 bytes ends at 1000 + 16 + 4 + 120 = 1140.
// The file is left where the value begins, so callers must seek to the result. Object and File
// must not be null.
Position Partition::PackEnd(const MXFFilePtr &File) {
  const Int64 PackStart = Object->AbsoluteLocation();
  Position AfterKey;
  if (PackStart < 0 || !CheckedAdd(PackStart, KeySize, &AfterKey)) return -1;
  File->Seek(AfterKey);
  const Length PackLength = File->ReadBERLength();
  const Position Here = File->Tell();
  Position End;
  if (PackLength < 0 || Here < 0 || !CheckedAdd(Here, PackLength, &End)) return -1;
  return End;
}

UInt64 Partition::ReadMetadata() {
  if (!Object) return 0;
  // A negative count turns into a huge unsigned one, which the size limit in ReadMetadataFrom
  // refuses.
  const UInt64 HeaderBytes = static_cast<UInt64>(Object->GetInt64ByUL(PartitionMetadata_HeaderByteCount_UL));
  if (HeaderBytes == 0) return 0;
  MXFFilePtr File(Object->File);
  if (!File) {
    EmitDiagnostic("Call to Partition::ReadMetadata() on a partition that is not read from a file\n");
    return 0;
  }
  const Position End = PackEnd(File);
  if (End < 0) {
    ClearHeaderState();
    EmitDiagnostic("Error reading first KLV after %s at 0x%s in %s\n", Object->PathName().c_str(),
                   Hex8(Object->AbsoluteLocation()).c_str(), Object->SourceName().c_str());
    return 0;
  }
  File->Seek(End);
  return ReadMetadataFrom(File, HeaderBytes);
}

// Reads Size bytes of header metadata from the file's current position and returns the bytes used,
// with any fill before them, or 0 on failure. The bytes are taken in one read and parsed in
// memory. A damaged KLV ends the parsing but the sets before it are kept and linked; only running
// out of the object budget discards everything.
UInt64 Partition::ReadMetadataFrom(const MXFFilePtr &File, UInt64 Size) {
  ClearHeaderState();
  if (Size == 0 || !File) return 0;

  Position Start = File->Tell();
  ULPtr FirstKey = File->ReadKeyUL();
  // The first key is read only to see whether a fill item stands before the metadata; without one
  // the length counts as 0.
  const Length FillLength = FirstKey && IsFillKey(*FirstKey) ? File->ReadBERLength() : 0;
  const Position AfterFillLength = File->Tell();
  Position FillEnd;
  if (!FirstKey || FillLength < 0 || AfterFillLength < 0 || !CheckedAdd(AfterFillLength, FillLength, &FillEnd)) {
    EmitDiagnostic("Error reading first KLV after %s at 0x%s in %s\n", Object->PathName().c_str(),
                   Hex8(Object->AbsoluteLocation()).c_str(), Object->SourceName().c_str());
    return 0;
  }
  UInt64 Fill = 0;
  // The fill is not part of Size, so it moves Start instead of using up the count. A fill at 1140
  // with a 4-byte length field and 364 value bytes gives Fill = 16 + 4 + 364 = 384 and Start =
  // 1524.
  if (IsFillKey(*FirstKey)) {
    Fill = static_cast<UInt64>(FillEnd - Start);
    Start = FillEnd;
  }

  if (Size >= ReadSizeLimit) {
    EmitDiagnostic("Maximum read size on this platform is 4Gbytes - However, requested to read metadata at 0x%s "
                   "which has size of 0x%s\n",
                   Hex8(Start).c_str(), Hex8(static_cast<Int64>(Size)).c_str());
    return 0;
  }

  File->Seek(Start);
  // ReadChunk allocates no more than the file holds, whatever the pack claims.
  DataChunkPtr Header = File->ReadChunk(static_cast<UInt32>(Size));
  const UInt64 Got = Header->GetSize();
  if (Got < Size)
    EmitDiagnostic("Header Metadata starting at 0x%s should contain 0x%s bytes, but only 0x%s could be read\n",
                   Hex8(Start).c_str(), Hex8(static_cast<Int64>(Size)).c_str(), Hex8(static_cast<Int64>(Got)).c_str());

  const UInt8 *Bytes = Header->GetData();
  const UInt64 Allowed = std::min(MaxHeaderObjects, Got * HeaderObjectsPerByte + HeaderObjectsSpare);
  ObjectBudget Budget(Allowed);
  UInt64 Remaining = Got;
  UInt64 Consumed = 0;
  const std::string &FileName = File->Name;
  auto Here = [&]() { return Hex8(Start + static_cast<Int64>(Consumed)); };

  // The identities found while one flat set is read, handed over with that set.
  std::vector<const UInt8 *> Targets;
  while (Remaining != 0) {
    if (Remaining < KeySize) {
      EmitDiagnostic("Less than 16-bytes of header metadata available after reading 0x%s bytes at 0x%s in file "
                     "\"%s\"\n",
                     Hex8(static_cast<Int64>(Consumed)).c_str(), Here().c_str(), FileName.c_str());
      break;
    }
    // Kept so that the size of key and length together can be given with the set: 17 bytes with a
    // one-byte length, up to 25 with the longest one.
    const UInt64 KLVStart = Consumed;
    MDObjectPtr NewObject = MDObject::FromKey(UL(Bytes + Consumed));
    Consumed += KeySize;
    Remaining -= KeySize;

    if (Remaining == 0) {
      EmitDiagnostic("Incomplete BER length at 0x%s in file \"%s\"\n", Here().c_str(), FileName.c_str());
      break;
    }
    const UInt8 First = Bytes[Consumed];
    Consumed++;
    Remaining--;
    UInt64 ValueLength = First;
    bool TooLong = false;
    if (First >= 0x80) {
      // The low seven bits count the length bytes that follow: 83 00 01 2C means three bytes and a
      // length of 300. A first byte of 80 has none and gives a length of 0.
      const UInt32 Count = First & 0x7F;
      if (Count > 8) {
        // As MXFFile::ReadBERLength: no length takes more than 8 bytes.
        EmitDiagnostic("BER length of %u bytes in file \"%s\" at 0x%s is not supported\n", Count, FileName.c_str(),
                       Here().c_str());
        break;
      }
      if (Remaining < Count) {
        EmitDiagnostic("Incomplete BER length at 0x%s in \"%s\"\n", Here().c_str(), FileName.c_str());
        break;
      }
      // Up to 8 length bytes: anything past 32 bits is over the limit.
      ValueLength = 0;
      // Leading zero bytes are accepted, so 00 00 00 00 00 00 01 00 gives 256. The loop stops at
      // the first value past 32 bits, while the position still moves past all the length bytes.
      for (UInt32 i = 0; i < Count && !TooLong; i++) {
        ValueLength = (ValueLength << 8) | Bytes[Consumed + i];
        TooLong = ValueLength > 0xFFFFFFFFu;
      }
      Consumed += Count;
      Remaining -= Count;
    }
    if (TooLong) {
      EmitDiagnostic("Current implementation KLV size limit of 0xffffffff bytes exceeded at 0x%s in file \"%s\"\n",
                     Here().c_str(), FileName.c_str());
      break;
    }
    if (ValueLength > Remaining) {
      EmitDiagnostic("KLV length is %s but available data size is only %s after reading 0x%s of header metadata "
                     "at 0x%s in \"%s\"\n",
                     UInt64ToText(ValueLength).c_str(), UInt64ToText(Remaining).c_str(),
                     Hex8(static_cast<Int64>(Consumed)).c_str(), Here().c_str(), FileName.c_str());
      // The last set is read from the bytes there are; Remaining then falls to 0 and the loop
      // ends.
      ValueLength = Remaining;
    }
    const UInt32 ValueSize = static_cast<UInt32>(ValueLength);
    const UInt8 *Value = Bytes + Consumed;

    // Only the first primer is taken. Each set is read with the primer known at that moment, so
    // sets that stand before it are read without one.
    if (!HeaderPrimer && NewObject->Name == "Primer") {
      HeaderPrimer = new Primer();
      HeaderPrimer->ReadValue(Value, ValueSize);
      // The KLV's own length says where the next set starts, even when the primer's entries
      // end earlier: trailing bytes are no set.
    } else if (NewObject->IsTypeOrDerived(KLVFill_UL)) {
      // Nothing to keep.
    } else {
      // A KLV without a value has nothing to read but is still recorded as a set.
      if (ValueSize != 0) {
        NewObject->SetFileSource(File, Start + static_cast<Int64>(KLVStart), static_cast<UInt32>(Consumed - KLVStart));
        NewObject->ReadValueKeeping(Header, Value, ValueSize, HeaderPrimer, false, &Targets);
      }
      AddReadSet(NewObject, Targets);
      // Without this the next set would be recorded under the identities of this one as well.
      Targets.clear();
    }
    if (Budget.Spent()) break;
    Consumed += ValueSize;
    Remaining -= ValueSize;
  }
  // Linking makes the children of flat sets whose references wait: counted like the rest.
  if (!Budget.Spent()) LinkReadSets();
  // Half a graph is not kept: the state is emptied and the caller gets 0, as for a header that
  // could not be read.
  if (Budget.Spent()) {
    EmitDiagnostic("Header metadata at 0x%s makes more than %s objects from 0x%s bytes; it is not read\n",
                   Hex8(Start).c_str(), UInt64ToText(Allowed).c_str(), Hex8(static_cast<Int64>(Got)).c_str());
    ClearHeaderState();
    return 0;
  }
  return Fill + Consumed;
}

// Finds the index bytes after the pack, an optional fill and the header metadata. With a pack
// ending at 1140, a fill of 384 bytes and 16384 header bytes, they start at 17908. The result is
// an empty list, not null, when there is no index or it cannot be reached.
MDObjectListPtr Partition::ReadIndex() {
  MDObjectListPtr Empty = new MDObjectList();
  if (!Object) return Empty;
  const UInt64 IndexBytes = static_cast<UInt64>(Object->GetInt64ByUL(PartitionMetadata_IndexByteCount_UL));
  if (IndexBytes == 0) return Empty;
  MXFFilePtr File(Object->File);
  if (!File) {
    EmitDiagnostic("Call to Partition::ReadIndex() on a partition that is not read from a file\n");
    return Empty;
  }
  const UInt64 HeaderBytes = static_cast<UInt64>(Object->GetInt64ByUL(PartitionMetadata_HeaderByteCount_UL));
  Position Here = PackEnd(File);
  ULPtr Key;
  if (Here >= 0) {
    File->Seek(Here);
    Key = File->ReadKeyUL();
  }
  if (!Key) {
    EmitDiagnostic("Error reading first KLV after %s at 0x%s in %s\n", Object->PathName().c_str(),
                   Hex8(Object->AbsoluteLocation()).c_str(), Object->SourceName().c_str());
    return Empty;
  }
  MDOTypePtr KeyClass = MDOType::FindByUL(Key);
  if (KeyClass && KeyClass->DerivesFromUL(KLVFill_UL)) {
    const Length FillLength = File->ReadBERLength();
    const Position AfterLength = File->Tell();
    Position FillEnd;
    if (FillLength >= 0 && AfterLength >= 0 && CheckedAdd(AfterLength, FillLength, &FillEnd)) Here = FillEnd;
  }
  Position IndexStart;
  if (!CheckedAdd(Here, HeaderBytes, &IndexStart)) {
    EmitDiagnostic("Error reading IndexTableSegment at 0x%s in %s\n", Hex8(Here).c_str(), File->Name.c_str());
    return Empty;
  }
  File->Seek(IndexStart);
  return ReadIndexFrom(File, IndexBytes);
}

// Size covers the fill items between segments as well as the segments. A KLV of any other kind
// ends the reading, and the segments found before it are returned.
MDObjectListPtr Partition::ReadIndexFrom(const MXFFilePtr &File, UInt64 Size) {
  MDObjectListPtr Segments = new MDObjectList();
  if (!File) return Segments;
  while (Size != 0) {
    const Position Start = File->Tell();
    // The entry arrays stay bytes: index tables take them from there.
    MDObjectPtr Segment = ReadObjectFromFile(File, PrimerPtr(), true);
    if (!Segment) {
      EmitDiagnostic("Error reading IndexTableSegment at 0x%s in %s\n", Hex8(Start).c_str(), File->Name.c_str());
      break;
    }
    if (Segment->Name == "IndexTableSegment" || Segment->Name == "V10IndexTableSegment") {
      Segments->push_back(Segment);
    } else if (!Segment->IsTypeOrDerived(KLVFill_UL)) {
      EmitDiagnostic("Expected to find an IndexTableSegment - found %s at %s\n", Segment->PathName().c_str(),
                     Segment->SourceLocationText().c_str());
      break;
    }
    const Position End = File->Tell();
    // A KLV that does not move the file forward would repeat without end, and one that reaches
    // past Size would make the unsigned subtraction wrap.
    if (End <= Start || static_cast<UInt64>(End - Start) > Size) break;
    Size -= static_cast<UInt64>(End - Start);
  }
  return Segments;
}

// The key is read first because the partition's object is made from it. Start is passed on since
// the file already stands past the key when the value is read. The kind of key is not checked
// here, so the caller must stand on a partition pack.
PartitionPtr ReadPartitionFromFile(const MXFFilePtr &File, const PrimerPtr &UsePrimer) {
  if (!File) return nullptr;
  const Position Start = File->Tell();
  ULPtr Key = File->ReadKeyUL();
  if (!Key) return nullptr;
  PartitionPtr Result = new Partition(MDObject::SharedLabel(*Key));
  ReadObjectValueFromFile(File, Start, *Result->Object, UsePrimer, false);
  return Result;
}

PartitionPtr MXFFile::ReadPartition() { return ReadPartitionFromFile(MXFFilePtr(this), PrimerPtr()); }

} // namespace mxfcore

namespace mxfcore {

// Top-level sets are tried first. The second search goes by class name over all sets, and so also
// reaches a Preface that some set strongly references. The first match decides, even when Parse
// gives null for it.
MetadataPtr Partition::BuildMetadata() {
  for (const MDObjectPtr &Set : TopLevelMetadata)
    if (Set && Set->IsTypeOrDerived(Preface_UL)) return Metadata::Parse(Set);
  for (const MDObjectPtr &Set : AllMetadata)
    if (Set && Set->ObjectClass && Set->ObjectClass->DerivesFromName("Preface")) return Metadata::Parse(Set);
  return nullptr;
}

} // namespace mxfcore

// The essence element cursor.
namespace mxfcore {

namespace {

// Count bytes past From, or 0 when From is no element position, Count is negative (a byte
// count above 2^63 read as Int64) or the sum passes the limit. Every step of the walk goes
// through here, so a crafted length can neither wrap a position nor stand still.
Position PositionBeyond(Position From, Int64 Count) {
  // A From of 0 gives 0 again, so calls can be nested and tested once at the end, as in
  // SeekEssence. Comparing with MaxPosition - From avoids an addition that could overflow.
  if (From <= 0 || From > MaxPosition || Count < 0 || Count > MaxPosition - From) return 0;
  return From + Count;
}

// The 16 key bytes at the file's position, without a label object: the walk reads several keys
// per element.
bool ReadKey(MXFFile &File, UInt8 (&Key)[16]) { return File.ReadBytes(Key, 16) == 16; }

} // namespace

// Gives Pos itself when no fill stands there, else the position after that one fill item: a fill
// at 5000 with a 4-byte length field and 236 value bytes gives 5256. The result is 0 when a
// partition pack or no full key follows. A Pos of 0 gives 0, so a failed step can be passed
// straight in.
Position Partition::SkipFiller(Position Pos) {
  if (Pos <= 0 || Pos > MaxPosition || !Object || (ElementLimit && Pos >= ElementLimit)) return 0;
  MXFFilePtr File(Object->File);
  if (!File) return 0;
  File->Seek(Pos);
  UInt8 Key[16];
  if (!ReadKey(*File, Key)) return 0;
  if (!IsFillKey(Key)) return IsPartitionPackKey(Key) ? 0 : Pos;
  const Length FillLength = File->ReadBERLength();
  const Position Here = PositionBeyond(File->Tell(), FillLength);
  if (Here <= Pos || File->Seek(Here) != 0) return 0;
  if (!ReadKey(*File, Key) || IsPartitionPackKey(Key)) return 0;
  return Here;
}

// The position after the KLV at Pos, or 0 when the partition ends there. The result may be a fill
// item, which is why NextElement passes it on to SkipFiller.
Position Partition::SkipElement(Position Pos) {
  if (Pos <= 0 || Pos > MaxPosition || !Object) return 0;
  MXFFilePtr File(Object->File);
  if (!File) return 0;
  File->Seek(Pos);
  UInt8 Key[16];
  if (!ReadKey(*File, Key)) return 0;
  const Length ValueLength = File->ReadBERLength();
  const Position Here = PositionBeyond(File->Tell(), ValueLength);
  // The first test also catches the 0 that PositionBeyond gives for a bad length. An ElementLimit
  // of 0 means that no limit is known.
  if (Here <= Pos || (ElementLimit && Here >= ElementLimit) || File->Seek(Here) != 0) return 0;
  if (!ReadKey(*File, Key) || IsPartitionKey(Key)) return 0;
  return Here;
}

// Puts the cursor on the first element and returns false when there is none. FileRIP should be
// filled before the call: with no later partition listed in it, only a partition key or the end of
// the file stops the walk.
bool Partition::StartElements() {
  CurrentElementPos = 0;
  MXFFilePtr File = Object ? MXFFilePtr(Object->File) : MXFFilePtr();
  if (!File) {
    NextElementPos = 0;
    EmitDiagnostic("Call to Partition::StartElements() on a non-file partition\n");
    return false;
  }
  const Int64 HeaderBytes = Object->GetInt64ByUL(PartitionMetadata_HeaderByteCount_UL);
  const Int64 IndexBytes = Object->GetInt64ByUL(PartitionMetadata_IndexByteCount_UL);
  auto Next = File->FileRIP.upper_bound(Object->AbsoluteLocation());
  ElementLimit = Next == File->FileRIP.end() ? 0 : Next->first;
  const Position End = PackEnd(File);
  NextElementPos = End > 0 ? SkipFiller(End) : 0;
  // Fill may follow the pack, the header metadata and the index, and neither byte count includes
  // the fill before it, so it is skipped after each part. A count of 0 leaves the position
  // unchanged, and a negative one ends the search with 0.
  if (NextElementPos) NextElementPos = SkipFiller(PositionBeyond(NextElementPos, HeaderBytes));
  if (NextElementPos) NextElementPos = SkipFiller(PositionBeyond(NextElementPos, IndexBytes));
  return NextElementPos != 0;
}

// Returns the element under the cursor and moves the cursor to the one after it. At the end both
// positions are 0 and stay so, and further calls keep returning null.
KLVObjectPtr Partition::NextElement() {
  CurrentElementPos = NextElementPos;
  MXFFilePtr File = Object ? MXFFilePtr(Object->File) : MXFFilePtr();
  // The element's key and length first, then the step to the next one: the read-ahead then
  // moves forward only, instead of going back from the next key to this one.
  KLVObjectPtr Element;
  if (File && CurrentElementPos != 0) {
    File->Seek(CurrentElementPos);
    Element = File->ReadKLVHeader();
  }
  NextElementPos = SkipFiller(SkipElement(CurrentElementPos));
  if (!File) {
    EmitDiagnostic("Call to Partition::StartElements() on a non-file partition\n");
    return nullptr;
  }
  // The file stands where the value begins, as after reading the key and length.
  if (Element) File->Seek(CurrentElementPos + Element->GetKLSize());
  return Element;
}

// Does the work of NextElement for any position, without making an object or moving the cursor; it
// still relies on the ElementLimit from StartElements. True means that the key and length at Pos
// were read, and Out.Next is 0 when no element follows.
bool Partition::StepElement(Position Pos, ElementStep &Out) {
  MXFFilePtr File = Object ? MXFFilePtr(Object->File) : MXFFilePtr();
  Out.Next = 0;
  if (!File || Pos == 0) return false;
  File->Seek(Pos);
  if (!ReadKey(*File, Out.Key)) return false;
  Out.ValueLength = File->ReadBERLength();
  if (Out.ValueLength < 0) return false;
  Out.KLSize = static_cast<Int32>(File->Tell() - Pos);
  // SkipElement, then SkipFiller, on the keys read once.
  if (Pos < 0 || Pos > MaxPosition) return true;
  // From here on a failure only means that there is no next element: the one at Pos has been read,
  // so the result stays true.
  const Position Here = PositionBeyond(File->Tell(), Out.ValueLength);
  UInt8 Key[16];
  if (Here <= Pos || (ElementLimit && Here >= ElementLimit) || File->Seek(Here) != 0) return true;
  if (!ReadKey(*File, Key) || IsPartitionKey(Key)) return true;
  if (!IsFillKey(Key)) {
    Out.Next = Here;
    return true;
  }
  const Length FillLength = File->ReadBERLength();
  const Position Beyond = PositionBeyond(File->Tell(), FillLength);
  if (Beyond <= Here || File->Seek(Beyond) != 0) return true;
  if (ReadKey(*File, Key) && !IsPartitionPackKey(Key)) Out.Next = Beyond;
  return true;
}

// Puts the file just after the header and index bytes and leaves the cursor alone. Unlike
// StartElements it skips only the fill behind the pack, so the file may stand on a fill item or on
// the next partition.
bool Partition::SeekEssence() {
  MXFFilePtr File = Object ? MXFFilePtr(Object->File) : MXFFilePtr();
  if (!File) {
    EmitDiagnostic("Call to Partition::SeekEssence() on a non-file partition\n");
    return false;
  }
  const Int64 HeaderBytes = Object->GetInt64ByUL(PartitionMetadata_HeaderByteCount_UL);
  const Int64 IndexBytes = Object->GetInt64ByUL(PartitionMetadata_IndexByteCount_UL);
  const Position End = PackEnd(File);
  const Position Start = End > 0 ? SkipFiller(End) : 0;
  if (Start == 0) return false;
  const Position Essence = PositionBeyond(PositionBeyond(Start, HeaderBytes), IndexBytes);
  if (Essence == 0) return false;
  File->Seek(Essence);
  return true;
}

} // namespace mxfcore
