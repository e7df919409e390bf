// Reference counting: SmartPtr lifetimes, ParentPtr back pointers and their registration,
// counting parts behind other bases, permanent objects, copies, atomic counts and objects
// watched by very many back pointers.
#include <gtest/gtest.h>

#include "core/refcount.h"
#include "diagnostics.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <thread>
#endif

using namespace mxfcore;

namespace {

const char *const NoSuchWatcher =
    "Tried to clear ParentPtr(%p) from %p but that ParentPtr does not exist\n";

// Counts its destructions.
class Tracked : public RefCount<Tracked> {
public:
  explicit Tracked(int *Destroyed, int Value = 0) : Value(Value), Destroyed(Destroyed) {}
  Tracked(int *Destroyed, PermanentObject Tag) : RefCount<Tracked>(Tag), Destroyed(Destroyed) {}
  ~Tracked() override {
    if (Destroyed) ++*Destroyed;
  }

  int Value = 0;
  SmartPtr<Tracked> Next;
  ParentPtr<Tracked> Back;

private:
  int *Destroyed;
};

// The counting part behind two other bases, as in the file handler and object families.
class FirstBase {
public:
  virtual ~FirstBase() {}
  virtual int Kind() const { return 1; }
  Int64 Padding[3] = {1, 2, 3};
};
class SecondBase {
public:
  virtual ~SecondBase() {}
  Int32 More = 4;
};
class Side : public FirstBase, public SecondBase, public RefCount<Side> {
public:
  Side(int *Destroyed, int Value) : Value(Value), Destroyed(Destroyed) {}
  ~Side() override { ++*Destroyed; }
  int Value;

private:
  int *Destroyed;
};

// An object whose counting part says the object is gone.
class Hollow : public RefCount<Hollow> {
public:
  Hollow *GetPtr() override { return nullptr; }
};

// A parent that owns its child, and a child that points back.
class Child;
class Parent : public RefCount<Parent> {
public:
  explicit Parent(int *Destroyed) : Destroyed(Destroyed) {}
  ~Parent() override { ++*Destroyed; }
  SmartPtr<Child> Kid;
  int Value = 42;

private:
  int *Destroyed;
};
class Child : public RefCount<Child> {
public:
  explicit Child(int *Destroyed) : Destroyed(Destroyed) {}
  ~Child() override { ++*Destroyed; }
  ParentPtr<Parent> Up;

private:
  int *Destroyed;
};

std::string NoSuchWatcherText(const void *Watcher, const void *Counting) {
  char Text[256];
  std::snprintf(Text, sizeof(Text), NoSuchWatcher, Watcher, Counting);
  return Text;
}

// Runs Body(Arg) on Count threads at once and waits for all of them.
void RunOnThreads(int Count, void (*Body)(void *), void *Arg) {
#ifdef _WIN32
  struct Start {
    void (*Body)(void *);
    void *Arg;
    static DWORD WINAPI Run(LPVOID P) {
      Start *S = static_cast<Start *>(P);
      S->Body(S->Arg);
      return 0;
    }
  } Info{Body, Arg};
  std::vector<HANDLE> Threads;
  for (int i = 0; i < Count; i++) {
    HANDLE H = CreateThread(nullptr, 0, &Start::Run, &Info, 0, nullptr);
    ASSERT_NE(H, nullptr);
    Threads.push_back(H);
  }
  for (HANDLE H : Threads) {
    WaitForSingleObject(H, INFINITE);
    CloseHandle(H);
  }
#else
  std::vector<std::thread> Threads;
  for (int i = 0; i < Count; i++) Threads.emplace_back(Body, Arg);
  for (std::thread &T : Threads) T.join();
#endif
}

} // namespace

TEST(SmartPtr, CountsItsHoldersAndTheLastOneDestroys) {
  int Destroyed = 0;
  Tracked *Raw = new Tracked(&Destroyed);
  EXPECT_EQ(Raw->GetRefCount(), 0);
  SmartPtr<Tracked> A = Raw;
  EXPECT_EQ(Raw->GetRefCount(), 1);
  {
    SmartPtr<Tracked> B = A;
    SmartPtr<Tracked> C;
    C = A;
    EXPECT_EQ(Raw->GetRefCount(), 3);
    EXPECT_TRUE(B == A);
    EXPECT_TRUE(C.GetPtr() == Raw);
  }
  EXPECT_EQ(Raw->GetRefCount(), 1);
  EXPECT_EQ(Destroyed, 0);

  // Two holders: the object survives the first and dies with the second.
  SmartPtr<Tracked> Second = A;
  A = nullptr;
  EXPECT_EQ(Destroyed, 0);
  EXPECT_EQ(Second->GetRefCount(), 1);
  Second->Value = 5; // still usable
  Second = nullptr;
  EXPECT_EQ(Destroyed, 1);

  // Assigning another object gives the old count back.
  SmartPtr<Tracked> P = new Tracked(&Destroyed, 1);
  P = new Tracked(&Destroyed, 2);
  EXPECT_EQ(Destroyed, 2);
  EXPECT_EQ(P->Value, 2);
  EXPECT_EQ(P->GetRefCount(), 1);
  { SmartPtr<Tracked> Last(P); P = nullptr; }
  EXPECT_EQ(Destroyed, 3);
}

TEST(SmartPtr, SelfAssignmentKeepsTheObjectAndItsCount) {
  int Destroyed = 0;
  SmartPtr<Tracked> P = new Tracked(&Destroyed, 9);
  SmartPtr<Tracked> &Alias = P;
  P = Alias;
  EXPECT_EQ(Destroyed, 0);
  EXPECT_EQ(P->GetRefCount(), 1);
  P = P.GetPtr();
  P.Assign(P.GetRef());
  EXPECT_EQ(Destroyed, 0);
  EXPECT_EQ(P->GetRefCount(), 1);
  EXPECT_EQ(P->Value, 9);
}

TEST(SmartPtr, TakesTheNewCountBeforeReleasingTheOld) {
  // The only holder of the head moves on to the head's own successor: the head dies during
  // the assignment and releases its successor, which must already be held.
  int Destroyed = 0;
  SmartPtr<Tracked> Head = new Tracked(&Destroyed, 1);
  Head->Next = new Tracked(&Destroyed, 2);
  Head->Next->Next = new Tracked(&Destroyed, 3);
  Head = Head->Next;
  EXPECT_EQ(Destroyed, 1);
  ASSERT_FALSE(Head.IsNull());
  EXPECT_EQ(Head->Value, 2);
  EXPECT_EQ(Head->GetRefCount(), 1);
  Head = Head->Next;
  EXPECT_EQ(Head->Value, 3);
  Head = nullptr;
  EXPECT_EQ(Destroyed, 3);
}

TEST(SmartPtr, ReleaseBelowOneDestroys) {
  int Destroyed = 0;
  Tracked *Raw = new Tracked(&Destroyed);
  Raw->AddRef();
  Raw->AddRef();
  Raw->Release();
  EXPECT_EQ(Destroyed, 0);
  Raw->Release();
  EXPECT_EQ(Destroyed, 1);

  // A release on an object nobody holds (count 0) destroys it as well.
  (new Tracked(&Destroyed))->Release();
  EXPECT_EQ(Destroyed, 2);
}

TEST(SmartPtr, IsNull) {
  int Destroyed = 0;
  SmartPtr<Tracked> Empty;
  EXPECT_TRUE(Empty.IsNull());
  EXPECT_FALSE(static_cast<bool>(Empty));
  EXPECT_TRUE(Empty == nullptr);
  EXPECT_EQ(Empty.GetPtr(), nullptr);
  SmartPtr<Tracked> FromNull(nullptr);
  EXPECT_TRUE(FromNull.IsNull());

  SmartPtr<Tracked> Live = new Tracked(&Destroyed);
  EXPECT_FALSE(Live.IsNull());
  EXPECT_TRUE(static_cast<bool>(Live));
  EXPECT_TRUE(Live != nullptr);

  // A held object whose GetPtr gives null reads as null, and its release deletes nothing
  // (it lives on the stack: a delete would be caught by the address checker).
  Hollow Gone;
  {
    SmartPtr<Hollow> ToGone(&Gone);
    EXPECT_NE(ToGone.GetRef(), nullptr);
    EXPECT_TRUE(ToGone.IsNull());
    EXPECT_FALSE(static_cast<bool>(ToGone));
    EXPECT_EQ(ToGone.GetPtr(), nullptr);
  }
  SmartPtr<Hollow> Again(&Gone);
  EXPECT_TRUE(Again.IsNull());
}

TEST(SmartPtr, CountingPartBehindOtherBasesStepsBackToTheWholeObject) {
  int Destroyed = 0;
  Side *Raw = new Side(&Destroyed, 17);
  // The test means something only if the counting part is not at the object's start.
  ASSERT_NE(static_cast<void *>(static_cast<RefCount<Side> *>(Raw)), static_cast<void *>(Raw));

  SmartPtr<Side> P = Raw;
  EXPECT_EQ(P.GetPtr(), Raw);
  EXPECT_EQ(P.GetRef(), static_cast<IRefCount<Side> *>(Raw));
  EXPECT_EQ(P->GetRefCountPtr(), static_cast<IRefCount<Side> *>(Raw));
  EXPECT_EQ(P->Value, 17);
  EXPECT_EQ(P->Kind(), 1);
  EXPECT_EQ(P->Padding[2], 3);
  EXPECT_EQ(P->More, 4);

  ParentPtr<Side> Watcher(P);
  EXPECT_EQ(Watcher.GetPtr(), Raw);
  SmartPtr<Side> Copy = Watcher;
  EXPECT_EQ(Raw->GetRefCount(), 2);
  Copy = nullptr;

  // The last release deletes the whole object (a wrong pointer fails the address checker).
  P = nullptr;
  EXPECT_EQ(Destroyed, 1);
  EXPECT_TRUE(Watcher.IsNull());
}

TEST(SmartPtr, PermanentObjectsAreNeverDestroyedByCounting) {
  int Destroyed = 0;
  static int StaticDestroyed = 0;
  static Tracked StaticConstant(&StaticDestroyed, PermanentObject());
  Tracked StackConstant(&Destroyed, PermanentObject());
  Tracked *Constants[] = {&StaticConstant, &StackConstant};
  for (Tracked *Constant : Constants) {
    const Int32 Before = Constant->GetRefCount();
    {
      SmartPtr<Tracked> A = Constant;
      SmartPtr<Tracked> B = A;
      ParentPtr<Tracked> Watcher(A);
      A = nullptr;
      B = nullptr;
      EXPECT_FALSE(Watcher.IsNull());
    }
    { SmartPtr<Tracked> Only(Constant); }
    EXPECT_EQ(Constant->GetRefCount(), Before);
    EXPECT_EQ(Constant->GetWatcherCount(), 0u);
  }
  EXPECT_EQ(Destroyed, 0);
  EXPECT_EQ(StaticDestroyed, 0);
}

TEST(SmartPtr, CopyOfACountedObjectIsANewObject) {
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Tracked> Held = new Tracked(&Destroyed, 3);
  SmartPtr<Tracked> Again = Held;
  ParentPtr<Tracked> Watcher(Held);
  {
    Tracked Copy(*Held);
    EXPECT_EQ(Copy.GetRefCount(), 0);
    EXPECT_EQ(Copy.GetWatcherCount(), 0u);
    EXPECT_EQ(Copy.Value, 3);
  }
  // The copy's end leaves the original's watcher registered and pointing at it.
  EXPECT_EQ(Held->GetWatcherCount(), 1u);
  EXPECT_TRUE(Watcher.GetPtr() == Held.GetPtr());
  EXPECT_EQ(Held->GetRefCount(), 2);

  // Assignment between counted objects keeps each one's count and watchers.
  SmartPtr<Tracked> Other = new Tracked(&Destroyed, 4);
  ParentPtr<Tracked> OtherWatcher(Other);
  *Other = *Held;
  EXPECT_EQ(Other->Value, 3);
  EXPECT_EQ(Other->GetRefCount(), 1);
  EXPECT_EQ(Other->GetWatcherCount(), 1u);
  EXPECT_EQ(Held->GetRefCount(), 2);
  EXPECT_EQ(Held->GetWatcherCount(), 1u);
  Other = nullptr;
  EXPECT_TRUE(OtherWatcher.IsNull());
  EXPECT_FALSE(Watcher.IsNull());
  EXPECT_TRUE(Diagnostics.Messages().empty());
}

TEST(SmartPtr, CountsAreAtomic) {
  struct Shared {
    SmartPtr<Tracked> Root;
    static void Body(void *Arg) {
      Shared *S = static_cast<Shared *>(Arg);
      for (int i = 0; i < 100000; i++) {
        SmartPtr<Tracked> Copy(S->Root);
        SmartPtr<Tracked> Another = Copy;
      }
    }
  };
  int Destroyed = 0;
  Shared S;
  S.Root = new Tracked(&Destroyed);
  RunOnThreads(4, &Shared::Body, &S);
  // A lost update would leave a wrong count, or destroy the object while it is held.
  EXPECT_EQ(Destroyed, 0);
  EXPECT_EQ(S.Root->GetRefCount(), 1);
  S.Root = nullptr;
  EXPECT_EQ(Destroyed, 1);
}

TEST(ParentPtr, HoldsNoCountAndReadsNullAfterTheTargetDies) {
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Tracked> Target = new Tracked(&Destroyed, 8);
  {
    ParentPtr<Tracked> FromSmart(Target);
    ParentPtr<Tracked> FromRaw(Target.GetPtr());
    ParentPtr<Tracked> Copied(FromSmart);
    ParentPtr<Tracked> Assigned;
    Assigned = Target;
    EXPECT_EQ(Target->GetRefCount(), 1);
    EXPECT_EQ(Target->GetWatcherCount(), 4u);
    EXPECT_EQ(Copied->Value, 8);
    EXPECT_FALSE(Assigned.IsNull());

    Target = nullptr; // the watchers do not keep it alive
    EXPECT_EQ(Destroyed, 1);
    EXPECT_TRUE(FromSmart.IsNull());
    EXPECT_TRUE(FromRaw.IsNull());
    EXPECT_TRUE(Copied.IsNull());
    EXPECT_TRUE(Assigned.IsNull());
    EXPECT_EQ(Assigned.GetRef(), nullptr);
  }
  // Destroying back pointers whose target died reports nothing.
  EXPECT_TRUE(Diagnostics.Messages().empty());
}

TEST(ParentPtr, CopyIntoASmartPtrKeepsTheParentAlive) {
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Parent> Top = new Parent(&Destroyed);
  Top->Kid = new Child(&Destroyed);
  Top->Kid->Up = Top;
  SmartPtr<Child> Kid = Top->Kid;
  EXPECT_EQ(Top->GetRefCount(), 1); // the child's back pointer holds no count

  {
    SmartPtr<Parent> Keep = Kid->Up;
    EXPECT_EQ(Keep->GetRefCount(), 2);
    Top = nullptr;
    EXPECT_EQ(Destroyed, 0);
    EXPECT_EQ(Kid->Up->Value, 42);
  }
  // The parent is gone: its child lives on (still held here) with its back pointer cleared.
  EXPECT_EQ(Destroyed, 1);
  EXPECT_TRUE(Kid->Up.IsNull());
  EXPECT_EQ(Kid->GetRefCount(), 1);
  Kid = nullptr;
  EXPECT_EQ(Destroyed, 2);

  // Parent and child held only through the parent: no cycle, both die.
  SmartPtr<Parent> Alone = new Parent(&Destroyed);
  Alone->Kid = new Child(&Destroyed);
  Alone->Kid->Up = Alone;
  Alone = nullptr;
  EXPECT_EQ(Destroyed, 4);
  EXPECT_TRUE(Diagnostics.Messages().empty());
}

TEST(ParentPtr, RepointingMovesTheRegistration) {
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Tracked> A = new Tracked(&Destroyed, 1);
  SmartPtr<Tracked> B = new Tracked(&Destroyed, 2);
  ParentPtr<Tracked> Watcher(A);
  ParentPtr<Tracked> Other(B);
  ASSERT_EQ(A->GetWatcherCount(), 1u);

  Watcher = B;
  EXPECT_EQ(A->GetWatcherCount(), 0u);
  EXPECT_EQ(B->GetWatcherCount(), 2u);
  Watcher = B; // the same target again: still one registration
  Watcher = Other;
  EXPECT_EQ(B->GetWatcherCount(), 2u);
  EXPECT_EQ(A->GetRefCount(), 1);
  EXPECT_EQ(B->GetRefCount(), 1);

  A = nullptr; // the old target's death leaves the watcher alone
  EXPECT_EQ(Watcher->Value, 2);
  Watcher = nullptr;
  EXPECT_EQ(B->GetWatcherCount(), 1u);
  Watcher = B.GetPtr();
  ParentPtr<Tracked> &SameWatcher = Watcher;
  Watcher = SameWatcher; // self-assignment
  EXPECT_EQ(B->GetWatcherCount(), 2u);
  B = nullptr;
  EXPECT_TRUE(Watcher.IsNull());
  EXPECT_TRUE(Other.IsNull());
  // Pointing a cleared watcher somewhere new registers it there.
  SmartPtr<Tracked> C = new Tracked(&Destroyed, 3);
  Watcher = C;
  EXPECT_EQ(C->GetWatcherCount(), 1u);
  EXPECT_EQ(Watcher->Value, 3);
  EXPECT_TRUE(Diagnostics.Messages().empty());
}

TEST(ParentPtr, MemberPointingAtItsOwnObjectUnregistersOnDestruction) {
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Tracked> Self = new Tracked(&Destroyed);
  Self->Back = Self;
  SmartPtr<Tracked> Neighbour = new Tracked(&Destroyed);
  Neighbour->Back = Self;
  Self->Next = Neighbour;
  EXPECT_EQ(Self->GetWatcherCount(), 2u);
  Neighbour = nullptr; // still held by Self->Next
  Self = nullptr;      // Self dies, releasing the neighbour, whose back pointer unregisters
  EXPECT_EQ(Destroyed, 2);
  EXPECT_TRUE(Diagnostics.Messages().empty());
}

TEST(ParentPtr, RemovingAnUnregisteredWatcherIsReported) {
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Tracked> Target = new Tracked(&Destroyed);
  RefCount<Tracked> *Counting = Target.GetPtr();

  // Destroying a registered watcher removes it, silently.
  alignas(ParentPtr<Tracked>) unsigned char Storage[sizeof(ParentPtr<Tracked>)];
  ParentPtr<Tracked> *Watcher = new (Storage) ParentPtr<Tracked>(Target);
  EXPECT_EQ(Target->GetWatcherCount(), 1u);
  Watcher->~ParentPtr<Tracked>();
  EXPECT_EQ(Target->GetWatcherCount(), 0u);
  EXPECT_TRUE(Diagnostics.Messages().empty());

  // A second removal of the same watcher is reported and changes nothing.
  ParentPtr<Tracked> Remaining(Target);
  Target->ClearParentPtr(Watcher);
  EXPECT_TRUE(Diagnostics.Saw(NoSuchWatcher));
  ASSERT_EQ(Diagnostics.Messages().size(), 1u);
  EXPECT_EQ(Diagnostics.Messages()[0], NoSuchWatcherText(Watcher, Counting));
  EXPECT_EQ(Target->GetWatcherCount(), 1u);
  EXPECT_EQ(Remaining.GetPtr(), Target.GetPtr());

  // Removing by hand twice: the first is silent, the second reported.
  Diagnostics.Clear();
  Target->ClearParentPtr(&Remaining);
  EXPECT_TRUE(Diagnostics.Messages().empty());
  Target->ClearParentPtr(&Remaining);
  EXPECT_EQ(Diagnostics.Messages().size(), 1u);
  Remaining.Assign(nullptr); // its own removal is now reported too: a third message
  EXPECT_EQ(Diagnostics.Messages().size(), 2u);

  // An object never watched (no list at all); the address given is the counting part's.
  Diagnostics.Clear();
  Side Plain(&Destroyed, 0);
  ParentPtr<Side> Stranger;
  Plain.ClearParentPtr(&Stranger);
  ASSERT_EQ(Diagnostics.Messages().size(), 1u);
  EXPECT_EQ(Diagnostics.Messages()[0],
            NoSuchWatcherText(&Stranger, static_cast<RefCount<Side> *>(&Plain)));
}

TEST(ParentPtr, ClearAllParentPtrsNullsEveryWatcher) {
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Tracked> Target = new Tracked(&Destroyed);
  {
    ParentPtr<Tracked> A(Target), B(Target), C(Target);
    Target->ClearAllParentPtrs();
    EXPECT_EQ(Target->GetWatcherCount(), 0u);
    EXPECT_TRUE(A.IsNull());
    EXPECT_TRUE(B.IsNull());
    EXPECT_TRUE(C.IsNull());
    EXPECT_EQ(Target->GetRefCount(), 1);
    B = Target;
    EXPECT_EQ(Target->GetWatcherCount(), 1u);
  }
  EXPECT_EQ(Target->GetWatcherCount(), 0u);
  EXPECT_EQ(Destroyed, 0);
  EXPECT_TRUE(Diagnostics.Messages().empty());
}

TEST(ParentPtr, AMillionWatchersLeaveInAnyOrder) {
  const size_t N = 1000000;
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Tracked> Target = new Tracked(&Destroyed, 6);
  std::vector<ParentPtr<Tracked>> Watchers;
  Watchers.reserve(N);
  for (size_t i = 0; i < N; i++) Watchers.emplace_back(Target);
  ASSERT_EQ(Target->GetWatcherCount(), N);
  EXPECT_EQ(Target->GetRefCount(), 1);

  // Half leave in a scattered order (a stride coprime to N visits every position once)...
  for (size_t k = 0; k < N; k++) {
    size_t i = static_cast<size_t>((static_cast<UInt64>(k) * 999983u) % N);
    if (i % 2 == 0) Watchers[i] = nullptr;
  }
  ASSERT_EQ(Target->GetWatcherCount(), N / 2);
  EXPECT_TRUE(Watchers[0].IsNull());
  EXPECT_EQ(Watchers[1]->Value, 6);
  EXPECT_EQ(Watchers[N - 1]->Value, 6);

  // ... and the rest are destroyed newest first.
  while (!Watchers.empty()) Watchers.pop_back();
  EXPECT_EQ(Target->GetWatcherCount(), 0u);
  EXPECT_EQ(Destroyed, 0);
  EXPECT_TRUE(Diagnostics.Messages().empty());
}

TEST(ParentPtr, AMillionWatchersAreClearedWhenTheTargetDies) {
  const size_t N = 1000000;
  qmtest::DiagnosticRecorder Diagnostics;
  int Destroyed = 0;
  SmartPtr<Tracked> Target = new Tracked(&Destroyed);
  std::vector<ParentPtr<Tracked>> Watchers(N, ParentPtr<Tracked>(Target));
  ASSERT_EQ(Target->GetWatcherCount(), N);
  Target = nullptr;
  EXPECT_EQ(Destroyed, 1);
  size_t StillSet = 0;
  for (const ParentPtr<Tracked> &W : Watchers)
    if (!W.IsNull() || W.GetRef() != nullptr) StillSet++;
  EXPECT_EQ(StillSet, 0u);
  Watchers.clear();
  EXPECT_TRUE(Diagnostics.Messages().empty());
}
