// The tests' name for the owning COM pointer of the product.
#pragma once

#include "ownedcomptr.h"

namespace qmtest {

template <class T> using ComPtr = MFHelpers::ComPtr<T>;

} // namespace qmtest
