// The XML dictionary reader: event handlers for an XML event parser that turn a types document
// ("MXFTypes", or "MXFLabels"/"Labels" for labels only) or a dictionary document
// ("MXFDictionary" with types sections and classes sections) into the loader's type and class
// records. No parser comes with the library: whoever reads a document drives these handlers.
#pragma once

#include "diagnostic.h"
#include "dictionary.h"

#include <cstddef>
#include <vector>

namespace mxfcore {

// One attribute of a start element. An entry with a null Name is the empty entry that ends a
// list; a null Value reads as empty text.
struct XmlAttribute {
  const char *Name;
  const char *Value;
};

// Every handler receives the reader's state object first. A start element's attributes are read
// up to Count entries or up to the first empty entry, whichever comes first, so a list need not
// carry its terminator.
typedef void (*XmlStartElementHandler)(void *State, const char *Element, const XmlAttribute *Attributes,
                                       size_t Count);
typedef void (*XmlEndElementHandler)(void *State, const char *Element);
typedef void (*XmlMessageHandler)(void *State, const char *Format, ...);

// In this order: start element, end element, warning, error, fatal error.
struct XmlHandlerTable {
  XmlStartElementHandler StartElement;
  XmlEndElementHandler EndElement;
  XmlMessageHandler Warning;
  XmlMessageHandler Error;
  XmlMessageHandler FatalError;
};

// The longest message text, terminator included; longer texts are cut.
const size_t XmlMessageLimit = 10240;

// Report "XML WARNING: ", "XML ERROR: " or "XML FATAL ERROR: " and the formatted text through
// EmitDiagnostic. None stops the reading or touches the state.
void XmlWarningHandler(void *State, const char *Format, ...) MXF_PRINTF_FORMAT(2, 3);
void XmlErrorHandler(void *State, const char *Format, ...) MXF_PRINTF_FORMAT(2, 3);
void XmlFatalErrorHandler(void *State, const char *Format, ...) MXF_PRINTF_FORMAT(2, 3);

// Steps of the types reader.
enum : Int32 {
  TypesXmlBeforeOuter = 0,
  TypesXmlBetweenSections = 1,
  TypesXmlInBasic = 2,
  TypesXmlInInterpretation = 3,
  TypesXmlInMultiple = 4,
  TypesXmlInCompounds = 5,
  TypesXmlInCompound = 6,
  TypesXmlInEnumerations = 7,
  TypesXmlInEnumeration = 8,
  TypesXmlInLabels = 9,
  TypesXmlAfterOuter = 10,
};

// Steps of the dictionary reader.
enum : Int32 {
  DictionaryXmlOutside = 0,
  DictionaryXmlInside = 1,
  DictionaryXmlInTypes = 2,
  DictionaryXmlInClasses = 3,
};

// The reader of one types document (or of the types sections of a dictionary document).
struct TypesXmlState {
  explicit TypesXmlState(const SymbolSpacePtr &Space = SymbolSpacePtr()) : SymSpace(Space) {}

  Int32 State = TypesXmlBeforeOuter;
  // The top-level records in document order.
  TypeRecordList TypeRecords;
  // The compound or enumeration whose members are being read.
  TypeRecordPtr CurrentRecord;
  // Given to every top-level record that names no space of its own.
  SymbolSpacePtr SymSpace;
  // Set when the outer element was "MXFLabels" or "Labels".
  bool LabelsDocument = false;
};

// Class elements nest no deeper than this: the records are resolved and released recursively,
// and no real dictionary comes near it. Deeper class elements are reported and skipped with all
// they contain.
const size_t MaxXmlClassDepth = 64;

// The reader of one dictionary document. Its types sections are resolved as each one ends;
// the finished top-level classes are left in ClassRecords for the caller to resolve.
struct DictionaryXmlState {
  explicit DictionaryXmlState(const SymbolSpacePtr &Space = SymbolSpacePtr())
      : Types(Space), CurrentSymSpace(Space), ClassesBaseSpace(Space) {}

  Int32 State = DictionaryXmlOutside;
  TypesXmlState Types;
  // Given to top-level class records.
  SymbolSpacePtr CurrentSymSpace;
  // What CurrentSymSpace returns to when a classes section ends.
  SymbolSpacePtr ClassesBaseSpace;
  // The open class elements, innermost last.
  std::vector<ClassRecordPtr> ClassStack;
  // Finished top-level classes in document order.
  ClassRecordList ClassRecords;
  // Open class elements skipped for being nested too deeply.
  size_t SkippedDepth = 0;
};

void TypesXmlStartElement(void *State, const char *Element, const XmlAttribute *Attributes, size_t Count);
void TypesXmlEndElement(void *State, const char *Element);
void DictionaryXmlStartElement(void *State, const char *Element, const XmlAttribute *Attributes, size_t Count);
void DictionaryXmlEndElement(void *State, const char *Element);

// For a TypesXmlState and a DictionaryXmlState respectively.
extern const XmlHandlerTable TypesXmlHandlers;
extern const XmlHandlerTable DictionaryXmlHandlers;

} // namespace mxfcore
