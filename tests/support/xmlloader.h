// Reads XML dictionary documents with Debian's expat: the parser drives the reader's handler
// table, and the records go on to the type and class resolution. Native build only (the windows
// build has no expat).
#pragma once

#include "core/symbolspace.h"
#include "core/xmldictionary.h"

#include <cstdint>
#include <string>

namespace qmtest {

// Parses Text and sends its start and end elements to Handlers with State. A document that is not
// well-formed is reported through the table's fatal error handler and gives false; the events
// before the fault have been sent.
bool ParseXmlWith(const std::string &Text, const mxfcore::XmlHandlerTable &Handlers, void *State);

// A types document: its type records resolved into Space. The resolution's result, or -1 when the
// document is not well-formed.
int32_t LoadXmlTypes(const std::string &Text, const mxfcore::SymbolSpacePtr &Space);

// A dictionary document: its types sections resolve as they end; then its classes are resolved
// into Space and the classes' reference targets bound. The class resolution's result, or -1 when
// the document is not well-formed.
int32_t LoadXmlDictionary(const std::string &Text, const mxfcore::SymbolSpacePtr &Space);

std::string ReadTextFile(const std::string &Path);

} // namespace qmtest
