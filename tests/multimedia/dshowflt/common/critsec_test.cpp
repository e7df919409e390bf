#include "critsec.h"
#include "hresult.h"

#include "qmerror.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

#include <stdexcept>

namespace {

// Runs Body on another thread and waits for it.
template <class F> void OnOtherThread(F Body) {
#ifdef _WIN32
  struct Call {
    static DWORD WINAPI Run(void *Argument) {
      (*static_cast<F *>(Argument))();
      return 0;
    }
  };
  HANDLE Thread = CreateThread(nullptr, 0, Call::Run, &Body, 0, nullptr);
  ASSERT_NE(Thread, nullptr);
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
#else
  std::thread(Body).join();
#endif
}

struct Probe {
  CRITICAL_SECTION *Section;
  bool Got = false;
  void operator()() {
    Got = TryEnterCriticalSection(Section) != 0;
    if (Got) LeaveCriticalSection(Section);
  }
};


TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION Section;
  InitializeCriticalSection(&Section);
  EnterCriticalSection(&Section);
  EnterCriticalSection(&Section); // the same thread again
  Probe Other{&Section};
  OnOtherThread([&] { Other(); });
  EXPECT_FALSE(Other.Got);
  LeaveCriticalSection(&Section);
  OnOtherThread([&] { Other(); });
  EXPECT_FALSE(Other.Got); // still held once
  LeaveCriticalSection(&Section);
  OnOtherThread([&] { Other(); });
  EXPECT_TRUE(Other.Got);
  DeleteCriticalSection(&Section);
}

TEST(ScopedLock, HoldsForTheScopeAndLetsGoOnAnException) {
  CriticalSection Lock;
  auto TryFromOtherThread = [&] {
    bool Got = false;
    OnOtherThread([&] {
      Got = Lock.TryLock();
      if (Got) Lock.Unlock();
    });
    return Got;
  };
  {
    ScopedLock Held(&Lock);
    ScopedLock Again(&Lock); // re-entrant through the wrapper too
    EXPECT_FALSE(TryFromOtherThread());
  }
  EXPECT_TRUE(TryFromOtherThread());
  try {
    ScopedLock Held(&Lock);
    throw std::runtime_error("leave the scope");
  } catch (const std::runtime_error &) {
  }
  EXPECT_TRUE(TryFromOtherThread());
}

// Rows: last error numbers and their HRESULTs (HRESULT_FROM_WIN32 of the low 16 bits; 0 and
// values that are already failures stay).
TEST(HResultFromLastError, MapsWin32Errors) {
  struct Row {
    DWORD Error;
    uint32_t Expected;
  };
  const Row Rows[] = {{0, 0x00000000u},          {2, 0x80070002u},          {5, 0x80070005u},
                      {32, 0x80070020u},         {87, 0x80070057u},         {0x12345u, 0x80072345u},
                      {0x80004005u, 0x80004005u}, {0xC00D36B5u, 0xC00D36B5u}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Error);
    SetLastError(R.Error);
    EXPECT_EQ(static_cast<uint32_t>(HResultFromLastError()), R.Expected);
  }
  // A call known to have failed never reads as success.
  SetLastError(0);
  EXPECT_EQ(HResultFromFailedCall(), E_FAIL);
  SetLastError(5);
  EXPECT_EQ(static_cast<uint32_t>(HResultFromFailedCall()), 0x80070005u);
}

} // namespace
