// The last Win32 error of the calling thread as an HRESULT.
#pragma once

#include "qmplatform.h"

// 0 and values that already read as an HRESULT stay as they are; any other error number becomes
// HRESULT_FROM_WIN32 of its low 16 bits.
HRESULT HResultFromLastError();

// For a call that is known to have failed: as HResultFromLastError, but a failure even when the
// call left no error number behind.
HRESULT HResultFromFailedCall();
