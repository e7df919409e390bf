// Typed values: the order and text of child keys, the shape a new value takes from its type,
// element counts, fixed sizes, serialising (batch headers, compounds in definition order,
// whole-value coders), copying, lookups of named children, and forwarding to the coder.
#include <gtest/gtest.h>

#include "core/mdtraits.h"
#include "core/mdtype.h"
#include "core/mdvalue.h"
#include "testtypes.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace mxfcore;
using qmtest::HexOf;
using qmtest::NewValue;

namespace {

// Tests compare the Type handles of values with members of this set, so they rely on repeated
// calls yielding the same types.
const qmtest::TestTypes &T() { return qmtest::TestTypes::Get(); }

// "00 01" for a value's bytes, then "[key=shape, ...]" when it has children.
std::string Shape(const MDValuePtr &Value) {
  // Own bytes and children are both shown, so "[0=00, 1=00]" says that the parent holds no bytes
  // of its own, and an empty string says that there are neither bytes nor children.
  std::string Text = Value->Bytes.HexText();
  if (Value->empty()) return Text;
  Text += "[";
  bool First = true;
  for (auto &Child : *Value) {
    if (!First) Text += ", ";
    First = false;
    // A null child is spelled out here because the recursive call dereferences its argument at
    // once.
    Text += Child.first.Text + "=" + (Child.second ? Shape(Child.second) : std::string("(null)"));
  }
  return Text + "]";
}

// Joins the key texts with single spaces in the order the map yields them. The result is empty for
// a value without children.
std::string Keys(const MDValuePtr &Value) {
  std::string Text;
  for (auto &Child : *Value) Text += (Text.empty() ? "" : " ") + Child.first.Text;
  return Text;
}

// Uses find, so looking up an index that is absent gives a null handle and adds no child. Callers
// that dereference the result must have created the element first, for instance with SetCount.
MDValuePtr Element(const MDValuePtr &Value, UInt32 Index) {
  auto It = Value->find(MapIndex(Index));
  return It == Value->end() ? MDValuePtr() : It->second;
}

// Puts bytes into a value directly, past every coder.
void SetBytes(const MDValuePtr &Value, const std::vector<UInt8> &Bytes) {
  // A failed ASSERT leaves this helper only; the calling test carries on after it.
  ASSERT_TRUE(Value->Bytes.Resize(static_cast<UInt32>(Bytes.size())));
  // The data pointer of an empty vector may be null, so memcpy is skipped when there is nothing to
  // copy.
  if (!Bytes.empty()) std::memcpy(Value->Bytes.GetData(), Bytes.data(), Bytes.size());
}

// A compound of two bytes, defined Lo before Hi.
MDTypePtr BytePair() {
  // Lo is defined first but Hi sorts first. That lets a test tell key order, as Shape shows it,
  // from definition order, as serialising writes it. The static keeps one type object for every
  // use.
  static const MDTypePtr Type = qmtest::MakeCompound("MdValueTest.BytePair", {{"Lo", T().UInt8}, {"Hi", T().UInt8}});
  return Type;
}

} // namespace

TEST(MDValueMapIndex, NamesFirstThenNumbersAndTheNumberTextIsSigned) {
  struct Row {
    bool IsNumber;
    UInt32 Number;
    const char *Name;
    // Expected text of the key. Numbers print as signed 32-bit, so 2147483648 reads "-2147483648",
    // yet its row still comes after 2147483647 because the ordering is unsigned.
    const char *Text;
  };
  // In ascending key order.
  const Row Rows[] = {
      {false, 0, "Z", "Z"},
      {false, 0, "a", "a"},
      {false, 0, "x", "x"},
      {false, 0, "xy", "xy"},
      {false, 0, "\xC3\xA9", "\xC3\xA9"}, // bytes compare as unsigned
      {true, 0, nullptr, "0"},
      {true, 2, nullptr, "2"},
      {true, 10, nullptr, "10"},
      {true, 2147483647u, nullptr, "2147483647"},
      {true, 2147483648u, nullptr, "-2147483648"},
      {true, 4294967295u, nullptr, "-1"},
  };
  // Filled in row order, so an index into this vector is also the expected rank of the key. The
  // name hides the Keys() helper within this test.
  std::vector<MapIndex> Keys;
  for (const Row &R : Rows) Keys.push_back(R.IsNumber ? MapIndex(R.Number) : MapIndex(std::string(R.Name)));
  const size_t Count = Keys.size();
  for (size_t i = 0; i < Count; i++) {
    EXPECT_EQ(Keys[i].Text, Rows[i].Text) << i;
    EXPECT_EQ(Keys[i].IsNumber, Rows[i].IsNumber) << i;
    if (Rows[i].IsNumber) {
      EXPECT_EQ(Keys[i].Number, Rows[i].Number) << i;
    }
    // Goes through every ordered pair, including a key with itself. This checks both directions of
    // the comparison, that no key is less than itself, and that == agrees with the ordering.
    for (size_t j = 0; j < Count; j++) {
      EXPECT_EQ(Keys[i] < Keys[j], i < j) << Rows[i].Text << " < " << Rows[j].Text;
      EXPECT_EQ(Keys[i] == Keys[j], i == j) << Rows[i].Text << " == " << Rows[j].Text;
    }
  }
  // A name that reads like a number is still a name.
  EXPECT_FALSE(MapIndex(std::string("5")) == MapIndex(5u));

  // Inserted as 10, x, 2, 0 and expected back as x, 0, 2, 10. If the map compared texts, "10"
  // would come before "2" and "x" would come last.
  std::map<MapIndex, int> Walk;
  Walk[MapIndex(10u)] = 0;
  Walk[MapIndex(std::string("x"))] = 0;
  Walk[MapIndex(2u)] = 0;
  Walk[MapIndex(0u)] = 0;
  std::string Order;
  for (auto &Entry : Walk) Order += Entry.first.Text + " ";
  EXPECT_EQ(Order, "x 0 2 10 ");
}

TEST(MDValueInitFromType, ShapeFollowsTheType) {
  struct Row {
    const char *What;
    MDTypePtr Type;
    // Expected output of Shape. Members of a compound appear in key order here, so BytePair reads
    // Hi before Lo.
    const char *Shape;
  };
  const Row Rows[] = {
      {"4-byte basic", T().UInt32, "00 00 00 00"},
      {"RAW", T().Raw, ""},
      {"interpretation of RAW with its own size", qmtest::MakeInterpretation("MdValueTest.Six", T().Raw, 6),
       "00 00 00 00 00 00"},
      {"UUID: whole-value coder over an array", T().UUID, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"array of any count", T().UInt8Array, ""},
      {"fixed count 3 of a compound",
       qmtest::MakeMultiple("MdValueTest.ThreePairs", BytePair(), 3),
       "[0=[Hi=00, Lo=00], 1=[Hi=00, Lo=00], 2=[Hi=00, Lo=00]]"},
      {"interpretation of a fixed array",
       qmtest::MakeInterpretation("MdValueTest.TwoView", qmtest::MakeMultiple("MdValueTest.Two", T().UInt8, 2)),
       "[0=00, 1=00]"},
      {"compound in name order", T().Rational, "[Denominator=00 00 00 00, Numerator=00 00 00 00]"},
      {"compound with an array member",
       qmtest::MakeCompound("MdValueTest.Counted",
                            {{"List", qmtest::MakeMultiple("MdValueTest.TwoMore", T().UInt8, 2)},
                             {"Count", T().UInt16}}),
       "[Count=00 00, List=[0=00, 1=00]]"},
      {"enumeration over 2 bytes", qmtest::MakeEnumeration("MdValueTest.Enum", T().UInt16), "00 00"},
  };
  for (const Row &R : Rows) {
    // Nothing is set after creation, so the zero bytes and the children must all come from
    // building the value out of its type.
    MDValuePtr Value = NewValue(R.Type);
    EXPECT_EQ(Shape(Value), R.Shape) << R.What;
    // The value keeps the very type it was made from. For an interpretation that is the
    // interpretation itself, not the type beneath it.
    EXPECT_TRUE(Value->Type == R.Type) << R.What;
  }

  // Eight elements keyed 0 to 7, each a compound with its own members.
  MDValuePtr Eight = NewValue(qmtest::MakeMultiple("MdValueTest.EightRationals", T().Rational, 8));
  EXPECT_EQ(Keys(Eight), "0 1 2 3 4 5 6 7");
  for (auto &Child : *Eight) {
    EXPECT_EQ(Keys(Child.second), "Denominator Numerator");
    EXPECT_TRUE(Child.second->Type == T().Rational);
  }
}

TEST(MDValueSetCount, GrowsShrinksAndAFixedCountWins) {
  MDValuePtr Open = NewValue(T().UInt8Array);
  struct Step {
    UInt32 Count;
    const char *Keys;
  };
  // The steps run one after another on the same value, so each starts from the count left by the
  // one before: 0 to 3, 3 to 1, 1 to 4, and so on. The repeated 4 checks that asking for the
  // current count changes nothing in the keys.
  const Step Steps[] = {{3, "0 1 2"}, {1, "0"}, {4, "0 1 2 3"}, {4, "0 1 2 3"}, {0, ""}, {2, "0 1"}};
  for (const Step &S : Steps) {
    // Holding the handle keeps the old element alive, so a newly made element cannot sit at the
    // same address and pass for it. The handle is null when the value is empty, as before the
    // first step and after the step to 0.
    MDValuePtr Kept = Element(Open, 0);
    Open->SetCount(S.Count);
    EXPECT_EQ(Keys(Open), S.Keys) << "SetCount " << S.Count;
    // Element 0 must be the same object after growing or shrinking. A count of 0 removes it, so
    // there is nothing to compare then.
    if (Kept && S.Count) {
      EXPECT_TRUE(Element(Open, 0) == Kept) << "SetCount " << S.Count;
    }
    for (auto &Child : *Open) EXPECT_TRUE(Child.second->Type == T().UInt8);
  }

  MDValuePtr Fixed = NewValue(qmtest::MakeMultiple("MdValueTest.Eight", T().UInt8, 8));
  // The type fixes the count at 8, so neither a smaller request nor zero takes any element away.
  Fixed->SetCount(5);
  EXPECT_EQ(Keys(Fixed), "0 1 2 3 4 5 6 7");
  Fixed->SetCount(0);
  EXPECT_EQ(Keys(Fixed), "0 1 2 3 4 5 6 7");

  // Shrinking takes numbered children only.
  MDValuePtr Mixed = NewValue(T().UInt8Array);
  Mixed->SetCount(3);
  // Goes straight to the map, since SetCount creates numbered keys. After SetCount(1) the named
  // child remains and does not use up the count: key 0 stays as well, and keys 1 and 2 go.
  Mixed->insert(std::make_pair(MapIndex(std::string("extra")), NewValue(T().UInt8)));
  Mixed->SetCount(1);
  EXPECT_EQ(Keys(Mixed), "extra 0");
}

TEST(MDValueSetChildAt, AppendsUnderTheNextNumber) {
  MDValuePtr Array = NewValue(T().UInt8Array);
  MDValuePtr A = NewValue(T().UInt8), B = NewValue(T().UInt8);
  // An index of -1 and an omitted index both append: the first child gets key 0 and the second key
  // 1. The handles compared below show that the array holds the given objects, not copies.
  Array->SetChildAt(A, -1);
  Array->SetChildAt(B);
  EXPECT_EQ(Keys(Array), "0 1");
  EXPECT_TRUE(Element(Array, 0) == A);
  EXPECT_TRUE(Element(Array, 1) == B);
}

TEST(MDValueFixSize, FixedSizeOfTheTypeWinsAndOldBytesStay) {
  struct Row {
    const char *What;
    MDTypePtr Type;
    std::vector<UInt8> Before;
    UInt32 Asked;
    // Expected both as the return value of FixSize and as the size of the buffer afterwards. For a
    // 4-byte type it is 4 whether 2 or 9 was asked for.
    UInt32 Used;
    // Bytes that must survive the resize. When RAW grows from 3 to 5, the first three are compared
    // and the two new ones are left unchecked.
    std::vector<UInt8> KeptPrefix;
  };
  const Row Rows[] = {
      {"4-byte type asked for 2", T().UInt32, {1, 2, 3, 4}, 2, 4, {1, 2, 3, 4}},
      {"4-byte type asked for 9", T().UInt32, {1, 2, 3, 4}, 9, 4, {1, 2, 3, 4}},
      {"RAW grows", T().Raw, {1, 2, 3}, 5, 5, {1, 2, 3}},
      {"RAW shrinks", T().Raw, {1, 2, 3}, 2, 2, {1, 2}},
      {"RAW to nothing", T().Raw, {1, 2, 3}, 0, 0, {}},
      {"RAW from nothing", T().Raw, {}, 2, 2, {}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    MDValuePtr Value = NewValue(R.Type);
    SetBytes(Value, R.Before);
    EXPECT_EQ(Value->FixSize(R.Asked), R.Used);
    // An ASSERT, because the loop below would read past the buffer if it came out shorter than
    // expected.
    ASSERT_EQ(Value->Bytes.GetSize(), R.Used);
    for (size_t i = 0; i < R.KeptPrefix.size(); i++) EXPECT_EQ(Value->Bytes.GetData()[i], R.KeptPrefix[i]) << i;
  }
}

TEST(MDValueSerialise, BatchHeadersDefinitionOrderAndWholeValues) {
  // Rows hold functions rather than finished values, so each value is built when the loop reaches
  // its row and can be filled in by several statements.
  typedef std::function<MDValuePtr()> Builder;
  struct Row {
    const char *What;
    Builder Make;
    const char *Hex;
  };
  const Row Rows[] = {
      {"basic value: its bytes",
       [] {
         MDValuePtr V = NewValue(T().UInt16);
         SetBytes(V, {0xBE, 0xEF});
         return V;
       },
       "be ef"},
      {"batch of two 4-byte elements",
       [] {
         MDValuePtr V = NewValue(T().UInt32Batch);
         // Expected output is a header of two big-endian 4-byte numbers, the count 2 and the item
         // size 4, followed by the elements 1 and 2.
         V->SetCount(2);
         Element(V, 0)->SetUInt(1);
         Element(V, 1)->SetUInt(2);
         return V;
       },
       "00 00 00 02 00 00 00 04 00 00 00 01 00 00 00 02"},
      {"empty batch of 16-byte elements", [] { return NewValue(T().LabelBatch); }, "00 00 00 00 00 00 00 10"},
      {"batch seen through an interpretation",
       [] {
         // The interpretation must not hide the batch beneath it: the header is still written,
         // here with count 1 and item size 4, before the single zero element.
         MDValuePtr V = NewValue(qmtest::MakeInterpretation("MdValueTest.BatchView", T().UInt32Batch));
         V->SetCount(1);
         return V;
       },
       "00 00 00 01 00 00 00 04 00 00 00 00"},
      {"batch of compounds: item size is the compound's fixed size",
       [] {
         MDValuePtr V = NewValue(qmtest::MakeMultiple("MdValueTest.PairBatch", BytePair(), 0, true));
         V->SetCount(1);
         // Lo is set and Hi stays 0, so the item is written as 01 00. Key order would give 00 01.
         // The item size of 2 in the header is the sum of the two one-byte members.
         V->find(MapIndex(0u))->second->ChildByName("Lo")->SetUInt(1);
         return V;
       },
       "00 00 00 01 00 00 00 02 01 00"},
      {"compound in definition order",
       [] {
         MDValuePtr V = NewValue(T().Rational);
         // 30000 is 0x7530 and 1001 is 0x03e9. The numerator is written first because it is
         // defined first, although Denominator sorts before it among the children.
         V->ChildByName("Numerator")->SetInt(30000);
         V->ChildByName("Denominator")->SetInt(1001);
         return V;
       },
       "00 00 75 30 00 00 03 e9"},
      {"compound inside a compound",
       [] {
         // Rate is defined before Flag but sorts after it, so the trailing ff shows that
         // definition order holds for the outer compound, with the inner one written out in place.
         MDTypePtr Outer = qmtest::MakeCompound("MdValueTest.Outer", {{"Rate", T().Rational}, {"Flag", T().UInt8}});
         MDValuePtr V = NewValue(Outer);
         V->ChildByName("Rate")->ChildByName("Numerator")->SetInt(1);
         V->ChildByName("Rate")->ChildByName("Denominator")->SetInt(2);
         V->ChildByName("Flag")->SetUInt(0xFF);
         return V;
       },
       "00 00 00 01 00 00 00 02 ff"},
      {"array in key order: 10 after 2",
       [] {
         MDValuePtr V = NewValue(T().UInt8Array);
         // Eleven elements are the fewest that give a two-digit key. Sorting by text would put 0a
         // right after 01.
         V->SetCount(11);
         for (UInt32 i = 0; i < 11; i++) Element(V, i)->SetUInt(i);
         return V;
       },
       "00 01 02 03 04 05 06 07 08 09 0a"},
      {"whole-value coder: own bytes, children ignored",
       [] {
         MDValuePtr V = NewValue(T().UUID);
         for (int i = 0; i < 16; i++) V->Bytes.GetData()[i] = static_cast<UInt8>(0xA0 + i);
         MDValuePtr Stray = NewValue(T().UInt8);
         Stray->SetUInt(0x55);
         // The stray child holds 0x55, which must not show up in the output: this type serialises
         // from the value's own sixteen bytes.
         V->SetChildAt(Stray);
         return V;
       },
       "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af"},
  };
  for (const Row &R : Rows) {
    MDValuePtr Value = R.Make();
    ASSERT_TRUE(Value) << R.What;
    DataChunkPtr Out = Value->Serialise();
    ASSERT_TRUE(Out) << R.What;
    EXPECT_EQ(Out->HexText(), R.Hex) << R.What;
  }
}

TEST(MDValueCopyFrom, SameResolvedTypeCopiesBytesOtherwiseGoesThroughText) {
  MDTypePtr OpaqueView = qmtest::MakeInterpretation("MdValueTest.OpaqueView", T().Raw);
  struct Row {
    const char *What;
    MDTypePtr Target;
    // Filled in before the copy, so bytes left over from the target stay visible in the result.
    std::vector<UInt8> TargetBytes;
    MDTypePtr Source;
    std::vector<UInt8> SourceBytes;
    // Between equal resolved types the source bytes overwrite the front of the target, which grows
    // if needed but does not shrink: two bytes over five give 01 02 cc dd ee. Between different
    // types the text is parsed anew: 5 becomes 00 05 in an Int16, and 300, which is 0x012C, leaves
    // 2c in one byte.
    const char *Hex;
  };
  const Row Rows[] = {
      {"longer target keeps its tail", T().Raw, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, T().Raw, {1, 2}, "01 02 cc dd ee"},
      {"shorter target grows", T().Raw, {0xAA}, T().Raw, {1, 2, 3}, "01 02 03"},
      {"interpretation of the same resolved type", OpaqueView, {0xAA, 0xBB}, T().Raw, {1}, "01 bb"},
      {"other type through the text", T().Int16, {0xAA, 0xBB}, T().UInt8, {5}, "00 05"},
      {"text of 300 into one byte", T().UInt8, {0}, T().Int32, {0, 0, 0x01, 0x2C}, "2c"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    MDValuePtr Target = NewValue(R.Target);
    SetBytes(Target, R.TargetBytes);
    MDValuePtr Source = NewValue(R.Source);
    SetBytes(Source, R.SourceBytes);
    Target->CopyFrom(Source);
    EXPECT_EQ(HexOf(Target), R.Hex);
    // Copying replaces content and leaves the target's type alone, even where the source has
    // another one.
    EXPECT_TRUE(Target->Type == R.Target);
  }
}

TEST(MDValueChildByName, NamedChildrenAndTheDefaultText) {
  MDValuePtr Rate = NewValue(T().Rational);
  Rate->ChildByName("Numerator")->SetInt(30000);
  EXPECT_EQ(Rate->GetStringByName("Numerator", "none"), "30000");
  // The second argument comes back when no such child exists; without it the result is an empty
  // string. A missing child is not an error, and ChildByName then gives null.
  EXPECT_EQ(Rate->GetStringByName("Missing", "none"), "none");
  EXPECT_EQ(Rate->GetStringByName("Missing"), "");
  EXPECT_TRUE(Rate->ChildByName("Missing") == nullptr);
  // Here ChildByName is called on the handle itself, not through the arrow, and must find the same
  // child object as a search of the map.
  EXPECT_TRUE(Rate.ChildByName("Numerator") == Rate->find(MapIndex(std::string("Numerator")))->second);

  // Numbered keys are not names.
  MDValuePtr Array = NewValue(T().UInt8Array);
  Array->SetCount(1);
  // The element is stored under the number 0, and the name "0" is a different key even though both
  // have the same text.
  EXPECT_TRUE(Array->ChildByName("0") == nullptr);
  EXPECT_EQ(Array->GetStringByName("0", "none"), "none");
}

namespace {

// Notes each call with its arguments and the value it was given.
class RecordingTraits : public MDTraits {
public:
  std::string Name() const override { return "mdvalue_test::RecordingTraits"; }
  void SetInt(const MDValuePtr &Object, Int32 Value) override { Note(Object, "SetInt " + std::to_string(Value)); }
  void SetInt64(const MDValuePtr &Object, Int64 Value) override {
    Note(Object, "SetInt64 " + std::to_string(static_cast<long long>(Value)));
  }
  void SetUInt(const MDValuePtr &Object, UInt32 Value) override {
    Note(Object, "SetUInt " + std::to_string(static_cast<unsigned long long>(Value)));
  }
  void SetUInt64(const MDValuePtr &Object, UInt64 Value) override {
    Note(Object, "SetUInt64 " + std::to_string(static_cast<unsigned long long>(Value)));
  }
  void SetString(const MDValuePtr &Object, const std::string &Text) override { Note(Object, "SetString " + Text); }
  // The getters return fixed values that would not survive a detour through a narrower or
  // differently signed type. For example, 4000000001 does not fit in an Int32, and -8000000000
  // does not fit in 32 bits at all.
  Int32 GetInt(const MDValuePtr &Object) override {
    Note(Object, "GetInt");
    return -7;
  }
  Int64 GetInt64(const MDValuePtr &Object) override {
    Note(Object, "GetInt64");
    return -8000000000LL;
  }
  UInt32 GetUInt(const MDValuePtr &Object) override {
    Note(Object, "GetUInt");
    return 4000000001u;
  }
  UInt64 GetUInt64(const MDValuePtr &Object) override {
    Note(Object, "GetUInt64");
    return 18446744073709551615ULL;
  }
  std::string GetString(const MDValuePtr &Object) override {
    Note(Object, "GetString");
    return "text";
  }
  // Reads the first byte of the buffer, so callers must pass at least one. Noting that byte shows
  // that the caller's data arrived, along with the size and count.
  UInt32 ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32 Count) override {
    Note(Object, "ReadValue " + std::to_string(Buffer[0]) + " " + std::to_string(Size) + " " + std::to_string(Count));
    return 3;
  }

  // Each call overwrites the note, so it describes the latest call and must be read before the
  // next one.
  std::string Last;
  // A plain pointer for comparing identity; it does not keep the value alive.
  const MDValue *Seen = nullptr;

private:
  void Note(const MDValuePtr &Object, const std::string &What) {
    Last = What;
    Seen = Object.GetPtr();
  }
};

} // namespace

TEST(MDValueForwarding, EveryOperationReachesTheTypesCoderWithTheValue) {
  MDTraitsPtr Coder = new RecordingTraits();
  // Coder owns the object. This second pointer gives access to Last and Seen, which the MDTraits
  // handle does not offer, and is valid while a handle holds the object.
  RecordingTraits *Recorder = static_cast<RecordingTraits *>(Coder.GetPtr());
  // A type of its own, so that attaching the recorder leaves the shared test types as they are.
  MDTypePtr Type = MDType::DefineBasic("MdValueTest.Recorded", qmtest::NewTestLabel(), 4);
  Type->AttachTraits(Coder);
  MDValuePtr Value = NewValue(Type);

  // Every call is wrapped to return a string, so setters, which yield an empty one, and getters
  // fit the same table.
  typedef std::function<std::string(const MDValuePtr &)> Call;
  struct Row {
    Call Do;
    const char *Note;
    const char *Result;
  };
  // The first byte, the size and a count of 0 give the note "ReadValue 9 3 0", with three
  // different numbers so that swapped arguments would show.
  const UInt8 Bytes[3] = {9, 8, 7};
  const Row Rows[] = {
      {[](const MDValuePtr &V) { V->SetInt(-5); return std::string(); }, "SetInt -5", ""},
      {[](const MDValuePtr &V) { V->SetInt64(-5000000000LL); return std::string(); }, "SetInt64 -5000000000", ""},
      {[](const MDValuePtr &V) { V->SetUInt(4000000000u); return std::string(); }, "SetUInt 4000000000", ""},
      {[](const MDValuePtr &V) { V->SetUInt64(10000000000ULL); return std::string(); }, "SetUInt64 10000000000", ""},
      {[](const MDValuePtr &V) { V->SetString("abc"); return std::string(); }, "SetString abc", ""},
      {[](const MDValuePtr &V) { return std::to_string(V->GetInt()); }, "GetInt", "-7"},
      {[](const MDValuePtr &V) { return std::to_string(static_cast<long long>(V->GetInt64())); }, "GetInt64",
       "-8000000000"},
      {[](const MDValuePtr &V) { return std::to_string(static_cast<unsigned long long>(V->GetUInt())); }, "GetUInt",
       "4000000001"},
      {[](const MDValuePtr &V) { return std::to_string(static_cast<unsigned long long>(V->GetUInt64())); },
       "GetUInt64", "18446744073709551615"},
      {[](const MDValuePtr &V) { return V->GetString(); }, "GetString", "text"},
      {[&Bytes](const MDValuePtr &V) { return std::to_string(V->ReadValue(Bytes, 3, 0)); }, "ReadValue 9 3 0", "3"},
  };
  for (const Row &R : Rows) {
    // Cleared before each call, so a note from an earlier row or from creating the value cannot
    // stand in for a call that was not forwarded.
    Recorder->Last.clear();
    Recorder->Seen = nullptr;
    EXPECT_EQ(R.Do(Value), R.Result) << R.Note;
    EXPECT_EQ(Recorder->Last, R.Note);
    // The coder must be handed this very value, not a copy, or its setters would change something
    // the caller does not hold.
    EXPECT_TRUE(Recorder->Seen == Value.GetPtr()) << R.Note;
  }
}
