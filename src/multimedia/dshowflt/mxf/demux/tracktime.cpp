#include "tracktime.h"

#include "core/checkedmath.h"

namespace tracktime {

double RateOf(const mxfcore::MDObjectPtr &Set, const mxfcore::UL &RateItem) {
  mxfcore::MDObjectPtr Rate = Set ? Set->ChildByUL(RateItem) : mxfcore::MDObjectPtr();
  if (!Rate) return 1.0;
  const mxfcore::UInt32 Numerator = Rate->GetUIntByName("Numerator");
  const mxfcore::UInt32 Denominator = Rate->GetUIntByName("Denominator");
  if (Numerator == 0 || Denominator == 0) return 1.0;
  return static_cast<double>(Numerator) / static_cast<double>(Denominator);
}

mxfcore::Int64 TrackTime(mxfcore::Int64 Origin, mxfcore::Int64 Units, double Rate) {
  // The sum in double: Origin + Units may leave the Int64 range.
  const double Sum = static_cast<double>(Origin) + static_cast<double>(Units);
  return mxfcore::TruncateToInt64(Sum / Rate * mxfcore::UnitsPerSecond);
}

mxfcore::Int64 ClipTime(double Position, double MaterialRate, double SourceRate, mxfcore::Int64 SourceOrigin) {
  return SourceTime(Position / MaterialRate * SourceRate, SourceRate, SourceOrigin);
}

mxfcore::Int64 SourceTime(double Units, double SourceRate, mxfcore::Int64 SourceOrigin) {
  return mxfcore::TruncateToInt64((Units + static_cast<double>(SourceOrigin)) / SourceRate * mxfcore::UnitsPerSecond);
}

} // namespace tracktime
