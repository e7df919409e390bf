// A COM object of IUnknown alone, to see what takes and gives back references to it: the
// toolkit's count, made with one reference for the test's owning pointer.
#pragma once

#include "comobject.h"

namespace qmtest {

class CountedUnknown final : public ComObject<IUnknown> {
public:
  CountedUnknown() : ComObject<IUnknown>(1) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(const IID &Iid, void **Object) override {
    static const QITAB Interfaces[] = {{nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }

private:
  ~CountedUnknown() override = default;
};

} // namespace qmtest
