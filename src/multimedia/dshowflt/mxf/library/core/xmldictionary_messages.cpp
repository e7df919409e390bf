/*
 * Turns the readers' warnings and errors into diagnostics and supplies the small helpers that
 * interpret element and attribute text. The three variadic handlers differ just in severity: they
 * pass their arguments to one function, which formats the text into a fixed buffer and sends it to
 * EmitDiagnostic under a prefix. The helpers compare names and keywords, find symbol spaces and
 * convert values, and an unknown reference kind goes out through the warning handler. No state is
 * kept here between calls, but looking up a space may add it to the registry.
 */
#include "xmldictionary.h"
#include "xmldictionary_internal.h"

#include "mdtraits.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace mxfcore {

namespace {

enum class Severity { Warning, Error, Fatal };

// The text is cut to its buffer; the sink cuts it again to its own.
void Report(Severity Kind, const char *Format, va_list Args) MXF_PRINTF_FORMAT(2, 0);
void Report(Severity Kind, const char *Format, va_list Args) {
  char Text[XmlMessageLimit];
  Text[0] = '\0';
  // A negative result is a formatting failure, after which the buffer can't be relied on; the
  // prefix is then reported with empty text.
  if (Format && std::vsnprintf(Text, sizeof(Text), Format, Args) < 0) Text[0] = '\0';
  switch (Kind) {
  case Severity::Warning:
    EmitDiagnostic("XML WARNING: %s\n", Text);
    break;
  case Severity::Error:
    EmitDiagnostic("XML ERROR: %s\n", Text);
    break;
  case Severity::Fatal:
    EmitDiagnostic("XML FATAL ERROR: %s\n", Text);
    break;
  }
}

} // namespace

void XmlWarningHandler(void *, const char *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  Report(Severity::Warning, Format, Args);
  va_end(Args);
}

void XmlErrorHandler(void *, const char *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  Report(Severity::Error, Format, Args);
  va_end(Args);
}

void XmlFatalErrorHandler(void *, const char *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  Report(Severity::Fatal, Format, Args);
  va_end(Args);
}

namespace xmlreader {

const char *AttributeSpan::Find(const char *Name) const {
  for (const XmlAttribute &Attribute : *this)
    if (Is(Attribute.Name, Name)) return ValueOf(Attribute);
  return nullptr;
}

bool Is(const char *Text, const char *Name) { return Text && std::strcmp(Text, Name) == 0; }

bool IsKeyword(const char *Text, const char *Keyword) {
  if (!Text) return false;
  // Folding A to Z by hand keeps the result independent of the locale. Texts of different length
  // part at the shorter one's terminator.
  for (;; Text++, Keyword++) {
    char a = *Text, b = *Keyword;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
    if (!a) return true;
  }
}

SymbolSpacePtr SpaceNamed(const char *SpaceName) {
  SymbolSpacePtr Space = SymbolSpace::FindSpace(TextOf(SpaceName));
  // The constructor enters the space into the registry, so the next call with this name finds the
  // same one.
  if (!Space) Space = new SymbolSpace(TextOf(SpaceName));
  return Space;
}

void ReadRefKind(void *State, Int32 &Kind, const char *Value, const char *Element) {
  static const struct {
    const char *Name;
    Int32 Kind;
  } Kinds[] = {{"strong", RefStrong}, {"weak", RefWeak}, {"target", RefTarget}, {"none", RefNone}, {"global", RefGlobal}};
  for (const auto &Known : Kinds)
    if (IsKeyword(Value, Known.Name)) {
      Kind = Known.Kind;
      return;
    }
  XmlWarningHandler(State, "Unknown ref value ref=\"%s\" in <%s/>\n", TextOf(Value), TextOf(Element));
}

UInt32 ReadSize(const char *Text) {
  const Int32 Value = ParseDecimal32(TextOf(Text));
  return Value < 0 ? 0u : static_cast<UInt32>(Value);
}

} // namespace xmlreader

} // namespace mxfcore
