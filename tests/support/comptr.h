// An owning COM pointer for tests: releases what it holds when it goes.
#pragma once

namespace qmtest {

template <class T> class ComPtr {
public:
  ComPtr() = default;
  explicit ComPtr(T *Held) : Ptr(Held) {}
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr &) = delete;
  ComPtr &operator=(const ComPtr &) = delete;

  void Reset() {
    if (Ptr) Ptr->Release();
    Ptr = nullptr;
  }
  // For an out argument: whatever was held is released first.
  T **Out() {
    Reset();
    return &Ptr;
  }
  T *Get() const { return Ptr; }
  T *operator->() const { return Ptr; }
  explicit operator bool() const { return Ptr != nullptr; }

private:
  T *Ptr = nullptr;
};

} // namespace qmtest
