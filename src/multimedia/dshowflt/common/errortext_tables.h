// The trace's error-text tables: read-only rows sorted ascending by code (unsigned).
#pragma once

#include "trace.h"

extern const ErrorTextRow WinsockErrorTable[];
extern const size_t WinsockErrorCount;
extern const ErrorTextRow HResultErrorTable[];
extern const size_t HResultErrorCount;
