// The dictionary reader: types sections handed to the types reader and resolved as each ends,
// classes sections read into class records.
#include "xmldictionary.h"
#include "xmldictionary_internal.h"

#include "helper.h"
#include "mdtraits.h"

#include <cstring>

namespace mxfcore {

using namespace xmlreader;

namespace {

// Keys are read into buffers of this size; longer keys are cut, and then are not 16 bytes.
const int MaxKeyBytes = 32;

// Bytes holds nothing until an attribute is parsed into it, so Size has to be looked at first. A
// Size of 0 or more means the attribute was given, whatever it held.
struct KeyBytes {
  UInt8 Bytes[MaxKeyBytes];
  int Size = -1; // -1: not given
};

// The value is matched without regard to case. An unknown one is a warning and leaves Usage as it
// was.
void ReadUsage(DictionaryXmlState *S, ClassRecord &Record, const char *Value, const char *Element) {
  static const struct {
    const char *Name;
    Int32 Usage;
  } Uses[] = {{"required", 4}, {"encoder required", 3}, {"decoder required", 2}, {"best effort", 5},
              {"optional", 1}, {"dark", 7},             {"toxic", 6}};
  for (const auto &Use : Uses)
    if (IsKeyword(Value, Use.Name)) {
      Record.Usage = Use.Usage;
      return;
    }
  XmlWarningHandler(S, "Unknown use value use=\"%s\" in <%s/>", Value, Element);
}

// The "sub" forms give the same Class as the plain ones: "subVector" and "vector" both store 3. A
// container leaves Base alone.
void ReadContainerType(DictionaryXmlState *S, ClassRecord &Record, const char *Value, const char *Element) {
  static const struct {
    const char *Name;
    Int32 Class;
  } Containers[] = {{"localSet", 2}, {"subLocalSet", 2},     {"fixedPack", 1}, {"subFixedPack", 1},
                    {"variablePack", 1}, {"subVariablePack", 1}, {"vector", 3}, {"subVector", 3},
                    {"array", 4},    {"subArray", 4}};
  for (const auto &Container : Containers)
    if (IsKeyword(Value, Container.Name)) {
      Record.Class = Container.Class;
      return;
    }
  // Returning here keeps the word from being taken below for the name of a value type; Class and
  // Base stay as they were.
  if (IsKeyword(Value, "universalSet")) {
    XmlErrorHandler(S, "Class %s is unsupported type %s\n", Element, Value);
    return;
  }
  // Anything else is an item of that value type.
  Record.Class = 5;
  // The "base" attribute writes the same field, so when an item carries both, the later in the
  // attribute list wins.
  Record.Base = Value;
}

// Applies one attribute to the record at once, except the two keys. Those are just collected,
// because the label and the local tag depend on both and the attributes may come in either order;
// ApplyKeys settles them after the last attribute.
void ReadClassAttribute(DictionaryXmlState *S, ClassRecord &Record, KeyBytes &Local, KeyBytes &Global,
                        const char *Name, const char *Value, const char *Element) {
  if (Is(Name, "doc")) return;
  if (Is(Name, "key")) {
    if (StartsWithNoCase(Value, "urn:")) {
      ParseULText(Local.Bytes, Value);
      Local.Size = 16;
    } else {
      const char *Cursor = Value;
      Local.Size = ParseHexBytes(Cursor, MaxKeyBytes, Local.Bytes, " \t.");
    }
  } else if (Is(Name, "globalKey")) {
    Global.Size = ParseKeyText(Value, MaxKeyBytes, Global.Bytes, " \t.");
  } else if (Is(Name, "detail")) {
    Record.Detail = Value;
  } else if (Is(Name, "use")) {
    ReadUsage(S, Record, Value, Element);
  } else if (Is(Name, "ref")) {
    ReadRefKind(S, Record.RefType, Value, Element);
  } else if (Is(Name, "type")) {
    ReadContainerType(S, Record, Value, Element);
  } else if (Is(Name, "minLength") || Is(Name, "keyFormat")) {
    Record.MinSize = ParseDecimal32(Value);
  } else if (Is(Name, "maxLength")) {
    Record.MaxSize = ParseDecimal32(Value);
  } else if (Is(Name, "lengthFormat")) {
    Record.MaxSize = IsKeyword(Value, "BER") ? FormatBER : ParseDecimal32(Value);
  } else if (Is(Name, "default")) {
    Record.Default = Value;
    // The flag lets an empty default be told from no default at all; HasDValue does the same for
    // "dvalue".
    Record.HasDefault = true;
  } else if (Is(Name, "dvalue")) {
    Record.DValue = Value;
    Record.HasDValue = true;
  } else if (Is(Name, "target")) {
    Record.RefTarget = Value;
  } else if (Is(Name, "base")) {
    Record.Base = Value;
  } else if (Is(Name, "symSpace")) {
    Record.SymSpace = SpaceNamed(Value);
  } else if (Is(Name, "extendSubs")) {
    // Any other text, not just "false", turns the inherited setting off.
    Record.ExtendSubs = IsKeyword(Value, "true") || IsKeyword(Value, "yes");
  } else {
    XmlWarningHandler(S, "Unexpected attribute '%s' in <%s/>", Name, Element);
  }
}

// A lone "key" also stands in for the missing "globalKey", so a 16-byte "key" becomes the label.
// With a 2-byte "key" and a 16-byte "globalKey", the record gets both a local tag and a label.
void ApplyKeys(ClassRecord &Record, KeyBytes &Local, KeyBytes &Global) {
  if (Global.Size < 0 && Local.Size >= 0) Global = Local;
  if (Global.Size == 16)
    Record.UL = new UL(Global.Bytes);
  else if (Global.Size >= 0)
    EmitDiagnostic("Global key for %s is not 16 bytes\n", Record.Name.c_str());
  // The high byte comes first: bytes 0x3C 0x0A give the tag 0x3C0A. A 16-byte local key is a full
  // label, not a bad tag, so it passes without a message.
  if (Local.Size == 2)
    Record.LocalTag = static_cast<UInt16>(Local.Bytes[0] << 8 | Local.Bytes[1]);
  else if (Local.Size >= 0 && Local.Size != 16)
    EmitDiagnostic("Only 2-byte local tags currently supported, tag size for %s is %d\n", Record.Name.c_str(),
                   Local.Size);
}

void ClassXmlElement(DictionaryXmlState *S, const char *Element, const AttributeSpan &Attributes) {
  // Skipped elements are counted, not stacked, so that their end tags can be paired off. With 64
  // classes open, a 65th is reported and makes the count 1, and a child of it makes 2 silently;
  // two end tags bring it back to 0 with the 64 still open.
  if (S->SkippedDepth > 0 || S->ClassStack.size() >= MaxXmlClassDepth) {
    if (S->SkippedDepth == 0)
      XmlErrorHandler(S, "Class %s is nested more than %u deep: skipped with its contents\n", Element,
                      static_cast<unsigned>(MaxXmlClassDepth));
    S->SkippedDepth++;
    return;
  }
  EmitDiagnostic("Element : %s\n", Element);
  for (const XmlAttribute &Attribute : Attributes)
    EmitDiagnostic("  Attribute : %s = \"%s\"\n", Attribute.Name, ValueOf(Attribute));

  ClassRecordPtr Record = new ClassRecord;
  Record->Name = Element;
  const ClassRecordPtr Parent = S->ClassStack.empty() ? ClassRecordPtr() : S->ClassStack.back();
  // Inherited values go in before the attributes are read, so that the element's own "symSpace" or
  // "extendSubs" overrides them and is in turn what its children inherit.
  if (Parent) {
    Record->SymSpace = Parent->SymSpace;
    Record->ExtendSubs = Parent->ExtendSubs;
  } else {
    Record->SymSpace = S->CurrentSymSpace;
    Record->ExtendSubs = true;
  }
  KeyBytes Local, Global;
  for (const XmlAttribute &Attribute : Attributes)
    ReadClassAttribute(S, *Record, Local, Global, Attribute.Name, ValueOf(Attribute), Element);
  ApplyKeys(*Record, Local, Global);

  // The parent and the stack share one record, so children added to it later are seen through the
  // parent too.
  if (Parent) Parent->Children.push_back(Record);
  S->ClassStack.push_back(Record);
}

// The end tag's name is not compared with the open class; pairing rests on the parser sending
// balanced events.
void CloseClass(DictionaryXmlState *S) {
  if (S->SkippedDepth > 0) {
    S->SkippedDepth--;
    return;
  }
  if (S->ClassStack.empty()) return; // a closing tag that opened nothing
  // Nested classes are already reachable through their parent's Children, so just the outermost is
  // handed over, once it is complete.
  if (S->ClassStack.size() == 1) S->ClassRecords.push_back(S->ClassStack.back());
  S->ClassStack.pop_back();
}

// A top-level class still open here has not reached ClassRecords and is dropped with its children.
// The count is reset as well, or the next section would start out skipping.
void ClearClassStack(DictionaryXmlState *S) {
  S->ClassStack.clear();
  S->SkippedDepth = 0;
}

bool IsTypesElement(const char *Element) {
  return Is(Element, "MXFTypes") || Is(Element, "MXFLabels") || Is(Element, "Labels");
}

void StartInside(DictionaryXmlState *S, const char *Element, const XmlAttribute *Attributes, size_t Count) {
  if (IsTypesElement(Element)) {
    RegisterBuiltInTraitsNames();
    // The same types reader serves every types section, and the previous one left it at
    // TypesXmlAfterOuter. The outer element is then passed on, as the reader expects to see it
    // first.
    S->Types.State = TypesXmlBeforeOuter;
    S->State = DictionaryXmlInTypes;
    TypesXmlStartElement(&S->Types, Element, Attributes, Count);
    return;
  }
  // Whatever is not a types element opens a classes section. "MXFClasses" is a mere wrapper, while
  // any other element is itself the first class.
  ClearClassStack(S);
  S->State = DictionaryXmlInClasses;
  const AttributeSpan Span(Attributes, Count);
  if (Is(Element, "MXFClasses")) {
    if (const char *Space = Span.Find("symSpace")) S->CurrentSymSpace = SpaceNamed(Space);
    return;
  }
  ClassXmlElement(S, Element, Span);
}

} // namespace

void DictionaryXmlStartElement(void *State, const char *Element, const XmlAttribute *Attributes, size_t Count) {
  DictionaryXmlState *S = static_cast<DictionaryXmlState *>(State);
  if (!S) return;
  Element = TextOf(Element);
  switch (S->State) {
  case DictionaryXmlOutside:
    if (Is(Element, "MXFDictionary")) {
      S->State = DictionaryXmlInside;
      if (const char *Space = AttributeSpan(Attributes, Count).Find("symSpace")) S->CurrentSymSpace = SpaceNamed(Space);
    } else if (Is(Element, "MXFTypes")) {
      S->State = DictionaryXmlInside;
      StartInside(S, Element, Attributes, Count);
    } else {
      // Wrapper elements are stepped into.
      EmitDiagnostic("Stepping into outer level <%s>\n", Element);
    }
    break;
  case DictionaryXmlInside:
    StartInside(S, Element, Attributes, Count);
    break;
  case DictionaryXmlInTypes:
    TypesXmlStartElement(&S->Types, Element, Attributes, Count);
    break;
  default:
    ClassXmlElement(S, Element, AttributeSpan(Attributes, Count));
    break;
  }
}

void DictionaryXmlEndElement(void *State, const char *Element) {
  DictionaryXmlState *S = static_cast<DictionaryXmlState *>(State);
  if (!S) return;
  Element = TextOf(Element);
  switch (S->State) {
  case DictionaryXmlOutside:
    EmitDiagnostic("Stepping out of outer level <%s>\n", Element);
    break;
  case DictionaryXmlInside:
    if (Is(Element, "MXFDictionary")) S->State = DictionaryXmlOutside;
    break;
  case DictionaryXmlInTypes:
    TypesXmlEndElement(&S->Types, Element);
    // The types reader signals the end of its section through its state. The records are resolved
    // right away and the list emptied, so that a following section does not resolve them again.
    if (S->Types.State == TypesXmlAfterOuter) {
      ResolveTypeRecords(S->Types.TypeRecords, DefaultSymbolSpace());
      S->Types.TypeRecords.clear();
      S->State = DictionaryXmlInside;
    }
    break;
  default:
    // This also ends a classes section that had no "MXFClasses" wrapper; classes left open stay
    // stacked until the next section clears them.
    if (Is(Element, "MXFDictionary")) {
      S->State = DictionaryXmlOutside;
    } else if (Is(Element, "MXFClasses")) {
      S->CurrentSymSpace = S->ClassesBaseSpace;
      ClearClassStack(S);
      S->State = DictionaryXmlInside;
    } else {
      CloseClass(S);
    }
    break;
  }
}

// A namespace-level const is private to its source file by default; the extern declaration in the
// header is what makes this table visible elsewhere.
const XmlHandlerTable DictionaryXmlHandlers = {DictionaryXmlStartElement, DictionaryXmlEndElement,
                                               XmlWarningHandler, XmlErrorHandler, XmlFatalErrorHandler};

} // namespace mxfcore
