// The automation interfaces of the media source, as the type library (qmfmxfsource.idl)
// describes them: dual interfaces whose members are property getters, DISPIDs 1, 2, ... in slot
// order after IDispatch's. Keep the two in step; the IDs here are the library's.
#pragma once

#include "qmoleaut.h"

// A track reports one of these values through get_Type as a plain LONG, so the numbers are part of
// the interface contract: clients compare against them, and renumbering would break those already
// built.
enum QMFMxfSourceMetaTrack_Type {
  QMFMxfSourceMetaTrack_Type_Static = 0,
  QMFMxfSourceMetaTrack_Type_Timeline = 1,
  QMFMxfSourceMetaTrack_Type_Event = 2,
};

// The inline constants can be included in many source files and still be one object each. Clients
// find the interfaces by these values, so an interface whose slots change needs a new IID.
inline constexpr GUID LIBID_QMFMxfSourceLib = {0x56FAD47B, 0x5BE9, 0x49C8, {0xAA, 0x6D, 0x0E, 0x3B, 0x93, 0x27, 0x0F, 0x3B}};
inline constexpr GUID CLSID_QMFMxfSource = {0x511B4268, 0xFD83, 0x4C4F, {0xB9, 0x67, 0x82, 0x6B, 0xEE, 0xFF, 0xA9, 0xE0}};
inline constexpr GUID IID_IQMFMxfSource = {0x176447CF, 0xBEDF, 0x4ECD, {0x92, 0x4A, 0x51, 0x3C, 0xF8, 0x4D, 0x87, 0xC3}};
inline constexpr GUID IID_IQMFMxfSourceMetaTracks = {
    0xCAA4CE24, 0xBECC, 0x43D8, {0xB8, 0x6A, 0x95, 0xB8, 0x33, 0x9A, 0xB0, 0xB9}};
inline constexpr GUID IID_IQMFMxfSourceMetaTrack = {
    0x7D59F1E2, 0x2200, 0x4EDC, {0xAF, 0xED, 0x1C, 0x04, 0x32, 0x3D, 0x4E, 0xDE}};
inline constexpr GUID IID_IQMFMxfSourceMetaSegments = {
    0x35FE04E4, 0x2B1D, 0x442C, {0xBD, 0x59, 0xBF, 0xF5, 0x24, 0x28, 0x53, 0xEF}};
inline constexpr GUID IID_IQMFMxfSourceMetaSegment = {
    0x6F32DC2C, 0xC89F, 0x41E3, {0xB4, 0x3F, 0x95, 0xA0, 0x71, 0xC6, 0x7A, 0xBB}};

// Slots follow IDispatch's seven, so get_Comment is slot 7 counted from 0 and has DISPID 1.
// Inserting or reordering a getter shifts the later ones for early-bound callers.
struct IQMFMxfSourceMetaSegment : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Comment(BSTR *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Framework(BSTR *pVal) = 0;
  // A LONG has 32 bits, so lengths and starts above 2147483647 cannot be passed through these two
  // getters.
  virtual HRESULT STDMETHODCALLTYPE get_Duration(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Start(LONG *pVal) = 0;

protected:
  // Protected and non-virtual: clients cannot delete through the interface and must use Release,
  // and the vtable gets no entry that the type library lacks.
  ~IQMFMxfSourceMetaSegment() = default;
};

struct IQMFMxfSourceMetaSegments : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG *pVal) = 0;
  // There is no enumerator member, so a client walks the collection with get_Count and get_Item.
  // By COM convention the returned interface carries a reference that the caller releases.
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQMFMxfSourceMetaSegment **pVal) = 0;

protected:
  ~IQMFMxfSourceMetaSegments() = default;
};

struct IQMFMxfSourceMetaTrack : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Type(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR *pVal) = 0;
  // The rate is split into two integers to stay exact: 30000 over 1001, for example, has no finite
  // decimal form.
  virtual HRESULT STDMETHODCALLTYPE get_EditRateNum(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EditRateDen(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MetaSegments(IQMFMxfSourceMetaSegments **pVal) = 0;

protected:
  ~IQMFMxfSourceMetaTrack() = default;
};

struct IQMFMxfSourceMetaTracks : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQMFMxfSourceMetaTrack **pVal) = 0;

protected:
  ~IQMFMxfSourceMetaTracks() = default;
};

// Root of the tree: get_MetaTracks leads to the tracks, each track to its segments.
struct IQMFMxfSource : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_ProductName(BSTR *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CompanyName(BSTR *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductVersionMajor(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductVersionMinor(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductVersionPatch(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductVersionBuild(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductVersionRelease(LONG *pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductUID(BSTR *pVal) = 0;
  // Ninth getter, hence DISPID 9.
  virtual HRESULT STDMETHODCALLTYPE get_MetaTracks(IQMFMxfSourceMetaTracks **pVal) = 0;

protected:
  ~IQMFMxfSource() = default;
};
