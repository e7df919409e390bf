// Rate control, rate support, the rate-control service and the automation interface of the
// media source. The rate methods take no source lock of their own (a sample request holds it
// through its file reads): a rate change goes straight to the core, which keeps the rate under
// its own lock; only SetRate's MESourceRateChanged is queued through the source's QueueEvent,
// which takes it, as every event-generator call does.
#include "mxfsource.h"

#include "dmxcore.h"
#include "dualobject.h"
#include "metaobjects.h"
#include "nothrowcall.h"

STDMETHODIMP MXFSource::SetRate(BOOL, float Rate) {
  if (m_shutDown) return MF_E_SHUTDOWN;
  if (Rate < 0) return MF_E_REVERSE_UNSUPPORTED;
  if (Rate != 0.0f && Rate != 0.25f && Rate != 0.5f && Rate != 1.0f && Rate != 2.0f && Rate != 3.0f)
    return MF_E_UNSUPPORTED_RATE;
  // The core refuses 0 and keeps its rate; the event tells the rate asked for.
  m_core->SetRate(static_cast<double>(Rate));
  PROPVARIANT Value;
  PropVariantInit(&Value);
  Value.vt = VT_R4;
  Value.fltVal = Rate;
  const HRESULT Result = QueueEvent(MESourceRateChanged, GUID_NULL, S_OK, &Value);
  return FAILED(Result) ? Result : S_OK;
}

STDMETHODIMP MXFSource::GetRate(BOOL *, float *Rate) {
  if (!Rate) return E_POINTER;
  if (m_shutDown) return MF_E_SHUTDOWN;
  double Current = 1.0;
  const HRESULT Result = m_core->GetRate(&Current);
  *Rate = static_cast<float>(Current);
  return Result;
}

STDMETHODIMP MXFSource::GetSlowestRate(MFRATE_DIRECTION Direction, BOOL Thin, float *Rate) {
  if (m_shutDown) return MF_E_SHUTDOWN;
  if (Thin) return MF_E_THINNING_UNSUPPORTED;
  if (Direction == MFRATE_REVERSE) return MF_E_REVERSE_UNSUPPORTED;
  if (!Rate) return E_POINTER;
  *Rate = 1.0f;
  return S_OK;
}

STDMETHODIMP MXFSource::GetFastestRate(MFRATE_DIRECTION Direction, BOOL Thin, float *Rate) {
  return GetSlowestRate(Direction, Thin, Rate);
}

STDMETHODIMP MXFSource::IsRateSupported(BOOL Thin, float Rate, float *) {
  if (m_shutDown) return MF_E_SHUTDOWN;
  if (Thin) return MF_E_THINNING_UNSUPPORTED;
  if (Rate < 0) return MF_E_REVERSE_UNSUPPORTED;
  return Rate == 0.0f || Rate == 1.0f ? S_OK : MF_E_UNSUPPORTED_RATE;
}

STDMETHODIMP MXFSource::GetService(REFGUID Service, REFIID Iid, void **Object) {
  if (Service == MF_RATE_CONTROL_SERVICE) return QueryInterface(Iid, Object);
  if (Object) *Object = nullptr;
  return MF_E_UNSUPPORTED_SERVICE;
}

STDMETHODIMP MXFSource::GetTypeInfoCount(UINT *Count) { return TypeInfoCount(Count); }

STDMETHODIMP MXFSource::GetTypeInfo(UINT Index, LCID, ITypeInfo **Info) {
  return TypeInfoOf(IID_IQMFMxfSource, Index, Info);
}

STDMETHODIMP MXFSource::GetIDsOfNames(REFIID Reserved, LPOLESTR *Names, UINT Count, LCID, DISPID *Ids) {
  return TypeInfoIDsOfNames(IID_IQMFMxfSource, Reserved, Names, Count, Ids);
}

STDMETHODIMP MXFSource::Invoke(DISPID Member, REFIID Reserved, LCID, WORD Flags, DISPPARAMS *Params, VARIANT *Result,
                               EXCEPINFO *Exception, UINT *ArgumentError) {
  return TypeInfoInvoke(IID_IQMFMxfSource, static_cast<IQMFMxfSource *>(this), Member, Reserved, Flags, Params, Result,
                        Exception, ArgumentError);
}

// The getters read the file's metadata objects, which the sample operations use too: they hold
// the source lock for their whole call.
template <class T> HRESULT MXFSource::AutomationGet(T *Out, HRESULT (CQMMxfDmxCore::*Getter)(T *)) {
  if (!Out) return E_POINTER;
  ScopedLock Guard(&SourceLock);
  if (m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  if (!m_core) return E_NOTIMPL;
  return MFHelpers::CallNoThrow([&] { return (m_core->*Getter)(Out); });
}

STDMETHODIMP MXFSource::get_ProductName(BSTR *pVal) { return AutomationGet(pVal, &CQMMxfDmxCore::GetProductName); }
STDMETHODIMP MXFSource::get_CompanyName(BSTR *pVal) { return AutomationGet(pVal, &CQMMxfDmxCore::GetCompanyName); }
STDMETHODIMP MXFSource::get_ProductUID(BSTR *pVal) { return AutomationGet(pVal, &CQMMxfDmxCore::GetProductUID); }
STDMETHODIMP MXFSource::get_ProductVersionMajor(LONG *pVal) {
  return AutomationGet(pVal, &CQMMxfDmxCore::GetProductVersionMajor);
}
STDMETHODIMP MXFSource::get_ProductVersionMinor(LONG *pVal) {
  return AutomationGet(pVal, &CQMMxfDmxCore::GetProductVersionMinor);
}
STDMETHODIMP MXFSource::get_ProductVersionPatch(LONG *pVal) {
  return AutomationGet(pVal, &CQMMxfDmxCore::GetProductVersionPatch);
}
STDMETHODIMP MXFSource::get_ProductVersionBuild(LONG *pVal) {
  return AutomationGet(pVal, &CQMMxfDmxCore::GetProductVersionBuild);
}
STDMETHODIMP MXFSource::get_ProductVersionRelease(LONG *pVal) {
  return AutomationGet(pVal, &CQMMxfDmxCore::GetProductVersionRelease);
}

STDMETHODIMP MXFSource::get_MetaTracks(IQMFMxfSourceMetaTracks **pVal) {
  if (!pVal) return E_POINTER;
  ScopedLock Guard(&SourceLock);
  if (m_state == STATE_SHUTDOWN) return MF_E_SHUTDOWN;
  if (!m_core || !m_core->GetMetaTracks()) return E_NOTIMPL;
  *pVal = m_core->GetMetaTracks();
  (*pVal)->AddRef();
  return S_OK;
}
