/*
 * Tests the linked lists by comparing their contents, counts and result codes after each change,
 * then checks how many live objects and server locks a shared counter reports. The pointer lists
 * are judged through reference counts: each stored entry owns one reference, and a successful read
 * or removal with an out pointer gives the caller one to release. The steps within a test build on
 * each other, so moving or adding an insert or a release changes the numbers expected further
 * down.
 */
#include "baseobject.h"
#include "comptr.h"
#include "countedunknown.h"
#include "linklist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MFHelpers::ComPtrList;
using MFHelpers::List;

using qmtest::ComPtr;
using qmtest::CountedUnknown;

// Walks the Next links until they lead back to the anchor, which carries no item. An empty list
// gives an empty vector, because its Front() is the anchor itself.
template <class L> std::vector<int> Items(L &Of) {
  std::vector<int> Out;
  for (auto *At = Of.Front(); At != Of.GetAnchor(); At = At->Next) Out.push_back(At->Item);
  return Out;
}

TEST(List, InsertsRemovesAndKeepsTheAnchorLinks) {
  List<int> Numbers;
  EXPECT_TRUE(Numbers.IsEmpty());
  EXPECT_EQ(Numbers.Front(), Numbers.GetAnchor());
  EXPECT_EQ(Numbers.Back(), Numbers.GetAnchor());
  ASSERT_EQ(Numbers.InsertBack(2), S_OK);
  ASSERT_EQ(Numbers.InsertBack(3), S_OK);
  ASSERT_EQ(Numbers.InsertFront(1), S_OK);
  // Front()->Next is the node holding 2, so 9 lands between 2 and 3.
  ASSERT_EQ(Numbers.InsertAfter(9, Numbers.Front()->Next), S_OK);
  EXPECT_EQ(Items(Numbers), (std::vector<int>{1, 2, 9, 3}));
  EXPECT_EQ(Numbers.GetCount(), 4);
  // Items() follows only Next, so this covers the backward link from the anchor to the last node.
  EXPECT_EQ(Numbers.GetAnchor()->Prev->Item, 3);

  int Got = 0;
  EXPECT_EQ(Numbers.GetItem(Numbers.Back(), &Got), S_OK);
  EXPECT_EQ(Got, 3);
  EXPECT_EQ(Numbers.RemoveItem(Numbers.Front()->Next, &Got), S_OK);
  EXPECT_EQ(Got, 2);
  EXPECT_EQ(Numbers.RemoveFront(nullptr), S_OK);
  EXPECT_EQ(Items(Numbers), (std::vector<int>{9, 3}));
  EXPECT_EQ(Numbers.GetCount(), 2);

  // Null arguments and the anchor are refused; the list stays as it was.
  EXPECT_EQ(Numbers.InsertAfter(5, nullptr), E_POINTER);
  EXPECT_EQ(Numbers.GetItem(nullptr, &Got), E_POINTER);
  EXPECT_EQ(Numbers.GetItem(Numbers.Front(), nullptr), E_POINTER);
  EXPECT_EQ(Numbers.RemoveItem(nullptr, &Got), E_POINTER);
  EXPECT_EQ(Numbers.RemoveItem(Numbers.GetAnchor(), &Got), E_INVALIDARG);
  EXPECT_EQ(Items(Numbers), (std::vector<int>{9, 3}));
  EXPECT_EQ(Numbers.GetCount(), 2);

  Numbers.Clear();
  EXPECT_TRUE(Numbers.IsEmpty());
  EXPECT_EQ(Numbers.GetCount(), 0);
  EXPECT_EQ(Numbers.GetFront(&Got), E_FAIL);
  EXPECT_EQ(Numbers.RemoveFront(&Got), E_FAIL);
  // Inserting after Clear() shows that the anchor was left properly linked for reuse.
  ASSERT_EQ(Numbers.InsertBack(7), S_OK);
  EXPECT_EQ(Items(Numbers), (std::vector<int>{7}));
}

TEST(ComPtrList, HoldsOneReferencePerItem) {
  ComPtr<CountedUnknown> A(new CountedUnknown()), B(new CountedUnknown());
  {
    ComPtrList<CountedUnknown> Items;
    ASSERT_EQ(Items.InsertBack(A.Get()), S_OK);
    ASSERT_EQ(Items.InsertBack(B.Get()), S_OK);
    ASSERT_EQ(Items.InsertBack(A.Get()), S_OK);
    // One reference is the test's own and two come from the two entries for A: 1 + 2 = 3.
    EXPECT_EQ(A->RefCount(), 3);
    EXPECT_EQ(B->RefCount(), 2);
    EXPECT_EQ(Items.InsertBack(nullptr), E_POINTER);
    EXPECT_EQ(Items.GetCount(), 3);

    CountedUnknown *Got = nullptr;
    ASSERT_EQ(Items.GetFront(&Got), S_OK);
    EXPECT_EQ(Got, A.Get());
    EXPECT_EQ(A->RefCount(), 4); // one for the caller
    Got->Release();

    ASSERT_EQ(Items.RemoveFront(&Got), S_OK);
    EXPECT_EQ(Got, A.Get());
    EXPECT_EQ(A->RefCount(), 3); // the list's went, the caller's came
    Got->Release();
    // With no out pointer nobody takes over the reference, so B drops from 2 to 1.
    ASSERT_EQ(Items.RemoveFront(nullptr), S_OK);
    EXPECT_EQ(B->RefCount(), 1);
    EXPECT_EQ(Items.RemoveItem(Items.GetAnchor(), &Got), E_INVALIDARG);
    EXPECT_EQ(Items.GetCount(), 1);
    EXPECT_EQ(A->RefCount(), 2);
  }
  // The destructor gives back what the list still held.
  EXPECT_EQ(A->RefCount(), 1);
  EXPECT_EQ(B->RefCount(), 1);

  ComPtrList<CountedUnknown> More;
  ASSERT_EQ(More.InsertBack(B.Get()), S_OK);
  ASSERT_EQ(More.InsertFront(B.Get()), S_OK);
  EXPECT_EQ(B->RefCount(), 3);
  More.Clear();
  EXPECT_EQ(B->RefCount(), 1);
  EXPECT_EQ(More.GetCount(), 0);
}

TEST(ComPtrList, ANullableListTakesNullTokens) {
  ComPtr<CountedUnknown> Token(new CountedUnknown());
  ComPtrList<IUnknown, true> Tokens;
  ASSERT_EQ(Tokens.InsertBack(nullptr), S_OK);
  ASSERT_EQ(Tokens.InsertBack(Token.Get()), S_OK);
  EXPECT_EQ(Token->RefCount(), 2);
  // Starts non-null so that the null check below proves GetFront wrote the result.
  IUnknown *Got = Token.Get();
  ASSERT_EQ(Tokens.GetFront(&Got), S_OK);
  EXPECT_EQ(Got, nullptr);
  ASSERT_EQ(Tokens.RemoveFront(&Got), S_OK);
  EXPECT_EQ(Got, nullptr);
  ASSERT_EQ(Tokens.RemoveFront(&Got), S_OK);
  EXPECT_EQ(Got, Token.Get());
  // The removal leaves the count at 2: the list's reference is gone and the caller now holds one.
  EXPECT_EQ(Token->RefCount(), 2);
  Got->Release();
  EXPECT_TRUE(Tokens.IsEmpty());
}

#ifndef _WIN32
// The windows build's GoogleTest has no death tests. A null item can enter a list that is not
// NULLABLE only past its own insert (here the plain list's); reading it back ends the process.
TEST(ComPtrListDeathTest, ANullItemWhereNoneMayBeIsFatal) {
  ComPtrList<CountedUnknown> Items;
  // Inserting after the anchor makes the null item the front one, which GetFront then reads.
  Items.List<CountedUnknown *>::InsertAfter(nullptr, Items.GetAnchor());
  CountedUnknown *Got = nullptr;
  EXPECT_DEATH(Items.GetFront(&Got), "");
}
#endif

class Tracked : public MFHelpers::BaseObject {};

TEST(BaseObject, CountsLiveObjectsAndServerLocks) {
  // The counter is shared by the whole process, so the checks are relative to its starting value.
  LONG Before = MFHelpers::BaseObject::Count();
  Tracked *One = new Tracked;
  {
    Tracked Two;
    EXPECT_EQ(MFHelpers::BaseObject::Count(), Before + 2);
  }
  MFHelpers::BaseObject::LockServer(true);
  // Two is already destroyed; One and the server lock make up the 2.
  EXPECT_EQ(MFHelpers::BaseObject::Count(), Before + 2);
  delete static_cast<MFHelpers::BaseObject *>(One);
  MFHelpers::BaseObject::LockServer(false);
  EXPECT_EQ(MFHelpers::BaseObject::Count(), Before);
}

} // namespace
