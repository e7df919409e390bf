// Text helpers and readers: label and key texts, hexadecimal bytes, tag and number texts,
// big-endian readers, the BER length writer and the partition pack key test.
#include <gtest/gtest.h>

#include "bytes.h"
#include "core/helper.h"
#include "diagnostics.h"

#include <cstring>
#include <string>
#include <vector>

using namespace mxfcore;
using qmtest::Hex;

namespace {

const char *const BERSizeTooBig =
    "Maximum BER size is 9 bytes, however %d bytes specified in call to MakeBER()\n";
const char *const BERLengthDoesNotFit =
    "BER size specified in call to MakeBER() is %d, however length 0x%s will not fit in that "
    "size\n";
const char *const BERBufferTooSmall =
    "Buffer size given to MakeBER() is %d, however length 0x%s will not fit in that size\n";

} // namespace

TEST(ParseULText, AcceptsEveryLabelForm) {
  struct Row {
    const char *Text;
    UInt8 Expected[16];
  };
  const Row Rows[] = {
      // Blanks, as the dictionary writes them (double blank included).
      {"06 0e 2b 34 01 01 01 04  03 01 02 01 06 00 00 00",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x04, 0x03, 0x01, 0x02, 0x01, 0x06, 0x00, 0x00,
        0x00}},
      {"06.0e.2b.34.01.01.01.04.03.01.02.01.06.00.00.00",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x04, 0x03, 0x01, 0x02, 0x01, 0x06, 0x00, 0x00,
        0x00}},
      {"060e2b34010101040301020106000000",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x04, 0x03, 0x01, 0x02, 0x01, 0x06, 0x00, 0x00,
        0x00}},
      // The [...] form of UL::ToText, and upper-case digits.
      {"[060e2b34.0205.0101.0d010201.01020400]",
       {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04,
        0x00}},
      {"[060E2B34.0205.0101.0D010201.01020400]",
       {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04,
        0x00}},
      // The {...} GUID form: halves exchanged.
      {"{3a9dc8e1-7e83-b64b-8062-c108a80debfe}",
       {0x80, 0x62, 0xC1, 0x08, 0xA8, 0x0D, 0xEB, 0xFE, 0x3A, 0x9D, 0xC8, 0xE1, 0x7E, 0x83, 0xB6,
        0x4B}},
      {"  {3A9DC8E1-7E83-B64B-8062-C108A80DEBFE}",
       {0x80, 0x62, 0xC1, 0x08, 0xA8, 0x0D, 0xEB, 0xFE, 0x3A, 0x9D, 0xC8, 0xE1, 0x7E, 0x83, 0xB6,
        0x4B}},
      // A "{" after the first byte is just a separator.
      {"06{0e",
       {0x06, 0x0E}},
      // urn:x-ul: and any other urn: text: the bytes behind the last colon.
      {"urn:x-ul:060E2B34.0104.0101.01010700.00000000",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00,
        0x00}},
      {"URN:X-UL:060e2b34.0104.0101.01010700.00000000",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00,
        0x00}},
      {"urn:smpte:ul:060e2b34.0101.0101.0d010201",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01}},
      // The digits in "urn" and the scheme names are not read.
      {"urn:a:b:cd", {0xCD}},
      // urn:uuid: followed by a GUID text: its first 8 bytes go to bytes 8 to 15.
      {"urn:uuid:3a9dc8e1-7e83-b64b-8062-c108a80debfe",
       {0x80, 0x62, 0xC1, 0x08, 0xA8, 0x0D, 0xEB, 0xFE, 0x3A, 0x9D, 0xC8, 0xE1, 0x7E, 0x83, 0xB6,
        0x4B}},
      {"URN:UUID:3A9DC8E1-7E83-B64B-8062-C108A80DEBFE",
       {0x80, 0x62, 0xC1, 0x08, 0xA8, 0x0D, 0xEB, 0xFE, 0x3A, 0x9D, 0xC8, 0xE1, 0x7E, 0x83, 0xB6,
        0x4B}},
      // Braces behind urn:uuid: still exchange the halves once.
      {"urn:uuid:{3a9dc8e1-7e83-b64b-8062-c108a80debfe}",
       {0x80, 0x62, 0xC1, 0x08, 0xA8, 0x0D, 0xEB, 0xFE, 0x3A, 0x9D, 0xC8, 0xE1, 0x7E, 0x83, 0xB6,
        0x4B}},
      // urn:oid: decimal arcs; 1.3.52 becomes 06 0e 2b 34.
      {"urn:oid:1.3.52.2.4.1.1.13.1.2.1.1.2.4.0",
       {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x04, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04,
        0x00}},
      {"urn:oid:1.3.52.2.4.1.1.13.1.2.1.1.2.4.7",
       {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x04, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04,
        0x07}},
      {"URN:OID:1.3.52.1.1.1.4.3.1.2.1.6.99",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x04, 0x03, 0x01, 0x02, 0x01, 0x06, 0x63}},
      // Other arcs are not moved; a third digit starts the next byte.
      {"urn:oid:2.16.840", {0x02, 0x10, 0x54, 0x00}},
      {"urn:oid:1.3.6.1", {0x01, 0x03, 0x06, 0x01}},
      // Short texts: single digits are bytes, the rest is zero.
      {"06 0e 2b", {0x06, 0x0E, 0x2B}},
      {"6 e", {0x06, 0x0E}},
      {"06 0e 2b 3", {0x06, 0x0E, 0x2B, 0x03}},
      {"", {}},
      {"xyz-uvw: -- ~~", {}},
      // More than 16 bytes: the rest is not read.
      {"00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11",
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
        0x0F}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Text);
    UInt8 Dest[16];
    std::memset(Dest, 0xEE, sizeof(Dest));
    EXPECT_TRUE(ParseULText(Dest, R.Text));
    EXPECT_EQ(Hex(Dest, 16), Hex(R.Expected, 16));
  }
}

TEST(ParseULText, ReadsOnlyTheFirst255Characters) {
  // 253 blanks, then "01" at 253-254 and "02" from 255 on: only the first byte is read.
  std::string Text(253, ' ');
  Text += "0102";
  UInt8 Dest[16];
  ParseULText(Dest, Text.c_str());
  UInt8 Expected[16] = {0x01};
  EXPECT_EQ(Hex(Dest, 16), Hex(Expected, 16));

  // A digit at position 254 is the last one looked at, and is stored by itself.
  std::string Edge(254, '.');
  Edge += "ab";
  ParseULText(Dest, Edge.c_str());
  UInt8 ExpectedEdge[16] = {0x0A};
  EXPECT_EQ(Hex(Dest, 16), Hex(ExpectedEdge, 16));
}

TEST(ParseHexBytes, ReadsBytesUpToTheLimitAndLeavesTheCursor) {
  struct Row {
    const char *Text;
    int MaxBytes;
    const char *Separators;
    std::vector<UInt8> Expected;
    size_t Consumed; // where the cursor is left
  };
  const Row Rows[] = {
      {"06 0e 2b 34 01", 3, nullptr, {0x06, 0x0E, 0x2B}, 14}, // further bytes read and dropped
      {"06 0e 2b 34 01", 16, nullptr, {0x06, 0x0E, 0x2B, 0x34, 0x01}, 14},
      {"06 0e", 0, nullptr, {}, 5},
      {"06.0e", 16, " \t.", {0x06, 0x0E}, 5},
      {"06.0e", 16, nullptr, {0x06}, 2},      // default separators: the dot ends the parse
      {"06\t0e", 16, nullptr, {0x06, 0x0E}, 5},
      {"06 0e", 16, ".", {0x06}, 2},          // a list replaces blank and tab
      {"06 0e", 16, "", {0x06}, 2},
      {"06.0e", 16, ".", {0x06, 0x0E}, 5},
      {" \t 06 0e", 16, ".", {0x06}, 5},      // leading blanks and tabs always skipped
      {"060e2b", 16, nullptr, {0x06, 0x0E, 0x2B}, 6},
      {"abc", 16, nullptr, {0xAB, 0x0C}, 3},  // a pending digit at the end is a byte
      {"6 e", 16, nullptr, {0x06, 0x0E}, 3},
      {"0.6", 16, ".", {0x00, 0x06}, 3},
      {"ABCDEF aBcD", 16, nullptr, {0xAB, 0xCD, 0xEF, 0xAB, 0xCD}, 11},
      {"06 0e;rest", 16, nullptr, {0x06, 0x0E}, 5},
      {"0e2;", 16, nullptr, {0x0E, 0x02}, 3}, // the ending character stores the pending digit
      {"06 ", 16, nullptr, {0x06}, 3},
      {"urn:x-ul:060e2b34", 16, nullptr, {0x06, 0x0E, 0x2B, 0x34}, 17},
      {"  urn:x-ul:06.0e", 16, " \t.", {0x06, 0x0E}, 16},
      {"URN:X-UL:060e", 16, nullptr, {}, 0}, // the prefix is skipped in lower case only
      {"urn:x-ul", 16, nullptr, {}, 0},
      {"   ", 16, nullptr, {}, 3},
      {"", 16, nullptr, {}, 0},
      {"g0", 16, nullptr, {}, 0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::string("text \"") + R.Text + "\" limit " + std::to_string(R.MaxBytes) +
                 " separators " +
                 (R.Separators ? std::string("\"") + R.Separators + "\"" : std::string("none")));
    UInt8 Dest[20];
    std::memset(Dest, 0xEE, sizeof(Dest));
    const char *Cursor = R.Text;
    int Count = ParseHexBytes(Cursor, R.MaxBytes, Dest, R.Separators);
    ASSERT_EQ(Count, static_cast<int>(R.Expected.size()));
    EXPECT_EQ(Hex(Dest, Count), Hex(R.Expected));
    EXPECT_EQ(static_cast<size_t>(Cursor - R.Text), R.Consumed);
    for (size_t i = R.Expected.size(); i < sizeof(Dest); i++)
      EXPECT_EQ(Dest[i], 0xEE) << "byte " << i << " written beyond the count";
  }
}

TEST(ParseKeyText, UsesLabelTextsOnlyForUrnWithRoomFor16Bytes) {
  struct Row {
    const char *Text;
    int MaxBytes;
    const char *Separators;
    std::vector<UInt8> Expected;
  };
  const Row Rows[] = {
      {"urn:x-ul:060e2b34.0101.0101.0d010201.01020400", 16, " \t.",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04,
        0x00}},
      // Label text rules: the halves exchanged, decimal arcs, padding, letter case of "urn:".
      {"urn:uuid:3a9dc8e1-7e83-b64b-8062-c108a80debfe", 16, " \t.",
       {0x80, 0x62, 0xC1, 0x08, 0xA8, 0x0D, 0xEB, 0xFE, 0x3A, 0x9D, 0xC8, 0xE1, 0x7E, 0x83, 0xB6,
        0x4B}},
      {"urn:oid:1.3.52.2.4.1.1.13.1.2.1.1.2.4.0", 16, " \t.",
       {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x04, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04,
        0x00}},
      {"uRN:x-ul:06.0e", 16, " \t.",
       {0x06, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00}},
      {"urn:x-ul:06.0e", 32, nullptr,
       {0x06, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00}},
      // Below 16, or without "urn:" at the start: hexadecimal bytes.
      {"urn:x-ul:060e2b34.0101", 15, " \t.", {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01}},
      {"urn:x-ul:060e2b34.0101", 8, nullptr, {0x06, 0x0E, 0x2B, 0x34}},
      {"urn:uuid:3a9dc8e1", 8, nullptr, {}},
      {" urn:x-ul:06.0e", 16, " \t.", {0x06, 0x0E}},
      {"06 0e 2b 34 01 01 01 04  03 01 02 01 06 00 00 00", 16, " \t.",
       {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x04, 0x03, 0x01, 0x02, 0x01, 0x06, 0x00, 0x00,
        0x00}},
      {"06.0e.2b", 16, " \t.", {0x06, 0x0E, 0x2B}},
      {"06 0e 2b", 1, nullptr, {0x06}},
      {"", 16, " \t.", {}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::string(R.Text) + " limit " + std::to_string(R.MaxBytes));
    UInt8 Dest[32];
    std::memset(Dest, 0xEE, sizeof(Dest));
    int Count = ParseKeyText(R.Text, R.MaxBytes, Dest, R.Separators);
    ASSERT_EQ(Count, static_cast<int>(R.Expected.size()));
    EXPECT_EQ(Hex(Dest, Count), Hex(R.Expected));
    for (size_t i = R.Expected.size(); i < sizeof(Dest); i++)
      EXPECT_EQ(Dest[i], 0xEE) << "byte " << i << " written beyond the count";
  }
}

TEST(TextForms, TagToText) {
  struct Row {
    UInt16 Tag;
    const char *Text;
  };
  const Row Rows[] = {{0x3C0A, "3c.0a"}, {0x0000, "00.00"}, {0x0102, "01.02"},
                      {0xABCD, "ab.cd"}, {0xFFFF, "ff.ff"}, {0x8000, "80.00"}};
  for (const Row &R : Rows) EXPECT_EQ(TagToText(R.Tag), R.Text) << R.Text;
}

TEST(TextForms, Int64ToHexText) {
  struct Row {
    Int64 Value;
    int Width;
    const char *Text;
  };
  const Row Rows[] = {
      {0x1234, 8, "00001234"},
      {0xA3F0, 8, "0000a3f0"},
      {0x123456789, 8, "123456789"}, // wider than the width: printed in full
      {0xABCDEF, 2, "abcdef"},
      {0, 0, "0"},
      {0, 8, "00000000"},
      {-1, 8, "ffffffffffffffff"},
      {-2, 0, "fffffffffffffffe"},
      {INT64_MIN, 0, "8000000000000000"},
      {INT64_MAX, 20, "00007fffffffffffffff"},
      {0x1234, 30, "000000000000000000000000001234"},
      {0x1234, 31, "000000000000000000000000001234"}, // above 30 counts as 30
      {0x1234, 200, "000000000000000000000000001234"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Text);
    EXPECT_EQ(Int64ToHexText(R.Value, R.Width), R.Text) << "width " << R.Width;
  }
}

// Counts in messages: signed where they may be negative, unsigned above 2^63.
TEST(TextForms, DecimalTexts) {
  EXPECT_EQ(Int64ToText(0), "0");
  EXPECT_EQ(Int64ToText(-1), "-1");
  EXPECT_EQ(Int64ToText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(UInt64ToText(65535), "65535");
  EXPECT_EQ(UInt64ToText(UINT64_MAX), "18446744073709551615");
}

TEST(Readers, BigEndianReadOnlyTheirBytes) {
  // Exactly as many bytes as each reader may touch (the address checker guards the end).
  const UInt8 Four[4] = {0x01, 0x02, 0x03, 0x04};
  const UInt8 HighFour[4] = {0xFF, 0xFE, 0x80, 0x7F};
  const UInt8 Eight[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  const UInt8 HighEight[8] = {0xFF, 0xFE, 0xFD, 0xFC, 0x80, 0x00, 0x00, 0x01};
  EXPECT_EQ(GetU32BE(Four), 0x01020304u);
  EXPECT_EQ(GetU32BE(HighFour), 0xFFFE807Fu); // no sign extension
  EXPECT_EQ(GetU64BE(Eight), UINT64_C(0x0102030405060708));
  EXPECT_EQ(GetU64BE(HighEight), UINT64_C(0xFFFEFDFC80000001));
  EXPECT_EQ(GetU32BE(Eight + 4), 0x05060708u);
}

TEST(MakeBER, WritesTheLengthFieldAndReportsMisfits) {
  struct Row {
    UInt64 Length;
    UInt32 Size;
    int BufferSize;
    std::vector<UInt8> Expected;
    const char *Format;  // the message expected, or null
    const char *Message; // its text
  };
  const Row Rows[] = {
      // Sizes chosen automatically: 4, 8 or 9 bytes, never 1.
      {0x1234, 0, 9, {0x83, 0x00, 0x12, 0x34}, nullptr, nullptr},
      {0, 0, 9, {0x83, 0x00, 0x00, 0x00}, nullptr, nullptr},
      {0x7F, 0, 9, {0x83, 0x00, 0x00, 0x7F}, nullptr, nullptr},
      {0xFFFFFF, 0, 9, {0x83, 0xFF, 0xFF, 0xFF}, nullptr, nullptr},
      {UINT64_C(1) << 24, 0, 9, {0x87, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, nullptr, nullptr},
      {(UINT64_C(1) << 56) - 1, 0, 9, {0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr,
       nullptr},
      {UINT64_C(1) << 56, 0, 9, {0x88, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr,
       nullptr},
      {UINT64_MAX, 0, 9, {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr, nullptr},
      {0x1234, 0, 4, {0x83, 0x00, 0x12, 0x34}, nullptr, nullptr}, // a buffer of exactly 4
      // Sizes given that fit.
      {0x7F, 1, 9, {0x7F}, nullptr, nullptr},
      {0, 1, 1, {0x00}, nullptr, nullptr},
      {0xFF, 2, 9, {0x81, 0xFF}, nullptr, nullptr},
      {0x1234, 3, 9, {0x82, 0x12, 0x34}, nullptr, nullptr},
      {0x1234, 9, 9, {0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}, nullptr, nullptr},
      {UINT64_MAX, 9, 9, {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr, nullptr},
      {(UINT64_C(1) << 48) - 1, 7, 9, {0x86, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr, nullptr},
      {0x1234, 5, 9, {0x84, 0x00, 0x00, 0x12, 0x34}, nullptr, nullptr},
      // Sizes that do not fit: reported, then chosen automatically.
      {0x80, 1, 9, {0x83, 0x00, 0x00, 0x80}, BERLengthDoesNotFit,
       "BER size specified in call to MakeBER() is 1, however length 0x80 will not fit in that "
       "size\n"},
      {0x100, 2, 9, {0x83, 0x00, 0x01, 0x00}, BERLengthDoesNotFit,
       "BER size specified in call to MakeBER() is 2, however length 0x100 will not fit in that "
       "size\n"},
      {0x10000, 3, 9, {0x83, 0x01, 0x00, 0x00}, BERLengthDoesNotFit,
       "BER size specified in call to MakeBER() is 3, however length 0x10000 will not fit in that "
       "size\n"},
      {UINT64_C(1) << 48, 7, 9, {0x87, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       BERLengthDoesNotFit,
       "BER size specified in call to MakeBER() is 7, however length 0x1000000000000 will not fit "
       "in that size\n"},
      {UINT64_MAX, 8, 9, {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       BERLengthDoesNotFit,
       "BER size specified in call to MakeBER() is 8, however length 0xffffffffffffffff will not "
       "fit in that size\n"},
      // Above 9: reported and taken as 9.
      {0x1234, 12, 9, {0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}, BERSizeTooBig,
       "Maximum BER size is 9 bytes, however 12 bytes specified in call to MakeBER()\n"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE("length 0x" + Int64ToHexText(static_cast<Int64>(R.Length), 0) + " size " +
                 std::to_string(R.Size));
    qmtest::DiagnosticRecorder Diagnostics;
    UInt8 Buffer[12];
    std::memset(Buffer, 0xEE, sizeof(Buffer));
    UInt32 Written = MakeBER(Buffer, R.BufferSize, R.Length, R.Size);
    ASSERT_EQ(Written, R.Expected.size());
    EXPECT_EQ(Hex(Buffer, static_cast<int>(Written)), Hex(R.Expected));
    for (size_t i = Written; i < sizeof(Buffer); i++) EXPECT_EQ(Buffer[i], 0xEE) << i;
    if (R.Format) {
      EXPECT_TRUE(Diagnostics.Saw(R.Format));
      ASSERT_EQ(Diagnostics.Messages().size(), 1u);
      EXPECT_EQ(Diagnostics.Messages()[0], R.Message);
    } else {
      EXPECT_TRUE(Diagnostics.Messages().empty());
    }
  }
}

TEST(MakeBER, NeverWritesBeyondASmallBuffer) {
  struct Row {
    UInt64 Length;
    UInt32 Size;
    int BufferSize;
    const char *Message;
  };
  const Row Rows[] = {
      {0x1234, 0, 3,
       "Buffer size given to MakeBER() is 3, however length 0x1234 will not fit in that size\n"},
      {UINT64_C(1) << 24, 0, 7,
       "Buffer size given to MakeBER() is 7, however length 0x1000000 will not fit in that size\n"},
      {0x12, 2, 1,
       "Buffer size given to MakeBER() is 1, however length 0x12 will not fit in that size\n"},
      {0x12, 1, 0,
       "Buffer size given to MakeBER() is 0, however length 0x12 will not fit in that size\n"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Message);
    qmtest::DiagnosticRecorder Diagnostics;
    UInt8 Buffer[12];
    std::memset(Buffer, 0xEE, sizeof(Buffer));
    UInt32 Written = MakeBER(Buffer, R.BufferSize, R.Length, R.Size);
    EXPECT_LE(Written, static_cast<UInt32>(R.BufferSize));
    for (size_t i = static_cast<size_t>(R.BufferSize); i < sizeof(Buffer); i++)
      EXPECT_EQ(Buffer[i], 0xEE) << "byte " << i << " beyond the buffer";
    EXPECT_TRUE(Diagnostics.Saw(BERBufferTooSmall));
    ASSERT_FALSE(Diagnostics.Messages().empty());
    EXPECT_EQ(Diagnostics.Messages().back(), R.Message);
  }
}

