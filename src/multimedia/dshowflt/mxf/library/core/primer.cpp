#include "primer.h"

#include "diagnostic.h"
#include "helper.h"
#include "mdotype.h"

namespace mxfcore {

namespace {
const UInt32 PrimerHeaderSize = 8;
const UInt32 PrimerEntrySize = 18;
const Tag LowestDynamicTag = 0x8000;
} // namespace

void Primer::AddEntry(Tag LocalTag, const UL &Label) {
  TagLookup.insert(std::make_pair(Label, LocalTag));
  insert(value_type(LocalTag, Label));
}

Tag Primer::TagForUL(const ULPtr &Label, Tag TryTag) {
  if (!Label) return 0;

  if (TryTag != 0) {
    const_iterator Tried = find(TryTag);
    if (Tried != end() && Tried->second == *Label) return TryTag;
  }

  auto Known = TagLookup.find(*Label);
  if (Known != TagLookup.end()) return Known->second;

  MDOTypePtr Class = MDOType::FindByUL(*Label);
  if (Class && Class->Key.GetSize() == 2) {
    const UInt8 *Bytes = Class->Key.GetData();
    Tag Static = static_cast<Tag>((Bytes[0] << 8) | Bytes[1]);
    // A dictionary tag that this primer already gives to another label would make two labels
    // share one tag in the written primer: such a label gets a dynamic tag instead.
    const_iterator Taken = find(Static);
    if (Taken == end() || Taken->second == *Label) {
      AddEntry(Static, *Label);
      return Static;
    }
  }

  while (NextDynamic >= LowestDynamicTag) {
    Tag Candidate = NextDynamic;
    NextDynamic = static_cast<Tag>(NextDynamic - 1);
    if (find(Candidate) == end()) {
      AddEntry(Candidate, *Label);
      return Candidate;
    }
  }
  EmitDiagnostic("Run out of dynamic tags!\n");
  return 0;
}

UInt32 Primer::ReadValue(const UInt8 *Buffer, UInt32 Size) {
  EmitDiagnostic("Reading Primer\n");
  // Both maps start again, so that TagForUL cannot hand out a tag from earlier contents.
  clear();
  TagLookup.clear();

  if (!Buffer || Size < PrimerHeaderSize) {
    EmitDiagnostic("Primer too small, must be at least 8 bytes!\n");
    return 0;
  }

  // The entry count comes from the bytes given, never from the header.
  UInt32 Count = (Size - PrimerHeaderSize) / PrimerEntrySize;
  if ((Size - PrimerHeaderSize) % PrimerEntrySize != 0)
    EmitDiagnostic("Primer not an integer number of multiples of 18 bytes!\n");

  UInt32 ClaimedCount = GetU32BE(Buffer);
  UInt32 ClaimedSize = GetU32BE(Buffer + 4);
  if (ClaimedSize != PrimerEntrySize)
    EmitDiagnostic("Malformed vector header in Primer - each entry is 18 bytes, size in vector header is %u\n",
                   ClaimedSize);
  else if (ClaimedCount != Count)
    EmitDiagnostic("Malformed vector header in Primer - number of entries is %u, vector header claims %u\n",
                   Count, ClaimedCount);

  const UInt8 *Entry = Buffer + PrimerHeaderSize;
  for (UInt32 i = 0; i < Count; i++, Entry += PrimerEntrySize) {
    Tag LocalTag = static_cast<Tag>((Entry[0] << 8) | Entry[1]);
    const UL Label(Entry + 2);
    AddEntry(LocalTag, Label);
    // The texts cost more than reading the entry: made only for an observer.
    if (DiagnosticsObserved()) EmitDiagnostic("  %s -> %s\n", TagToText(LocalTag).c_str(), Label.ToText().c_str());
  }
  return PrimerHeaderSize + Count * PrimerEntrySize;
}

} // namespace mxfcore
