// The one way portable code reaches Windows types and calls. The windows build takes them from
// the real headers; the native build declares the few that portable code uses.
#pragma once

#include <cstdint>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>

#else

#include "qmconstants.h"

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef int32_t LONG;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;

inline bool operator==(const GUID &a, const GUID &b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; i++)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }

#define QM_DECLARE_HRESULT(name, value) constexpr HRESULT name = static_cast<HRESULT>(value##u);
QM_PLATFORM_HRESULTS(QM_DECLARE_HRESULT)
#undef QM_DECLARE_HRESULT

#define QM_DECLARE_GUID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
  constexpr GUID name = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};
QM_PLATFORM_GUIDS(QM_DECLARE_GUID)
#undef QM_DECLARE_GUID

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// A new random GUID (RFC 4122 version 4), as ole32 gives: S_OK; E_INVALIDARG for null, E_FAIL
// when no random bytes came.
HRESULT CoCreateGuid(GUID *Guid);

#endif

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
