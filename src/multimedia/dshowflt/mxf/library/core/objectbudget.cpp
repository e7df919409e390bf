#include "objectbudget.h"

#include <cstdint>

namespace mxfcore {

namespace {
thread_local UInt64 Made = 0;
thread_local UInt64 Promised = 0;
thread_local UInt64 ThreadLimit = UINT64_MAX;

// What budgets count: the objects made and those promised, never wrapping.
UInt64 Charged() { return Promised > UINT64_MAX - Made ? UINT64_MAX : Made + Promised; }
} // namespace

UInt64 ObjectsMadeOnThisThread() { return Made; }

void CountObjectMade() { Made++; }

void CountObjectsPromised(UInt64 Count) { Promised = Count > UINT64_MAX - Promised ? UINT64_MAX : Promised + Count; }

bool ObjectBudgetSpent() { return Charged() >= ThreadLimit; }

ObjectBudget::ObjectBudget(UInt64 Allowed)
    : Limit(Allowed > UINT64_MAX - Charged() ? UINT64_MAX : Charged() + Allowed), Outer(ThreadLimit) {
  if (Limit < ThreadLimit) ThreadLimit = Limit;
}

ObjectBudget::~ObjectBudget() { ThreadLimit = Outer; }

bool ObjectBudget::Spent() const { return Charged() >= Limit; }

} // namespace mxfcore
