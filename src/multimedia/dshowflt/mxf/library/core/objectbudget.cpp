#include "objectbudget.h"

#include <cstdint>

namespace mxfcore {

namespace {
thread_local UInt64 Made = 0;
thread_local UInt64 ThreadLimit = UINT64_MAX;
} // namespace

UInt64 ObjectsMadeOnThisThread() { return Made; }

void CountObjectMade() { Made++; }

bool ObjectBudgetSpent() { return Made >= ThreadLimit; }

ObjectBudget::ObjectBudget(UInt64 Allowed)
    : Limit(Allowed > UINT64_MAX - Made ? UINT64_MAX : Made + Allowed), Outer(ThreadLimit) {
  if (Limit < ThreadLimit) ThreadLimit = Limit;
}

ObjectBudget::~ObjectBudget() { ThreadLimit = Outer; }

bool ObjectBudget::Spent() const { return Made >= Limit; }

} // namespace mxfcore
