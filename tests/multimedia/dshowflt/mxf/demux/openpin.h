// The output pins of a fixture opened through the test reader.
#pragma once

#include "opencore.h"
#include "outputpin.h"

#include <string>

namespace qmtest {

// The first pin of a kind in an opened core; null when it did not open or has none.
CQMMxfDmxOutputPin *PinOfKind(const ConnectedCore &Opened, EssenceKind Kind);
// BaseName.mxf of tests/fixtures opened into Opened, and its first pin of a kind.
CQMMxfDmxOutputPin *OpenPin(const std::string &BaseName, EssenceKind Kind, ConnectedCore &Opened);

} // namespace qmtest
