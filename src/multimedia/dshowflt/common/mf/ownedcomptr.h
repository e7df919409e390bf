// The owning COM pointer of the product, the tools and the tests, and the release of a plain one.
#pragma once

#include "qmcom.h"

namespace MFHelpers {

// Releases what Object points at (when anything) and clears it.
template <class T> void ReleaseAndClear(T **Object) {
  if (*Object) (*Object)->Release();
  *Object = nullptr;
}

// Holds one reference, released when it goes; not copyable.
template <class T> class ComPtr {
public:
  ComPtr() = default;
  // Takes over the reference Held carries.
  explicit ComPtr(T *Held) : Ptr(Held) {}
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr &) = delete;
  ComPtr &operator=(const ComPtr &) = delete;

  void Reset() { ReleaseAndClear(&Ptr); }
  // For an out argument: whatever was held is released first.
  T **Out() {
    Reset();
    return &Ptr;
  }
  // Hands the reference to the caller and holds nothing.
  T *Detach() {
    T *Held = Ptr;
    Ptr = nullptr;
    return Held;
  }
  T *Get() const { return Ptr; }
  T *operator->() const { return Ptr; }
  explicit operator bool() const { return Ptr != nullptr; }

private:
  T *Ptr = nullptr;
};

} // namespace MFHelpers
