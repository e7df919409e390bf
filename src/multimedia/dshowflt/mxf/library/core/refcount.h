// Intrusive reference counting: RefCount<T> inside the counted object, SmartPtr<T> that owns a
// count, and ParentPtr<T>, a back pointer that the target nulls when it dies.
#pragma once

#include "diagnostic.h"
#include "mxftypes.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <unordered_set>

namespace mxfcore {

template <class T> class ParentPtr;

template <class T> class IRefCount {
public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual T *GetPtr() = 0;
  virtual IRefCount<T> *GetRefCountPtr() = 0;
  virtual void AddParentPtr(ParentPtr<T> *Watcher) = 0;
  virtual void ClearParentPtr(ParentPtr<T> *Watcher) = 0;
  virtual void ClearAllParentPtrs() = 0;
  virtual ~IRefCount() {}
};

// Tag for objects that live for the whole run (the dictionary's label constants): they start
// with a count that is never given back, so no SmartPtr can destroy them.
struct PermanentObject {};

template <class T> class RefCount : public IRefCount<T> {
public:
  RefCount() : Count(0), Watchers(nullptr) {}
  explicit RefCount(PermanentObject) : Count(1), Watchers(nullptr) {}
  // A copy of a counted object is a new object: neither the count nor the watchers come along.
  RefCount(const RefCount &) : Count(0), Watchers(nullptr) {}
  RefCount &operator=(const RefCount &) { return *this; }

  ~RefCount() override { ClearAllParentPtrs(); }

  void AddRef() override { Count.fetch_add(1, std::memory_order_relaxed); }
  void Release() override {
    if (Count.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1) Destroy();
  }
  T *GetPtr() override { return static_cast<T *>(this); }
  IRefCount<T> *GetRefCountPtr() override { return this; }

  void AddParentPtr(ParentPtr<T> *Watcher) override {
    WatcherList::Add(Watchers, Watcher);
  }
  void ClearParentPtr(ParentPtr<T> *Watcher) override {
    if (!Watchers || !Watchers->Remove(Watcher))
      EmitDiagnostic("Tried to clear ParentPtr(%p) from %p but that ParentPtr does not exist\n",
                     static_cast<void *>(Watcher), static_cast<void *>(this));
  }
  void ClearAllParentPtrs() override;

  virtual void Destroy() {
    T *Whole = GetPtr();
    if (Whole) delete Whole;
  }

  // The number of SmartPtrs holding the object (for tests and diagnostics).
  Int32 GetRefCount() const { return Count.load(std::memory_order_relaxed); }
  size_t GetWatcherCount() const { return Watchers ? Watchers->Size() : 0; }

private:
  // Most objects are watched by a few back pointers (the children of a set, the references to
  // it): those sit in one block, an array in the order they came, that doubles as it fills.
  // Past Small of them a hash set takes them, so that any number leave in any order at a
  // constant cost each.
  class WatcherList {
  public:
    // Adds to the list at List (made when null), which may move to a bigger block.
    static void Add(WatcherList *&List, ParentPtr<T> *Watcher) {
      if (!List || (!List->Many && List->Count == List->Capacity)) {
        const UInt32 Wanted = List ? List->Capacity * 2 : 2;
        if (Wanted <= Small) {
          WatcherList *Grown = Make(Wanted);
          if (List) {
            for (UInt32 i = 0; i < List->Count; i++) Grown->Slots()[i] = List->Slots()[i];
            Grown->Count = List->Count;
            Free(List);
          }
          List = Grown;
        } else {
          List->Many = new std::unordered_set<ParentPtr<T> *>(List->Slots(), List->Slots() + List->Count);
          List->Count = 0;
        }
      }
      if (List->Many)
        List->Many->insert(Watcher);
      else
        List->Slots()[List->Count++] = Watcher;
    }
    static void Free(WatcherList *List) {
      delete List->Many;
      List->~WatcherList();
      ::operator delete(static_cast<void *>(List));
    }
    bool Remove(ParentPtr<T> *Watcher) {
      if (Many) return Many->erase(Watcher) != 0;
      ParentPtr<T> **Items = Slots();
      for (UInt32 i = 0; i < Count; i++) {
        if (Items[i] != Watcher) continue;
        for (UInt32 j = i + 1; j < Count; j++) Items[j - 1] = Items[j];
        Count--;
        return true;
      }
      return false;
    }
    size_t Size() const { return Many ? Many->size() : Count; }
    template <class F> void ForEach(F Visit) {
      if (Many) {
        for (ParentPtr<T> *Watcher : *Many) Visit(Watcher);
      } else {
        for (UInt32 i = 0; i < Count; i++) Visit(Slots()[i]);
      }
    }

  private:
    static const UInt32 Small = 32;
    UInt32 Count = 0;
    UInt32 Capacity = 0;
    std::unordered_set<ParentPtr<T> *> *Many = nullptr;

    WatcherList() {}
    ~WatcherList() {}
    ParentPtr<T> **Slots() { return reinterpret_cast<ParentPtr<T> **>(this + 1); }
    static WatcherList *Make(UInt32 Slots) {
      void *Block = ::operator new(sizeof(WatcherList) + Slots * sizeof(ParentPtr<T> *));
      WatcherList *List = new (Block) WatcherList();
      List->Capacity = Slots;
      return List;
    }
  };

  std::atomic<Int32> Count;
  WatcherList *Watchers;
};

template <class T> class SmartPtr {
public:
  SmartPtr() : Target(nullptr) {}
  SmartPtr(std::nullptr_t) : Target(nullptr) {}
  SmartPtr(IRefCount<T> *Object) : Target(nullptr) { SmartPtr<T>::Assign(Object); }
  SmartPtr(const SmartPtr &Other) : Target(nullptr) { SmartPtr<T>::Assign(Other.Target); }
  virtual ~SmartPtr() {
    IRefCount<T> *Old = Target;
    Target = nullptr;
    if (Old) Old->Release();
  }

  SmartPtr &operator=(const SmartPtr &Other) {
    Assign(Other.Target);
    return *this;
  }
  SmartPtr &operator=(IRefCount<T> *Object) {
    Assign(Object);
    return *this;
  }
  SmartPtr &operator=(std::nullptr_t) {
    Assign(nullptr);
    return *this;
  }

  // Takes the new count before giving back the old one, so self-assignment is safe.
  virtual void Assign(IRefCount<T> *Object) {
    if (Object) Object->AddRef();
    IRefCount<T> *Old = Target;
    Target = Object;
    if (Old) Old->Release();
  }

  T *GetPtr() const { return Target ? Target->GetPtr() : nullptr; }
  IRefCount<T> *GetRef() const { return Target; }
  T *operator->() const { return GetPtr(); }
  T &operator*() const { return *GetPtr(); }
  bool IsNull() const { return GetPtr() == nullptr; }
  explicit operator bool() const { return !IsNull(); }

  bool operator==(const SmartPtr &Other) const { return GetPtr() == Other.GetPtr(); }
  bool operator!=(const SmartPtr &Other) const { return GetPtr() != Other.GetPtr(); }
  bool operator==(const T *Object) const { return GetPtr() == Object; }
  bool operator!=(const T *Object) const { return GetPtr() != Object; }
  bool operator==(std::nullptr_t) const { return IsNull(); }
  bool operator!=(std::nullptr_t) const { return !IsNull(); }

protected:
  IRefCount<T> *Target;

  friend class RefCount<T>;
};

template <class T> class ParentPtr : public SmartPtr<T> {
public:
  ParentPtr() {}
  ParentPtr(std::nullptr_t) {}
  ParentPtr(IRefCount<T> *Object) { ParentPtr<T>::Assign(Object); }
  ParentPtr(const SmartPtr<T> &Other) { ParentPtr<T>::Assign(Other.GetRef()); }
  ParentPtr(const ParentPtr &Other) : SmartPtr<T>() { ParentPtr<T>::Assign(Other.GetRef()); }
  ~ParentPtr() override {
    if (this->Target) this->Target->ClearParentPtr(this);
    this->Target = nullptr;
  }

  ParentPtr &operator=(const SmartPtr<T> &Other) {
    Assign(Other.GetRef());
    return *this;
  }
  ParentPtr &operator=(const ParentPtr &Other) {
    Assign(Other.GetRef());
    return *this;
  }
  ParentPtr &operator=(IRefCount<T> *Object) {
    Assign(Object);
    return *this;
  }
  ParentPtr &operator=(std::nullptr_t) {
    Assign(nullptr);
    return *this;
  }

  // Moves the registration; never changes a count.
  void Assign(IRefCount<T> *Object) override {
    if (Object == this->Target) return;
    if (this->Target) this->Target->ClearParentPtr(this);
    this->Target = Object;
    if (Object) Object->AddParentPtr(this);
  }

private:
  friend class RefCount<T>;
  void Orphan() { this->Target = nullptr; }
};

template <class T> void RefCount<T>::ClearAllParentPtrs() {
  WatcherList *Old = Watchers;
  Watchers = nullptr;
  if (!Old) return;
  Old->ForEach([](ParentPtr<T> *Watcher) { Watcher->Orphan(); });
  WatcherList::Free(Old);
}

} // namespace mxfcore
