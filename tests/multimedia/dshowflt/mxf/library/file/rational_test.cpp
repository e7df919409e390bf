// Rational items read from a set: the parts as stored, and the caller's value for an absent item.
#include "file/rational.h"

#include "core/mdotype.h"

#include "builtin_labels.h"
#include "bytes.h"
#include "dictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace mxfcore;

class RationalTest : public qmtest::WithBuiltInDictionary {};

// A track whose edit rate holds Bytes (8 bytes: numerator, denominator, big-endian).
MDObjectPtr TrackWithRate(const char *Hex) {
  MDObjectPtr Track = new MDObject(MDOType::FindInDefaultSpace("Track"));
  MDObjectPtr Rate = Track->AddChildByUL(Track_EditRate_UL);
  const qmtest::Bytes Bytes = qmtest::FromHex(Hex);
  EXPECT_EQ(Rate->ReadValue(Bytes.data(), 8), 8u);
  return Track;
}

TEST_F(RationalTest, PresentItemsGiveTheirPartsAbsentOnesTheCallersValue) {
  const Rational Absent{7, 3};
  struct Case {
    const char *Name;
    MDObjectPtr Set;
    UInt32 Numerator, Denominator;
  } Cases[] = {
      {"30000/1001", TrackWithRate("00 00 75 30 00 00 03 e9"), 30000, 1001},
      // Stored as Int32; read unsigned, so a signed reader's cast gives back the stored value.
      {"high bit set", TrackWithRate("80 00 00 00 ff ff ff ff"), 0x80000000u, 0xFFFFFFFFu},
      // Present with zero parts is not absent.
      {"0/0", TrackWithRate("00 00 00 00 00 00 00 00"), 0, 0},
      {"no such item", new MDObject(MDOType::FindInDefaultSpace("Track")), 7, 3},
      {"no set", MDObjectPtr(), 7, 3},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    const Rational Read = ReadRational(C.Set, Track_EditRate_UL, Absent);
    EXPECT_EQ(Read.Numerator, C.Numerator);
    EXPECT_EQ(Read.Denominator, C.Denominator);
  }
}

// The defaults the readers pass: 0/0 makes an absent descriptor rate NaN, 1/1 an absent edit
// rate 1.0.
TEST_F(RationalTest, ValueIsTheQuotientInDoubles) {
  EXPECT_DOUBLE_EQ((Rational{30000, 1001}.Value()), 30000.0 / 1001.0);
  EXPECT_TRUE(std::isnan(Rational{0, 0}.Value()));
  EXPECT_EQ((Rational{25, 0}.Value()), std::numeric_limits<double>::infinity());
  EXPECT_EQ((Rational{0, 25}.Value()), 0.0);
  EXPECT_TRUE(std::isnan(ReadRational(MDObjectPtr(), Track_EditRate_UL, {0, 0}).Value()));
  EXPECT_EQ(ReadRational(MDObjectPtr(), Track_EditRate_UL, {1, 1}).Value(), 1.0);
}

} // namespace
