// Doubly linked lists with an anchor node: a plain one and one of COM pointers that holds one
// reference per item. The anchor's previous is the last node and its next the first; both point
// at the anchor when the list is empty.
#pragma once

#include "assertion.h"
#include "qmcom.h"

#include <new>

namespace MFHelpers {

template <class T> class List {
public:
  struct Node {
    Node *Prev;
    Node *Next;
    T Item;
  };

  List() {
    Anchor.Prev = &Anchor;
    Anchor.Next = &Anchor;
    Anchor.Item = T();
  }
  virtual ~List() { DeleteNodes(); }
  List(const List &) = delete;
  List &operator=(const List &) = delete;

  // A new node with Item after Node: S_OK; E_POINTER for a null node; E_OUTOFMEMORY.
  virtual HRESULT InsertAfter(T Item, Node *After) {
    if (!After) return E_POINTER;
    Node *Made = new (std::nothrow) Node;
    if (!Made) return E_OUTOFMEMORY;
    Made->Item = Item;
    Made->Prev = After;
    Made->Next = After->Next;
    After->Next->Prev = Made;
    After->Next = Made;
    Count++;
    return S_OK;
  }
  virtual HRESULT GetItem(const Node *At, T *Item) const {
    if (!At || !Item) return E_POINTER;
    *Item = At->Item;
    return S_OK;
  }
  // Unlinks and frees Node, handing its item to Item when given. The anchor is refused.
  virtual HRESULT RemoveItem(Node *At, T *Item) {
    if (!At) return E_POINTER;
    QM_ASSERT_TEXT(At != &Anchor, "pNode != &m_anchor");
    if (At == &Anchor) return E_INVALIDARG;
    T Taken = At->Item;
    At->Prev->Next = At->Next;
    At->Next->Prev = At->Prev;
    delete At;
    Count--;
    if (Item) *Item = Taken;
    return S_OK;
  }
  virtual void Clear() { DeleteNodes(); }

  LONG GetCount() const { return Count; }
  bool IsEmpty() const { return Anchor.Next == &Anchor; }
  Node *GetAnchor() { return &Anchor; }
  Node *Front() { return Anchor.Next; }
  Node *Back() { return Anchor.Prev; }

  HRESULT InsertBack(T Item) { return InsertAfter(Item, Anchor.Prev); }
  HRESULT InsertFront(T Item) { return InsertAfter(Item, &Anchor); }
  // The first item (E_FAIL when empty), left in the list or taken out of it.
  HRESULT GetFront(T *Item) const { return IsEmpty() ? E_FAIL : GetItem(Anchor.Next, Item); }
  HRESULT RemoveFront(T *Item) { return IsEmpty() ? E_FAIL : RemoveItem(Anchor.Next, Item); }

protected:
  // Frees every node, first handing each item to Drop.
  template <class Drop> void DeleteNodes(Drop DropItem) {
    Node *At = Anchor.Next;
    while (At != &Anchor) {
      Node *Next = At->Next;
      DropItem(At->Item);
      delete At;
      At = Next;
    }
    Anchor.Prev = &Anchor;
    Anchor.Next = &Anchor;
    Count = 0;
  }
  void DeleteNodes() {
    DeleteNodes([](T &) {});
  }

  Node Anchor;
  LONG Count = 0;
};

// COM pointers, one reference held per item; null items only when NULLABLE.
template <class T, bool NULLABLE = false> class ComPtrList : public List<T *> {
  typedef List<T *> Base;

public:
  typedef typename Base::Node Node;

  ~ComPtrList() override { ReleaseAll(); }

  HRESULT InsertAfter(T *Item, Node *After) override {
    if (!After) return E_POINTER;
    if (!Item && !NULLABLE) return E_POINTER;
    if (Item) Item->AddRef();
    HRESULT Result = Base::InsertAfter(Item, After);
    if (FAILED(Result) && Item) Item->Release();
    return Result;
  }
  // The item with a reference for the caller.
  HRESULT GetItem(const Node *At, T **Item) const override {
    if (!At) return E_POINTER;
    T *Found = At->Item;
    QM_ASSERT_FATAL_TEXT(Found || NULLABLE, "pItem || NULLABLE");
    if (Item) {
      *Item = Found;
      if (Found) Found->AddRef();
    }
    return S_OK;
  }
  // The list's reference is given back; Item (when given) receives one of its own.
  HRESULT RemoveItem(Node *At, T **Item) override {
    T *Taken = nullptr;
    HRESULT Result = Base::RemoveItem(At, &Taken);
    if (FAILED(Result)) return Result;
    if (Item) {
      *Item = Taken;
      if (Taken) Taken->AddRef();
    }
    if (Taken) Taken->Release();
    return S_OK;
  }
  void Clear() override { ReleaseAll(); }

private:
  void ReleaseAll() {
    Base::DeleteNodes([](T *&Item) {
      if (Item) Item->Release();
    });
  }
};

} // namespace MFHelpers
