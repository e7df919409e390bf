#include "hresult.h"

#include "qmerror.h"

HRESULT HResultFromLastError() {
  DWORD Error = GetLastError();
  if (static_cast<LONG>(Error) <= 0) return static_cast<HRESULT>(Error);
  return HRESULT_FROM_WIN32(Error);
}

HRESULT HResultFromFailedCall() {
  HRESULT Result = HResultFromLastError();
  return FAILED(Result) ? Result : E_FAIL;
}
