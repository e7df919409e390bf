/*
 * Replays start and end events into a handler table, with a stack of open element names that lets
 * a close name its element.
 */
#include "xmlevents.h"

#include "diagnostics.h"

namespace qmtest {

XmlEvents &XmlEvents::Open(const std::string &Element, const XmlAttributes &Attributes) {
  std::vector<mxfcore::XmlAttribute> List;
  for (const auto &Attribute : Attributes) List.push_back({Attribute.first.c_str(), Attribute.second.c_str()});
  List.push_back({nullptr, nullptr});
  // The size counts the closing null entry, so one attribute is passed as 2.
  Handlers.StartElement(State, Element.c_str(), List.data(), List.size());
  Open_.push_back(Element);
  return *this;
}

XmlEvents &XmlEvents::Close() {
  if (Open_.empty()) return *this;
  const std::string Element = Open_.back();
  Open_.pop_back();
  Handlers.EndElement(State, Element.c_str());
  return *this;
}

XmlEvents &XmlEvents::End(const std::string &Element) {
  // The stack is left alone: Depth() stays the same and a later Close() still ends the element on
  // top.
  Handlers.EndElement(State, Element.c_str());
  return *this;
}

void XmlEvents::CloseAll() {
  while (!Open_.empty()) Close();
}

size_t MessagesContaining(const DiagnosticRecorder &Recorder, const std::string &Part) {
  size_t n = 0;
  for (const std::string &Text : Recorder.Messages()) n += Text.find(Part) != std::string::npos;
  return n;
}

} // namespace qmtest
