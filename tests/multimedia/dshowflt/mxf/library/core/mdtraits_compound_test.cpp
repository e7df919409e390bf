// Compound, rational, time-stamp and enumeration coders: quoted member texts, the member reader,
// members that have no child value, the rational and date texts, and enumeration names.
#include <gtest/gtest.h>

#include "core/mdtraits.h"
#include "core/mdvalue.h"
#include "diagnostics.h"
#include "testtypes.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace mxfcore;
using namespace qmtest;

namespace {

// Members A and B, both 32-bit integers, holding 1 and 2.
MDValuePtr NewPair() {
  const TestTypes &T = TestTypes::Get();
  static MDTypePtr Type = qmtest::MakeCompound("ABPair", {{"A", T.Int32}, {"B", T.Int32}});
  MDValuePtr Value = NewValue(Type);
  Value->ChildByName("A")->SetInt(1);
  Value->ChildByName("B")->SetInt(2);
  return Value;
}

const char *const MissingMember = "Missing sub-item %s in compound\n";
const char *const ExtraParameters = "Extra parameters found parsing string in MDTraits_BasicCompound::SetString()\n";
const char *const NotEnoughBytes = "Not enough bytes in buffer in MDTraits_BasicCompound::ReadValue()\n";
const char *const UnknownEnum = "Attempted to set unknown value %s for enumerated value of type %s\n";

} // namespace

TEST(CompoundCoder, QuotedMemberTexts) {
  ASSERT_EQ(NewPair()->Type->Traits->Name(), "mxfcore::MDTraits_BasicCompound");
  EXPECT_EQ(NewPair()->GetString(), "A=\"1\", B=\"2\"");
  struct Row {
    const char *Case;
    const char *Text;
    const char *Hex;
    const char *Message;
  };
  const Row Rows[] = {
      {"both members", "A=\"5\", B=\"6\"", "00 00 00 05 00 00 00 06", nullptr},
      {"later members keep their values", "\"7\"", "00 00 00 07 00 00 00 02", nullptr},
      {"names are ignored, order counts", "B=\"3\", A=\"4\"", "00 00 00 03 00 00 00 04", nullptr},
      {"extra quoted text", "x=\"8\" y=\"9\" z=\"10\"", "00 00 00 08 00 00 00 09", ExtraParameters},
      {"no quotes", "A=5, B=6", "00 00 00 01 00 00 00 02", nullptr},
      {"unclosed quote", "A=\"9", "00 00 00 01 00 00 00 02", nullptr},
      {"empty quoted text", "\"\"", "00 00 00 00 00 00 00 02", nullptr},
      {"commas inside quotes belong to the member", "\"3,4\", \"5\"", "00 00 00 03 00 00 00 05", nullptr},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    qmtest::DiagnosticRecorder Recorder;
    MDValuePtr Value = NewPair();
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), R.Hex);
    if (R.Message) {
      EXPECT_TRUE(Recorder.Saw(R.Message));
    } else {
      EXPECT_TRUE(Recorder.Messages().empty());
    }
  }
}

TEST(CompoundCoder, TextRoundTripWithArrayAndCompoundMembers) {
  const TestTypes &T = TestTypes::Get();
  MDTypePtr Tagged =
      qmtest::MakeCompound("Tagged", {{"Name", T.ISO7String}, {"Count", T.UInt16}, {"Ratio", T.Rational}});
  MDValuePtr Value = NewValue(Tagged);
  Value->SetString("Name=\"a, b\", Count=\"3\", Ratio=\"30000/1001\"");
  const std::string Text = "Name=\"a, b\", Count=\"3\", Ratio=\"30000/1001\"";
  EXPECT_EQ(Value->GetString(), Text);
  MDValuePtr Again = NewValue(Tagged);
  Again->SetString(Value->GetString());
  EXPECT_EQ(HexOf(Again), "61 2c 20 62 00 03 00 00 75 30 00 00 03 e9");
}

TEST(CompoundCoder, MembersWithoutChildAreSkipped) {
  qmtest::DiagnosticRecorder Recorder;
  MDValuePtr Value = NewPair();
  Value->erase(MapIndex(std::string("A")));

  EXPECT_EQ(Value->GetString(), "B=\"2\"");
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0], "Missing sub-item A in compound\n");

  Recorder.Clear();
  Value->SetString("\"8\" \"9\""); // the first quoted text is used up by the missing member
  EXPECT_TRUE(Recorder.Saw(MissingMember));
  EXPECT_EQ(HexOf(Value), "00 00 00 09");

  Recorder.Clear();
  EXPECT_EQ(ReadInto(Value, {0, 0, 0, 5, 0, 0, 0, 6}), 4u);
  EXPECT_TRUE(Recorder.Saw(MissingMember));
  EXPECT_EQ(HexOf(Value), "00 00 00 05");
}

TEST(CompoundCoder, ReadsMembersInDefinitionOrder) {
  const TestTypes &T = TestTypes::Get();
  // Denominator comes first by name, Numerator first by definition.
  const Bytes Full = {0x00, 0x00, 0x75, 0x30, 0x00, 0x00, 0x03, 0xE9};
  struct Row {
    const char *Case;
    Bytes In;
    UInt32 Requested;
    UInt32 Used;
    const char *Out;
    const char *Message;
  };
  const Row Rows[] = {
      {"exact", Full, 0, 8, "30000/1001", nullptr},
      {"trailing bytes left", {0, 0, 0x75, 0x30, 0, 0, 3, 0xE9, 0xAA, 0xBB}, 0, 8, "30000/1001", nullptr},
      {"requested count ignored", Full, 5, 8, "30000/1001", nullptr},
      {"last member from what is left", {0, 0, 0x75, 0x30, 0x00, 0x05}, 0, 6, "30000/5", nullptr},
      {"bytes run out before a member", {0, 0, 0x75, 0x30}, 0, 4, "30000/0", NotEnoughBytes},
      {"no bytes", {}, 0, 0, "0/0", NotEnoughBytes},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    qmtest::DiagnosticRecorder Recorder;
    MDValuePtr Value = NewValue(T.Rational);
    EXPECT_EQ(ReadInto(Value, R.In, R.Requested), R.Used);
    EXPECT_EQ(Value->GetString(), R.Out);
    if (R.Message) {
      EXPECT_TRUE(Recorder.Saw(R.Message));
    } else {
      EXPECT_TRUE(Recorder.Messages().empty());
    }
  }
  MDValuePtr Value = NewValue(T.Rational);
  ReadInto(Value, Full);
  EXPECT_EQ(HexOf(Value), Hex(Full));
}

TEST(CompoundCoder, IntegerOperationsAreRefused) {
  const TestTypes &T = TestTypes::Get();
  qmtest::DiagnosticRecorder Recorder;
  MDValuePtr Value = NewValue(T.Rational);
  Value->SetString("3/4");
  EXPECT_EQ(Value->GetInt(), 0);
  EXPECT_EQ(Value->GetUInt64(), 0u);
  Value->SetInt(9);
  Value->SetUInt64(9);
  EXPECT_EQ(Value->GetString(), "3/4");
  const std::vector<std::string> Expected = {
      "Called GetInt() on Rational which has traits of mxfcore::MDTraits_Rational and does not support GetInt()\n",
      "Called GetUInt64() on Rational which has traits of mxfcore::MDTraits_Rational and does not support "
      "GetUInt64()\n",
      "Called SetInt() on Rational which has traits of mxfcore::MDTraits_Rational and does not support SetInt()\n",
      "Called SetUInt64() on Rational which has traits of mxfcore::MDTraits_Rational and does not support "
      "SetUInt64()\n",
  };
  EXPECT_EQ(Recorder.Messages(), Expected);
}

TEST(RationalCoder, NumeratorSlashDenominator) {
  const TestTypes &T = TestTypes::Get();
  ASSERT_EQ(T.Rational->Traits->Name(), "mxfcore::MDTraits_Rational");
  struct Row {
    const char *Text;
    const char *Hex;
    const char *Out;
  };
  const Row Rows[] = {
      {"30000/1001", "00 00 75 30 00 00 03 e9", "30000/1001"},
      {"25", "00 00 00 19 00 00 00 01", "25/1"},
      {" -1/ 2", "ff ff ff ff 00 00 00 02", "4294967295/2"},
      {"abc", "00 00 00 00 00 00 00 01", "0/1"},
      {"99999999999/3", "7f ff ff ff 00 00 00 03", "2147483647/3"},
      {"1/x", "00 00 00 01 00 00 00 00", "1/0"},
      {"5/3/2", "00 00 00 05 00 00 00 03", "5/3"},
      {"24 / 1", "00 00 00 18 00 00 00 01", "24/1"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Text);
    MDValuePtr Value = NewValue(T.Rational);
    Value->SetString("7/9");
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), R.Hex);
    EXPECT_EQ(Value->GetString(), R.Out);
  }

  // A missing member shows as 0 (numerator) or 1 (denominator) and is not set.
  MDValuePtr NoDenominator = NewValue(qmtest::MakeCompound("Rational", {{"Numerator", T.Int32}}));
  NoDenominator->SetString("5/7");
  EXPECT_EQ(NoDenominator->GetString(), "5/1");
  MDValuePtr NoNumerator = NewValue(qmtest::MakeCompound("Rational", {{"Denominator", T.Int32}}));
  NoNumerator->SetString("5/7");
  EXPECT_EQ(NoNumerator->GetString(), "0/7");
}

TEST(TimeStampCoder, DateAndTimeText) {
  const TestTypes &T = TestTypes::Get();
  ASSERT_EQ(T.Timestamp->Traits->Name(), "mxfcore::MDTraits_TimeStamp");
  struct Row {
    const char *Text;
    const char *Hex;
    const char *Out;
  };
  const Row Rows[] = {
      {"2009-03-05 9:07:02.120", "07 d9 03 05 09 07 02 1e", "2009-03-05 9:07:02.120"},
      {"2009-03-05T09:07:02.120", "07 d9 03 05 09 07 02 1e", "2009-03-05 9:07:02.120"},
      {"2009-03-05", "07 d9 03 05 00 00 00 00", "2009-03-05 0:00:00.000"},
      {"2009-03-05 23:59:59.999", "07 d9 03 05 17 3b 3b f9", "2009-03-05 23:59:59.996"},
      {"2009-03-05 12:30", "07 d9 03 05 0c 1e 00 00", "2009-03-05 12:30:00.000"},
      {"2009-3", "07 d9 03 00 00 00 00 00", "2009-03-00 0:00:00.000"},
      {"", "00 00 00 00 00 00 00 00", "0-00-00 0:00:00.000"},
      {"x T10:11:12.013", "00 00 00 00 0a 0b 0c 03", "0-00-00 10:11:12.012"},
      // A T anywhere wins over the first blank.
      {"2009-03-05 01:02:03.004 T05:06:07.008", "07 d9 03 05 05 06 07 02", "2009-03-05 5:06:07.008"},
      {"2009-03-05 9:07:02.1000", "07 d9 03 05 09 07 02 fa", "2009-03-05 9:07:02.1000"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Text);
    MDValuePtr Value = NewValue(T.Timestamp);
    Value->SetString("1999-12-31 23:59:59.996"); // every field starts again at 0
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), R.Hex);
    EXPECT_EQ(Value->GetString(), R.Out);
  }

  MDValuePtr Read = NewValue(T.Timestamp);
  EXPECT_EQ(ReadInto(Read, {0x07, 0xD9, 0x03, 0x05, 0x09, 0x07, 0x02, 0x1E}), 8u);
  EXPECT_EQ(Read->GetString(), "2009-03-05 9:07:02.120");

  // Missing members show as 0 and are not set.
  MDValuePtr DateOnly = NewValue(
      qmtest::MakeCompound("Timestamp", {{"Year", T.UInt16}, {"Month", T.UInt8}, {"Day", T.UInt8}}));
  DateOnly->SetString("2010-11-12 13:14:15.016");
  EXPECT_EQ(HexOf(DateOnly), "07 da 0b 0c");
  EXPECT_EQ(DateOnly->GetString(), "2010-11-12 0:00:00.000");
}

TEST(EnumCoder, NamesAndValues) {
  const TestTypes &T = TestTypes::Get();
  MDTypePtr OnOff = qmtest::MakeEnumeration("OnOff", T.UInt8);
  ASSERT_TRUE(OnOff->DefineEnumerationValueText("Off", "0"));
  ASSERT_TRUE(OnOff->DefineEnumerationValueText("On", "1"));
  MDTypePtr Level = qmtest::MakeEnumeration("Level", T.UInt16);
  ASSERT_TRUE(Level->DefineEnumerationValueText("Low", "1"));
  ASSERT_TRUE(Level->DefineEnumerationValueText("High", "2"));
  ASSERT_EQ(OnOff->Traits->Name(), "mxfcore::MDTraits_BasicEnum");
  struct Row {
    const char *Case;
    MDTypePtr Type;
    Bytes Start;
    const char *Text;
    const char *Hex;
    const char *Out;
    bool Unknown; // reports the unknown-value message
  };
  const Row Rows[] = {
      {"name", OnOff, {2}, "On", "01", "On", false},
      {"number", OnOff, {2}, "1", "01", "On", false},
      {"number with blank and sign", OnOff, {2}, " +1", "01", "On", false},
      {"name of zero", OnOff, {2}, "Off", "00", "Off", false},
      // Names are case-sensitive; the text then reads as the number 0, which is Off.
      {"other case reads as a number", OnOff, {2}, "on", "00", "Off", false},
      {"unknown number keeps the value", OnOff, {7}, "5", "07", "[Unknown Value 07]", true},
      {"two-byte name", Level, {0, 7}, "High", "00 02", "High", false},
      {"two-byte number", Level, {0, 7}, "1", "00 01", "Low", false},
      {"unknown name without a zero value", Level, {0, 7}, "Medium", "00 07", "[Unknown Value 00 07]", true},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    qmtest::DiagnosticRecorder Recorder;
    MDValuePtr Value = NewValue(R.Type);
    EXPECT_EQ(ReadInto(Value, R.Start), R.Start.size());
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), R.Hex);
    EXPECT_EQ(Value->GetString(), R.Out);
    EXPECT_EQ(Recorder.Saw(UnknownEnum), R.Unknown);
  }

  qmtest::DiagnosticRecorder Recorder;
  MDValuePtr Value = NewValue(OnOff);
  EXPECT_EQ(Value->GetString(), "Off");
  Value->SetString("Maybe!");
  EXPECT_EQ(Value->GetString(), "Off");
  Value->SetString("9");
  EXPECT_EQ(ReadInto(Value, {1, 2}), 1u); // one flat block of the type's size
  EXPECT_EQ(Value->GetString(), "On");
  EXPECT_EQ(Value->GetInt(), 0);
  const std::vector<std::string> Expected = {
      "Attempted to set unknown value 9 for enumerated value of type OnOff\n",
      "Called GetInt() on OnOff which has traits of mxfcore::MDTraits_BasicEnum and does not support GetInt()\n",
  };
  EXPECT_EQ(Recorder.Messages(), Expected);
}
