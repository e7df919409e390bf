// What the types reader and the dictionary reader share: the checked view of an attribute list,
// keyword comparison, symbol spaces by name and reference kinds.
#pragma once

#include "xmldictionary.h"

namespace mxfcore {
namespace xmlreader {

// The attributes of one start element: up to Count entries, ending early at the empty entry.
class AttributeSpan {
public:
  AttributeSpan(const XmlAttribute *Attributes, size_t Count) : First(Attributes) {
    if (First)
      while (Size < Count && First[Size].Name) Size++;
  }
  const XmlAttribute *begin() const { return First; }
  const XmlAttribute *end() const { return First + Size; }
  // The value of the first attribute of that name, else null.
  const char *Find(const char *Name) const;

private:
  const XmlAttribute *First;
  size_t Size = 0;
};

inline const char *ValueOf(const XmlAttribute &Attribute) { return Attribute.Value ? Attribute.Value : ""; }
inline const char *TextOf(const char *Text) { return Text ? Text : ""; }

// Exact, case-sensitive: element and attribute names.
bool Is(const char *Text, const char *Name);
// Keyword values, ASCII letters of either case.
bool IsKeyword(const char *Text, const char *Keyword);

// The registered space of that name, made (and so registered) when there is none.
SymbolSpacePtr SpaceNamed(const char *SpaceName);

// A "ref" value into Kind; an unknown one is a warning and leaves Kind as it was.
void ReadRefKind(void *State, Int32 &Kind, const char *Value, const char *Element);

// Decimal text as the integer coders read it; a negative size reads as 0.
UInt32 ReadSize(const char *Text);

} // namespace xmlreader
} // namespace mxfcore
