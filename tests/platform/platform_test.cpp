/*
 * Checks the platform layer against fixed expectations: result macros, the byte layout of GUID,
 * the file calls and the rounding multiply-divide. The file test runs as one sequence on a scratch
 * file, so each expected position follows from the calls before it. The arithmetic test walks a
 * shared table of cases.
 */
#include "qmfileio.h"
#include "qmmath.h"
#include "qmplatform.h"

#include "muldiv_cases.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Platform, ResultMacros) {
  EXPECT_TRUE(SUCCEEDED(S_OK));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(FAILED(E_OUTOFMEMORY));
}

TEST(Platform, GuidLayout) {
  EXPECT_EQ(sizeof(GUID), 16u);
  EXPECT_EQ(offsetof(GUID, Data2), 4u);
  EXPECT_EQ(offsetof(GUID, Data3), 6u);
  EXPECT_EQ(offsetof(GUID, Data4), 8u);
}

// The runtime calls behave alike in both builds: binary mode, 64-bit positions, end test.
TEST(Platform, FileCallsRoundTripBinaryBytes) {
  using namespace qmplatform;
  std::string Path = qmtest::ScratchPath("fileio.bin");
  int Fd = FileOpen(Path.c_str(), FileMode::Create);
  ASSERT_GE(Fd, 0);
  // CR LF, 0x1A and a lone LF are the bytes a text-mode stream would translate or take for the end
  // of the file.
  const uint8_t Bytes[] = {0x0D, 0x0A, 0x1A, 0x00, 0xFF, 0x0A};
  EXPECT_EQ(FileWrite(Fd, Bytes, sizeof(Bytes)), 6);
  EXPECT_EQ(FileTell(Fd), 6);
  // The end test depends on position alone: at 6 of 6 it holds before any read has come up short.
  EXPECT_EQ(FileEof(Fd), 1);
  EXPECT_EQ(FileSeek(Fd, 1), 1);
  EXPECT_EQ(FileEof(Fd), 0);
  uint8_t Back[8] = {};
  // Eight bytes are asked for from position 1, and the 6 - 1 = 5 that remain are returned.
  EXPECT_EQ(FileRead(Fd, Back, 8), 5);
  EXPECT_EQ(std::memcmp(Back, Bytes + 1, 5), 0);
  EXPECT_EQ(FileSeekEnd(Fd), 6);
  EXPECT_EQ(FileClose(Fd), 0);
  EXPECT_TRUE(FileExists(Path.c_str()));

  Fd = FileOpen(Path.c_str(), FileMode::ReadOnly);
  ASSERT_GE(Fd, 0);
  EXPECT_EQ(FileWrite(Fd, Bytes, 1), -1);
  FileClose(Fd);
  EXPECT_EQ(FileOpen((Path + ".absent").c_str(), FileMode::ReadOnly), -1);
  EXPECT_FALSE(FileExists((Path + ".absent").c_str()));
}

TEST(Platform, MulDivRoundsAsWin32) {
  for (const MulDivCase &C : MulDivCases) {
    SCOPED_TRACE(::testing::Message() << C.Number << " x " << C.Numerator << " / " << C.Denominator);
    EXPECT_EQ(qmplatform::RoundedMulDiv(C.Number, C.Numerator, C.Denominator), C.Expected);
    EXPECT_EQ(MulDiv(C.Number, C.Numerator, C.Denominator), C.Expected);
  }
}

} // namespace
