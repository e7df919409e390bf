// The one sink for every error, warning and debug message of the MXF library.
#pragma once

namespace mxfcore {

#if defined(__GNUC__)
#define MXF_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define MXF_PRINTF_FORMAT(f, a)
#endif

// Builds nothing and drops the message; no message changes the flow of control.
void EmitDiagnostic(const char *Format, ...) MXF_PRINTF_FORMAT(1, 2);

// Lets a test watch the messages (format and formatted text). Null by default.
typedef void (*DiagnosticObserver)(const char *Format, const char *Text);
void SetDiagnosticObserver(DiagnosticObserver Observer);
// True while an observer is set: messages that cost work to build are built only then.
bool DiagnosticsObserved();

} // namespace mxfcore
