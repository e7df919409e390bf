// The module's count of live objects and server locks, which decides whether the module can be
// unloaded, and the base class that keeps it.
#pragma once

#include "qmsync.h"

namespace MFHelpers {

class BaseObject {
public:
  BaseObject() { InterlockedIncrement(&ObjectCount); }
  virtual ~BaseObject() { InterlockedDecrement(&ObjectCount); }

  // LockServer (TRUE) and LockServer (FALSE) of the class factory.
  static void LockServer(bool Lock) {
    if (Lock)
      InterlockedIncrement(&ObjectCount);
    else
      InterlockedDecrement(&ObjectCount);
  }
  static LONG Count() { return InterlockedCompareExchange(&ObjectCount, 0, 0); }

private:
  static volatile LONG ObjectCount;
};

} // namespace MFHelpers
