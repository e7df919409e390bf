// The system calls of the platform layer behave alike in both builds: the real ones in the
// windows build, our stand-ins natively.
#include "qmerror.h"
#include "qmmedia.h"
#include "qmmemory.h"
#include "qmsync.h"
#include "qmtime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PlatformSystem, CountersAdvance) {
  LARGE_INTEGER Frequency, First, Second;
  ASSERT_TRUE(QueryPerformanceFrequency(&Frequency));
  EXPECT_GT(Frequency.QuadPart, 0);
  ASSERT_TRUE(QueryPerformanceCounter(&First));
  DWORD Tick = GetTickCount();
  Sleep(40);
  ASSERT_TRUE(QueryPerformanceCounter(&Second));
  // Sleeping bounds the time that passed from below, however loaded the machine.
  EXPECT_GE((Second.QuadPart - First.QuadPart) * 1000 / Frequency.QuadPart, 30);
  EXPECT_GE(GetTickCount() - Tick, 20u);
}

TEST(PlatformSystem, HeapAndTaskMemoryKeepTheirBytes) {
  HANDLE Heap = GetProcessHeap();
  ASSERT_NE(Heap, nullptr);
  char *Block = static_cast<char *>(HeapAlloc(Heap, 0, 8));
  ASSERT_NE(Block, nullptr);
  std::memcpy(Block, "abcdefg", 8);
  Block = static_cast<char *>(HeapReAlloc(Heap, 0, Block, 4096));
  ASSERT_NE(Block, nullptr);
  EXPECT_STREQ(Block, "abcdefg");
  EXPECT_TRUE(HeapFree(Heap, 0, Block));

  void *Task = CoTaskMemAlloc(100);
  ASSERT_NE(Task, nullptr);
  std::memset(Task, 0x5A, 100);
  CoTaskMemFree(Task);
  CoTaskMemFree(nullptr);
}

TEST(PlatformSystem, LastErrorAndItsHResult) {
  SetLastError(1234);
  EXPECT_EQ(GetLastError(), 1234u);
  SetLastError(0);
  EXPECT_EQ(GetLastError(), 0u);
  // Rows from the HRESULT_FROM_WIN32 rule: FACILITY_WIN32 over the low 16 bits; 0 stays 0.
  struct Row {
    DWORD Error;
    uint32_t Expected;
  };
  const Row Rows[] = {{0, 0}, {2, 0x80070002u}, {6, 0x80070006u}, {87, 0x80070057u}, {10054, 0x80072746u}};
  for (const Row &R : Rows) EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(R.Error)), R.Expected) << R.Error;
}

TEST(PlatformSystem, MediaTypeRecordLayout) {
  // The fields the demultiplexer and the platform's conversion read, in the platform's order.
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, subtype), 16u);
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, bFixedSizeSamples), 32u);
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, lSampleSize), 40u);
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, formattype), 44u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, cbSize), 16u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biCompression), 16u);
  EXPECT_EQ(offsetof(DVINFO, dwDVVAuxSrc), 16u);
}

} // namespace
