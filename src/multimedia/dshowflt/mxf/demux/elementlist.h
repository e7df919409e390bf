// The elements of one partition as its walk finds them, listed once for all the pins that play
// it: position, key, length and where the walk goes on, in file order. It grows as pins reach
// its end, so a pin steps from its element to its next one in memory instead of reading the
// keys and lengths of every other pin's elements again. It is a window: past MaxListed entries
// its older half goes, and a pin off the list steps with the partition's own cursor.
#pragma once

#include "file/partition.h"

#include <vector>

struct ListedElement {
  mxfcore::Int64 Position = 0;
  mxfcore::Int64 ValueLength = 0;
  // Where the walk goes on after it; 0 where it ends.
  mxfcore::Int64 Next = 0;
  mxfcore::UInt32 TrackNumber = 0;
  // Its key in the list's keys.
  mxfcore::UInt16 Key = 0;
  mxfcore::UInt8 KLSize = 0;
};

class ElementList {
public:
  // The element at Position as Part's NextElement would hand it out: found in the list, or
  // listed on from its end when the walk comes there within a few steps. Null when the list
  // does not hold it (the caller steps with the partition's cursor then).
  const ListedElement *Find(mxfcore::Partition &Part, mxfcore::Int64 Position);
  // The list started anew at Position (the walk from any position is the one the partition's
  // cursor makes from there), with the element there; null where the walk gives none.
  const ListedElement *StartAt(mxfcore::Partition &Part, mxfcore::Int64 Position);
  // Whether Position lies past every listed element (a pin that seeked ahead).
  bool IsAhead(mxfcore::Int64 Position) const { return Entries.empty() || Position > Entries.back().Position; }
  const mxfcore::ULPtr &KeyOf(const ListedElement &Element) const { return Keys[Element.Key]; }
  // Every entry given back; the list starts anew at the next Find.
  void Clear();
  size_t Size() const { return Entries.size(); }

  // Elements listed on this thread so far: with the KLV handles made, what the pins' walks
  // visited.
  static mxfcore::UInt64 ListedOnThisThread();

  // Entries kept at most, steps listed on for one Find at most, and kinds of key in one list.
  static const size_t MaxListed = 65536;
  static const int MaxReach = 64;
  static const size_t MaxKeys = 256;

private:
  const ListedElement *Search(mxfcore::Int64 Position);
  // One more entry at Tail; false where the walk gives no element there.
  bool ListNext(mxfcore::Partition &Part);
  std::vector<ListedElement> Entries;
  std::vector<mxfcore::ULPtr> Keys;
  // Where the next entry goes (0: not started, or the walk has ended).
  mxfcore::Int64 Tail = 0;
  bool Ended = false;
  // The partition's limit the entries were listed with.
  mxfcore::Int64 Limit = 0;
  size_t Hint = 0;
};
