// Native stand-in for shlwapi's QISearch (qmcom.h).
#include "qmcom.h"

#ifndef _WIN32

namespace {

// Offset counts bytes from the object's start. The reference added here belongs to the caller, who
// must Release it.
HRESULT Answer(void *Object, int Offset, void **Interface) {
  IUnknown *Found = reinterpret_cast<IUnknown *>(static_cast<char *>(Object) + Offset);
  Found->AddRef();
  *Interface = Found;
  return S_OK;
}

} // namespace

HRESULT QISearch(void *Object, const QITAB *Table, const IID &Iid, void **Interface) {
  if (!Interface) return E_POINTER;
  for (const QITAB *Row = Table; Row->piid; Row++)
    if (*Row->piid == Iid) return Answer(Object, Row->dwOffset, Interface);
  // IUnknown gets the same pointer at each query, so callers can compare objects by it.
  if (Iid == IID_IUnknown) return Answer(Object, Table->dwOffset, Interface);
  *Interface = nullptr;
  return E_NOINTERFACE;
}

#endif
