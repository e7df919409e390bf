// The state of an object that keeps its value's bytes and makes its children only when they
// are asked for: a local set of fixed-size items, or a pack of them, read from a file. One
// stands for each such set of a header, so it is kept small.
#pragma once

#include "mdobject.h"

#include <memory>
#include <utility>
#include <vector>

namespace mxfcore {

// The bytes a batch read from Size bytes takes: its header and the whole items the header
// counts and the bytes hold.
UInt32 BatchExtent(const UInt8 *Buffer, UInt32 Size);

// One child of a flat value as the read makes it: its class, its key's label and tag, where its
// value lies, and for a batch its elements (an item of one of each child class, in order).
struct FlatPart {
  const MDOType *Class = nullptr;
  const UL *Label = nullptr;
  Tag ItemTag = 0;
  UInt32 Offset = 0;
  UInt32 Size = 0;
  bool Batch = false;
  // Index entries kept as their bytes.
  bool Raw = false;
  UInt32 Count = 0;
  UInt32 ItemSize = 0;
};

class FlatValue {
public:
  FlatValue(MDObject *Of, UInt32 Children) : Owner(Of), ChildCount(Children) {}
  FlatValue(const FlatValue &) = delete;
  FlatValue &operator=(const FlatValue &) = delete;
  ~FlatValue() {
    if (Holder) Holder->Release();
    if (UsePrimer) UsePrimer->Release();
  }

  // Keeps Size bytes at Buffer, which Holder's data holds.
  void Keep(const DataChunkPtr &Chunk, const UInt8 *Buffer, UInt32 ByteCount, const PrimerPtr &ItemPrimer) {
    Chunk->AddRef();
    if (ItemPrimer) ItemPrimer->AddRef();
    if (Holder) Holder->Release();
    if (UsePrimer) UsePrimer->Release();
    Holder = Chunk.GetPtr();
    UsePrimer = ItemPrimer.GetPtr();
    Offset = static_cast<UInt32>(Buffer - Holder->GetData());
    Size = ByteCount;
  }
  // Null for a pack made from its class and never read: its children are its class defaults.
  const UInt8 *Bytes() const { return Holder ? Holder->GetData() + Offset : nullptr; }
  UInt32 ByteCount() const { return Size; }
  const Primer *ItemPrimer() const { return UsePrimer; }
  PrimerPtr ItemPrimerPtr() const { return PrimerPtr(UsePrimer); }

  // Links of reference sources found while flat, by the source's place in a walk of the
  // children, each followed by its own children; added in that order.
  void AddLink(UInt32 Ordinal, MDObject *Target) {
    if (Links == 0) {
      FirstOrdinal = Ordinal;
      FirstTarget = Target;
    } else {
      Rare().MoreLinks.emplace_back(Ordinal, MDObjectParent(Target));
    }
    Links++;
  }
  UInt32 LinkCount() const { return Links; }
  UInt32 LinkOrdinal(UInt32 i) const { return i == 0 ? FirstOrdinal : More->MoreLinks[i - 1].first; }
  const MDObjectParent &LinkTarget(UInt32 i) const { return i == 0 ? FirstTarget : More->MoreLinks[i - 1].second; }

  // A set's children as found by the first look-up of one, for the next (a set whose children
  // are looked up one by one is walked once); null before.
  std::vector<FlatPart> *Parts() const { return More && More->Found ? &More->Parts : nullptr; }
  std::vector<FlatPart> &NewParts() {
    Rare().Found = true;
    return More->Parts;
  }

  MDObject *const Owner;
  // The children the read makes: a set's items of a length above 0, a pack's labelled classes.
  const UInt32 ChildCount;
  // The read keeps index entry arrays as bytes (MDObject::ReadValue).
  bool EntriesRaw = false;

private:
  // Counted by hand: a counting pointer would double their size.
  DataChunk *Holder = nullptr;
  Primer *UsePrimer = nullptr;
  UInt32 Offset = 0;
  UInt32 Size = 0;
  UInt32 Links = 0;
  UInt32 FirstOrdinal = 0;
  MDObjectParent FirstTarget;
  // What few flat values have: links past the first, the children once looked up.
  struct Extra {
    std::vector<std::pair<UInt32, MDObjectParent>> MoreLinks;
    bool Found = false;
    std::vector<FlatPart> Parts;
  };
  std::unique_ptr<Extra> More;

  Extra &Rare() {
    if (!More) More.reset(new Extra());
    return *More;
  }
};

} // namespace mxfcore
