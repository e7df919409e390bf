// A slot of the test program's import table, swapped for a scope: every call of that import in
// the program (the source's among them) goes to the stand-in until the scope ends.
#pragma once

#include <windows.h>

namespace qmtest {

class SwappedImport {
public:
  SwappedImport(void **Slot, void *With) : Slot(Slot), Saved(Swap(Slot, With)) {}
  ~SwappedImport() { Swap(Slot, Saved); }
  SwappedImport(const SwappedImport &) = delete;
  SwappedImport &operator=(const SwappedImport &) = delete;
  // What the slot held before: the platform's function.
  void *Original() const { return Saved; }

private:
  static void *Swap(void **Slot, void *With) {
    DWORD Protection = 0;
    VirtualProtect(Slot, sizeof(void *), PAGE_READWRITE, &Protection);
    void *Was = InterlockedExchangePointer(Slot, With);
    VirtualProtect(Slot, sizeof(void *), Protection, &Protection);
    return Was;
  }
  void **Slot;
  void *Saved;
};

} // namespace qmtest
