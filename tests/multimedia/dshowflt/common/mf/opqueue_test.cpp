// The operation queue on Media Foundation's real standard work queue (windows build, Wine).
#include "comobject.h"
#include "comptr.h"
#include "opqueue.h"
#include "sourceop.h"

#include <gtest/gtest.h>

#include <mferror.h>
#include <windows.h>

#include <functional>
#include <vector>

namespace {

// Polls until the condition holds; the bound is generous, not a speed test.
bool WaitUntil(const std::function<bool()> &Condition) {
  for (int i = 0; i < 2000; i++) {
    if (Condition()) return true;
    Sleep(10);
  }
  return Condition();
}

// An owner like the media source: one operation runs at a time; it is finished either at once or,
// while Hold is set, later by the test.
class TestOwner final : public ComObject<OpQueue<SourceOp>> {
public:
  TestOwner() : ComObject(1, &Lock) { InitializeCriticalSection(&Record); }

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    static const QITAB Interfaces[] = {{nullptr, 0}};
    return QISearch(this, Interfaces, Iid, Object);
  }

  HRESULT FinishOperation(SourceOp *Op) {
    ScopedLock Guard(&Lock);
    if (!Op || Op != Running) return E_FAIL;
    Running->Release();
    Running = nullptr;
    return ScheduleNext();
  }

  std::vector<DWORD> Order() {
    EnterCriticalSection(&Record);
    std::vector<DWORD> Copy = Ran;
    LeaveCriticalSection(&Record);
    return Copy;
  }
  IMFAsyncCallback *Callback() { return WorkItemCallback(); }
  SourceOp *Current() {
    ScopedLock Guard(&Lock);
    return Running;
  }

  CriticalSection Lock;
  volatile LONG Asked = 0;
  volatile LONG Overlaps = 0;
  volatile LONG Hold = 0;
  std::vector<int> Codes;

protected:
  HRESULT CanRunOperation(SourceOp *) override {
    InterlockedIncrement(&Asked);
    return Running ? MF_E_NOTACCEPTING : S_OK;
  }
  HRESULT RunOperation(SourceOp *Op) override {
    if (InterlockedIncrement(&Inside) != 1) InterlockedIncrement(&Overlaps);
    Running = Op;
    Op->AddRef();
    EnterCriticalSection(&Record);
    Ran.push_back(Op->StreamId());
    Codes.push_back(Op->Op());
    LeaveCriticalSection(&Record);
    Sleep(0);
    InterlockedDecrement(&Inside);
    return Hold ? S_OK : FinishOperation(Op);
  }

private:
  ~TestOwner() override { DeleteCriticalSection(&Record); }

  SourceOp *Running = nullptr;
  volatile LONG Inside = 0;
  CRITICAL_SECTION Record;
  std::vector<DWORD> Ran;
};

class OpQueueTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK); }
  void TearDown() override {
    // Every posted work item has given its reference back before the owner goes.
    EXPECT_TRUE(WaitUntil([&] { return Owner->RefCount() == 1; })) << Owner->RefCount();
    MFShutdown();
  }
  HRESULT Queue(DWORD Id, int Code = SourceOp::OP_REQUEST_SAMPLE) {
    SourceOp *Op = SourceOp::Create(Code, Id);
    if (!Op) return E_OUTOFMEMORY;
    HRESULT Result = Owner->AddOperation(Op);
    Op->Release();
    return Result;
  }
  qmtest::ComPtr<TestOwner> Owner{new TestOwner()};
};

struct Producer {
  TestOwner *Owner;
  CRITICAL_SECTION *AddLock;
  DWORD *Next;
  int Count;
  HRESULT Failure;
};

DWORD WINAPI Produce(void *Argument) {
  Producer *P = static_cast<Producer *>(Argument);
  for (int i = 0; i < P->Count; i++) {
    // The lock makes the queue order known: ids are handed out in the order of the adds.
    EnterCriticalSection(P->AddLock);
    SourceOp *Op = SourceOp::Create(SourceOp::OP_REQUEST_SAMPLE, (*P->Next)++);
    HRESULT Result = E_OUTOFMEMORY;
    if (Op) {
      Result = P->Owner->AddOperation(Op);
      Op->Release();
    }
    LeaveCriticalSection(P->AddLock);
    if (FAILED(Result)) P->Failure = Result;
  }
  return 0;
}

TEST_F(OpQueueTest, OperationsFromSeveralThreadsRunOneAtATimeInQueueOrder) {
  constexpr int Threads = 4, PerThread = 25;
  CRITICAL_SECTION AddLock;
  InitializeCriticalSection(&AddLock);
  DWORD Next = 0;
  Producer Producers[Threads];
  HANDLE Handles[Threads];
  for (int t = 0; t < Threads; t++) {
    Producers[t] = {Owner.Get(), &AddLock, &Next, PerThread, S_OK};
    Handles[t] = CreateThread(nullptr, 0, Produce, &Producers[t], 0, nullptr);
    ASSERT_NE(Handles[t], nullptr);
  }
  WaitForMultipleObjects(Threads, Handles, TRUE, INFINITE);
  for (int t = 0; t < Threads; t++) {
    CloseHandle(Handles[t]);
    EXPECT_EQ(Producers[t].Failure, S_OK);
  }
  DeleteCriticalSection(&AddLock);

  ASSERT_TRUE(WaitUntil([&] { return Owner->Order().size() == Threads * PerThread; })) << Owner->Order().size();
  std::vector<DWORD> Expected;
  for (DWORD i = 0; i < Threads * PerThread; i++) Expected.push_back(i);
  EXPECT_EQ(Owner->Order(), Expected);
  EXPECT_EQ(Owner->Overlaps, 0);
  EXPECT_EQ(Owner->QueuedCount(), 0);
}

// Two operations queued while a third runs: both are refused and stay queued in order; each
// finish posts one further work item, so exactly two more work items come.
TEST_F(OpQueueTest, RefusedOperationsRunAfterTheFinishOfTheRunningOne) {
  Owner->Hold = 1;
  ASSERT_EQ(Queue(1), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return Owner->Current() != nullptr; }));
  ASSERT_EQ(Queue(2), S_OK);
  ASSERT_EQ(Queue(3), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return Owner->Asked == 3; })) << Owner->Asked;
  EXPECT_EQ(Owner->Order(), (std::vector<DWORD>{1}));
  EXPECT_EQ(Owner->QueuedCount(), 2);

  Owner->Hold = 0;
  SourceOp *Running = Owner->Current();
  ASSERT_NE(Running, nullptr);
  EXPECT_EQ(Owner->FinishOperation(Running), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return Owner->Order().size() == 3; }));
  EXPECT_EQ(Owner->Order(), (std::vector<DWORD>{1, 2, 3}));
  // Each work item holds the owner until it has run: with only the test's reference left, every
  // work item posted has run, and none too many can come.
  ASSERT_TRUE(WaitUntil([&] { return Owner->RefCount() == 1; })) << Owner->RefCount();
  EXPECT_EQ(Owner->Asked, 5);
  EXPECT_EQ(Owner->Order().size(), 3u);
  EXPECT_EQ(Owner->QueuedCount(), 0);
  // A finish of an operation that is not running is refused.
  EXPECT_EQ(Owner->FinishOperation(Running), E_FAIL);
}

TEST_F(OpQueueTest, AnEmptyWorkItemReportsFailure) {
  EXPECT_EQ(Owner->OnWorkItem(nullptr), E_FAIL);
  EXPECT_EQ(Owner->Asked, 1);
  // Through the callback, as the work queue calls it.
  EXPECT_EQ(Owner->Callback()->Invoke(nullptr), E_FAIL);
  // While an operation runs, the owner's refusal is the result.
  Owner->Hold = 1;
  ASSERT_EQ(Owner->QueueSimpleOperation(SourceOp::OP_PAUSE), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return Owner->Current() != nullptr; }));
  EXPECT_EQ(Owner->OnWorkItem(nullptr), MF_E_NOTACCEPTING);
  EXPECT_EQ(Owner->Codes, (std::vector<int>{SourceOp::OP_PAUSE}));
  Owner->Hold = 0;
  EXPECT_EQ(Owner->FinishOperation(Owner->Current()), S_OK);
}

TEST_F(OpQueueTest, TheCallbackForwardsItsReferencesToTheOwner) {
  IMFAsyncCallback *Callback = Owner->Callback();
  void *Object = nullptr;
  EXPECT_EQ(Callback->QueryInterface(IID_IMFAsyncCallback, &Object), S_OK);
  EXPECT_EQ(Object, Callback);
  EXPECT_EQ(Owner->RefCount(), 2);
  EXPECT_EQ(Callback->QueryInterface(IID_IUnknown, &Object), S_OK);
  EXPECT_EQ(Owner->RefCount(), 3);
  Object = Callback;
  EXPECT_EQ(Callback->QueryInterface(IID_IMFMediaSource, &Object), E_NOINTERFACE);
  EXPECT_EQ(Object, nullptr);
  Callback->Release();
  Callback->Release();
  EXPECT_EQ(Owner->RefCount(), 1);
  DWORD Flags = 0, Queue = 0;
  EXPECT_EQ(Callback->GetParameters(&Flags, &Queue), E_NOTIMPL);
}

// A work item that cannot be posted fails the add, and the operation does not stay behind to
// run later.
TEST_F(OpQueueTest, AnAddWhoseWorkItemCannotBePostedLeavesNothingQueued) {
  ASSERT_EQ(MFShutdown(), S_OK);
  HRESULT Result = Queue(7);
  EXPECT_TRUE(FAILED(Result)) << std::hex << Result;
  EXPECT_EQ(Owner->QueuedCount(), 0);
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  ASSERT_EQ(Queue(8), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return Owner->Order().size() == 1; }));
  EXPECT_EQ(Owner->Order(), (std::vector<DWORD>{8}));
}

TEST(SourceOp, AnswersOnlyIUnknownAndHoldsItsData) {
  SourceOp *Op = SourceOp::Create(SourceOp::OP_STOP, 4);
  ASSERT_NE(Op, nullptr);
  EXPECT_EQ(Op->Op(), SourceOp::OP_STOP);
  EXPECT_EQ(Op->StreamId(), 4u);
  EXPECT_EQ(Op->Data().vt, VT_EMPTY);
  void *Object = nullptr;
  EXPECT_EQ(Op->QueryInterface(IID_IUnknown, &Object), S_OK);
  EXPECT_EQ(Object, static_cast<IUnknown *>(Op));
  EXPECT_EQ(Op->Release(), 1u);
  EXPECT_EQ(Op->QueryInterface(IID_IMFAsyncCallback, &Object), E_NOINTERFACE);
  EXPECT_EQ(Object, nullptr);
  EXPECT_EQ(Op->Release(), 0u);
}

TEST(SourceOp, AStartHoldsItsDescriptorAndPosition) {
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  IMFMediaType *Type = nullptr;
  ASSERT_EQ(MFCreateMediaType(&Type), S_OK);
  IMFStreamDescriptor *Stream = nullptr;
  ASSERT_EQ(MFCreateStreamDescriptor(0, 1, &Type, &Stream), S_OK);
  IMFPresentationDescriptor *Descriptor = nullptr;
  ASSERT_EQ(MFCreatePresentationDescriptor(1, &Stream, &Descriptor), S_OK);
  Stream->Release();
  Type->Release();
  PROPVARIANT Position;
  PropVariantInit(&Position);
  Position.vt = VT_I8;
  Position.hVal.QuadPart = 12345678;
  StartOp *Op = StartOp::Create(Descriptor, &Position);
  ASSERT_NE(Op, nullptr);
  EXPECT_EQ(Op->Op(), SourceOp::OP_START);
  EXPECT_EQ(Op->Data().vt, VT_I8);
  EXPECT_EQ(Op->Data().hVal.QuadPart, 12345678);
  EXPECT_EQ(Descriptor->AddRef(), 3u); // the test's, the operation's, this one
  Descriptor->Release();
  IMFPresentationDescriptor *Got = nullptr;
  EXPECT_EQ(Op->GetPresentationDescriptor(&Got), S_OK);
  EXPECT_EQ(Got, Descriptor);
  Got->Release();
  Op->Release();
  EXPECT_EQ(Descriptor->Release(), 0u);

  StartOp *Empty = StartOp::Create(nullptr, nullptr);
  ASSERT_NE(Empty, nullptr);
  EXPECT_EQ(Empty->GetPresentationDescriptor(&Got), MF_E_INVALIDREQUEST);
  EXPECT_EQ(Got, nullptr);
  Empty->Release();
  MFShutdown();
}

} // namespace
