// The calling thread's last Win32 error and its HRESULT form: the real calls in the windows build,
// the same names natively (a per-thread value that the native stand-ins set).
#pragma once

#include "qmplatform.h"

#ifndef _WIN32

DWORD GetLastError();
void SetLastError(DWORD Error);

// Win32 error numbers map into FACILITY_WIN32; 0 and values that already read as an HRESULT
// (negative when signed) stay as they are.
inline HRESULT HRESULT_FROM_WIN32(DWORD Error) {
  return static_cast<HRESULT>(Error) <= 0 ? static_cast<HRESULT>(Error)
                                          : static_cast<HRESULT>((Error & 0x0000FFFFu) | 0x80070000u);
}

#endif
