// What reading a file costs in objects (metadata objects and typed values), counted per thread,
// and a limit on them for the read that runs now: a hostile file must not make objects far
// beyond its bytes.
#pragma once

#include "mxftypes.h"

namespace mxfcore {

// Objects and values made on this thread so far.
UInt64 ObjectsMadeOnThisThread();
void CountObjectMade();
// Objects that a value kept as bytes will make when its children are asked for: they count
// against the budget of the read that keeps it (not as made), so that a read refuses what it
// would refuse were they made now.
void CountObjectsPromised(UInt64 Count);
// True while a budget is set on this thread and used up: readers then stop.
bool ObjectBudgetSpent();

// Allows Allowed more objects from now on, until destroyed; within another budget the tighter
// limit holds.
class ObjectBudget {
public:
  explicit ObjectBudget(UInt64 Allowed);
  ~ObjectBudget();
  ObjectBudget(const ObjectBudget &) = delete;
  ObjectBudget &operator=(const ObjectBudget &) = delete;

  bool Spent() const;

private:
  UInt64 Limit;
  UInt64 Outer;
};

} // namespace mxfcore
