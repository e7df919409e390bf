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
  // The back pointers watching an object sit in one block, an array in the order they came
  // that doubles as it fills: the children of a set, the references to it, every object read
  // from a file (its file is watched by each). Those that leave are blanked; the first and the
  // last in the array are found at once, so watchers that leave in the order they came, or the
  // other way round, cost a constant each. One that is not near either end moves a large
  // list into a hash set, where any order costs a constant.
  class WatcherList {
  public:
    // Adds to the list at List (made when null), which may move to a bigger block.
    static void Add(WatcherList *&List, ParentPtr<T> *Watcher) {
      if (List && List->Many) {
        List->Many->insert(Watcher);
        return;
      }
      if (!List || List->Used == List->Capacity) {
        if (List && List->Live <= List->Used / 2) {
          List->Compact();
        } else {
          WatcherList *Grown = Make(List ? List->Capacity * 2 : 1);
          if (List) {
            Grown->Used = 0;
            for (UInt32 i = List->Head; i < List->Used; i++)
              if (List->Slots()[i]) Grown->Slots()[Grown->Used++] = List->Slots()[i];
            Grown->Live = Grown->Used;
            Free(List);
          }
          List = Grown;
        }
      }
      List->Slots()[List->Used++] = Watcher;
      List->Live++;
    }
    static void Free(WatcherList *List) {
      delete List->Many;
      List->~WatcherList();
      ::operator delete(static_cast<void *>(List));
    }
    bool Remove(ParentPtr<T> *Watcher) {
      if (Many) return Many->erase(Watcher) != 0;
      ParentPtr<T> **Items = Slots();
      UInt32 Found = Used;
      if (Live == 0) return false;
      if (Items[Head] == Watcher) {
        Found = Head;
      } else if (Items[Used - 1] == Watcher) {
        Found = Used - 1;
      } else {
        // Near the ends first; past Near steps from both, a large list becomes a hash set.
        const bool Small = Live <= 2 * Near;
        for (UInt32 Step = 1; Found == Used && Head + Step < Used - 1; Step++) {
          if (!Small && Step > Near) {
            ToHashSet();
            return Many->erase(Watcher) != 0;
          }
          if (Items[Head + Step] == Watcher)
            Found = Head + Step;
          else if (Items[Used - 1 - Step] == Watcher)
            Found = Used - 1 - Step;
        }
        if (Found == Used) return false;
      }
      Items[Found] = nullptr;
      Live--;
      while (Head < Used && !Items[Head]) Head++;
      while (Used > Head && !Items[Used - 1]) Used--;
      if (Live == 0) Head = Used = 0;
      return true;
    }
    size_t Size() const { return Many ? Many->size() : Live; }
    template <class F> void ForEach(F Visit) {
      if (Many) {
        for (ParentPtr<T> *Watcher : *Many) Visit(Watcher);
      } else {
        for (UInt32 i = Head; i < Used; i++)
          if (Slots()[i]) Visit(Slots()[i]);
      }
    }

  private:
    static const UInt32 Near = 16;
    UInt32 Live = 0;
    UInt32 Used = 0;
    UInt32 Head = 0;
    UInt32 Capacity = 0;
    std::unordered_set<ParentPtr<T> *> *Many = nullptr;

    WatcherList() {}
    ~WatcherList() {}
    ParentPtr<T> **Slots() { return reinterpret_cast<ParentPtr<T> **>(this + 1); }
    static WatcherList *Make(UInt32 Slots) {
      void *Block = ::operator new(sizeof(WatcherList) + static_cast<size_t>(Slots) * sizeof(ParentPtr<T> *));
      WatcherList *List = new (Block) WatcherList();
      List->Capacity = Slots;
      return List;
    }
    void Compact() {
      UInt32 To = 0;
      for (UInt32 i = Head; i < Used; i++)
        if (Slots()[i]) Slots()[To++] = Slots()[i];
      Head = 0;
      Used = To;
    }
    void ToHashSet() {
      Many = new std::unordered_set<ParentPtr<T> *>();
      Many->reserve(Live);
      for (UInt32 i = Head; i < Used; i++)
        if (Slots()[i]) Many->insert(Slots()[i]);
      Live = Used = Head = 0;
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
