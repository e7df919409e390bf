// The core's seeking method set as the media source uses it. Until the core seeks, a start
// can only stay where the core stands, and the rate stays 1.
#include "mxfsource.h"

#include "dmxcore.h"

HRESULT MXFSource::CoreDuration(LONGLONG *Duration) {
  ScopedLock Guard(&m_core->PositionLock);
  *Duration = m_core->FileDuration;
  return S_OK;
}

HRESULT MXFSource::CoreGetPosition(LONGLONG *Position) {
  ScopedLock Guard(&m_core->PositionLock);
  *Position = m_core->CurrentPosition;
  return S_OK;
}

HRESULT MXFSource::CoreSetPosition(LONGLONG *Position) {
  ScopedLock Guard(&m_core->PositionLock);
  if (*Position == m_core->CurrentPosition) return S_OK;
  *Position = m_core->CurrentPosition;
  return E_NOTIMPL;
}

HRESULT MXFSource::CoreSetRate(double) { return E_NOTIMPL; }

HRESULT MXFSource::CoreGetRate(double *Rate) {
  *Rate = 1.0;
  return S_OK;
}
