// A COM pointer the play client holds for a scope: released when the scope ends.
#pragma once

template <class T> struct Held {
  Held() = default;
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
  ~Held() {
    if (Ptr) Ptr->Release();
  }
  T *operator->() const { return Ptr; }
  T *Ptr = nullptr;
};
