// Rational items (rates, ratios) read from a set one way. Readers differ in what an absent item
// means to them, so each call says it.
#pragma once

#include "mdobject.h"

namespace mxfcore {

// The two parts of a rational item as stored.
struct Rational {
  UInt32 Numerator = 0;
  UInt32 Denominator = 0;

  // Numerator / Denominator in double arithmetic: 0, infinite or NaN where a part is 0.
  double Value() const { return static_cast<double>(Numerator) / static_cast<double>(Denominator); }
};

// Set's item Label with both parts read as UInt32 (a part it lacks is 0); Absent when Set is
// null or has no such item.
inline Rational ReadRational(const MDObjectPtr &Set, const UL &Label, Rational Absent) {
  const MDObjectPtr Item = Set ? Set->ChildByUL(Label) : MDObjectPtr();
  if (!Item) return Absent;
  return Rational{Item->GetUIntByName("Numerator"), Item->GetUIntByName("Denominator")};
}

} // namespace mxfcore
