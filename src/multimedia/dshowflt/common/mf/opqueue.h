// Operations run one at a time, in the order queued, on Media Foundation's standard work queue.
// Every queued operation posts one work item; a work item takes the owner's lock, then the queue
// lock, and runs the first operation when the owner agrees. An operation the owner refuses (one
// is running) stays first in the list; the owner's finish of the running one posts a work item
// for it (ScheduleNext). Lock order: the owner's lock, then the queue lock.
#pragma once

#include "asynccallback.h"
#include "critsec.h"
#include "linklist.h"

#include <mfapi.h>

template <class OP> class OpQueue {
public:
  // The owner's references (the callback's are forwarded here).
  virtual STDMETHODIMP QueryInterface(REFIID Iid, void **Object) = 0;
  virtual STDMETHODIMP_(ULONG) AddRef() = 0;
  virtual STDMETHODIMP_(ULONG) Release() = 0;

  // Appends Op (with a reference) and posts one work item for it. When the work item cannot be
  // posted, Op is taken out again and the failure returned: an add that fails leaves nothing to
  // run later.
  HRESULT AddOperation(OP *Op) {
    ScopedLock Guard(&QueueLock);
    HRESULT Result = Ops.InsertBack(Op);
    if (FAILED(Result)) return Result;
    Result = PostWorkItem();
    if (FAILED(Result)) Ops.RemoveItem(Ops.Back(), nullptr);
    return Result;
  }

  // A new operation of Code, queued; the queue holds the only reference afterwards.
  HRESULT QueueSimpleOperation(int Code) {
    OP *Op = OP::Create(Code);
    if (!Op) return E_OUTOFMEMORY;
    HRESULT Result = AddOperation(Op);
    Op->Release();
    return Result;
  }

  // Posts one work item when operations wait (S_OK when none does).
  HRESULT ScheduleNext() {
    ScopedLock Guard(&QueueLock);
    return Ops.IsEmpty() ? S_OK : PostWorkItem();
  }

  // The work item: runs at most one operation. E_FAIL when none waits (and the owner agrees);
  // the owner's refusal leaves the queue as it is.
  HRESULT OnWorkItem(IMFAsyncResult *) {
    ScopedLock Owner(OwnerLock);
    OP *Op = nullptr;
    HRESULT Result;
    {
      ScopedLock Guard(&QueueLock);
      if (Ops.IsEmpty()) {
        Result = CanRunOperation(nullptr);
        if (SUCCEEDED(Result)) Result = E_FAIL;
      } else {
        Result = Ops.GetFront(&Op);
        if (SUCCEEDED(Result)) Result = CanRunOperation(Op);
        // Taken out before it runs, under the queue lock: no other work item can run it again.
        if (SUCCEEDED(Result)) Result = Ops.RemoveFront(nullptr);
      }
    }
    if (SUCCEEDED(Result) && Op) Result = RunOperation(Op);
    if (Op) Op->Release();
    return Result;
  }

  LONG QueuedCount() {
    ScopedLock Guard(&QueueLock);
    return Ops.GetCount();
  }

protected:
  explicit OpQueue(CriticalSection *OwnerLock) : OwnerLock(OwnerLock), Callback(this, &OpQueue::OnWorkItem) {}
  virtual ~OpQueue() = default;

  virtual HRESULT RunOperation(OP *Op) = 0;
  // S_OK when Op (null: no operation) may run now; else the refusal.
  virtual HRESULT CanRunOperation(OP *Op) = 0;

  IMFAsyncCallback *WorkItemCallback() { return &Callback; }

private:
  HRESULT PostWorkItem() { return MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, &Callback, nullptr); }

  MFHelpers::ComPtrList<OP, false> Ops;
  CriticalSection QueueLock;
  CriticalSection *OwnerLock;
  MFHelpers::AsyncCallback<OpQueue<OP>> Callback;
};
