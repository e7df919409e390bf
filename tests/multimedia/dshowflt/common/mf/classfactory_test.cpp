// The class factory over a creation function of the test's own (windows build).
#include "classfactory.h"

#include <gtest/gtest.h>

namespace {

struct Created {
  IUnknown *Outer = nullptr;
  IID Iid = IID_NULL;
  int Calls = 0;
};
// A global, because the factory takes a plain function pointer, which cannot carry a test object
// along.
Created LastCall;

HRESULT RecordingCreate(IUnknown *Outer, REFIID Iid, void **Object) {
  LastCall.Outer = Outer;
  LastCall.Iid = Iid;
  LastCall.Calls++;
  if (Object) *Object = nullptr;
  // A success code other than S_OK, so a factory that replaced the answer would be noticed.
  return S_FALSE;
}

class ClassFactoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The record outlives each test, so the call count must start again from 0.
    LastCall = Created();
    Factory = MFHelpers::ClassFactory::Create(&RecordingCreate);
    ASSERT_NE(nullptr, Factory);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and then there is no factory to
    // release.
    if (Factory) {
      // A result of 0 proves that the test gave back every reference it took.
      EXPECT_EQ(0u, Factory->Release());
    }
  }
  MFHelpers::ClassFactory *Factory = nullptr;
};

TEST_F(ClassFactoryTest, AnswersIUnknownAndIClassFactoryWithAReference) {
  EXPECT_EQ(1, Factory->RefCount());
  for (const IID *Iid : {&IID_IUnknown, &IID_IClassFactory}) {
    void *Object = nullptr;
    ASSERT_EQ(S_OK, Factory->QueryInterface(*Iid, &Object));
    EXPECT_EQ(static_cast<IClassFactory *>(Factory), Object);
    EXPECT_EQ(2, Factory->RefCount());
    Factory->Release();
  }
  // Starts non-null to show that a refused query clears the pointer.
  void *Object = reinterpret_cast<void *>(1);
  EXPECT_EQ(E_NOINTERFACE, Factory->QueryInterface(IID_IDispatch, &Object));
  EXPECT_EQ(nullptr, Object);
  EXPECT_EQ(E_POINTER, Factory->QueryInterface(IID_IUnknown, nullptr));
  EXPECT_EQ(1, Factory->RefCount());
}

TEST_F(ClassFactoryTest, OuterUnknownMayAskOnlyForIUnknown) {
  // The factory serves as the outer object simply because it is an IUnknown at hand.
  IUnknown *Outer = Factory;
  void *Object = nullptr;
  EXPECT_EQ(E_NOINTERFACE, Factory->CreateInstance(Outer, IID_IClassFactory, &Object));
  // The refusal comes before the creation function is called.
  EXPECT_EQ(0, LastCall.Calls);
  // The creation function decides the rest and its answer is passed on.
  EXPECT_EQ(S_FALSE, Factory->CreateInstance(Outer, IID_IUnknown, &Object));
  EXPECT_EQ(Outer, LastCall.Outer);
  EXPECT_EQ(S_FALSE, Factory->CreateInstance(nullptr, IID_IClassFactory, &Object));
  EXPECT_EQ(nullptr, LastCall.Outer);
  EXPECT_TRUE(IsEqualIID(IID_IClassFactory, LastCall.Iid));
  EXPECT_EQ(2, LastCall.Calls);
}

TEST_F(ClassFactoryTest, ServerLocksCountInTheModuleObjectCounter) {
  // The counter is shared by the module, so the test checks differences and not absolute values.
  const LONG Before = MFHelpers::BaseObject::Count();
  EXPECT_EQ(S_OK, Factory->LockServer(TRUE));
  EXPECT_EQ(S_OK, Factory->LockServer(TRUE));
  EXPECT_EQ(Before + 2, MFHelpers::BaseObject::Count());
  EXPECT_EQ(S_OK, Factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, Factory->LockServer(FALSE));
  EXPECT_EQ(Before, MFHelpers::BaseObject::Count());
}

} // namespace
