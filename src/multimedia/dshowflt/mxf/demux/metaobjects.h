// The automation objects of the file's descriptive-metadata tracks: tracks and segments with
// their two collections, filled when the file is opened and only read afterwards. Texts are
// kept as the library gives them (UTF-8) and handed out as BSTRs.
#pragma once

#include "dualobject.h"
#include "qmfmxfsource.h"

#include <new>
#include <string>
#include <vector>

class CQMMxfDmxMetaSegment : public DualObject<IQMFMxfSourceMetaSegment, &IID_IQMFMxfSourceMetaSegment> {
public:
  HRESULT STDMETHODCALLTYPE get_Comment(BSTR *pVal) override;
  HRESULT STDMETHODCALLTYPE get_Framework(BSTR *pVal) override;
  HRESULT STDMETHODCALLTYPE get_Duration(LONG *pVal) override;
  HRESULT STDMETHODCALLTYPE get_Start(LONG *pVal) override;

  bool Complete() const { return true; }

  std::string Comment;
  std::string Framework;
  LONG Duration = -1;
  LONG Start = -1;
};

// An ordered list of items, each holding one reference of the list.
template <class Item, class ItemInterface, class Interface, const IID *Iid>
class MetaCollection : public DualObject<Interface, Iid> {
public:
  HRESULT STDMETHODCALLTYPE get_Count(LONG *pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(Items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, ItemInterface **pVal) override {
    if (!pVal) return S_OK;
    if (index < 0 || static_cast<size_t>(index) >= Items.size()) return E_INVALIDARG;
    Items[static_cast<size_t>(index)]->AddRef();
    *pVal = Items[static_cast<size_t>(index)];
    return S_OK;
  }

  ~MetaCollection() override { Clear(); }

  virtual HRESULT Clear() {
    std::vector<Item *> Old;
    Old.swap(Items);
    for (Item *Each : Old) Each->Release();
    return S_OK;
  }
  // A new item in its constructed state at the end; Out (when given) gets a reference too.
  virtual HRESULT Add(Item **Out) {
    if (Out) *Out = nullptr;
    Item *Made = new Item();
    if (!Made) return E_OUTOFMEMORY;
    Made->AddRef();
    if (!Made->Complete()) {
      Made->Release();
      return E_OUTOFMEMORY;
    }
    try {
      Items.push_back(Made);
    } catch (const std::bad_alloc &) {
      Made->Release();
      return E_OUTOFMEMORY;
    }
    if (Out) {
      Made->AddRef();
      *Out = Made;
    }
    return S_OK;
  }

private:
  std::vector<Item *> Items;
};

class CQMMxfDmxMetaSegments : public MetaCollection<CQMMxfDmxMetaSegment, IQMFMxfSourceMetaSegment,
                                                    IQMFMxfSourceMetaSegments, &IID_IQMFMxfSourceMetaSegments> {};

class CQMMxfDmxMetaTrack : public DualObject<IQMFMxfSourceMetaTrack, &IID_IQMFMxfSourceMetaTrack> {
public:
  CQMMxfDmxMetaTrack();

  HRESULT STDMETHODCALLTYPE get_Type(LONG *pVal) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR *pVal) override;
  HRESULT STDMETHODCALLTYPE get_EditRateNum(LONG *pVal) override;
  HRESULT STDMETHODCALLTYPE get_EditRateDen(LONG *pVal) override;
  HRESULT STDMETHODCALLTYPE get_MetaSegments(IQMFMxfSourceMetaSegments **pVal) override;

  ~CQMMxfDmxMetaTrack() override;
  // False when its segment collection could not be made.
  bool Complete() const { return MetaSegments != nullptr; }

  std::string Name;
  LONG Type = QMFMxfSourceMetaTrack_Type_Static;
  LONG EditRateNum = 0;
  LONG EditRateDen = 0;
  CQMMxfDmxMetaSegments *MetaSegments = nullptr;
};

class CQMMxfDmxMetaTracks : public MetaCollection<CQMMxfDmxMetaTrack, IQMFMxfSourceMetaTrack, IQMFMxfSourceMetaTracks,
                                                  &IID_IQMFMxfSourceMetaTracks> {};
