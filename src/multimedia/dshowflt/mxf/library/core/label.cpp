/*
 * Keeps named labels in two registries, one for exact values and one for values with a mask, and
 * finds the best match for a given label. Define fills them; FindByUL tries the exact registry
 * first and walks the masked one only when that fails.
 */
#include "label.h"

#include <cstring>

namespace mxfcore {

// Built on the first call, so a definition made during static initialisation elsewhere finds the
// map ready.
std::map<UL, LabelPtr> &ExactLabels() {
  static std::map<UL, LabelPtr> Labels;
  return Labels;
}

std::multimap<UL, LabelPtr> &MaskedLabels() {
  static std::multimap<UL, LabelPtr> Labels;
  return Labels;
}

Label::Label(const std::string &LabelName, const std::string &LabelDetail, const UInt8 *ValueBytes,
             const UInt8 *MaskBytes)
    : Value(ValueBytes), HasMask(MaskBytes != nullptr), Name(LabelName), Detail(LabelDetail) {
  if (MaskBytes)
    std::memcpy(Mask, MaskBytes, sizeof(Mask));
  else
    std::memset(Mask, 0, sizeof(Mask));
}

bool Label::Define(const std::string &LabelName, const std::string &LabelDetail, const ULPtr &LabelValue,
                   const UInt8 *MaskBytes) {
  if (!LabelValue) return false;
  LabelPtr New = new Label(LabelName, LabelDetail, LabelValue->GetValue(), MaskBytes);
  if (MaskBytes) {
    MaskedLabels().insert(std::make_pair(New->Value, New));
    return true;
  }
  // insert leaves an existing entry alone: the first definition of a value stays, and the refused
  // label is released with New.
  return ExactLabels().insert(std::make_pair(New->Value, New)).second;
}

namespace {
int BitCount(UInt8 Byte) {
  int Count = 0;
  for (; Byte; Byte &= static_cast<UInt8>(Byte - 1)) Count++;
  return Count;
}
} // namespace

LabelPtr Label::FindByUL(const UL &Value) {
  auto Exact = ExactLabels().find(Value);
  if (Exact != ExactLabels().end()) return Exact->second;

  const UInt8 *Wanted = Value.GetValue();
  LabelPtr Best;
  int BestWeight = 255;
  for (const auto &Entry : MaskedLabels()) {
    const Label &Candidate = *Entry.second;
    if (!Candidate.HasMask) continue;
    const UInt8 *Own = Candidate.Value.GetValue();
    bool Matches = true;
    int Weight = 0;
    for (int i = 0; i < 16; i++) {
      // A set mask bit is ignored. Own 0x01 against wanted 0x05 with mask 0x0F gives 0x04 & ~0x0F
      // = 0, a match, and adds 4 to the weight.
      if ((Own[i] ^ Wanted[i]) & ~Candidate.Mask[i]) {
        Matches = false;
        break;
      }
      Weight += BitCount(Candidate.Mask[i]);
    }
    // On equal weights the entry later in the map's order wins.
    if (Matches && Weight <= BestWeight) {
      Best = Entry.second;
      BestWeight = Weight;
    }
  }
  return Best;
}

} // namespace mxfcore
