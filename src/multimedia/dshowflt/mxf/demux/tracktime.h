// Media times of tracks and clips from edit rates and positions, in 100 ns units. Every value
// comes from the file, so each step is defined for any input: a rate without a finite positive
// value counts as 1.0, and results beyond the Int64 range are held at its ends.
#pragma once

#include "core/checkedmath.h"
#include "file/rational.h"

namespace tracktime {

// Numerator / Denominator of a set's rate item; 1.0 when the item is absent or either part is 0.
double RateOf(const mxfcore::MDObjectPtr &Set, const mxfcore::UL &RateItem);
// Doubles to times: rounds toward zero, NaN gives 0, beyond the range its nearest end.
using mxfcore::TruncateToInt64;
// Edit units at rate Rate, plus Origin, as 100 ns units.
mxfcore::Int64 TrackTime(mxfcore::Int64 Origin, mxfcore::Int64 Units, double Rate);
// A clip position Position (a double, so that a start plus a duration cannot overflow) in
// material edit units (rate MaterialRate) on a source track of rate SourceRate and origin
// SourceOrigin.
mxfcore::Int64 ClipTime(double Position, double MaterialRate, double SourceRate, mxfcore::Int64 SourceOrigin);
// Units source edit units (rate SourceRate) after the source track's origin SourceOrigin.
mxfcore::Int64 SourceTime(double Units, double SourceRate, mxfcore::Int64 SourceOrigin);

} // namespace tracktime
