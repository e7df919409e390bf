// The types reader: sections of basic, interpretation, multiple, compound and enumeration types
// and of labels, read into type records.
#include "xmldictionary.h"
#include "xmldictionary_internal.h"

namespace mxfcore {

using namespace xmlreader;

namespace {

// What one element defines, and so which attributes it takes.
enum class TypeElement { Basic, Interpretation, Multiple, Compound, Member, Enumeration, Value, Label };

enum : unsigned {
  TakesDetail = 1u << 0,
  TakesSize = 1u << 1,
  TakesEndian = 1u << 2,
  TakesUL = 1u << 3,
  TakesSymSpace = 1u << 4,
  TakesRef = 1u << 5,
  TakesTarget = 1u << 6,
  TakesBase = 1u << 7,
  TakesType = 1u << 8,
  TakesValue = 1u << 9,
  TakesMask = 1u << 10,
  TakesName = 1u << 11,
};

struct ElementRule {
  Int32 Kind;        // the record's Class
  UInt32 Size;       // without a "size" attribute
  unsigned Takes;
  bool TopLevel;     // appended to the reader's records, with the reader's space by default
};

const ElementRule &RuleFor(TypeElement Element) {
  static const ElementRule Rules[] = {
      {1, 1, TakesDetail | TakesSize | TakesEndian | TakesUL | TakesSymSpace | TakesRef | TakesTarget, true},
      {2, 0, TakesDetail | TakesBase | TakesSize | TakesUL | TakesSymSpace | TakesRef | TakesTarget, true},
      {3, 0, TakesDetail | TakesBase | TakesSize | TakesType | TakesUL | TakesSymSpace | TakesRef | TakesTarget, true},
      {4, 0, TakesDetail | TakesUL | TakesSymSpace, true},
      {5, 0, TakesDetail | TakesType | TakesSize | TakesUL | TakesTarget, false},
      {6, 0, TakesDetail | TakesType | TakesUL | TakesSymSpace, true},
      {5, 0, TakesName | TakesDetail | TakesValue, false},
      {7, 0, TakesDetail | TakesUL | TakesMask | TakesSymSpace, true},
  };
  return Rules[static_cast<int>(Element)];
}

struct AttributeName {
  const char *Name;
  unsigned Flag;
};
const AttributeName TypeAttributes[] = {
    {"detail", TakesDetail}, {"size", TakesSize},     {"endian", TakesEndian}, {"ul", TakesUL},
    {"symSpace", TakesSymSpace}, {"ref", TakesRef},   {"target", TakesTarget}, {"base", TakesBase},
    {"type", TakesType},     {"value", TakesValue},   {"mask", TakesMask},     {"name", TakesName},
};

unsigned FlagOf(const char *Name) {
  for (const AttributeName &Known : TypeAttributes)
    if (Is(Name, Known.Name)) return Known.Flag;
  return 0;
}

void ReportUnexpected(TypesXmlState *S, TypeElement Element, const char *Attribute, const char *Name) {
  switch (Element) {
  case TypeElement::Basic:
  case TypeElement::Interpretation:
  case TypeElement::Multiple:
    XmlErrorHandler(S, "Unexpected attribute \"%s\" in basic type \"%s\"\n", Attribute, Name);
    break;
  case TypeElement::Compound:
    XmlErrorHandler(S, "Unexpected attribute \"%s\" in compound type \"%s\"\n", Attribute, Name);
    break;
  case TypeElement::Member:
    EmitDiagnostic("Unexpected attribute \"%s\" in compound item \"%s\"\n", Attribute, Name);
    break;
  case TypeElement::Enumeration:
    XmlErrorHandler(S, "Unexpected attribute \"%s\" in enumeration type \"%s\"\n", Attribute, Name);
    break;
  case TypeElement::Value:
    EmitDiagnostic("Unexpected attribute \"%s\" in enumerated value \"%s\"\n", Attribute, Name);
    break;
  case TypeElement::Label:
    XmlErrorHandler(S, "Unexpected attribute \"%s\" in label \"%s\"\n", Attribute, Name);
    break;
  }
}

void ApplyAttribute(TypesXmlState *S, TypeElement Element, TypeRecord &Record, unsigned Flag, const char *Value,
                    const char *ElementName) {
  switch (Flag) {
  case TakesDetail:
    Record.Detail = Value;
    break;
  case TakesSize:
    Record.Size = ReadSize(Value);
    break;
  case TakesEndian:
    Record.Endian = IsKeyword(Value, "yes");
    break;
  case TakesUL:
    Record.UL = ULFromText(Value);
    break;
  case TakesSymSpace:
    Record.SymSpace = SpaceNamed(Value);
    break;
  case TakesRef:
    ReadRefKind(S, Record.RefType, Value, ElementName);
    break;
  case TakesTarget:
    Record.RefTarget = Value;
    break;
  case TakesBase:
    Record.Base = Value;
    break;
  case TakesType:
    // A multiple's coding; a member's or an enumeration's value type.
    if (Element == TypeElement::Multiple)
      Record.IsBatch = IsKeyword(Value, "Batch");
    else
      Record.Base = Value;
    break;
  case TakesValue:
  case TakesMask:
    Record.Value = Value;
    break;
  case TakesName:
    break; // read before the others
  }
}

// The record one element defines; null when it defines none (a value without its value).
TypeRecordPtr ReadTypeElement(TypesXmlState *S, TypeElement Element, const char *ElementName,
                              const AttributeSpan &Attributes) {
  const ElementRule &Rule = RuleFor(Element);
  TypeRecordPtr Record = new TypeRecord;
  Record->Class = Rule.Kind;
  Record->Name = ElementName;
  Record->Size = Rule.Size;
  if (Element == TypeElement::Value) {
    // Messages about a value name it by its own name, wherever that attribute stands.
    if (const char *Name = Attributes.Find("name")) Record->Name = Name;
  }
  for (const XmlAttribute &Attribute : Attributes) {
    if (Is(Attribute.Name, "doc")) continue;
    const unsigned Flag = FlagOf(Attribute.Name);
    if (!(Flag & Rule.Takes)) {
      ReportUnexpected(S, Element, Attribute.Name, Record->Name.c_str());
      continue;
    }
    ApplyAttribute(S, Element, *Record, Flag, ValueOf(Attribute), ElementName);
  }
  if (Element == TypeElement::Enumeration && !Attributes.Find("type"))
    EmitDiagnostic("No value type specified for enumerated type %s\n", Record->Name.c_str());
  if (Element == TypeElement::Value && !Attributes.Find("value")) {
    EmitDiagnostic("No value for enumerated value %s\n", Record->Name.c_str());
    return TypeRecordPtr();
  }
  if (Rule.TopLevel && !Record->SymSpace) Record->SymSpace = S->SymSpace;
  return Record;
}

void DefineTopLevel(TypesXmlState *S, TypeElement Element, const char *ElementName, const AttributeSpan &Attributes) {
  S->TypeRecords.push_back(ReadTypeElement(S, Element, ElementName, Attributes));
}

void DefineChild(TypesXmlState *S, TypeElement Element, const char *ElementName, const AttributeSpan &Attributes) {
  TypeRecordPtr Record = ReadTypeElement(S, Element, ElementName, Attributes);
  if (Record && S->CurrentRecord) S->CurrentRecord->Children.push_back(Record);
}

// The outer element's own attributes: only the space is read.
void ReadOuterAttributes(TypesXmlState *S, const AttributeSpan &Attributes) {
  if (const char *Space = Attributes.Find("symSpace")) S->SymSpace = SpaceNamed(Space);
}

bool IsLabelsElement(const char *Element) { return Is(Element, "MXFLabels") || Is(Element, "Labels"); }

void StartBetweenSections(TypesXmlState *S, const char *Element) {
  static const struct {
    const char *Name;
    Int32 State;
  } Sections[] = {{"Basic", TypesXmlInBasic},
                  {"Interpretation", TypesXmlInInterpretation},
                  {"Multiple", TypesXmlInMultiple},
                  {"Compound", TypesXmlInCompounds},
                  {"Enumeration", TypesXmlInEnumerations}};
  for (const auto &Section : Sections)
    if (Is(Element, Section.Name)) {
      S->State = Section.State;
      return;
    }
  if (IsLabelsElement(Element)) {
    S->LabelsDocument = false;
    S->State = TypesXmlInLabels;
    return;
  }
  XmlErrorHandler(S, "Tag <%s> found when types class expected\n", Element);
}

// The section element that the state of a section of single types ends at.
const char *SectionOf(Int32 State) {
  switch (State) {
  case TypesXmlInBasic:
    return "Basic";
  case TypesXmlInInterpretation:
    return "Interpretation";
  case TypesXmlInMultiple:
    return "Multiple";
  case TypesXmlInCompounds:
    return "Compound";
  case TypesXmlInEnumerations:
    return "Enumeration";
  default:
    return "";
  }
}

} // namespace

void TypesXmlStartElement(void *State, const char *Element, const XmlAttribute *Attributes, size_t Count) {
  TypesXmlState *S = static_cast<TypesXmlState *>(State);
  if (!S) return;
  Element = TextOf(Element);
  const AttributeSpan Span(Attributes, Count);
  switch (S->State) {
  case TypesXmlBeforeOuter:
    if (Is(Element, "MXFTypes")) {
      S->State = TypesXmlBetweenSections;
      ReadOuterAttributes(S, Span);
    } else if (IsLabelsElement(Element)) {
      S->LabelsDocument = true;
      S->State = TypesXmlInLabels;
      ReadOuterAttributes(S, Span);
    } else {
      XmlFatalErrorHandler(S, "Outer tag <MXFTypes> expected - <%s> found\n", Element);
      S->State = TypesXmlBetweenSections;
    }
    break;
  case TypesXmlBetweenSections:
    StartBetweenSections(S, Element);
    break;
  case TypesXmlInBasic:
    DefineTopLevel(S, TypeElement::Basic, Element, Span);
    break;
  case TypesXmlInInterpretation:
    DefineTopLevel(S, TypeElement::Interpretation, Element, Span);
    break;
  case TypesXmlInMultiple:
    DefineTopLevel(S, TypeElement::Multiple, Element, Span);
    break;
  case TypesXmlInCompounds:
  case TypesXmlInEnumerations: {
    // A compound or enumeration takes the elements inside it as its members or values.
    const bool Compound = S->State == TypesXmlInCompounds;
    DefineTopLevel(S, Compound ? TypeElement::Compound : TypeElement::Enumeration, Element, Span);
    S->CurrentRecord = S->TypeRecords.back();
    S->State = Compound ? TypesXmlInCompound : TypesXmlInEnumeration;
    break;
  }
  case TypesXmlInCompound:
  case TypesXmlInEnumeration:
    DefineChild(S, S->State == TypesXmlInCompound ? TypeElement::Member : TypeElement::Value, Element, Span);
    break;
  case TypesXmlInLabels:
    DefineTopLevel(S, TypeElement::Label, Element, Span);
    break;
  default:
    XmlErrorHandler(S, "Tag <%s> found beyond end of dictionary data\n", Element);
    break;
  }
}

void TypesXmlEndElement(void *State, const char *Element) {
  TypesXmlState *S = static_cast<TypesXmlState *>(State);
  if (!S) return;
  Element = TextOf(Element);
  switch (S->State) {
  case TypesXmlBetweenSections:
    S->State = TypesXmlAfterOuter;
    break;
  case TypesXmlInBasic:
  case TypesXmlInInterpretation:
  case TypesXmlInMultiple:
  case TypesXmlInCompounds:
  case TypesXmlInEnumerations:
    if (Is(Element, SectionOf(S->State))) S->State = TypesXmlBetweenSections;
    break;
  case TypesXmlInCompound:
  case TypesXmlInEnumeration:
    // Only the type's own closing tag ends it; its members' tags are passed over.
    if (S->CurrentRecord && Is(Element, S->CurrentRecord->Name.c_str())) {
      S->CurrentRecord = TypeRecordPtr();
      S->State = S->State == TypesXmlInCompound ? TypesXmlInCompounds : TypesXmlInEnumerations;
    }
    break;
  case TypesXmlInLabels:
    if (IsLabelsElement(Element)) S->State = S->LabelsDocument ? TypesXmlAfterOuter : TypesXmlBetweenSections;
    break;
  default:
    XmlErrorHandler(S, "Closing tag </%s> found when not unexpected\n", Element);
    break;
  }
}

const XmlHandlerTable TypesXmlHandlers = {TypesXmlStartElement, TypesXmlEndElement, XmlWarningHandler,
                                          XmlErrorHandler, XmlFatalErrorHandler};

} // namespace mxfcore
