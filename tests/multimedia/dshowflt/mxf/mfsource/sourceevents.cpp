/*
 * Turns Media Foundation events into plain values that tests can compare, copy and print.
 * NextEvent polls a generator until an event or a deadline comes, and Read copies the event's
 * facts out so that the event itself can be released at once. EventsUntil builds on it to gather a
 * run of events. Object and Token are the exception to plain values: they are COM pointers, and
 * every SeenEvent owns a reference to each one it has.
 */
#include "sourceevents.h"

#include <gtest/gtest.h>

#include <mfapi.h>
#include <mferror.h>
#include <windows.h>

#include <sstream>

namespace qmtest {

namespace {

void Hold(IUnknown *Object) {
  if (Object) Object->AddRef();
}
void Drop(IUnknown *&Object) {
  if (Object) Object->Release();
  Object = nullptr;
}

// A sample's facts as the demultiplexer's recording sink takes them.
RecordedSample Recorded(IMFSample *Sample) {
  // Going through the same sink makes the result comparable with samples recorded elsewhere in the
  // tests.
  RecordingStreamSink Sink;
  Sink.AddSample(Sample);
  return Sink.Samples().empty() ? RecordedSample() : Sink.Samples().front();
}

SeenEvent Read(IMFMediaEvent *Event) {
  SeenEvent Seen;
  Event->GetType(&Seen.Type);
  Event->GetStatus(&Seen.Status);
  PROPVARIANT Value;
  PropVariantInit(&Value);
  if (SUCCEEDED(Event->GetValue(&Value))) {
    Seen.ValueType = Value.vt;
    if (Value.vt == VT_I8) Seen.Position = Value.hVal.QuadPart;
    if (Value.vt == VT_R4) Seen.Rate = Value.fltVal;
    if (Value.vt == VT_UNKNOWN && Value.punkVal) {
      Seen.Object = Value.punkVal;
      // PropVariantClear below drops the variant's reference, so Seen takes one of its own.
      Seen.Object->AddRef();
      IMFSample *Sample = nullptr;
      // Only an object that is a sample fills Sample and Token; any other stays in Object alone.
      // GetUnknown hands over a reference, which Seen keeps after the sample is released.
      if (SUCCEEDED(Value.punkVal->QueryInterface(IID_IMFSample, reinterpret_cast<void **>(&Sample)))) {
        Seen.Sample = Recorded(Sample);
        Seen.HasToken = SUCCEEDED(Sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown,
                                                     reinterpret_cast<void **>(&Seen.Token)));
        Sample->Release();
      }
    }
    PropVariantClear(&Value);
  }
  Seen.HasActualStart = SUCCEEDED(Event->GetUINT64(MF_EVENT_SOURCE_ACTUAL_START, &Seen.ActualStart));
  return Seen;
}

} // namespace

// The default member initializers have set both pointers to null by now, so the assignment finds
// nothing to drop.
SeenEvent::SeenEvent(const SeenEvent &Other) { *this = Other; }

// A memberwise copy would leave two owners of one reference and release it twice. After the
// push_back in EventsUntil, for instance, the list's copy and the local one each release their
// own.
SeenEvent &SeenEvent::operator=(const SeenEvent &Other) {
  if (this == &Other) return *this;
  Hold(Other.Object);
  Hold(Other.Token);
  Drop(Object);
  Drop(Token);
  Type = Other.Type;
  Status = Other.Status;
  ValueType = Other.ValueType;
  Position = Other.Position;
  Rate = Other.Rate;
  HasActualStart = Other.HasActualStart;
  ActualStart = Other.ActualStart;
  Object = Other.Object;
  Sample = Other.Sample;
  HasToken = Other.HasToken;
  Token = Other.Token;
  return *this;
}

SeenEvent::~SeenEvent() {
  Drop(Object);
  Drop(Token);
}

std::string SeenEvent::Describe() const {
  std::ostringstream Text;
  // Without std::dec the value type would print in hex too: VT_I8, 20, would read 14.
  Text << "event " << Type << " status 0x" << std::hex << Status << std::dec << " vt " << ValueType;
  if (ValueType == VT_I8) Text << " position " << Position;
  if (Type == MEMediaSample) Text << " " << Sample.Describe();
  return Text.str();
}

// A blocking GetEvent has no timeout, hence the polling. The deadline is checked after a try, so a
// wait of 0 still looks once. On MEUnknown, Status tells the reasons apart:
// MF_E_NO_EVENTS_AVAILABLE for a timeout, another code for a generator that failed, which ends the
// wait at once.
SeenEvent NextEvent(IMFMediaEventGenerator *Generator, DWORD WaitMs) {
  const ULONGLONG Deadline = GetTickCount64() + WaitMs;
  for (;;) {
    IMFMediaEvent *Event = nullptr;
    const HRESULT Result = Generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event);
    if (SUCCEEDED(Result) && Event) {
      SeenEvent Seen = Read(Event);
      Event->Release();
      return Seen;
    }
    if (Result != MF_E_NO_EVENTS_AVAILABLE || GetTickCount64() >= Deadline) {
      SeenEvent None;
      None.Status = Result;
      return None;
    }
    Sleep(1);
  }
}

bool HasEvent(IMFMediaEventGenerator *Generator) {
  IMFMediaEvent *Event = nullptr;
  // Consumes the event: for checking that none is left.
  const HRESULT Result = Generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event);
  if (SUCCEEDED(Result) && Event) {
    Event->Release();
    return true;
  }
  return false;
}

// WaitMs starts afresh for each event. Events with a failed status are collected like the others
// and do not end the run; after a timeout the caller still gets what came.
std::vector<SeenEvent> EventsUntil(IMFMediaEventGenerator *Generator, MediaEventType Type, DWORD WaitMs) {
  std::vector<SeenEvent> Events;
  for (;;) {
    SeenEvent Seen = NextEvent(Generator, WaitMs);
    if (Seen.Type == MEUnknown) {
      ADD_FAILURE() << "no event " << Type << " came (0x" << std::hex << Seen.Status << ")";
      return Events;
    }
    Events.push_back(Seen);
    if (Seen.Type == Type) return Events;
  }
}

// Neither variant type owns memory, so callers need not clear the result.
PROPVARIANT StartPosition(const LONGLONG *Position) {
  PROPVARIANT Value;
  PropVariantInit(&Value);
  if (Position) {
    Value.vt = VT_I8;
    Value.hVal.QuadPart = *Position;
  }
  return Value;
}

std::vector<MediaEventType> TypesOf(const std::vector<SeenEvent> &Events) {
  std::vector<MediaEventType> Types;
  for (const SeenEvent &Each : Events) Types.push_back(Each.Type);
  return Types;
}

} // namespace qmtest
