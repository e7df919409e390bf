// Values of the platform constants that portable code uses. In the native build they are
// declared from these tables; in the windows build a test compares every row with the real
// headers. Keep the rows sorted by kind; add a row when portable code needs a new constant.
#pragma once

// X(name, value)
#define QM_PLATFORM_HRESULTS(X)        \
  X(S_OK, 0x00000000)                  \
  X(S_FALSE, 0x00000001)               \
  X(E_NOTIMPL, 0x80004001)             \
  X(E_NOINTERFACE, 0x80004002)         \
  X(E_POINTER, 0x80004003)             \
  X(E_ABORT, 0x80004004)               \
  X(E_FAIL, 0x80004005)                \
  X(E_UNEXPECTED, 0x8000FFFF)          \
  X(E_OUTOFMEMORY, 0x8007000E)         \
  X(E_INVALIDARG, 0x80070057)

// X(name, data1, data2, data3, b0, b1, b2, b3, b4, b5, b6, b7)
#define QM_PLATFORM_GUIDS(X) \
  X(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
