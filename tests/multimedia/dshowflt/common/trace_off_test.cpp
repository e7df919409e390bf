// The trace as built: flag word 0x10, so nothing is traced and no error text is looked up.
#include "trace.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>

namespace {

TEST(TraceAsBuilt, DoesNothing) {
  EXPECT_EQ(TraceFlags, 0x10u);
  TracePrintf("\n%s %d", "line", 1);
  TracePrintf("plain");
  TraceFailure("\nCall failed: 0x%08X", E_FAIL);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  TracePrintf(nullptr);
#pragma GCC diagnostic pop
  const HRESULT Codes[] = {S_OK, E_FAIL, static_cast<HRESULT>(0x80072AFCu), static_cast<HRESULT>(0x8005F005u),
                           static_cast<HRESULT>(0x12345678u)};
  for (HRESULT Code : Codes) EXPECT_STREQ(GetErrorText(Code), "") << std::hex << Code;
#ifdef _WIN32
  // No shared context was looked for: its mapping does not exist, nor does the trace file.
  char Name[64];
  std::snprintf(Name, sizeof(Name), "%08X.322.c:/CorvaneTrace.txt", static_cast<unsigned>(GetCurrentProcessId()));
  HANDLE Mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, Name);
  EXPECT_EQ(Mapping, nullptr);
  if (Mapping) CloseHandle(Mapping);
  EXPECT_EQ(GetFileAttributesW(L"c:\\CorvaneTrace.txt"), INVALID_FILE_ATTRIBUTES);
#endif
}

} // namespace
