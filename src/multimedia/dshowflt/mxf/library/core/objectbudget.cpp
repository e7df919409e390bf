/*
 * Keeps per-thread counters of objects made and promised, which only grow, and compares their sum
 * with the tightest limit in force. Budgets nest, so they must be destroyed in reverse order of
 * creation for each to put back the limit it found.
 */
#include "objectbudget.h"

#include "checkedmath.h"

#include <cstdint>

namespace mxfcore {

namespace {
thread_local UInt64 Made = 0;
thread_local UInt64 Promised = 0;
thread_local UInt64 ThreadLimit = UINT64_MAX;

// What budgets count: the objects made and those promised, never wrapping.
UInt64 Charged() { return SaturatingAddUInt64(Made, Promised); }
} // namespace

UInt64 ObjectsMadeOnThisThread() { return Made; }

void CountObjectMade() { Made++; }

void CountObjectsPromised(UInt64 Count) { Promised = SaturatingAddUInt64(Promised, Count); }

bool ObjectBudgetSpent() { return Charged() >= ThreadLimit; }

// With 100 objects charged, allowing 50 sets the limit at 150; inside an outer limit of 120 the
// thread keeps 120, while Spent still measures against 150.
ObjectBudget::ObjectBudget(UInt64 Allowed)
    : Limit(SaturatingAddUInt64(Charged(), Allowed)), Outer(ThreadLimit) {
  if (Limit < ThreadLimit) ThreadLimit = Limit;
}

ObjectBudget::~ObjectBudget() { ThreadLimit = Outer; }

bool ObjectBudget::Spent() const { return Charged() >= Limit; }

} // namespace mxfcore
