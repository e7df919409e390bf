// The four IMFMediaEventGenerator methods of an object with an event queue that its own lock
// guards (the media source and its streams), written once over Interface.
//
// Owner (derived from this) gives: EventGuard, a scope guard made from the owner that takes its
// lock; EventQueueReady (guard), S_OK or the refusal (MF_E_SHUTDOWN) under that guard; and
// EventQueue (), the queue. It may hide OnEventWanted (a client asks for the next event; under
// the guard) and OnEventTaken (a client has one), which do nothing here.
//
// A blocking GetEvent waits with no lock held (a wait under it would block every other call):
// it takes a reference to the queue under the guard and gives it back after the wait.
#pragma once

#include <mfidl.h>
#include <mfobjects.h>

namespace MFHelpers {

template <class Interface, class Owner> class EventGenerator : public Interface {
public:
  STDMETHODIMP BeginGetEvent(IMFAsyncCallback *Callback, IUnknown *State) override {
    typename Owner::EventGuard Guard(Self());
    const HRESULT Ready = Self()->EventQueueReady(Guard);
    if (FAILED(Ready)) return Ready;
    Self()->OnEventWanted();
    return Self()->EventQueue()->BeginGetEvent(Callback, State);
  }

  STDMETHODIMP EndGetEvent(IMFAsyncResult *Result, IMFMediaEvent **Event) override {
    typename Owner::EventGuard Guard(Self());
    const HRESULT Ready = Self()->EventQueueReady(Guard);
    if (FAILED(Ready)) return Ready;
    const HRESULT Status = Self()->EventQueue()->EndGetEvent(Result, Event);
    if (SUCCEEDED(Status)) Self()->OnEventTaken(*Event);
    return Status;
  }

  STDMETHODIMP GetEvent(DWORD Flags, IMFMediaEvent **Event) override {
    IMFMediaEventQueue *Queue = nullptr;
    {
      typename Owner::EventGuard Guard(Self());
      const HRESULT Ready = Self()->EventQueueReady(Guard);
      if (FAILED(Ready)) return Ready;
      Self()->OnEventWanted();
      Queue = Self()->EventQueue();
      Queue->AddRef();
    }
    const HRESULT Result = Queue->GetEvent(Flags, Event);
    Queue->Release();
    if (SUCCEEDED(Result)) Self()->OnEventTaken(*Event);
    return Result;
  }

  STDMETHODIMP QueueEvent(MediaEventType Type, REFGUID ExtendedType, HRESULT Status,
                          const PROPVARIANT *Value) override {
    typename Owner::EventGuard Guard(Self());
    const HRESULT Ready = Self()->EventQueueReady(Guard);
    if (FAILED(Ready)) return Ready;
    return Self()->EventQueue()->QueueEventParamVar(Type, ExtendedType, Status, Value);
  }

protected:
  void OnEventWanted() {}
  void OnEventTaken(IMFMediaEvent *) {}

private:
  Owner *Self() { return static_cast<Owner *>(this); }
};

} // namespace MFHelpers
