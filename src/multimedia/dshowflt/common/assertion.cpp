/*
 * Traces a failed check under its source file's bare name; the fatal form does the same, then
 * aborts.
 */
#include "assertion.h"

#include "trace.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The file's name without folder and extension ("linklist" for ".../mf/linklist.h").
std::string SourceName(const char *File) {
  const char *Name = File;
  for (const char *p = File; *p; p++)
    if (*p == '/' || *p == '\\') Name = p + 1;
  // Searching from Name ignores dots in folders: "a.b/list" gives "list", not "a".
  const char *Dot = std::strrchr(Name, '.');
  return Dot ? std::string(Name, Dot) : std::string(Name);
}

} // namespace

void ReportAssertion(const char *Expression, const char *File, int Line) {
  TracePrintf("\nAssertion failed: \"%s\" in %s, line %d", Expression, SourceName(File).c_str(), Line);
}

void FatalAssertion(const char *Expression, const char *File, int Line) {
  ReportAssertion(Expression, File, Line);
  std::abort();
}
