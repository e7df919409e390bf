/*
 * Feeds a whole XML text through expat into a handler table, then hands the records the handlers
 * gathered to the resolvers. The two expat callbacks reach the table and its state through a
 * Context on the stack of ParseXmlWith. Resolution starts after the parse has succeeded, except
 * for the types sections inside a dictionary.
 */
#include "xmlloader.h"

#include "core/dictionary.h"
#include "core/mdotype.h"

#include <expat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace qmtest {

namespace {

struct Context {
  const mxfcore::XmlHandlerTable *Handlers;
  void *State;
  std::vector<mxfcore::XmlAttribute> Attributes;
};

// expat gives the attributes as name, value, ..., null.
void XMLCALL OnStart(void *User, const XML_Char *Name, const XML_Char **Pairs) {
  Context *C = static_cast<Context *>(User);
  // One vector serves every start element, so the list passed to StartElement is overwritten by
  // the next one.
  C->Attributes.clear();
  for (size_t i = 0; Pairs && Pairs[i]; i += 2) C->Attributes.push_back({Pairs[i], Pairs[i + 1]});
  C->Attributes.push_back({nullptr, nullptr});
  C->Handlers->StartElement(C->State, Name, C->Attributes.data(), C->Attributes.size());
}

void XMLCALL OnEnd(void *User, const XML_Char *Name) {
  Context *C = static_cast<Context *>(User);
  C->Handlers->EndElement(C->State, Name);
}

struct ParserFree {
  void operator()(XML_Parser P) const { XML_ParserFree(P); }
};

} // namespace

bool ParseXmlWith(const std::string &Text, const mxfcore::XmlHandlerTable &Handlers, void *State) {
  std::unique_ptr<XML_ParserStruct, ParserFree> Parser(XML_ParserCreate(nullptr));
  if (!Parser) return false;
  // Must outlive XML_Parse, which hands its address to both callbacks.
  Context C{&Handlers, State, {}};
  XML_SetUserData(Parser.get(), &C);
  XML_SetElementHandler(Parser.get(), OnStart, OnEnd);
  if (XML_Parse(Parser.get(), Text.data(), static_cast<int>(Text.size()), XML_TRUE) == XML_STATUS_OK) return true;
  Handlers.FatalError(State, "%s at line %lu\n", XML_ErrorString(XML_GetErrorCode(Parser.get())),
                      static_cast<unsigned long>(XML_GetCurrentLineNumber(Parser.get())));
  return false;
}

int32_t LoadXmlTypes(const std::string &Text, const mxfcore::SymbolSpacePtr &Space) {
  mxfcore::TypesXmlState State(Space);
  if (!ParseXmlWith(Text, mxfcore::TypesXmlHandlers, &State)) return -1;
  return mxfcore::ResolveTypeRecords(State.TypeRecords, Space);
}

int32_t LoadXmlDictionary(const std::string &Text, const mxfcore::SymbolSpacePtr &Space) {
  mxfcore::DictionaryXmlState State(Space);
  // On -1 no class is resolved, but types sections that ended before the fault may already be in
  // Space.
  if (!ParseXmlWith(Text, mxfcore::DictionaryXmlHandlers, &State)) return -1;
  const int32_t Result = mxfcore::ResolveClassRecords(State.ClassRecords, Space);
  // Runs whatever the class resolution gave, and its own outcome does not reach the caller.
  mxfcore::MDOType::ResolveRefTargets();
  return Result;
}

std::string ReadTextFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  // A file that cannot be opened gives an empty string, just as an empty file does.
  Out << In.rdbuf();
  return Out.str();
}

} // namespace qmtest
