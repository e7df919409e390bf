// The file's Identification, read from the header metadata on each call.
#include "dmxcore.h"

#include "bstrtext.h"

#include "builtin_labels.h"

#include <cstring>

using namespace mxfcore;

// Walks the children of the Preface's Identifications list and returns Item from the first
// Identification that has it. One lacking the item is passed over, so two items asked for
// separately can come from different Identifications. Null means no metadata, no list or no holder
// of the item.
MDObjectPtr CQMMxfDmxCore::FindIdentificationItem(const UL &Item) const {
  if (!FileMetadata || !FileMetadata->Object) return nullptr;
  MDObjectPtr List = FileMetadata->Object->ChildByUL(Preface_Identifications_UL);
  if (!List) return nullptr;
  for (const auto &Entry : List->Children) {
    // The list holds references, so the Identification itself is the link's target; an empty entry
    // or one without a target is skipped.
    MDObjectPtr Target = Entry.second ? Entry.second->GetLink() : MDObjectPtr();
    if (!Target || !Target->IsTypeOrDerived(Identification_UL)) continue;
    MDObjectPtr Found = Target->ChildByUL(Item);
    if (Found) return Found;
  }
  return nullptr;
}

std::string CQMMxfDmxCore::GetIdentificationString(const UL &Item) const {
  MDObjectPtr Found = FindIdentificationItem(Item);
  return Found ? Found->GetString() : std::string();
}

std::string CQMMxfDmxCore::GetProductVersionText(const UL &Item, const char *Member) const {
  MDObjectPtr Found = FindIdentificationItem(Item);
  return Found ? Found->GetStringByName(Member) : std::string();
}

UInt32 CQMMxfDmxCore::GetProductVersionNumber(const UL &Item, const char *Member) const {
  MDObjectPtr Found = FindIdentificationItem(Item);
  return Found ? Found->GetUIntByName(Member, 0) : 0;
}

namespace {

// A file without a product version gives 0 with S_OK, which a caller cannot tell from a stored 0.
// A number above 0x7FFFFFFF comes out negative through the LONG.
HRESULT VersionNumber(const CQMMxfDmxCore &Core, const char *Member, LONG *Result) {
  if (!Result) return E_POINTER;
  *Result = static_cast<LONG>(Core.GetProductVersionNumber(Identification_ProductVersion_UL, Member));
  return S_OK;
}

} // namespace

HRESULT CQMMxfDmxCore::GetCompanyName(BSTR *Result) {
  return Utf8ToBstr(GetIdentificationString(Identification_CompanyName_UL), Result);
}

HRESULT CQMMxfDmxCore::GetProductName(BSTR *Result) {
  return Utf8ToBstr(GetIdentificationString(Identification_ProductName_UL), Result);
}

HRESULT CQMMxfDmxCore::GetProductUID(BSTR *Result) {
  return Utf8ToBstr(GetIdentificationString(Identification_ProductUID_UL), Result);
}

HRESULT CQMMxfDmxCore::GetProductVersionMajor(LONG *Result) { return VersionNumber(*this, "Major", Result); }
HRESULT CQMMxfDmxCore::GetProductVersionMinor(LONG *Result) { return VersionNumber(*this, "Minor", Result); }
HRESULT CQMMxfDmxCore::GetProductVersionPatch(LONG *Result) { return VersionNumber(*this, "Patch", Result); }
HRESULT CQMMxfDmxCore::GetProductVersionBuild(LONG *Result) { return VersionNumber(*this, "Build", Result); }

// Turns the release name into its place in Kinds counted from 1: "VersionBeta" is entry 3 and
// gives 4. A missing item or a text not in the table gives 0, still with S_OK.
HRESULT CQMMxfDmxCore::GetProductVersionRelease(LONG *Result) {
  if (!Result) return E_POINTER;
  // The order fixes the numbers callers receive, and the loop bound below repeats the table's
  // length, so a new name goes at the end and raises that bound.
  static const char *const Kinds[] = {"VersionReleased", "VersionDebug", "VersionPatched", "VersionBeta",
                                      "VersionPrivateBuild"};
  const std::string Text = GetProductVersionText(Identification_ProductVersion_UL, "Release");
  *Result = 0;
  for (LONG i = 0; i < 5; i++)
    if (Text == Kinds[i]) *Result = i + 1;
  return S_OK;
}
