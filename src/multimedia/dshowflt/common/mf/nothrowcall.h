// The boundary between COM methods and the code below them that allocates with throwing new
// (the MXF library, the demultiplexer, standard containers): no exception may leave a COM
// method, so a failed allocation becomes E_OUTOFMEMORY there.
#pragma once

#include "qmcom.h"

#include <exception>
#include <new>

namespace MFHelpers {

// Call's result; E_OUTOFMEMORY when it throws std::bad_alloc, E_FAIL for any other standard
// exception.
template <class F> HRESULT CallNoThrow(F &&Call) noexcept {
  try {
    return Call();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (const std::exception &) {
    return E_FAIL;
  }
}

} // namespace MFHelpers
