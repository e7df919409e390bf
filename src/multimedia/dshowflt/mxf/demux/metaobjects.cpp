/*
 * Hands out the fields of tracks and segments through their getters, numbers by way of GetLong and
 * texts by way of Utf8ToBstr. A track creates its segment collection when constructed and holds
 * one reference to it until destroyed, so a collection given to a caller can outlive the track.
 */
#include "metaobjects.h"

#include "bstrtext.h"

namespace {

HRESULT GetLong(LONG Value, LONG *pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Value;
  return S_OK;
}

} // namespace

HRESULT CQMMxfDmxMetaSegment::get_Comment(BSTR *pVal) { return Utf8ToBstr(Comment, pVal); }
HRESULT CQMMxfDmxMetaSegment::get_Framework(BSTR *pVal) { return Utf8ToBstr(Framework, pVal); }
HRESULT CQMMxfDmxMetaSegment::get_Duration(LONG *pVal) { return GetLong(Duration, pVal); }
HRESULT CQMMxfDmxMetaSegment::get_Start(LONG *pVal) { return GetLong(Start, pVal); }

CQMMxfDmxMetaTrack::CQMMxfDmxMetaTrack() {
  MetaSegments = new CQMMxfDmxMetaSegments();
  if (MetaSegments) MetaSegments->AddRef();
}

CQMMxfDmxMetaTrack::~CQMMxfDmxMetaTrack() {
  if (MetaSegments) MetaSegments->Release();
}

HRESULT CQMMxfDmxMetaTrack::get_Type(LONG *pVal) { return GetLong(Type, pVal); }
HRESULT CQMMxfDmxMetaTrack::get_Name(BSTR *pVal) { return Utf8ToBstr(Name, pVal); }
HRESULT CQMMxfDmxMetaTrack::get_EditRateNum(LONG *pVal) { return GetLong(EditRateNum, pVal); }
HRESULT CQMMxfDmxMetaTrack::get_EditRateDen(LONG *pVal) { return GetLong(EditRateDen, pVal); }

HRESULT CQMMxfDmxMetaTrack::get_MetaSegments(IQMFMxfSourceMetaSegments **pVal) {
  if (!pVal) return E_POINTER;
  // The added reference is the caller's to release. The pointer is not tested here:
  // MetaCollection::Add stores only tracks whose Complete() is true.
  MetaSegments->AddRef();
  *pVal = MetaSegments;
  return S_OK;
}
