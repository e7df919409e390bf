// The error-text lookup, with the trace's master bit on.
#include "errortext_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Text(uint32_t Code) { return GetErrorText(static_cast<HRESULT>(Code)); }

// Expected texts: the names the tables are specified with (Winsock numbers 10004-11031, HRESULT
// names), and for the fallbacks the specified formats.
TEST(ErrorText, TablesAndFallbacks) {
  struct Row {
    uint32_t Code;
    const char *Expected; // the whole text, or its beginning when it ends with '*'
  };
  const Row Rows[] = {
      // Winsock: first, middle, last rows; numbers between rows and outside the table.
      {0x80072714u, "WSAEINTR = A blocking operation was interrupted by a call to WSACancelBlockingCall"},
      {0x80072746u, "WSAECONNRESET = *"},
      {0x80072AFCu, "WSANO_DATA = *"},
      {0x80072B17u, "WSA_QOS_RESERVED_PETYPE = *"},
      {0x80072710u, "Unknown Winsock error (10000=0x00002710)"},
      {0x80072715u, "Unknown Winsock error (10005=0x00002715)"},
      {0x80072B18u, "Unknown Winsock error (11032=0x00002B18)"},
      {0x80072EDFu, "Unknown Winsock error (11999=0x00002EDF)"},
      // Just outside the Winsock range: the HRESULT table, then the plain code.
      {0x8007270Fu, "0x8007270F"},
      {0x80072EE0u, "0x80072EE0"},
      // The raster range, both ends.
      {0x8005F000u, "Tessaline Raster Error (0)"},
      {0x8005F005u, "Tessaline Raster Error (-5)"},
      {0x8005FFFFu, "Tessaline Raster Error (-4095)"},
      {0x8005EFFFu, "0x8005EFFF"},
      {0x80060000u, "0x80060000"},
      // HRESULTs: first, middle and last rows, between rows, beyond both ends.
      {0x00000000u, "S_OK"},
      {0x00000008u, "0x00000008"},
      {0x000401E8u, "MK_S_ASYNCHRONOUS - Operation succeeded, but will complete asynchronously"},
      {0x80004005u, "E_FAIL"},
      {0x8007000Eu, "E_OUTOFMEMORY"},
      {0x80070006u, "E_HANDLE"},
      {0x80070002u, "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)*"},
      {0xC06D007Eu, "VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND)*"},
      {0xFEDCBA97u, "E_ABORTED_BY_THIS_FILTER*"},
      {0xFEDCBA98u, "E_ABORTED_BY_DOWNSTREAM_FILTER*"},
      {0xFEDCBA99u, "0xFEDCBA99"},
      {0xFFFFFFFFu, "0xFFFFFFFF"},
      {0x12345678u, "0x12345678"},
      // The library family: first and last codes, a code in between without a row.
      {0x80050013u, "QXMM_*"},
      {0x80050061u, "QXMM_*"},
      {0x00050048u, "QXMM_*"},
      {0x00050024u, "QXMM_*"},
      {0x80050042u, "QXMM_*"},
      {0x80050012u, "0x80050012"},
      {0x80050062u, "0x80050062"},
  };
  for (const Row &R : Rows) {
    char Code[16];
    std::snprintf(Code, sizeof(Code), "0x%08X", static_cast<unsigned>(R.Code));
    SCOPED_TRACE(Code);
    std::string Expected = R.Expected, Got = Text(R.Code);
    if (!Expected.empty() && Expected.back() == '*') {
      Expected.pop_back();
      EXPECT_EQ(Got.substr(0, Expected.size()), Expected);
      EXPECT_GT(Got.size(), Expected.size());
    } else {
      EXPECT_EQ(Got, Expected);
    }
  }
}

TEST(ErrorText, TablesHaveTheirRowsInOrder) {
  struct Table {
    const char *Name;
    const ErrorTextRow *Rows;
    size_t Count, Expected;
    uint32_t First, Last;
  };
  const Table Tables[] = {{"Winsock", WinsockErrorTable, WinsockErrorCount, 89, 10004, 11031},
                          {"HRESULT", HResultErrorTable, HResultErrorCount, 123, 0x00000000u, 0xFEDCBA98u}};
  for (const Table &T : Tables) {
    SCOPED_TRACE(T.Name);
    ASSERT_EQ(T.Count, T.Expected);
    EXPECT_EQ(T.Rows[0].Code, T.First);
    EXPECT_EQ(T.Rows[T.Count - 1].Code, T.Last);
    for (size_t i = 1; i < T.Count; i++) ASSERT_LE(T.Rows[i - 1].Code, T.Rows[i].Code) << "row " << i;
    // Every row is found by its own code.
    for (size_t i = 0; i < T.Count; i++) {
      const ErrorTextRow *Found = FindErrorText(T.Rows[i].Code, T.Rows, T.Count);
      ASSERT_NE(Found, nullptr) << "row " << i;
      EXPECT_EQ(Found->Code, T.Rows[i].Code);
    }
  }
  size_t Family = 0;
  for (size_t i = 0; i < HResultErrorCount; i++)
    if (std::strncmp(HResultErrorTable[i].Text, "QXMM_", 5) == 0) Family++;
  EXPECT_EQ(Family, 58u);
  // The Winsock texts are name, " = " and a description.
  for (size_t i = 0; i < WinsockErrorCount; i++)
    EXPECT_NE(std::strstr(WinsockErrorTable[i].Text, " = "), nullptr) << WinsockErrorTable[i].Text;
}

TEST(ErrorText, BisectionOnSmallTables) {
  const ErrorTextRow Rows[] = {{1, "one"}, {5, "five"}, {9, "nine"}, {0x80000000u, "high"}};
  struct Case {
    size_t Count;
    uint32_t Code;
    const char *Expected;
  };
  // Codes compare unsigned: 0x80000000 is the largest, not below 1.
  const Case Cases[] = {{4, 1, "one"},    {4, 5, "five"},         {4, 9, "nine"},  {4, 0x80000000u, "high"},
                        {4, 0, nullptr},  {4, 4, nullptr},        {4, 10, nullptr}, {4, 0xFFFFFFFFu, nullptr},
                        {1, 1, "one"},    {1, 2, nullptr},        {2, 5, "five"},  {2, 3, nullptr},
                        {0, 1, nullptr},  {3, 0x80000000u, nullptr}};
  for (const Case &C : Cases) {
    SCOPED_TRACE("count " + std::to_string(C.Count) + " code " + std::to_string(C.Code));
    const ErrorTextRow *Found = FindErrorText(C.Code, Rows, C.Count);
    if (!C.Expected) {
      EXPECT_EQ(Found, nullptr);
    } else {
      ASSERT_NE(Found, nullptr);
      EXPECT_STREQ(Found->Text, C.Expected);
    }
  }
}

} // namespace
