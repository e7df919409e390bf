// Byte strings for tests: made from hexadecimal text, shown as hexadecimal text, joined.
#pragma once

#include "core/mxftypes.h"

#include <string>
#include <vector>

namespace qmtest {

typedef std::vector<mxfcore::UInt8> Bytes;

// "00e9 20ac" -> bytes: pairs of hexadecimal digits of either case, anything else skipped.
Bytes FromHex(const std::string &Text);

// "06 0e 2b": lower-case digits, one blank between bytes.
std::string Hex(const mxfcore::UInt8 *Data, int Count);
std::string Hex(const Bytes &Data);

// A, then B.
Bytes Concat(Bytes A, const Bytes &B);

} // namespace qmtest
