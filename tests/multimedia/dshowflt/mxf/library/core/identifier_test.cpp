// Identifiers: byte storage, label order and equality, the label text form and its round trip,
// labels made from counting pointers, permanent label constants and copies of counted labels.
#include <gtest/gtest.h>

#include "bytes.h"
#include "core/helper.h"
#include "core/identifier.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace mxfcore;
using qmtest::Hex;

namespace {

const UInt8 HeaderKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                             0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
const UInt8 GuidLabel[16] = {0x80, 0x62, 0xC1, 0x08, 0xA8, 0x0D, 0xEB, 0xFE,
                             0x3A, 0x9D, 0xC8, 0xE1, 0x7E, 0x83, 0xB6, 0x4B};
const UInt8 Zero16[16] = {};

// A label whose counting part says the object is gone.
class VanishedUL : public UL {
public:
  explicit VanishedUL(const UInt8 *Bytes) : UL(Bytes) {}
  UL *GetPtr() override { return nullptr; }
};

// A program-wide label constant, as the dictionary's are.
const UL StaticConstant(HeaderKey, PermanentObject());

} // namespace

TEST(Identifier, HoldsItsBytesAndZerosForNull) {
  UInt8 Bytes[32];
  for (int i = 0; i < 32; i++) Bytes[i] = static_cast<UInt8>(0xF0 - i);

  Identifier<16> Empty;
  EXPECT_EQ(Hex(Empty.GetValue(), 16), Hex(Zero16, 16));
  Identifier<32> Long(Bytes);
  EXPECT_EQ(Hex(Long.GetValue(), 32), Hex(Bytes, 32));
  EXPECT_EQ(Identifier<32>::Size(), 32);
  Long.Set(nullptr);
  for (int i = 0; i < 32; i++) EXPECT_EQ(Long.GetValue()[i], 0) << i;

  UL FromNull(static_cast<const UInt8 *>(nullptr));
  EXPECT_EQ(Hex(FromNull.GetValue(), 16), Hex(Zero16, 16));
  UL Default;
  EXPECT_EQ(Hex(Default.GetValue(), 16), Hex(Zero16, 16));

  UUID Id(Bytes);
  EXPECT_EQ(Hex(Id.GetValue(), 16), Hex(Bytes, 16));
  UMID Mid(Bytes);
  EXPECT_EQ(Hex(Mid.GetValue(), 32), Hex(Bytes, 32));
}

TEST(Identifier, EqualityAndOrderAreUnsignedBytewiseWithByteZeroFirst) {
  struct Row {
    int Index;       // byte that differs between A and B
    UInt8 A, B;      // its values
    bool ALessThanB; // expected A < B
  };
  const Row Rows[] = {
      {0, 0x01, 0x02, true},  {0, 0x02, 0x01, false}, {0, 0x7F, 0x80, true},
      {0, 0xFF, 0x00, false}, {15, 0x00, 0x01, true}, {15, 0x80, 0x7F, false},
      {7, 0x10, 0xF0, true},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Index);
    UInt8 A[16], B[16];
    std::memcpy(A, HeaderKey, 16);
    std::memcpy(B, HeaderKey, 16);
    A[R.Index] = R.A;
    B[R.Index] = R.B;
    UL LA(A), LB(B);
    EXPECT_FALSE(LA == LB);
    EXPECT_TRUE(LA != LB);
    EXPECT_EQ(LA < LB, R.ALessThanB);
    EXPECT_EQ(LB < LA, !R.ALessThanB);
  }

  // Byte 0 outweighs every later byte.
  UInt8 Low[16], High[16];
  std::memset(Low, 0xFF, 16);
  std::memset(High, 0x00, 16);
  Low[0] = 0x01;
  High[0] = 0x02;
  EXPECT_TRUE(UL(Low) < UL(High));

  UL Same1(HeaderKey), Same2(HeaderKey);
  EXPECT_TRUE(Same1 == Same2);
  EXPECT_FALSE(Same1 != Same2);
  EXPECT_FALSE(Same1 < Same2);

  // The order keys a map of labels.
  std::map<UL, int> Map;
  Map[UL(GuidLabel)] = 3;
  Map[UL(HeaderKey)] = 2;
  Map[UL(Zero16)] = 1;
  std::vector<int> Order;
  for (const auto &Entry : Map) Order.push_back(Entry.second);
  EXPECT_EQ(Order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Map.count(UL(HeaderKey)), 1u);
}

TEST(ULText, ToTextWritesBothFormsInLowerCase) {
  struct Row {
    UInt8 Bytes[16];
    const char *Text;
  };
  const Row Rows[] = {
      {{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04,
        0x00},
       "[060e2b34.0205.0101.0d010201.01020400]"},
      {{0x80, 0x62, 0xC1, 0x08, 0xA8, 0x0D, 0xEB, 0xFE, 0x3A, 0x9D, 0xC8, 0xE1, 0x7E, 0x83, 0xB6,
        0x4B},
       "{3a9dc8e1-7e83-b64b-8062-c108a80debfe}"},
      // Byte 0 just below and at the top bit.
      {{0x7F, 0xAB, 0xCD, 0xEF, 0xFF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0x0A, 0x0B,
        0x0C},
       "[7fabcdef.fffe.dcba.98765432.100a0b0c]"},
      {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00,
        0x11},
       "{aabbccdd-eeff-0011-8000-000000000001}"},
      {{}, "[00000000.0000.0000.00000000.00000000]"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Text);
    UL Label(R.Bytes);
    EXPECT_EQ(Label.ToText(), R.Text);
    // ParseULText reads both forms back into the same bytes.
    UInt8 Back[16];
    EXPECT_TRUE(ParseULText(Back, Label.ToText().c_str()));
    EXPECT_EQ(Hex(Back, 16), Hex(R.Bytes, 16));
    ULPtr FromText = ULFromText(Label.ToText());
    ASSERT_FALSE(FromText.IsNull());
    EXPECT_TRUE(*FromText == Label);
  }
}

TEST(ULText, RoundTripsEveryFirstByte) {
  // Every value of byte 0 (both forms) and a spread of the others.
  for (int First = 0; First < 256; First++) {
    UInt8 Bytes[16];
    for (int i = 0; i < 16; i++) Bytes[i] = static_cast<UInt8>(First * 7 + i * 37 + 1);
    Bytes[0] = static_cast<UInt8>(First);
    UL Label(Bytes);
    UInt8 Back[16];
    ParseULText(Back, Label.ToText().c_str());
    ASSERT_EQ(Hex(Back, 16), Hex(Bytes, 16)) << Label.ToText();
  }
}

TEST(ULText, ULFromTextIsNeverNull) {
  const char *Texts[] = {"", "xyz-uvw", "06 0e 2b"};
  for (const char *Text : Texts) {
    SCOPED_TRACE(Text);
    ULPtr Label = ULFromText(Text);
    ASSERT_FALSE(Label.IsNull());
    EXPECT_EQ(Label->GetRefCount(), 1);
  }
  UInt8 Expected[16] = {0x06, 0x0E, 0x2B};
  EXPECT_EQ(Hex(ULFromText("06 0e 2b")->GetValue(), 16), Hex(Expected, 16));
  EXPECT_EQ(Hex(ULFromText("xyz-uvw: -- ~~")->GetValue(), 16), Hex(Zero16, 16));
}

TEST(UL, FromSmartPointerCopiesBytesOrGivesZeros) {
  ULPtr Held = new UL(HeaderKey);
  UL Copy(Held);
  EXPECT_EQ(Hex(Copy.GetValue(), 16), Hex(HeaderKey, 16));
  EXPECT_EQ(Held->GetRefCount(), 1); // the copy takes no count

  ULPtr Null;
  UL FromNull(Null);
  EXPECT_EQ(Hex(FromNull.GetValue(), 16), Hex(Zero16, 16));

  // A pointer whose object is gone also gives zeros (and releasing it deletes nothing).
  VanishedUL Gone(HeaderKey);
  {
    ULPtr ToGone(&Gone);
    EXPECT_TRUE(ToGone.IsNull());
    UL FromGone(ToGone);
    EXPECT_EQ(Hex(FromGone.GetValue(), 16), Hex(Zero16, 16));
  }
}

TEST(UL, CopyIsANewObjectWithoutCountOrWatchers) {
  ULPtr Original = new UL(HeaderKey);
  ULPtr Second = Original;
  ParentPtr<UL> Watcher(Original);
  ASSERT_EQ(Original->GetRefCount(), 2);
  ASSERT_EQ(Original->GetWatcherCount(), 1u);

  UL Copy(*Original);
  EXPECT_EQ(Copy.GetRefCount(), 0);
  EXPECT_EQ(Copy.GetWatcherCount(), 0u);
  EXPECT_TRUE(Copy == *Original);

  // Assignment copies the bytes only: each object keeps its own count and watchers.
  ULPtr Other = new UL(GuidLabel);
  *Other = *Original;
  EXPECT_TRUE(*Other == *Original);
  EXPECT_EQ(Other->GetRefCount(), 1);
  EXPECT_EQ(Other->GetWatcherCount(), 0u);
  EXPECT_EQ(Original->GetRefCount(), 2);
  EXPECT_EQ(Original->GetWatcherCount(), 1u);

  // The copy, destroyed on the stack, leaves the original's watcher alone.
  { UL Temporary(*Original); }
  EXPECT_TRUE(Watcher.GetPtr() == Original.GetPtr());

  UUIDPtr Id = new UUID(HeaderKey);
  UUIDPtr IdAgain = Id;
  UUID IdCopy(*Id);
  EXPECT_EQ(IdCopy.GetRefCount(), 0);
  EXPECT_TRUE(IdCopy == *Id);
  UInt8 Bytes32[32];
  for (int i = 0; i < 32; i++) Bytes32[i] = static_cast<UInt8>(i);
  UMIDPtr Mid = new UMID(Bytes32);
  UMIDPtr MidAgain = Mid;
  UMID MidCopy(*Mid);
  EXPECT_EQ(MidCopy.GetRefCount(), 0);
  EXPECT_TRUE(MidCopy == *Mid);
}

TEST(UL, CountedIdentifiersAreDestroyedWholeByTheirLastHolder) {
  // UUID and UMID carry their counting part behind the bytes: the last release must delete
  // the whole object (a wrong pointer would be caught by the address checker).
  UUIDPtr Id = new UUID(HeaderKey);
  UMIDPtr Mid = new UMID(nullptr);
  EXPECT_EQ(Hex(Id->GetValue(), 16), Hex(HeaderKey, 16));
  EXPECT_EQ(Mid->GetValue()[31], 0);
  {
    UUIDPtr Copy = Id;
    EXPECT_EQ(Id->GetRefCount(), 2);
  }
  EXPECT_EQ(Id->GetRefCount(), 1);
  Id = nullptr;
  Mid = nullptr;
  EXPECT_TRUE(Id.IsNull());
}

TEST(UL, PermanentConstantsSurviveEverySmartPointer) {
  UL StackConstant(GuidLabel, PermanentObject());
  const UL *Constants[] = {&StaticConstant, &StackConstant};
  for (const UL *Constant : Constants) {
    UL *Label = const_cast<UL *>(Constant);
    const Int32 Before = Label->GetRefCount();
    {
      ULPtr A = Label;
      ULPtr B = A;
      ULPtr C;
      C = Label;
      C = nullptr;
      EXPECT_EQ(Label->GetRefCount(), Before + 2);
    }
    {
      ULPtr Once = Label; // the only holder lets go: still no destruction
    }
    EXPECT_EQ(Label->GetRefCount(), Before);
    // Still a working label (the address checker reports any use after a free).
    UL Copy(*Label);
    EXPECT_TRUE(Copy == *Label);
    EXPECT_FALSE(Label->ToText().empty());
  }
  EXPECT_EQ(StaticConstant.ToText(), "[060e2b34.0205.0101.0d010201.01020400]");
}
