// A demultiplexer core connected to a file through the test reader.
#pragma once

#include "dmxcore.h"
#include "inputpin.h"
#include "testreader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qmtest {

struct ConnectedCore {
  std::unique_ptr<CQMMxfDmxCore> Core;
  HRESULT Result = E_FAIL;
};

ConnectedCore ConnectBytes(std::vector<uint8_t> Bytes);
// BaseName.mxf of tests/fixtures.
ConnectedCore ConnectFixture(const std::string &BaseName);
// The file at Path, read from the file on each request.
ConnectedCore ConnectFile(const std::string &Path);

// Bytes with Count bytes at Offset replaced by Replacement.
std::vector<uint8_t> Spliced(std::vector<uint8_t> Bytes, size_t Offset, size_t Count, const std::vector<uint8_t> &Replacement);

} // namespace qmtest
