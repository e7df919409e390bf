// DirectShow's seeking capability flags: strmif.h in the windows build, the same values natively.
#pragma once

#include "qmcom.h"

#ifndef _WIN32

#define QM_DECLARE_SEEKING_FLAG(name, value) constexpr DWORD name = value;
QM_PLATFORM_SEEKING_FLAGS(QM_DECLARE_SEEKING_FLAG)
#undef QM_DECLARE_SEEKING_FLAG

#endif
