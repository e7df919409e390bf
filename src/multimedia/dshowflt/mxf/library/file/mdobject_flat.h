// The state of an object that keeps its value's bytes and makes its children only when they
// are asked for: a local set of fixed-size items, or a pack of them, read from a file.
#pragma once

#include "mdobject.h"

#include <utility>
#include <vector>

namespace mxfcore {

struct FlatValue {
  FlatValue(MDObject *Of, UInt32 Children) : Owner(Of), ChildCount(Children) {}

  MDObject *Owner;
  // The value's bytes, kept alive by Holder; none for a pack made from its class and never
  // read, whose children are its class defaults.
  DataChunkPtr Holder;
  const UInt8 *Bytes = nullptr;
  UInt32 Size = 0;
  PrimerPtr UsePrimer;
  // The children the read makes: a set's items of a length above 0, a pack's labelled classes.
  UInt32 ChildCount;
  // Links of reference sources found while flat, by the source's place in a walk of the
  // children, each followed by its own children; in that order.
  std::vector<std::pair<UInt32, MDObjectParent>> Links;
};

} // namespace mxfcore
