/*
 * Backs the IDispatch methods of DualObject with type information. On Windows, lookups and
 * invocations load the interface's ITypeInfo from the registered library, use it for that one call
 * and release it, so no state is kept between calls. Elsewhere the same signatures report that
 * there is none.
 */
#include "dualobject.h"

#include "qmfmxfsource.h"

#ifdef _WIN32

namespace {

// Loaded for each call: the library is registered by the module, and a client that unregisters
// it sees the calls fail, not stale information.
HRESULT LoadInfo(const IID &Iid, ITypeInfo **Info) {
  ITypeLib *Library = nullptr;
  HRESULT Result = LoadRegTypeLib(LIBID_QMFMxfSourceLib, 1, 0, LOCALE_NEUTRAL, &Library);
  if (FAILED(Result)) return Result;
  Result = Library->GetTypeInfoOfGuid(Iid, Info);
  // The type info keeps its containing library alive, so this reference can go at once, even when
  // the lookup failed.
  Library->Release();
  return Result;
}

} // namespace

HRESULT TypeInfoCount(UINT *Count) {
  if (!Count) return E_POINTER;
  *Count = 1;
  return S_OK;
}

HRESULT TypeInfoOf(const IID &Iid, UINT Index, ITypeInfo **Info) {
  if (!Info) return E_POINTER;
  *Info = nullptr;
  // Index 0 is the only valid one, matching the count of 1 from TypeInfoCount.
  if (Index != 0) return DISP_E_BADINDEX;
  return LoadInfo(Iid, Info);
}

HRESULT TypeInfoIDsOfNames(const IID &Iid, const IID &Reserved, LPOLESTR *Names, UINT Count, DISPID *Ids) {
  if (Reserved != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo *Info = nullptr;
  HRESULT Result = LoadInfo(Iid, &Info);
  if (FAILED(Result)) return Result;
  Result = Info->GetIDsOfNames(Names, Count, Ids);
  Info->Release();
  return Result;
}

HRESULT TypeInfoInvoke(const IID &Iid, void *Self, DISPID Member, const IID &Reserved, WORD Flags, DISPPARAMS *Params,
                       VARIANT *Result, EXCEPINFO *Exception, UINT *ArgumentError) {
  if (Reserved != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo *Info = nullptr;
  HRESULT Status = LoadInfo(Iid, &Info);
  if (FAILED(Status)) return Status;
  // Self must point at the vtable of the interface Iid names, because the call goes through its
  // slots; DualObject casts to Interface first.
  Status = Info->Invoke(Self, Member, Flags, Params, Result, Exception, ArgumentError);
  Info->Release();
  return Status;
}

#else

HRESULT TypeInfoCount(UINT *Count) {
  if (!Count) return E_POINTER;
  *Count = 0;
  // Success with a count of 0 agrees with E_NOTIMPL from the other three.
  return S_OK;
}

HRESULT TypeInfoOf(const IID &, UINT, ITypeInfo **Info) {
  if (!Info) return E_POINTER;
  *Info = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoIDsOfNames(const IID &, const IID &, LPOLESTR *, UINT, DISPID *) { return E_NOTIMPL; }

HRESULT TypeInfoInvoke(const IID &, void *, DISPID, const IID &, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) {
  return E_NOTIMPL;
}

#endif
