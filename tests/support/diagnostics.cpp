/*
 * Keeps each diagnostic's format and text in two file-wide lists, filled by an observer that lives
 * as long as a recorder. The lists are shared by all recorders, so creating or destroying one
 * empties them for the others too.
 */
#include "diagnostics.h"

#include "core/diagnostic.h"

namespace qmtest {

namespace {
std::vector<std::string> Texts;
std::vector<std::string> Formats;

void Record(const char *Format, const char *Text) {
  Formats.push_back(Format);
  Texts.push_back(Text);
}
} // namespace

DiagnosticRecorder::DiagnosticRecorder() {
  Clear();
  mxfcore::SetDiagnosticObserver(Record);
}

DiagnosticRecorder::~DiagnosticRecorder() {
  mxfcore::SetDiagnosticObserver(nullptr);
  Clear();
}

const std::vector<std::string> &DiagnosticRecorder::Messages() const { return Texts; }

bool DiagnosticRecorder::Saw(const std::string &Format) const {
  for (const std::string &F : Formats)
    if (F == Format) return true;
  return false;
}

void DiagnosticRecorder::Clear() {
  Texts.clear();
  Formats.clear();
}

} // namespace qmtest
