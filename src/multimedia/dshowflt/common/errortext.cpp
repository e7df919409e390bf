// Symbolic texts of HRESULTs and Winsock errors for trace lines.
#include "errortext_tables.h"

#include <cstdio>

namespace {

// Results of the fallbacks; module-wide and unguarded, like the trace's other state.
char WinsockFallback[100];
char CodeFallback[100];

constexpr uint32_t WinsockFirst = 0x80072710u; // HRESULT_FROM_WIN32(10000)
constexpr uint32_t WinsockLast = 0x80072EDFu;  // HRESULT_FROM_WIN32(11999)
constexpr uint32_t RasterFirst = 0x8005F000u;
constexpr uint32_t RasterLast = 0x8005FFFFu;

} // namespace

const ErrorTextRow *FindErrorText(uint32_t Code, const ErrorTextRow *Rows, size_t Count) {
  if (!Rows || Count == 0) return nullptr;
  if (Code == Rows[0].Code) return &Rows[0];
  if (Code == Rows[Count - 1].Code) return &Rows[Count - 1];
  if (Code < Rows[0].Code || Code > Rows[Count - 1].Code) return nullptr;
  // Rows[Low] < Code < Rows[High] holds throughout; when they are neighbours no row matches.
  size_t Low = 0, High = Count - 1;
  for (;;) {
    size_t Middle = (Low + High) / 2;
    if (Middle == Low) return nullptr;
    if (Rows[Middle].Code == Code) return &Rows[Middle];
    if (Rows[Middle].Code < Code)
      Low = Middle;
    else
      High = Middle;
  }
}

const char *GetErrorText(HRESULT Result) {
  if (!(TraceFlags & TraceEnabled)) return "";
  uint32_t Code = static_cast<uint32_t>(Result);
  if (Code >= WinsockFirst && Code <= WinsockLast) {
    uint32_t Number = Code & 0xFFFFu;
    if (const ErrorTextRow *Row = FindErrorText(Number, WinsockErrorTable, WinsockErrorCount)) return Row->Text;
    std::snprintf(WinsockFallback, sizeof(WinsockFallback), "Unknown Winsock error (%d=0x%08X)",
                  static_cast<int>(Number), static_cast<unsigned>(Number));
    return WinsockFallback;
  }
  if (Code >= RasterFirst && Code <= RasterLast) {
    std::snprintf(CodeFallback, sizeof(CodeFallback), "Tessaline Raster Error (%d)",
                  static_cast<int>(static_cast<int64_t>(RasterFirst) - Code));
    return CodeFallback;
  }
  if (const ErrorTextRow *Row = FindErrorText(Code, HResultErrorTable, HResultErrorCount)) return Row->Text;
  std::snprintf(CodeFallback, sizeof(CodeFallback), "0x%08X", static_cast<unsigned>(Code));
  return CodeFallback;
}
