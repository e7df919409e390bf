// Two-way map between the 2-byte local tags of a file's local sets and universal labels.
#pragma once

#include "identifier.h"
#include "refcount.h"

#include <map>

namespace mxfcore {

typedef UInt16 Tag;

class Primer;
typedef SmartPtr<Primer> PrimerPtr;

// The map itself is tag -> label; TagLookup is label -> tag. Each keeps the first entry for its
// key, so after conflicting entries they may disagree.
class Primer : public RefCount<Primer>, public std::map<Tag, UL> {
public:
  Primer() {}
  ~Primer() override {}

  void AddEntry(Tag LocalTag, const UL &Label);
  // The tag to write for a label: the try-tag when it maps to that label, the primer's own tag,
  // the dictionary's static tag, or a new dynamic tag (0xFFFF down to 0x8000); 0 when none is left.
  Tag TagForUL(const ULPtr &Label, Tag TryTag = 0);
  // Fills the primer from a primer pack value; returns the bytes used.
  UInt32 ReadValue(const UInt8 *Buffer, UInt32 Size);

  Tag NextDynamic = 0xFFFF;
  std::map<UL, Tag> TagLookup;
};

} // namespace mxfcore
