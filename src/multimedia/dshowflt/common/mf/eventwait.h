// A blocking GetEvent on an event generator's queue, for generators that guard the queue with a
// lock: the caller takes a reference under its lock, this waits with no lock held (a wait under
// it would block every other call) and gives the reference back.
#pragma once

#include <mfobjects.h>

namespace MFHelpers {

inline HRESULT GetEventAndRelease(IMFMediaEventQueue *Queue, DWORD Flags, IMFMediaEvent **Event) {
  const HRESULT Result = Queue->GetEvent(Flags, Event);
  Queue->Release();
  return Result;
}

} // namespace MFHelpers
