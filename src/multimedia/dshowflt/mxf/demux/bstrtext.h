// Texts of the MXF library (UTF-8) as BSTRs (UTF-16).
#pragma once

#include "qmoleaut.h"

#include <string>

// A new BSTR of the text: S_OK, E_POINTER for a null out, E_OUTOFMEMORY. Bytes that are no
// valid UTF-8 each become U+FFFD.
HRESULT Utf8ToBstr(const std::string &Text, BSTR *Result);
