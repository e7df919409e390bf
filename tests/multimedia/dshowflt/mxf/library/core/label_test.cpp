// Label constants: defining exact and masked labels, and finding a label by value: an exact
// label first, else the matching masked label with the fewest ignored bits, the last in map
// order of equals.
#include <gtest/gtest.h>

#include "bytes.h"
#include "core/label.h"

#include <map>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

// 16 bytes from "06 0e 2b 34 ...".
std::vector<UInt8> Bytes16(const char *Text) {
  std::vector<UInt8> Out = qmtest::FromHex(Text);
  // Shorter text is padded with zero bytes and longer text is cut, so data() gives a full 16 bytes
  // for a label or a mask.
  Out.resize(16, 0);
  return Out;
}

// The vector is a temporary that dies at the end of this statement, so the pointer handed to UL is
// good during the construction and no longer.
ULPtr LabelOf(const char *Text) { return new UL(Bytes16(Text).data()); }

int MaskWeight(const char *Text) {
  int Bits = 0;
  // Byte is a copy, and Byte & (Byte - 1) clears its lowest set bit, so the inner loop runs once
  // per set bit: 0e becomes 0c, then 08, then 00, which counts 3.
  for (UInt8 Byte : Bytes16(Text))
    for (; Byte; Byte &= static_cast<UInt8>(Byte - 1)) Bits++;
  return Bits;
}

// A null Mask and an all-zero Mask are different cases: the first defines an exact label, the
// second a masked label that ignores no bits.
struct Def {
  const char *Name;
  const char *Value;
  const char *Mask; // null: an exact label
};

bool Define(const Def &D) {
  std::vector<UInt8> Mask;
  // The vector is declared outside the condition so that its bytes are still alive when
  // Label::Define reads them in the next statement.
  if (D.Mask) Mask = Bytes16(D.Mask);
  return Label::Define(D.Name, std::string("detail of ") + D.Name, LabelOf(D.Value), D.Mask ? Mask.data() : nullptr);
}

std::string Found(const char *Query) {
  LabelPtr L = Label::FindByUL(*LabelOf(Query));
  return L ? L->Name : std::string("(none)");
}

// The label registries are program-wide; each test here works on empty ones and puts the
// program's labels back afterwards.
class LabelLookup : public ::testing::Test {
protected:
  // The same swap serves both ends. The first one parks the program's labels in the members and
  // leaves the registries empty; the second puts them back, and the test's own labels die with the
  // fixture. The swaps must stay paired, since an odd number would leave the program without its
  // labels.
  void SetUp() override { SwapRegistries(); }
  void TearDown() override { SwapRegistries(); }
  // Call this only between SetUp and TearDown. Outside them the registries hold the program's own
  // labels, which would be lost.
  void Clear() {
    ExactLabels().clear();
    MaskedLabels().clear();
  }

private:
  void SwapRegistries() {
    ExactLabels().swap(Exact);
    MaskedLabels().swap(Masked);
  }
  std::map<UL, LabelPtr> Exact;
  std::multimap<UL, LabelPtr> Masked;
};

const char *const Q = "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 05 06";
const char *const NoMask = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

} // namespace

TEST_F(LabelLookup, RanksExactThenFewestMaskBitsThenLastInMapOrder) {
  struct Row {
    const char *What;
    std::vector<Def> Defs; // in definition order
    const char *Query;
    const char *Expected;
  };
  // In the "fewest mask bits" row both labels match Q: its last byte 06 differs from 04 under mask
  // 07 (3 bits) and from 00 under ff (8 bits), so Narrow wins. In the "heavier match" row Light
  // ignores 8 bits against 16 for Heavy, but its byte 13, counted from 0, is 00 where Q has 04,
  // outside its mask. In the "equal weight" row both ignore one bit; Higher is defined first but
  // its value sorts after Lower, so it wins.
  const Row Rows[] = {
      {"exact beats a masked label of the same value",
       {{"Masked", Q, NoMask}, {"Exact", Q, nullptr}}, Q, "Exact"},
      {"exact label of another value does not match",
       {{"Exact", Q, nullptr}}, "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 05 07", "(none)"},
      {"fewest mask bits win, whatever the definition order",
       {{"Narrow", "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 05 04", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07"},
        {"Wide", "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 05 00", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"}},
       Q, "Narrow"},
      {"a heavier match wins over a lighter label that does not match",
       {{"Heavy", "06 0e 2b 34 04 01 01 01 0d 7e 01 02 00 00 05 06", "00 00 00 00 00 00 00 00 00 00 00 00 ff ff 00 00"},
        {"Light", "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 00 05 00", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"}},
       Q, "Heavy"},
      {"all-zero mask: weight 0 beats one bit",
       {{"Zero", Q, NoMask}, {"OneBit", Q, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"}}, Q, "Zero"},
      {"all-zero mask matches only its own value",
       {{"Zero", Q, NoMask}}, "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 05 16", "(none)"},
      {"equal value and weight: the later defined",
       {{"Early", Q, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0f"},
        {"Late", Q, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 0f 00"}},
       Q, "Late"},
      {"equal weight: the last in map order, not in definition order",
       {{"Higher", "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 05 07", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
        {"Lower", Q, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00"}},
       Q, "Higher"},
      {"difference under the mask matches",
       {{"LowNibble", "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 00 06", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 0f 00"}},
       Q, "LowNibble"},
      {"difference outside the mask does not",
       {{"LowNibble", "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 00 06", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 0f 00"}},
       "06 0e 2b 34 04 01 01 01 0d 7e 01 02 03 04 15 06", "(none)"},
      {"nothing matches although masked labels exist",
       {{"Elsewhere", "06 0e 2b 34 04 01 01 01 0d 7e 99 02 03 04 05 06", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"}},
       Q, "(none)"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    // Without this, labels of the preceding row would still compete in the lookup, and a second
    // exact label for Q would be refused.
    Clear();
    for (const Def &D : R.Defs) EXPECT_TRUE(Define(D)) << D.Name;
    EXPECT_EQ(Found(R.Query), R.Expected);
  }
}

// The compiled dictionary's masks are not at hand here: these masks are made up to have the
// weights that the examples name (MXFOPSpecialized 39, OP1x 18, OP1a 3; EC 48, GC 32, GC D-10 24),
// with values and masks such that each example label matches exactly the labels it names.
TEST_F(LabelLookup, OperationalPatternAndEssenceContainerExamples) {
  // The ignored bits add up as 8 + 24 + 7 = 39; the top bit of the last byte still counts in a
  // comparison.
  const Def OPWide = {"MXFOPSpecialized", "06 0e 2b 34 04 01 01 01 0d 01 02 01 00 00 00 00",
                             "00 00 00 00 00 00 00 ff 00 00 00 00 ff ff ff 7f"};
  const Def OP1x = {"MXFOP1x", "06 0e 2b 34 04 01 01 01 0d 01 02 01 01 00 00 00",
                    "00 00 00 00 00 00 00 ff 00 00 00 00 00 03 ff 00"};
  // Mask 0e ignores three bits of byte 14, counted from 0. OP1aQualified has 09 there against 01
  // here; the two differ in bit 08, which the mask covers.
  const Def OP1a = {"MXFOP1a", "06 0e 2b 34 04 01 01 01 0d 01 02 01 01 01 01 00",
                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 0e 00"};
  const Def EC = {"MXFEC", "06 0e 2b 34 04 01 01 01 0d 01 03 01 00 00 00 00",
                  "00 00 00 00 00 00 00 ff 00 00 00 ff ff ff ff ff"};
  const Def GC = {"MXFGC", "06 0e 2b 34 04 01 01 01 0d 01 03 01 02 00 00 00",
                  "00 00 00 00 00 00 00 ff 00 00 00 00 00 ff ff ff"};
  const Def GCD10 = {"MXFGCD10", "06 0e 2b 34 04 01 01 01 0d 01 03 01 02 01 00 00",
                     "00 00 00 00 00 00 00 ff 00 00 00 00 00 00 ff ff"};
  // The weights are checked before any lookup, so a slip in a mask shows up here and not as a
  // puzzling winner further down.
  EXPECT_EQ(MaskWeight(OPWide.Mask), 39);
  EXPECT_EQ(MaskWeight(OP1x.Mask), 18);
  EXPECT_EQ(MaskWeight(OP1a.Mask), 3);
  EXPECT_EQ(MaskWeight(EC.Mask), 48);
  EXPECT_EQ(MaskWeight(GC.Mask), 32);
  EXPECT_EQ(MaskWeight(GCD10.Mask), 24);

  const char *const OP1aQualified = "06 0e 2b 34 04 01 01 01 0d 01 02 01 01 01 09 00";
  const char *const D10Mapping = "06 0e 2b 34 04 01 01 01 0d 01 03 01 02 01 01 00";
  // Byte 7 is 03 instead of 01, which the EC and GC masks ignore. Byte 13 is 10, while MXFGCD10
  // has 01 there outside its mask, so that label does not match and MXFGC remains the best.
  const char *const OtherMapping = "06 0e 2b 34 04 01 01 03 0d 01 03 01 02 10 01 00";
  // Labels added one by one, heaviest first: each query result after a step shows that the
  // label just added matches and is lighter than those before it.
  struct Step {
    Def Added;
    const char *OP1aResult;
    const char *D10Result;
    const char *OtherResult;
  };
  const Step Steps[] = {
      {OPWide, "MXFOPSpecialized", "(none)", "(none)"},
      {OP1x, "MXFOP1x", "(none)", "(none)"},
      {OP1a, "MXFOP1a", "(none)", "(none)"},
      {EC, "MXFOP1a", "MXFEC", "MXFEC"},
      {GC, "MXFOP1a", "MXFGC", "MXFGC"},
      {GCD10, "MXFOP1a", "MXFGCD10", "MXFGC"},
  };
  // The registry is not cleared between steps, because each result depends on the labels added so
  // far. A failed definition ends the test, as the later expectations would mean nothing.
  for (const Step &S : Steps) {
    SCOPED_TRACE(std::string("after ") + S.Added.Name);
    ASSERT_TRUE(Define(S.Added));
    EXPECT_EQ(Found(OP1aQualified), S.OP1aResult);
    EXPECT_EQ(Found(D10Mapping), S.D10Result);
    EXPECT_EQ(Found(OtherMapping), S.OtherResult);
  }
  LabelPtr Best = Label::FindByUL(*LabelOf(D10Mapping));
  ASSERT_TRUE(Best);
  EXPECT_EQ(Best->Detail, "detail of MXFGCD10");
}

TEST_F(LabelLookup, DefineKeepsTheFirstExactLabelAndEveryMaskedOne) {
  EXPECT_TRUE(Define({"FirstExact", Q, nullptr}));
  EXPECT_FALSE(Define({"SecondExact", Q, nullptr}));
  EXPECT_EQ(Found(Q), "FirstExact");
  EXPECT_EQ(ExactLabels().size(), 1u);

  const char *const Mask = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 f0";
  // The exact label of the same value does not stand in the way: masked labels go into a registry
  // of their own, a multimap, so both definitions are kept and the count below is 2.
  EXPECT_TRUE(Define({"MaskedOnce", Q, Mask}));
  EXPECT_TRUE(Define({"MaskedTwice", Q, Mask}));
  EXPECT_EQ(MaskedLabels().count(*LabelOf(Q)), 2u);

  LabelPtr Exact = ExactLabels().begin()->second;
  EXPECT_FALSE(Exact->HasMask);
  // An exact label still has readable mask bytes, all zero; HasMask is what tells it from a masked
  // label with an all-zero mask.
  for (int i = 0; i < 16; i++) EXPECT_EQ(Exact->Mask[i], 0) << i;
  EXPECT_EQ(Exact->Detail, "detail of FirstExact");
  EXPECT_TRUE(Exact->Value == *LabelOf(Q));

  LabelPtr Masked = MaskedLabels().begin()->second;
  EXPECT_TRUE(Masked->HasMask);
  EXPECT_EQ(Masked->Name, "MaskedOnce"); // equal keys keep their insertion order
  EXPECT_EQ(Masked->Mask[15], 0xF0);
}
