// Integer, ISO 7 and UTF-16 coders: getters by byte length, setters with truncation and
// saturated text, the sizing rule and its messages, and reading from big-endian bytes.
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

// A type of the given size bound to the coder of another class, as a dictionary might bind it.
MDTypePtr TypeWithCoder(const std::string &Name, UInt32 Size, const std::string &CoderName) {
  MDTypePtr Type = qmtest::MakeBasic(Name, Size);
  MDTraitsPtr Coder = LookupTraits(CoderName);
  EXPECT_TRUE(Coder) << CoderName;
  if (Coder) Type->AttachTraits(Coder);
  return Type;
}

const char *const ReadSize1 = "Tried to read a 1-byte value from an MDValue that has size %u\n";
const char *const ReadSize2 = "Tried to read a 2-byte value from an MDValue that has size %u\n";
const char *const ReadSize4 = "Tried to read a 4-byte value from an MDValue that has size %u\n";
const char *const ReadSize8 = "Tried to read an 8-byte value from an MDValue that has size %u\n";
const char *const SetLength1 = "Tried to set an MDValue to a 1-byte value, but could not set length to 1\n";
const char *const SetLength2 = "Tried to set an MDValue to a 2-byte value, but could not set length to 2\n";
const char *const SetLength4 = "Tried to set an MDValue to a 4-byte value, but could not set length to 4\n";
const char *const SetLength8 = "Tried to set an MDValue to a 8-byte value, but could not set length to 8\n";

} // namespace

TEST(IntCoders, BuiltInTypeNamesReachTheirCoders) {
  const TestTypes &T = TestTypes::Get();
  struct Row {
    MDTypePtr Type;
    const char *Coder;
  };
  const Row Rows[] = {
      {T.Int8, "mxfcore::MDTraits_Int8"},     {T.UInt8, "mxfcore::MDTraits_UInt8"},
      {T.ISO7, "mxfcore::MDTraits_ISO7"},     {T.Int16, "mxfcore::MDTraits_Int16"},
      {T.UInt16, "mxfcore::MDTraits_UInt16"}, {T.UTF16, "mxfcore::MDTraits_UTF16"},
      {T.Int32, "mxfcore::MDTraits_Int32"},   {T.UInt32, "mxfcore::MDTraits_UInt32"},
      {T.Int64, "mxfcore::MDTraits_Int64"},   {T.UInt64, "mxfcore::MDTraits_UInt64"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Coder);
    ASSERT_TRUE(R.Type->Traits);
    EXPECT_EQ(R.Type->Traits->Name(), R.Coder);
    EXPECT_FALSE(R.Type->Traits->CodesWholeValue());
  }
}

TEST(IntCoders, GettersByLengthAndSignedness) {
  const TestTypes &T = TestTypes::Get();
  struct Row {
    const char *Case;
    MDTypePtr Type;
    Bytes In;
    Int32 Int;
    UInt32 UInt;
    Int64 Int64Value;
    UInt64 UInt64Value;
    const char *Text;
    const char *Message; // read-size format, or null for none
    const char *MessageText;
  };
  const Bytes Ones8(8, 0xFF);
  const Row Rows[] = {
      {"Int8 ff", T.Int8, {0xFF}, -1, 255, -1, 255, "-1", nullptr, nullptr},
      {"Int8 7f", T.Int8, {0x7F}, 127, 127, 127, 127, "127", nullptr, nullptr},
      // The 1- and 2-byte getters sign-extend for the unsigned classes too.
      {"UInt8 ff", T.UInt8, {0xFF}, -1, 255, -1, 255, "255", nullptr, nullptr},
      {"UInt8 two bytes", T.UInt8, {0x01, 0x02}, 0, 0, 0, 0, "0", ReadSize1,
       "Tried to read a 1-byte value from an MDValue that has size 2\n"},
      {"ISO7 41", T.ISO7, {0x41}, 65, 65, 65, 65, "A", nullptr, nullptr},
      {"ISO7 00", T.ISO7, {0x00}, 0, 0, 0, 0, "", nullptr, nullptr},
      {"Int16 ff fe", T.Int16, {0xFF, 0xFE}, -2, 65534, -2, 65534, "-2", nullptr, nullptr},
      {"UInt16 ff fe", T.UInt16, {0xFF, 0xFE}, -2, 65534, -2, 65534, "65534", nullptr, nullptr},
      {"UInt16 one byte", T.UInt16, {0x05}, 0, 0, 0, 0, "0", ReadSize2,
       "Tried to read a 2-byte value from an MDValue that has size 1\n"},
      {"UTF16 00 e9", T.UTF16, {0x00, 0xE9}, 0xE9, 0xE9, 0xE9, 0xE9, "\xC3\xA9", nullptr, nullptr},
      {"UTF16 20 ac", T.UTF16, {0x20, 0xAC}, 0x20AC, 0x20AC, 0x20AC, 0x20AC, "\xE2\x82\xAC", nullptr, nullptr},
      // A lone surrogate is written as three bytes all the same.
      {"UTF16 d8 3d", T.UTF16, {0xD8, 0x3D}, -10179, 0xD83D, -10179, 0xD83D, "\xED\xA0\xBD", nullptr, nullptr},
      {"UTF16 00 00", T.UTF16, {0x00, 0x00}, 0, 0, 0, 0, "", nullptr, nullptr},
      {"Int32 80 00 00 00", T.Int32, {0x80, 0, 0, 0}, INT32_MIN, 0x80000000u, INT32_MIN, 0x80000000u,
       "-2147483648", nullptr, nullptr},
      {"UInt32 ff ff ff ff", T.UInt32, {0xFF, 0xFF, 0xFF, 0xFF}, -1, 0xFFFFFFFFu, -1, 0xFFFFFFFFu, "4294967295",
       nullptr, nullptr},
      {"Int32 empty", T.Int32, {}, 0, 0, 0, 0, "0", nullptr, nullptr},
      {"Int32 three bytes", T.Int32, {0x01, 0x02, 0x03}, 0, 0, 0, 0, "0", ReadSize4,
       "Tried to read a 4-byte value from an MDValue that has size 3\n"},
      // The 32-bit getters of the 64-bit coders truncate.
      {"Int64 00000001 00000005", T.Int64, {0, 0, 0, 1, 0, 0, 0, 5}, 5, 5, 0x100000005, 0x100000005,
       "4294967301", nullptr, nullptr},
      {"Int64 all ones", T.Int64, Ones8, -1, 0xFFFFFFFFu, -1, UINT64_MAX, "-1", nullptr, nullptr},
      {"UInt64 all ones", T.UInt64, Ones8, -1, 0xFFFFFFFFu, -1, UINT64_MAX, "18446744073709551615", nullptr,
       nullptr},
      {"Int64 minimum", T.Int64, {0x80, 0, 0, 0, 0, 0, 0, 0}, 0, 0, INT64_MIN, 0x8000000000000000u,
       "-9223372036854775808", nullptr, nullptr},
      {"UInt64 empty", T.UInt64, {}, 0, 0, 0, 0, "0", nullptr, nullptr},
      {"UInt64 four bytes", T.UInt64, {0, 0, 0, 5}, 0, 0, 0, 0, "0", ReadSize8,
       "Tried to read an 8-byte value from an MDValue that has size 4\n"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = ValueWith(R.Type, R.In);
    const std::string Before = HexOf(Value);
    qmtest::DiagnosticRecorder Recorder;
    EXPECT_EQ(Value->GetInt(), R.Int);
    EXPECT_EQ(Value->GetUInt(), R.UInt);
    EXPECT_EQ(Value->GetInt64(), R.Int64Value);
    EXPECT_EQ(Value->GetUInt64(), R.UInt64Value);
    EXPECT_EQ(Value->GetString(), R.Text);
    EXPECT_EQ(HexOf(Value), Before);
    if (R.Message) {
      EXPECT_TRUE(Recorder.Saw(R.Message));
      ASSERT_FALSE(Recorder.Messages().empty());
      EXPECT_EQ(Recorder.Messages().front(), R.MessageText);
    } else {
      EXPECT_TRUE(Recorder.Messages().empty());
    }
  }
}

TEST(IntCoders, SettersTruncateAndTextSaturates) {
  const TestTypes &T = TestTypes::Get();
  enum Op { Int, UInt, Int64Op, UInt64Op, Text };
  struct Row {
    const char *Case;
    MDTypePtr Type;
    Op Operation;
    Int64 Number; // for the integer setters (the unsigned ones take its bits)
    const char *TextIn;
    const char *Out;
  };
  const Row Rows[] = {
      {"Int8 SetInt 300", T.Int8, Int, 300, nullptr, "2c"},
      {"UInt8 SetInt -1", T.UInt8, Int, -1, nullptr, "ff"},
      {"Int16 SetInt64 70000", T.Int16, Int64Op, 70000, nullptr, "11 70"},
      {"Int16 SetUInt64 high bits", T.Int16, UInt64Op, 0x123456789ABC, nullptr, "9a bc"},
      {"UInt16 SetUInt", T.UInt16, UInt, 0xFFFF1234, nullptr, "12 34"},
      {"Int32 SetInt64 beyond 32 bits", T.Int32, Int64Op, 0x1FFFFFFFE, nullptr, "ff ff ff fe"},
      {"UInt32 text 4294967295", T.UInt32, Text, 0, "4294967295", "7f ff ff ff"},
      {"UInt32 text -1", T.UInt32, Text, 0, "-1", "ff ff ff ff"},
      {"UInt32 text 12abc", T.UInt32, Text, 0, "12abc", "00 00 00 0c"},
      {"UInt32 empty text", T.UInt32, Text, 0, "", "00 00 00 00"},
      {"Int32 blanks and sign", T.Int32, Text, 0, " \t -42", "ff ff ff d6"},
      {"Int32 plus sign", T.Int32, Text, 0, "+7", "00 00 00 07"},
      {"Int32 text below the range", T.Int32, Text, 0, "-99999999999", "80 00 00 00"},
      // Saturation happens at 32 bits, before the store truncates.
      {"Int16 text below the range", T.Int16, Text, 0, "-2147483649", "00 00"},
      {"UInt8 text 256", T.UInt8, Text, 0, "256", "00"},
      {"Int8 no digits", T.Int8, Text, 0, "x5", "00"},
      {"Int64 SetInt -2", T.Int64, Int, -2, nullptr, "ff ff ff ff ff ff ff fe"},
      {"Int64 SetUInt 0xfffffffe", T.Int64, UInt, 0xFFFFFFFE, nullptr, "00 00 00 00 ff ff ff fe"},
      {"Int64 SetInt64", T.Int64, Int64Op, 0x0102030405060708, nullptr, "01 02 03 04 05 06 07 08"},
      {"UInt64 SetUInt64 all ones", T.UInt64, UInt64Op, -1, nullptr, "ff ff ff ff ff ff ff ff"},
      {"Int64 text above the range", T.Int64, Text, 0, "9223372036854775808", "7f ff ff ff ff ff ff ff"},
      {"UInt64 text saturates signed", T.UInt64, Text, 0, "18446744073709551615", "7f ff ff ff ff ff ff ff"},
      {"Int64 text below the range", T.Int64, Text, 0, "-9223372036854775809", "80 00 00 00 00 00 00 00"},
      {"UInt64 text -1", T.UInt64, Text, 0, "-1", "ff ff ff ff ff ff ff ff"},
      {"ISO7 text AB", T.ISO7, Text, 0, "AB", "41"},
      {"ISO7 empty text", T.ISO7, Text, 0, "", "00"},
      {"ISO7 high byte kept", T.ISO7, Text, 0, "\xE9", "e9"},
      {"UTF16 two-byte sequence", T.UTF16, Text, 0, "\xC3\xA9", "00 e9"},
      {"UTF16 three-byte sequence", T.UTF16, Text, 0, "\xE2\x82\xAC", "20 ac"},
      {"UTF16 four-byte sequence", T.UTF16, Text, 0, "\xF0\x9F\x98\x80", "ff fd"},
      {"UTF16 continuation byte first", T.UTF16, Text, 0, "\x80", "ff fd"},
      {"UTF16 ascii", T.UTF16, Text, 0, "Az", "00 41"},
      {"UTF16 cut sequence", T.UTF16, Text, 0, "\xE2\x82", "20 80"},
      {"UTF16 empty text", T.UTF16, Text, 0, "", "00 00"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = NewValue(R.Type);
    qmtest::DiagnosticRecorder Recorder;
    switch (R.Operation) {
    case Int: Value->SetInt(static_cast<Int32>(R.Number)); break;
    case UInt: Value->SetUInt(static_cast<UInt32>(R.Number)); break;
    case Int64Op: Value->SetInt64(R.Number); break;
    case UInt64Op: Value->SetUInt64(static_cast<UInt64>(R.Number)); break;
    case Text: Value->SetString(R.TextIn); break;
    }
    EXPECT_EQ(HexOf(Value), R.Out);
    EXPECT_TRUE(Recorder.Messages().empty());
  }
}

TEST(IntCoders, TextRoundTripsThroughTheCoders) {
  const TestTypes &T = TestTypes::Get();
  struct Row {
    MDTypePtr Type;
    const char *Text;
  };
  const Row Rows[] = {
      {T.Int8, "-128"},  {T.UInt8, "200"},       {T.Int16, "-32768"},         {T.UInt16, "65535"},
      {T.Int32, "-1"},   {T.UInt32, "123456789"}, {T.Int64, "-1234567890123"}, {T.UInt64, "9223372036854775807"},
      {T.ISO7, "z"},     {T.UTF16, "\xE2\x82\xAC"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Text);
    MDValuePtr Value = NewValue(R.Type);
    Value->SetString(R.Text);
    EXPECT_EQ(Value->GetString(), R.Text);
  }
}

// The sizing rule: a type without a size takes the coder's width; a type of another fixed size
// refuses the store, reports, and keeps its bytes.
TEST(IntCoders, SettersSizeTheValueOrReportAndKeepIt) {
  MDTypePtr Unsized = TypeWithCoder("QmIntTestUnsized16", 0, "mxfcore::MDTraits_Int16");
  MDValuePtr Grown = NewValue(Unsized);
  EXPECT_EQ(Grown->Bytes.GetSize(), 0u);
  Grown->SetInt(-2);
  EXPECT_EQ(HexOf(Grown), "ff fe");

  struct Row {
    const char *Coder;
    UInt32 TypeSize;
    const char *Message;
  };
  const Row Rows[] = {
      {"mxfcore::MDTraits_UInt8", 2, SetLength1},
      {"mxfcore::MDTraits_Int16", 1, SetLength2},
      {"mxfcore::MDTraits_UInt32", 8, SetLength4},
      {"mxfcore::MDTraits_Int64", 4, SetLength8},
  };
  int Serial = 0;
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Coder);
    MDTypePtr Type = TypeWithCoder("QmIntTestMismatch" + std::to_string(++Serial), R.TypeSize, R.Coder);
    MDValuePtr Value = ValueWith(Type, Bytes(R.TypeSize, 0xA5));
    const std::string Before = HexOf(Value);
    {
      qmtest::DiagnosticRecorder Recorder;
      Value->SetInt(1);
      EXPECT_TRUE(Recorder.Saw(R.Message));
      EXPECT_EQ(HexOf(Value), Before);
      Recorder.Clear();
      Value->SetString("7");
      EXPECT_TRUE(Recorder.Saw(R.Message));
      EXPECT_EQ(HexOf(Value), Before);
    }
    // Nor is a value of another length left resized to the type's size.
    MDValuePtr Empty = ValueWith(Type, Bytes());
    MDValuePtr Longer = ValueWith(Type, Bytes(R.TypeSize + 3, 0x3C));
    const std::string LongerBefore = HexOf(Longer);
    qmtest::DiagnosticRecorder Recorder;
    Empty->SetUInt64(1);
    EXPECT_TRUE(Recorder.Saw(R.Message));
    EXPECT_EQ(Empty->Bytes.GetSize(), 0u);
    Recorder.Clear();
    Longer->SetUInt(1);
    EXPECT_TRUE(Recorder.Saw(R.Message));
    EXPECT_EQ(HexOf(Longer), LongerBefore);
  }
}

TEST(IntCoders, ReadValueTakesTheWidestFittingNumber) {
  const TestTypes &T = TestTypes::Get();
  MDTypePtr Unsized = TypeWithCoder("QmIntTestUnsizedRead16", 0, "mxfcore::MDTraits_Int16");
  struct Row {
    const char *Case;
    MDTypePtr Type;
    Bytes In;
    UInt32 Used;
    const char *Out;
  };
  const Row Rows[] = {
      {"Int16 ff fe 01", T.Int16, {0xFF, 0xFE, 0x01}, 2, "ff fe"},
      {"UInt16 ff fe 01", T.UInt16, {0xFF, 0xFE, 0x01}, 2, "ff fe"},
      // One byte is extended into the type's two.
      {"Int16 80", T.Int16, {0x80}, 1, "ff 80"},
      {"UInt16 80", T.UInt16, {0x80}, 1, "00 80"},
      {"Int16 nothing", T.Int16, {}, 0, "00 00"},
      {"UInt8 five bytes cut to the type", T.UInt8, {1, 2, 3, 4, 5}, 1, "01"},
      {"Int32 eight bytes cut to the type", T.Int32, {0, 0, 0, 1, 0, 0, 0, 5}, 4, "00 00 00 01"},
      {"Int32 ff fe", T.Int32, {0xFF, 0xFE}, 2, "ff ff ff fe"},
      {"UInt32 ff fe", T.UInt32, {0xFF, 0xFE}, 2, "00 00 ff fe"},
      {"UTF16 one byte e9", T.UTF16, {0xE9}, 1, "00 e9"},
      // An unsized type reads 8 bytes and its coder keeps the low two.
      {"unsized Int16 eight bytes", Unsized, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, 8, "77 88"},
      // The signed 64-bit coder copies flat and shifts; the unsigned one extends.
      {"Int64 00 00 00 05", T.Int64, {0, 0, 0, 5}, 4, "00 00 00 05 00 00 00 00"},
      {"UInt64 00 00 00 05", T.UInt64, {0, 0, 0, 5}, 4, "00 00 00 00 00 00 00 05"},
      {"Int64 80", T.Int64, {0x80}, 1, "80 00 00 00 00 00 00 00"},
      {"UInt64 three bytes", T.UInt64, {1, 2, 3}, 2, "00 00 00 00 00 00 01 02"},
      {"Int64 ten bytes", T.Int64, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8, "01 02 03 04 05 06 07 08"},
      {"UInt64 ten bytes", T.UInt64, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8, "01 02 03 04 05 06 07 08"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = ValueWith(R.Type, Bytes(R.Type->Size, 0x5A));
    qmtest::DiagnosticRecorder Recorder;
    EXPECT_EQ(Value->ReadValue(R.In.data(), static_cast<UInt32>(R.In.size())), R.Used);
    EXPECT_EQ(HexOf(Value), R.Out);
    EXPECT_TRUE(Recorder.Messages().empty());
  }

  // A missing buffer is read as no bytes.
  MDValuePtr Value = ValueWith(T.Int32, Bytes(4, 0x5A));
  EXPECT_EQ(Value->ReadValue(nullptr, 4), 0u);
  EXPECT_EQ(HexOf(Value), "00 00 00 00");
}
