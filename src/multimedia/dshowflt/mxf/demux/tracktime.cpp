/*
 * Turns edit-unit positions into 100 ns times by dividing in double and truncating into the Int64
 * range. Rates are expected to come from RateOf, which keeps zero out of the divisors.
 */
#include "tracktime.h"

#include "core/checkedmath.h"

namespace tracktime {

double RateOf(const mxfcore::MDObjectPtr &Set, const mxfcore::UL &RateItem) {
  const mxfcore::Rational Rate = mxfcore::ReadRational(Set, RateItem, {1, 1});
  if (Rate.Numerator == 0 || Rate.Denominator == 0) return 1.0;
  return Rate.Value();
}

mxfcore::Int64 TrackTime(mxfcore::Int64 Origin, mxfcore::Int64 Units, double Rate) {
  // The sum in double: Origin + Units may leave the Int64 range.
  const double Sum = static_cast<double>(Origin) + static_cast<double>(Units);
  return mxfcore::TruncateToInt64(Sum / Rate * mxfcore::UnitsPerSecond);
}

mxfcore::Int64 ClipTime(double Position, double MaterialRate, double SourceRate, mxfcore::Int64 SourceOrigin) {
  // Position 50 at material rate 25 is 96,000 units at source rate 48,000; with origin 4,800 that
  // makes 2.1 s, or 21,000,000.
  return SourceTime(Position / MaterialRate * SourceRate, SourceRate, SourceOrigin);
}

mxfcore::Int64 SourceTime(double Units, double SourceRate, mxfcore::Int64 SourceOrigin) {
  return mxfcore::TruncateToInt64((Units + static_cast<double>(SourceOrigin)) / SourceRate * mxfcore::UnitsPerSecond);
}

} // namespace tracktime
