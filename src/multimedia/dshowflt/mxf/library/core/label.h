// Named label constants with an optional mask, found by exact or best masked match.
#pragma once

#include "identifier.h"
#include "refcount.h"

#include <map>
#include <string>

namespace mxfcore {

class Label;
typedef SmartPtr<Label> LabelPtr;

class Label : public RefCount<Label> {
public:
  // Mask may be null: no mask.
  Label(const std::string &LabelName, const std::string &LabelDetail, const UInt8 *ValueBytes,
        const UInt8 *MaskBytes);
  ~Label() override {}

  // Masked labels are always added; an unmasked one is refused (false) when its value is taken.
  static bool Define(const std::string &LabelName, const std::string &LabelDetail, const ULPtr &LabelValue,
                     const UInt8 *MaskBytes = nullptr);
  // The exact label of that value, else the matching masked label with the fewest mask bits
  // (the last defined of equals); null when none matches.
  static LabelPtr FindByUL(const UL &Value);

  UL Value;
  UInt8 Mask[16];
  bool HasMask;
  std::string Name;
  std::string Detail;
};

std::map<UL, LabelPtr> &ExactLabels();
std::multimap<UL, LabelPtr> &MaskedLabels();

} // namespace mxfcore
