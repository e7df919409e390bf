// Records the library's diagnostic messages while a test runs.
#pragma once

#include <string>
#include <vector>

namespace qmtest {

class DiagnosticRecorder {
public:
  DiagnosticRecorder();
  ~DiagnosticRecorder();
  DiagnosticRecorder(const DiagnosticRecorder &) = delete;
  DiagnosticRecorder &operator=(const DiagnosticRecorder &) = delete;

  // The formatted texts, oldest first.
  const std::vector<std::string> &Messages() const;
  // True when some message was issued from exactly this format.
  bool Saw(const std::string &Format) const;
  void Clear();
};

} // namespace qmtest
