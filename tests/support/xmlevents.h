// Drives the XML dictionary reader's handlers with a sequence of parser events, the way an XML
// event parser would, for tests that need no parser.
#pragma once

#include "core/xmldictionary.h"

#include <initializer_list>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace qmtest {

typedef std::vector<std::pair<std::string, std::string>> XmlAttributes;

class XmlEvents {
public:
  XmlEvents(const mxfcore::XmlHandlerTable &Handlers, void *State) : Handlers(Handlers), State(State) {}

  // A start element with its attributes, passed as a list that ends with the empty entry.
  XmlEvents &Open(const std::string &Element, const XmlAttributes &Attributes = XmlAttributes());
  // The end of the innermost open element.
  XmlEvents &Close();
  // Both.
  XmlEvents &Leaf(const std::string &Element, const XmlAttributes &Attributes = XmlAttributes()) {
    return Open(Element, Attributes).Close();
  }
  // An end element of any name, opened or not.
  XmlEvents &End(const std::string &Element);
  // Closes every open element.
  void CloseAll();

  size_t Depth() const { return Open_.size(); }

private:
  const mxfcore::XmlHandlerTable &Handlers;
  void *State;
  std::vector<std::string> Open_;
};

class DiagnosticRecorder;

// How many of the recorded messages contain Part.
size_t MessagesContaining(const DiagnosticRecorder &Recorder, const std::string &Part);

// A record list as a vector, for indexing.
template <class T> std::vector<T> AsVector(const std::list<T> &List) { return {List.begin(), List.end()}; }

} // namespace qmtest
