/*
 * Implements a one-in, one-out Media Foundation transform that holds at most one sample and hands
 * that same object on without copying its data. ProcessInput fills the single slot and
 * ProcessOutput empties it, so a caller has to alternate the two; a flush or destruction drops
 * what is left. The two media types live in their own slots, and each side offers its available
 * type from the other side's slot, so setting one side lets the other be negotiated. One critical
 * section guards the sample slot, the type slots and the last time seen.
 */
#include "passthrough.h"

#include "comobject.h"

#include <mfapi.h>
#include <mferror.h>
#include <shlwapi.h>
#include <windows.h>

namespace qmtest {

namespace {

class PassThrough : public ComObject<IMFTransform> {
public:
  explicit PassThrough(volatile LONG *Carried) : ComObject<IMFTransform>(1), Carried(Carried) {
    InitializeCriticalSection(&Lock);
  }

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    static const QITAB Interfaces[] = {QITABENT(PassThrough, IMFTransform), {nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }

  STDMETHODIMP GetStreamLimits(DWORD *InMin, DWORD *InMax, DWORD *OutMin, DWORD *OutMax) override {
    if (!InMin || !InMax || !OutMin || !OutMax) return E_POINTER;
    *InMin = *InMax = *OutMin = *OutMax = 1;
    return S_OK;
  }
  STDMETHODIMP GetStreamCount(DWORD *Inputs, DWORD *Outputs) override {
    if (!Inputs || !Outputs) return E_POINTER;
    *Inputs = *Outputs = 1;
    return S_OK;
  }
  // E_NOTIMPL here tells a caller that stream ids simply count up from 0, which fits the checks
  // for Id 0 in the other methods.
  STDMETHODIMP GetStreamIDs(DWORD, DWORD *, DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputStreamInfo(DWORD Id, MFT_INPUT_STREAM_INFO *Info) override {
    if (Id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!Info) return E_POINTER;
    *Info = MFT_INPUT_STREAM_INFO{};
    Info->dwFlags = MFT_INPUT_STREAM_WHOLE_SAMPLES | MFT_INPUT_STREAM_DOES_NOT_ADDREF;
    return S_OK;
  }
  STDMETHODIMP GetOutputStreamInfo(DWORD Id, MFT_OUTPUT_STREAM_INFO *Info) override {
    if (Id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!Info) return E_POINTER;
    *Info = MFT_OUTPUT_STREAM_INFO{};
    // PROVIDES_SAMPLES means the caller allocates no output sample, so ProcessOutput can put its
    // own pointer into pSample.
    Info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_PROVIDES_SAMPLES;
    return S_OK;
  }
  STDMETHODIMP GetAttributes(IMFAttributes **) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes **) override { return E_NOTIMPL; }
  STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes **) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteInputStream(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP AddInputStreams(DWORD, DWORD *) override { return E_NOTIMPL; }

  // Each side offers the type the other has.
  STDMETHODIMP GetInputAvailableType(DWORD Id, DWORD Index, IMFMediaType **Type) override {
    return Offer(Id, Index, OutputType, Type);
  }
  STDMETHODIMP GetOutputAvailableType(DWORD Id, DWORD Index, IMFMediaType **Type) override {
    return Offer(Id, Index, InputType, Type);
  }
  STDMETHODIMP SetInputType(DWORD Id, IMFMediaType *Type, DWORD Flags) override {
    return Take(Id, Type, Flags, InputType);
  }
  STDMETHODIMP SetOutputType(DWORD Id, IMFMediaType *Type, DWORD Flags) override {
    return Take(Id, Type, Flags, OutputType);
  }
  STDMETHODIMP GetInputCurrentType(DWORD Id, IMFMediaType **Type) override { return Current(Id, InputType, Type); }
  STDMETHODIMP GetOutputCurrentType(DWORD Id, IMFMediaType **Type) override { return Current(Id, OutputType, Type); }

  STDMETHODIMP GetInputStatus(DWORD Id, DWORD *Flags) override {
    if (Id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!Flags) return E_POINTER;
    EnterCriticalSection(&Lock);
    *Flags = Held ? 0 : MFT_INPUT_STATUS_ACCEPT_DATA;
    LeaveCriticalSection(&Lock);
    return S_OK;
  }
  STDMETHODIMP GetOutputStatus(DWORD *Flags) override {
    if (!Flags) return E_POINTER;
    EnterCriticalSection(&Lock);
    *Flags = Held ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
    LeaveCriticalSection(&Lock);
    return S_OK;
  }
  STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent *) override { return E_NOTIMPL; }
  STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE Message, ULONG_PTR) override {
    // Other messages are accepted without effect; on a drain the held sample stays available to
    // ProcessOutput.
    if (Message == MFT_MESSAGE_COMMAND_FLUSH) Drop();
    return S_OK;
  }

  STDMETHODIMP ProcessInput(DWORD Id, IMFSample *Sample, DWORD) override {
    if (Id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!Sample) return E_POINTER;
    EnterCriticalSection(&Lock);
    HRESULT Result = MF_E_NOTACCEPTING;
    // A second sample before ProcessOutput is refused with MF_E_NOTACCEPTING and not referenced;
    // the one already held stays.
    if (!Held) {
      Held = Sample;
      Held->AddRef();
      Result = S_OK;
    }
    LeaveCriticalSection(&Lock);
    return Result;
  }
  STDMETHODIMP ProcessOutput(DWORD, DWORD Count, MFT_OUTPUT_DATA_BUFFER *Buffers, DWORD *Status) override {
    if (Count != 1 || !Buffers || !Status) return E_INVALIDARG;
    *Status = 0;
    Buffers[0].dwStatus = 0;
    Buffers[0].pEvents = nullptr;
    EnterCriticalSection(&Lock);
    // The slot's reference moves to the local pointer and on to the caller, so there is no Release
    // here and the slot must be cleared.
    IMFSample *Sample = Held;
    Held = nullptr;
    LONGLONG Time = 0;
    // Samples timed 0, none, none, 1200000 leave with times 0, 0, 0, 1200000, and the counter
    // rises by 2. The stamp is written into the caller's own sample object, not a copy.
    if (Sample && SUCCEEDED(Sample->GetSampleTime(&Time))) {
      LastTime = Time;
    } else if (Sample) {
      Sample->SetSampleTime(LastTime);
      Sample->SetSampleDuration(0);
      // Interlocked because the counter belongs to the creator, which may read it from another
      // thread without this lock.
      if (Carried) InterlockedIncrement(Carried);
    }
    LeaveCriticalSection(&Lock);
    if (!Sample) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    // The caller takes the held reference.
    Buffers[0].pSample = Sample;
    return S_OK;
  }

private:
  ~PassThrough() override {
    Drop();
    if (InputType) InputType->Release();
    if (OutputType) OutputType->Release();
    DeleteCriticalSection(&Lock);
  }

  // Gives the other side's type at index 0 with a reference for the caller. Until that side is
  // set, and at any higher index, the answer is MF_E_NO_MORE_TYPES, which ends an enumeration.
  HRESULT Offer(DWORD Id, DWORD Index, IMFMediaType *Known, IMFMediaType **Type) {
    if (Id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!Type) return E_POINTER;
    *Type = nullptr;
    EnterCriticalSection(&Lock);
    if (Index == 0 && Known) {
      *Type = Known;
      Known->AddRef();
    }
    LeaveCriticalSection(&Lock);
    return *Type ? S_OK : MF_E_NO_MORE_TYPES;
  }
  // Stores any type unchecked; a test-only call succeeds and leaves the slot alone. A null Type
  // clears the slot.
  HRESULT Take(DWORD Id, IMFMediaType *Type, DWORD Flags, IMFMediaType *&Slot) {
    if (Id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (Flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    EnterCriticalSection(&Lock);
    // The new type is referenced before the old one is released, so setting the same object again
    // cannot destroy it in between.
    if (Type) Type->AddRef();
    if (Slot) Slot->Release();
    Slot = Type;
    LeaveCriticalSection(&Lock);
    return S_OK;
  }
  HRESULT Current(DWORD Id, IMFMediaType *Known, IMFMediaType **Type) {
    if (Id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!Type) return E_POINTER;
    EnterCriticalSection(&Lock);
    *Type = Known;
    if (Known) Known->AddRef();
    LeaveCriticalSection(&Lock);
    return *Type ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET;
  }
  // Also run by the destructor, so it must come before the critical section is deleted.
  void Drop() {
    EnterCriticalSection(&Lock);
    if (Held) Held->Release();
    Held = nullptr;
    LeaveCriticalSection(&Lock);
  }

  volatile LONG *Carried;
  CRITICAL_SECTION Lock;
  IMFMediaType *InputType = nullptr;
  IMFMediaType *OutputType = nullptr;
  IMFSample *Held = nullptr;
  // Starts at 0, so untimed samples ahead of the first timed one are stamped 0; a flush does not
  // reset it.
  LONGLONG LastTime = 0;
};

} // namespace

HRESULT CreatePassThrough(IMFTransform **Transform, volatile LONG *Carried) {
  if (!Transform) return E_POINTER;
  *Transform = new PassThrough(Carried);
  return *Transform ? S_OK : E_OUTOFMEMORY;
}

} // namespace qmtest
