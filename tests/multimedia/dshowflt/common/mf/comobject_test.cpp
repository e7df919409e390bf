// ComObject, the table QueryInterface and the owning pointer, on an object of two interfaces:
// the same tests run natively (the platform layer's QISearch) and under Wine (shlwapi's).
#include "comobject.h"
#include "ownedcomptr.h"

#include <gtest/gtest.h>

namespace {

// Two interfaces of our own, with IIDs made for this test.
const IID IID_IProbeFirst = {0x5A1D0C31, 0x0B7E, 0x4F0A, {0x9C, 0x11, 0x2E, 0x61, 0x7D, 0x40, 0x83, 0x01}};
// Differs from the first IID in its last byte alone, so a lookup must compare the whole IID.
const IID IID_IProbeSecond = {0x5A1D0C31, 0x0B7E, 0x4F0A, {0x9C, 0x11, 0x2E, 0x61, 0x7D, 0x40, 0x83, 0x02}};

struct IProbeFirst : public IUnknown {
  virtual int STDMETHODCALLTYPE First() = 0;
};
// Both interfaces derive from IUnknown separately, so a Probe contains two IUnknown parts at
// different addresses.
struct IProbeSecond : public IUnknown {
  virtual int STDMETHODCALLTYPE Second() = 0;
};

class Probe final : public ComObject<IProbeFirst, IProbeSecond> {
public:
  // The count starts at 1, the creator's own reference, so a new Probe goes into an owning pointer
  // without an AddRef.
  explicit Probe(int *Destroyed) : ComObject(1), Destroyed(Destroyed) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(const IID &Iid, void **Object) override {
    // The first row also answers for IUnknown, so the order matters: COM identity needs the same
    // pointer for each such query. The null row ends the search.
    static const QITAB Interfaces[] = {
        {&IID_IProbeFirst, OFFSETOFCLASS(IProbeFirst, Probe)},
        {&IID_IProbeSecond, OFFSETOFCLASS(IProbeSecond, Probe)},
        {nullptr, 0},
    };
    return QISearch(this, Interfaces, Iid, Object);
  }
  int STDMETHODCALLTYPE First() override { return 1; }
  int STDMETHODCALLTYPE Second() override { return 2; }

private:
  // Private, so outside code cannot delete a Probe or put one on the stack; it ends through its
  // last Release.
  ~Probe() override { ++*Destroyed; }
  int *Destroyed;
};

TEST(ComObject, EveryInterfaceCountsInOneCountAndTheLastReleaseDeletesOnce) {
  int Destroyed = 0;
  Probe *Made = new Probe(&Destroyed);
  ASSERT_NE(Made, nullptr);
  IProbeFirst *First = Made;
  IProbeSecond *Second = Made;
  EXPECT_EQ(First->AddRef(), 2u);
  EXPECT_EQ(Second->AddRef(), 3u);
  EXPECT_TRUE(Made->TryAddRef());
  EXPECT_EQ(Made->RefCount(), 4);
  // Second took one reference but gives back three in this test, which works because both
  // interfaces share one count.
  EXPECT_EQ(Second->Release(), 3u);
  EXPECT_EQ(Second->Release(), 2u);
  EXPECT_EQ(First->Release(), 1u);
  EXPECT_EQ(Destroyed, 0);
  // The object is gone after this call, so what follows reads the test's own counter.
  EXPECT_EQ(Second->Release(), 0u);
  EXPECT_EQ(Destroyed, 1);
}

TEST(ComObject, QueryInterfaceAnswersFromItsTable) {
  int Destroyed = 0;
  MFHelpers::ComPtr<IProbeFirst> Held(new Probe(&Destroyed));
  Probe *Made = static_cast<Probe *>(Held.Get());
  struct Row {
    const char *Name;
    const IID *Iid;
    void *Expected;
  };
  // IUnknown is the first row's interface; the second interface is a pointer of its own.
  const Row Rows[] = {{"IUnknown", &IID_IUnknown, static_cast<IProbeFirst *>(Made)},
                      {"first", &IID_IProbeFirst, static_cast<IProbeFirst *>(Made)},
                      {"second", &IID_IProbeSecond, static_cast<IProbeSecond *>(Made)}};
  for (const Row &Case : Rows) {
    SCOPED_TRACE(Case.Name);
    void *Object = nullptr;
    ASSERT_EQ(Held->QueryInterface(*Case.Iid, &Object), S_OK);
    EXPECT_EQ(Object, Case.Expected);
    // One reference is Held's, the other came with the answer and is released below.
    EXPECT_EQ(Made->RefCount(), 2);
    // The cast from void is valid for either interface, as each begins with its IUnknown part.
    static_cast<IUnknown *>(Object)->Release();
  }
  EXPECT_NE(Rows[1].Expected, Rows[2].Expected);
  void *Object = reinterpret_cast<void *>(1);
  EXPECT_EQ(Held->QueryInterface(IID_IDispatch, &Object), E_NOINTERFACE);
  EXPECT_EQ(Object, nullptr);
  EXPECT_EQ(Held->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(Made->RefCount(), 1);
  Held.Reset();
  EXPECT_EQ(Destroyed, 1);
}

TEST(OwnedComPtr, ReleasesWhatItHoldsWhenReusedOrGoneButNotWhatItHandsOn) {
  int Destroyed = 0;
  IProbeFirst *Kept = nullptr;
  {
    MFHelpers::ComPtr<IProbeFirst> Held(new Probe(&Destroyed));
    // An out argument over a held pointer releases it first.
    *Held.Out() = new Probe(&Destroyed);
    // The first Probe went when Out was called, before the new pointer was stored.
    EXPECT_EQ(Destroyed, 1);
    // Detach hands over the reference without releasing it, so Kept must be released by hand after
    // the scope.
    Kept = Held.Detach();
    EXPECT_FALSE(Held);
    MFHelpers::ComPtr<IProbeFirst> Other(new Probe(&Destroyed));
  }
  // Leaving the scope destroyed the Probe in Other; the detached one lives on.
  EXPECT_EQ(Destroyed, 2);
  MFHelpers::ReleaseAndClear(&Kept);
  EXPECT_EQ(Kept, nullptr);
  EXPECT_EQ(Destroyed, 3);
  // Kept is null by now, so a second call does nothing and the count stays at 3.
  MFHelpers::ReleaseAndClear(&Kept);
  EXPECT_EQ(Destroyed, 3);
}

} // namespace
