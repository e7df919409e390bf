#include "elementlist.h"

#include "file/klvobject.h"

#include <algorithm>
#include <cstring>

using namespace mxfcore;

namespace {

thread_local UInt64 Listed = 0;

} // namespace

UInt64 ElementList::ListedOnThisThread() { return Listed; }

void ElementList::Clear() {
  std::vector<ListedElement>().swap(Entries);
  std::vector<ULPtr>().swap(Keys);
  Tail = 0;
  Ended = false;
  Hint = 0;
}

const ListedElement *ElementList::Search(Int64 Position) {
  // Most look-ups are the entry looked up last or the one after it.
  for (size_t i = Hint; i < Entries.size() && i < Hint + 2; i++)
    if (Entries[i].Position == Position) return &Entries[(Hint = i)];
  if (Entries.empty() || Position < Entries.front().Position || Position > Entries.back().Position) return nullptr;
  auto Found = std::lower_bound(Entries.begin(), Entries.end(), Position,
                                [](const ListedElement &E, Int64 P) { return E.Position < P; });
  if (Found == Entries.end() || Found->Position != Position) return nullptr;
  Hint = static_cast<size_t>(Found - Entries.begin());
  return &*Found;
}

bool ElementList::ListNext(Partition &Part) {
  Partition::ElementStep Step;
  if (!Part.StepElement(Tail, Step)) return false;
  // A key not seen yet in this list. A file of more kinds of element than a real one has (each
  // found by a look through the kinds) is not listed on: its pins step with the cursor.
  size_t Key = 0;
  while (Key < Keys.size() && std::memcmp(Keys[Key]->GetValue(), Step.Key, 16) != 0) Key++;
  if (Key == Keys.size()) {
    if (Keys.size() >= MaxKeys) return false;
    Keys.push_back(new UL(Step.Key));
  }
  if (Entries.size() >= MaxListed) {
    Entries.erase(Entries.begin(), Entries.begin() + MaxListed / 2);
    Hint = 0;
  }
  ListedElement Entry;
  Entry.Position = Tail;
  Entry.ValueLength = Step.ValueLength;
  Entry.Next = Step.Next;
  Entry.TrackNumber = TrackNumberOfKeyBytes(Step.Key);
  Entry.Key = static_cast<UInt16>(Key);
  Entry.KLSize = static_cast<UInt8>(Step.KLSize);
  Entries.push_back(Entry);
  Listed++;
  Tail = Step.Next;
  Ended = Tail == 0;
  return true;
}

const ListedElement *ElementList::Find(Partition &Part, Int64 Position) {
  if (Position == 0) return nullptr;
  if (Part.ElementLimit != Limit) {
    Clear();
    Limit = Part.ElementLimit;
  }
  if (const ListedElement *Found = Search(Position)) return Found;
  if (Entries.empty() && !Ended) Tail = Position;
  for (int Step = 0; Step < MaxReach && !Ended && Tail != 0 && Tail <= Position; Step++) {
    if (!ListNext(Part)) {
      // No element at the tail: the partition's cursor says why (and the walk ends there).
      Ended = true;
      return nullptr;
    }
    const ListedElement &Last = Entries.back();
    if (Last.Position == Position) {
      Hint = Entries.size() - 1;
      return &Last;
    }
  }
  return nullptr;
}

const ListedElement *ElementList::StartAt(Partition &Part, Int64 Position) {
  Clear();
  Limit = Part.ElementLimit;
  if (Position == 0) return nullptr;
  Tail = Position;
  if (ListNext(Part)) return &Entries.back();
  Ended = true;
  return nullptr;
}
