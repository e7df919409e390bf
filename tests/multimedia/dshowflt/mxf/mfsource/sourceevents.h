// Events of a media source or stream as a client reads them: waits are bounded by a generous
// timeout (a missing event fails the test; nothing depends on speed).
#pragma once

#include "samplerecorder.h"

#include <mfidl.h>

#include <string>
#include <vector>

namespace qmtest {

// What a test looks at in one event.
struct SeenEvent {
  MediaEventType Type = MEUnknown;
  HRESULT Status = S_OK;
  VARTYPE ValueType = VT_EMPTY;
  LONGLONG Position = 0;   // a VT_I8 value
  float Rate = 0;          // a VT_R4 value
  bool HasActualStart = false;
  UINT64 ActualStart = 0;
  IUnknown *Object = nullptr; // VT_UNKNOWN value, with a reference
  RecordedSample Sample;      // MEMediaSample
  bool HasToken = false;
  IUnknown *Token = nullptr;  // the sample's token, with a reference

  SeenEvent() = default;
  SeenEvent(const SeenEvent &Other);
  SeenEvent &operator=(const SeenEvent &Other);
  ~SeenEvent();
  std::string Describe() const;
};

// The next event of Generator, or an event of type MEUnknown when none came within the wait.
SeenEvent NextEvent(IMFMediaEventGenerator *Generator, DWORD WaitMs = 20000);
// Whether an event is waiting now (no wait); one that is, is taken.
bool HasEvent(IMFMediaEventGenerator *Generator);
// Events until one of Type (included); fails the test when the wait runs out first.
std::vector<SeenEvent> EventsUntil(IMFMediaEventGenerator *Generator, MediaEventType Type, DWORD WaitMs = 20000);
// The value of a start at Position: VT_I8, or VT_EMPTY (where the source stands) for null.
PROPVARIANT StartPosition(const LONGLONG *Position);
// The event types of a list, for comparisons.
std::vector<MediaEventType> TypesOf(const std::vector<SeenEvent> &Events);

} // namespace qmtest
