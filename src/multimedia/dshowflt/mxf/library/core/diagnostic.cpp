#include "diagnostic.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace mxfcore {

namespace {
std::atomic<DiagnosticObserver> Observer{nullptr};
}

void EmitDiagnostic(const char *Format, ...) {
  DiagnosticObserver Watch = Observer.load(std::memory_order_acquire);
  if (!Watch || !Format) return;
  char Text[1024];
  va_list Args;
  va_start(Args, Format);
  std::vsnprintf(Text, sizeof(Text), Format, Args);
  va_end(Args);
  Watch(Format, Text);
}

bool DiagnosticsObserved() { return Observer.load(std::memory_order_acquire) != nullptr; }

void SetDiagnosticObserver(DiagnosticObserver NewObserver) {
  Observer.store(NewObserver, std::memory_order_release);
}

} // namespace mxfcore
