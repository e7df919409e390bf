// Array coders: comma-list text, integer operations on every element, the array and batch
// readers (hostile counts included), one-byte and UTF-16 strings, raw-array hex text and
// arrays of arrays.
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

// Text as hex, so that a mismatch in bytes that do not print can still be read in the test output.
std::string BytesOf(const std::string &Text) { return Hex(Bytes(Text.begin(), Text.end())); }

// An array type bound to a named coder, or to the one its name gives when Coder is null.
MDTypePtr ArrayType(const std::string &Name, const MDTypePtr &Element, UInt32 Count = 0, bool Batch = false,
                    const char *Coder = nullptr) {
  MDTypePtr Type = qmtest::MakeMultiple(Name, Element, Count, Batch);
  if (Coder) {
    MDTraitsPtr Traits = LookupTraits(Coder);
    EXPECT_TRUE(Traits) << Coder;
    // EXPECT_TRUE does not end the function, so an unknown coder name is reported and the type
    // then keeps the coder it already had.
    if (Traits) Type->AttachTraits(Traits);
  }
  return Type;
}

// Each element's bytes, "|" between elements.
std::string ElementBytes(const MDValuePtr &Value) {
  // Shows where elements begin and end, which the hex of the whole value does not: two 16-bit
  // elements give "00 01|00 02" here and "00 01 00 02" there.
  std::string Out;
  for (auto &Child : *Value) {
    if (!Out.empty()) Out += "|";
    Out += HexOf(Child.second);
  }
  return Out;
}

// Two 32-bit numbers with the high byte first, the form of a batch header: the item count, then
// the item size. BigEndian32(2, 16) gives 00 00 00 02 00 00 00 10.
Bytes BigEndian32(UInt32 a, UInt32 b) {
  return {static_cast<UInt8>(a >> 24), static_cast<UInt8>(a >> 16), static_cast<UInt8>(a >> 8), static_cast<UInt8>(a),
          static_cast<UInt8>(b >> 24), static_cast<UInt8>(b >> 16), static_cast<UInt8>(b >> 8), static_cast<UInt8>(b)};
}

// This and the next two are format strings, not finished messages. The recorder is asked for the
// format itself, so they must match the reader's texts character for character, the line end
// included.
const char *const ShortBatch = "Tried to read a batch of type %s but less than 8 bytes available\n";
const char *const MoreThanBatch =
    "Tried to read more items from batch of type %s than available - requested = %u, available = %u\n";
const char *const InvalidBatch =
    "Invalid batch of type %s - count = %u, item size = %u so 0x%08x bytes required but only 0x%08x available\n";

} // namespace

TEST(ArrayCoder, CommaListTextGrowsButNeverShrinks) {
  const TestTypes &T = TestTypes::Get();
  MDTypePtr Int16List = ArrayType("Int16List", T.Int16);
  MDTypePtr Int32Pair = ArrayType("Int32Pair", T.Int32, 2);
  // The rows describe this coder's behaviour, so the test stops here if the type name led to
  // another one.
  ASSERT_EQ(Int16List->Traits->Name(), "mxfcore::MDTraits_BasicArray");
  struct Row {
    const char *Case;
    MDTypePtr Type;
    const char *Before; // set first, when not null
    const char *Text;
    const char *Out;
    const char *Hex;
  };
  // Fields are written by position and what lies behind them stays, so "4, 5" over "1,2,3" leaves
  // the 3. With a fixed count of two, the third field of "1,2,3" lands on the second element again
  // and gives "1, 3". A field without leading digits, such as "x" or an empty one, reads as 0.
  const Row Rows[] = {
      {"list of three", Int16List, nullptr, "1,2,3", "1, 2, 3", "00 01 00 02 00 03"},
      {"shorter text keeps the tail", Int16List, "1,2,3", "4, 5", "4, 5, 3", "00 04 00 05 00 03"},
      {"empty array grows", Int16List, nullptr, "7,8,9,10", "7, 8, 9, 10", "00 07 00 08 00 09 00 0a"},
      {"fields are not trimmed, the element copes", Int16List, nullptr, " 12abc, -1,x", "12, -1, 0",
       "00 0c ff ff 00 00"},
      {"empty text is one empty field", Int16List, nullptr, "", "0", "00 00"},
      {"empty field in front", Int16List, "9,9", ",5", "0, 5", "00 00 00 05"},
      {"fixed count: extra fields overwrite the last", Int32Pair, nullptr, "1,2,3", "1, 3", "00 00 00 01 00 00 00 03"},
      {"fixed count: short text", Int32Pair, "1,2", "6", "6, 2", "00 00 00 06 00 00 00 02"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    // A new value for each row, so that the elements kept by a non-shrinking write come from
    // Before and not from the row above.
    MDValuePtr Value = NewValue(R.Type);
    if (R.Before) Value->SetString(R.Before);
    Value->SetString(R.Text);
    EXPECT_EQ(Value->GetString(), R.Out);
    EXPECT_EQ(HexOf(Value), R.Hex);
  }
}

TEST(ArrayCoder, ElementTextsJoinedAsTheyCome) {
  // Empty element texts: no separator while the text is still empty.
  const TestTypes &T = TestTypes::Get();
  MDTypePtr RawList = ArrayType("RawList", T.Raw);
  MDValuePtr Value = NewValue(RawList);
  Value->SetCount(4);
  std::vector<MDValuePtr> Elements;
  // Collected by position so that single elements can be set. The pointers refer to the elements
  // inside Value, so the bytes written below appear in its text.
  for (auto &Child : *Value) Elements.push_back(Child.second);
  Elements[1]->Bytes.Resize(1);
  Elements[1]->Bytes.GetData()[0] = 0xAB;
  Elements[3]->Bytes.Resize(1);
  Elements[3]->Bytes.GetData()[0] = 0xCD;
  // The element texts are "", "ab", "" and "cd". The first leaves the result empty, so "ab"
  // follows without a separator; the third then adds just ", " and the fourth ", cd".
  EXPECT_EQ(Value->GetString(), "ab, , cd");
}

TEST(ArrayCoder, IntegerOperationsTouchEveryElementAndReadTheFirst) {
  const TestTypes &T = TestTypes::Get();
  MDTypePtr Int16List = ArrayType("Int16List", T.Int16);
  MDValuePtr Value = NewValue(Int16List);
  Value->SetString("1,2,3");
  Value->SetInt(-2);
  EXPECT_EQ(HexOf(Value), "ff fe ff fe ff fe");
  // Each element keeps the low 16 bits: 0x123456789 becomes 67 89.
  Value->SetUInt64(0x123456789ull);
  EXPECT_EQ(HexOf(Value), "67 89 67 89 67 89");
  // The first field has no digits after its prefix and reads as 0. The 5 in the second element
  // shows that GetInt looks no further than the first.
  Value->SetString("0x, 5");
  EXPECT_EQ(Value->GetInt(), 0);
  Value->SetString("-3");
  EXPECT_EQ(Value->GetInt(), -3);
  EXPECT_EQ(Value->GetInt64(), -3);
  // The signed getters extend the sign of the 16-bit element, while the unsigned ones return its
  // bits as they are: -3 is stored as ff fd and comes back as 0xFFFD, not as 0xFFFFFFFD.
  EXPECT_EQ(Value->GetUInt(), 0xFFFDu);
  EXPECT_EQ(Value->GetUInt64(), 0xFFFDu);

  // The integer setters write to existing elements and add none, so an empty array stays empty and
  // its getters return 0.
  MDValuePtr Empty = NewValue(Int16List);
  Empty->SetInt(7);
  Empty->SetInt64(7);
  Empty->SetUInt(7);
  EXPECT_TRUE(Empty->empty());
  EXPECT_EQ(Empty->GetInt(), 0);
  EXPECT_EQ(Empty->GetUInt64(), 0u);
}

TEST(ArrayCoder, ReadsArraysAndBatches) {
  const TestTypes &T = TestTypes::Get();
  MDTypePtr Int16List = ArrayType("Int16List", T.Int16);
  MDTypePtr UInt16Four = ArrayType("UInt16Four", T.UInt16, 4);
  MDTypePtr RawList = ArrayType("RawList", T.Raw);
  // An element type of size 0 has no length of its own, so the item size in the batch header has
  // to say where one item ends and the next begins.
  MDTypePtr Raw24Batch = ArrayType("Raw24Batch", qmtest::MakeBasic("RAW24test", 0), 0, true);
  const Bytes Twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Bytes Labels;
  for (int i = 0; i < 32; i++) Labels.push_back(static_cast<UInt8>(i));
  // The bytes run from A0 to CF without repeating, so an item that starts at the wrong offset
  // shows up in the expected text.
  Bytes Items48;
  for (int i = 0; i < 48; i++) Items48.push_back(static_cast<UInt8>(0xA0 + i));
  const std::string Items24 =
      Hex(Bytes(Items48.begin(), Items48.begin() + 24)) + "|" + Hex(Bytes(Items48.begin() + 24, Items48.end()));

  struct Row {
    const char *Case;
    MDTypePtr Type;
    Bytes In;
    // For a batch this includes the 8 header bytes. One that claims 10 items of 4 bytes but has 12
    // bytes left yields 3 items and uses 8 + 12 = 20; a header of 5 bytes cannot be read and uses
    // none.
    UInt32 Used;
    std::string Elements;
    const char *Message; // the one message expected, or null for none
    bool RoundTrip;      // serialises back to the input
  };
  // The header's item size sets the step and the element size sets how much is kept. With size 6
  // and four-byte elements, bytes 05 06 are skipped and the second item starts at 07. With size 2,
  // the bytes 01 02 are filled up in front to 00 00 01 02.
  const Row Rows[] = {
      {"array, last element from the odd byte", Int16List, {0, 1, 0, 2, 0, 3, 0x7F}, 7, "00 01|00 02|00 03|00 7f",
       nullptr, false},
      {"array from nothing", Int16List, {}, 0, "", nullptr, true},
      {"fixed count padded with zeros", UInt16Four, {0x12, 0x34, 0x56}, 3, "12 34|00 56|00 00|00 00", nullptr, false},
      {"fixed count stops reading", UInt16Four, Twelve, 8, "01 02|03 04|05 06|07 08", nullptr, false},
      {"raw elements: one takes all", RawList, {1, 2, 3}, 3, "01 02 03", nullptr, true},
      {"empty batch", T.UInt32Batch, BigEndian32(0, 4), 8, "", nullptr, true},
      {"batch of two labels", T.LabelBatch, Concat(BigEndian32(2, 16), Labels), 40,
       Hex(Bytes(Labels.begin(), Labels.begin() + 16)) + "|" + Hex(Bytes(Labels.begin() + 16, Labels.end())), nullptr,
       true},
      {"batch cut to the bytes", T.UInt32Batch, Concat(BigEndian32(10, 4), Twelve), 20,
       "01 02 03 04|05 06 07 08|09 0a 0b 0c", InvalidBatch, false},
      {"batch from 5 bytes", T.UInt32Batch, {0, 0, 0, 1, 0}, 0, "", ShortBatch, false},
      {"batch leaves trailing bytes", T.UInt32Batch, Concat(BigEndian32(1, 4), Twelve), 12,
       "01 02 03 04", nullptr, false},
      // Items of a size-0 type take the header's item size each, not every byte left.
      {"batch steps by its item size", Raw24Batch, Concat(BigEndian32(2, 24), Items48), 56, Items24,
       nullptr, false},
      {"item size above the element size", T.UInt32Batch, Concat(BigEndian32(2, 6), Twelve), 20,
       "01 02 03 04|07 08 09 0a", nullptr, false},
      {"item size below the element size", T.UInt32Batch, Concat(BigEndian32(3, 2), {1, 2, 3, 4, 5, 6}), 14,
       "00 00 01 02|00 00 03 04|00 00 05 06", nullptr, false},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    // Made anew in each row, so that messages from earlier rows do not count against this one.
    qmtest::DiagnosticRecorder Recorder;
    MDValuePtr Value = NewValue(R.Type);
    Value->SetCount(2); // reading replaces what was there
    EXPECT_EQ(ReadInto(Value, R.In), R.Used);
    EXPECT_EQ(ElementBytes(Value), R.Elements);
    if (R.Message) {
      EXPECT_TRUE(Recorder.Saw(R.Message));
    } else {
      // The streamed text is evaluated only when the check fails, and then the list is not empty,
      // so front() has an element to return.
      EXPECT_TRUE(Recorder.Messages().empty()) << Recorder.Messages().front();
    }
    // Rows that pad, cut or skip bytes cannot give back their input: a last odd byte 7F, for
    // instance, is written as 00 7f.
    if (R.RoundTrip) {
      EXPECT_EQ(HexOf(Value), Hex(R.In));
    }
  }
}

TEST(ArrayCoder, BatchMessagesNameTheTypeAndCounts) {
  const TestTypes &T = TestTypes::Get();
  MDValuePtr Value = NewValue(T.UInt32Batch);
  qmtest::DiagnosticRecorder Recorder;
  // Ten items of 4 bytes need 40 bytes, 0x28, and 12 are there, 0x0c. The header is not part of
  // either number.
  ReadInto(Value, Concat(BigEndian32(10, 4), Bytes(12, 0)));
  ReadInto(Value, Concat(BigEndian32(0xFFFFFFFFu, 0x10000), Bytes(4, 0)));
  // The last argument is the number of items the caller asks for, here one more than the header
  // announces.
  ReadInto(Value, Concat(BigEndian32(1, 4), Bytes(8, 0)), 2);
  const std::vector<std::string> Expected = {
      "Invalid batch of type UInt32Batch - count = 10, item size = 4 so 0x00000028 bytes required but only "
      "0x0000000c available\n",
      // A product beyond 32 bits shows as the largest 32-bit number.
      "Invalid batch of type UInt32Batch - count = 4294967295, item size = 65536 so 0xffffffff bytes required but "
      "only 0x00000004 available\n",
      "Tried to read more items from batch of type UInt32Batch than available - requested = 2, available = 1\n",
  };
  // Compares the whole list, so the order of the three messages matters and an additional one
  // fails the test.
  EXPECT_EQ(Recorder.Messages(), Expected);
  // The header says one item, but two were requested and the eight bytes hold two four-byte items,
  // so both are read.
  EXPECT_EQ(ElementBytes(Value), "00 00 00 00|00 00 00 00");
}

// Counts from the bytes or the caller never make more items than the bytes back, and finish
// at once whatever the count says.
TEST(ArrayCoder, HostileCountsAreBoundedByTheBytes) {
  const TestTypes &T = TestTypes::Get();
  MDTypePtr UInt32List = ArrayType("UInt32List", T.UInt32);
  MDTypePtr RawBatch = ArrayType("RawBatch", T.Raw, 0, true);
  // The element type is null, so no element can be made, whatever count is requested.
  MDTypePtr NoElement = ArrayType("NoElementList", nullptr);
  const UInt32 Huge = 0xFFFFFFFFu;
  const Bytes Six = {1, 2, 3, 4, 5, 6};
  struct Row {
    const char *Case;
    MDTypePtr Type;
    Bytes In;
    // Zero means that the caller names no count; the header or the length of the input then
    // decides.
    UInt32 Requested;
    UInt32 Used;
    std::string Elements;
  };
  // An item size of 0 gives no step, so the elements take their own size: six bytes make 01 02 03
  // 04 and a padded 00 00 05 06, with 8 + 6 = 14 bytes used. An item size larger than the bytes
  // left yields no item, and just the header is used.
  const Row Rows[] = {
      {"item size 0, no bytes", T.UInt32Batch, BigEndian32(Huge, 0), 0, 8, ""},
      {"item size 0, bytes read as the items use them", T.UInt32Batch, Concat(BigEndian32(Huge, 0), Six), 0, 14,
       "01 02 03 04|00 00 05 06"},
      {"item size 0, raw items", RawBatch, Concat(BigEndian32(Huge, 0), {7, 8, 9}), 0, 11, "07 08 09"},
      {"item size 1 below the element", T.UInt32Batch, Concat(BigEndian32(Huge, 1), {1, 2, 3}), 0, 11,
       "00 00 00 01|00 00 00 02|00 00 00 03"},
      {"huge item size", T.UInt32Batch, Concat(BigEndian32(Huge, Huge), Six), 0, 8, ""},
      {"requested count on a short batch", T.UInt32Batch, Concat(BigEndian32(1, 4), Six), Huge, 12, "01 02 03 04"},
      {"requested count, item size 0", T.UInt32Batch, BigEndian32(0, 0), Huge, 8, ""},
      {"requested count from no bytes", UInt32List, {}, Huge, 0, ""},
      {"requested count from six bytes", UInt32List, Six, Huge, 6, "01 02 03 04|00 00 05 06"},
      {"requested count below the bytes", UInt32List, Concat(Six, Six), 2, 8, "01 02 03 04|05 06 01 02"},
      {"no element type", NoElement, Six, Huge, 0, ""},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    qmtest::DiagnosticRecorder Recorder;
    MDValuePtr Value = NewValue(R.Type);
    // The work is bounded by the elements made, which the input bounds (below), not by a clock.
    EXPECT_EQ(ReadInto(Value, R.In, R.Requested), R.Used);
    EXPECT_EQ(ElementBytes(Value), R.Elements);
    // A loose limit that holds for each row, since In also counts the header bytes. The exact
    // number of elements is checked by the text above.
    EXPECT_LE(Value->size(), R.In.size());
  }
}

TEST(ArrayCoder, TextOnAnArrayWithoutElementType) {
  MDValuePtr Value = NewValue(ArrayType("NoElementList", nullptr));
  // Three fields would need three elements, but without an element type none can be created. The
  // text is dropped, and the getters fall back to an empty string and 0.
  Value->SetString("1,2,3");
  Value->SetInt(4);
  EXPECT_TRUE(Value->empty());
  EXPECT_EQ(Value->GetString(), "");
  EXPECT_EQ(Value->GetInt(), 0);
}

TEST(StringArrayCoder, OneCharacterPerElement) {
  const TestTypes &T = TestTypes::Get();
  // A fixed count of eight bound to the string coder, to set against ISO7String, whose length
  // follows the text.
  MDTypePtr Fixed8 = ArrayType("ISO7Fixed8", T.ISO7, 8, false, "mxfcore::MDTraits_BasicStringArray");
  ASSERT_EQ(T.ISO7String->Traits->Name(), "mxfcore::MDTraits_BasicStringArray");
  struct Row {
    const char *Case;
    MDTypePtr Type;
    const char *Before;
    // A std::string and not a plain pointer, because one row has a NUL inside its text and needs
    // the explicit length of 5 to carry the bytes behind it.
    std::string Text;
    const char *Hex;
    const char *Out;
  };
  // A text sets the length of a variable array, so "xy" over "abcdef" leaves two elements. With a
  // fixed count the elements behind the text keep their values: "xy" over "abcdefg" reads back as
  // "xycdefg", and the eighth element stays 00.
  const Row Rows[] = {
      {"plain", T.ISO7String, nullptr, "abc", "61 62 63", "abc"},
      {"shorter text shrinks", T.ISO7String, "abcdef", "xy", "78 79", "xy"},
      {"up to the first NUL", T.ISO7String, nullptr, std::string("ab\0cd", 5), "61 62", "ab"},
      {"empty text", T.ISO7String, "abc", "", "", ""},
      {"fixed count keeps the later elements", Fixed8, "abcdefg", "xy", "78 79 63 64 65 66 67 00", "xycdefg"},
      {"fixed count cuts a long text", Fixed8, nullptr, "0123456789", "30 31 32 33 34 35 36 37", "01234567"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = NewValue(R.Type);
    if (R.Before) Value->SetString(R.Before);
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), R.Hex);
    EXPECT_EQ(Value->GetString(), R.Out);
  }

  MDValuePtr Padded = NewValue(T.ISO7String);
  // Reading keeps the five bytes as five elements, NULs included. Only the conversion to text
  // stops at the first NUL, so the "x" behind it is stored but not shown.
  EXPECT_EQ(ReadInto(Padded, {'h', 'i', 0, 0, 'x'}), 5u);
  EXPECT_EQ(Padded->size(), 5u);
  EXPECT_EQ(Padded->GetString(), "hi");
}

// Expected UTF-16 bytes made with python3's utf-16-be codec from the UTF-8 column.
TEST(UTF16StringCoder, WellFormedTextBothWays) {
  const TestTypes &T = TestTypes::Get();
  ASSERT_EQ(T.UTF16String->Traits->Name(), "mxfcore::MDTraits_UTF16String");
  struct Row {
    const char *Case;
    // Both columns hold hex digits, not the text itself, so the expected bytes do not depend on
    // the encoding of this source file.
    const char *UTF8;
    const char *UTF16;
  };
  const Row Rows[] = {
      {"ASCII", "41", "0041"},
      {"two, three and four bytes", "c3a9e282acf09f9880", "00e920acd83dde00"},
      {"CJK", "e697a5e69cace8aa9e", "65e5672c8a9e"},
      {"pair between ASCII", "61f09d849e62", "0061d834dd1e0062"},
      {"last code point", "f48fbfbf", "dbffdfff"},
      {"edges of the two- and three-byte forms", "dfbfe0a080efbfbf", "07ff0800ffff"},
      {"Greek and ASCII", "cea96d656761", "03a9006d006500670061"},
      {"empty", "", ""},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    Bytes UTF8 = FromHex(R.UTF8);
    Bytes UTF16 = FromHex(R.UTF16);
    MDValuePtr Value = NewValue(T.UTF16String);
    Value->SetString(std::string(UTF8.begin(), UTF8.end()));
    EXPECT_EQ(HexOf(Value), Hex(UTF16));
    // Elements are 16-bit units, not characters: a code point above FFFF takes two of them, so the
    // second row has three characters and four elements.
    EXPECT_EQ(Value->size(), UTF16.size() / 2);

    // Decoding starts from the expected bytes in a new value, so an error in the encoder cannot be
    // hidden by a matching error in the decoder.
    MDValuePtr Read = NewValue(T.UTF16String);
    EXPECT_EQ(ReadInto(Read, UTF16), UTF16.size());
    EXPECT_EQ(BytesOf(Read->GetString()), Hex(UTF8));
  }
}

TEST(UTF16StringCoder, IllFormedInput) {
  const TestTypes &T = TestTypes::Get();
  // Room for a single unit, so a surrogate pair cannot be stored whole: the high half d83d is kept
  // and the low half is lost.
  MDTypePtr OneUnit = ArrayType("UTF16One", T.UTF16, 1, false, "mxfcore::MDTraits_UTF16String");
  struct Row {
    const char *Case;
    MDTypePtr Type;
    const char *UTF8;
    const char *UTF16;
  };
  // A byte that starts no complete form gives one fffd and decoding goes on with the next byte, so
  // the cut form e2 82 gives two. In c3 41 the low six bits of 41 are taken as they come: 3 << 6
  // plus 1 is 00c1. The overlong form has the value 0x41; less 0x10000, in 20 bits, that is F0041,
  // which splits into dbc0 and dc41.
  const Row Rows[] = {
      {"stray byte", T.UTF16String, "41ff42", "0041fffd0042"},
      {"continuation byte first", T.UTF16String, "8041", "fffd0041"},
      {"two-byte form cut short", T.UTF16String, "41c3", "0041fffd"},
      {"three-byte form cut short", T.UTF16String, "e282", "fffdfffd"},
      {"continuation bits are not checked", T.UTF16String, "c341", "00c1"},
      // Chosen: an overlong four-byte form stays a well-formed pair (its offset wraps in 20 bits).
      {"overlong four-byte form", T.UTF16String, "f0808141", "dbc0dc41"},
      {"no element for the low half", OneUnit, "f09f9880", "d83d"},
      {"text ends at NUL", T.UTF16String, "410042", "0041"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    Bytes UTF8 = FromHex(R.UTF8);
    MDValuePtr Value = NewValue(R.Type);
    Value->SetString(std::string(UTF8.begin(), UTF8.end()));
    EXPECT_EQ(HexOf(Value), Hex(FromHex(R.UTF16)));
  }
}

TEST(UTF16StringCoder, IllFormedUnits) {
  const TestTypes &T = TestTypes::Get();
  struct Row {
    const char *Case;
    const char *UTF16;
    const char *UTF8;
  };
  // After a high surrogate the next unit is not checked to be a low one; its low ten bits are
  // used. For d83d 0041 that is 0x10000 + (0x3D << 10) + 0x41 = 0x1F441, in UTF-8 f0 9f 91 81. A
  // zero unit in that place ends the text, and the high surrogate is dropped.
  const Row Rows[] = {
      {"pair", "0041d83dde000000", "41f09f9880"},
      {"unit 0 ends the text", "004100000042", "41"},
      {"lone low surrogate as three bytes", "dc00", "edb080"},
      {"high surrogate at the end is dropped", "0041d83d", "41"},
      {"high surrogate then zero", "d83d00000041", ""},
      {"the unit after a high surrogate gives ten bits", "d83d0041", "f09f9181"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = NewValue(T.UTF16String);
    // The units are read as bytes, so that they reach the value unchanged before the text is made
    // from them.
    ReadInto(Value, FromHex(R.UTF16));
    EXPECT_EQ(BytesOf(Value->GetString()), Hex(FromHex(R.UTF8)));
  }
}

TEST(RawArrayCoder, HexTextByElementSize) {
  const TestTypes &T = TestTypes::Get();
  ASSERT_EQ(T.UInt8Array->Traits->Name(), "mxfcore::MDTraits_RawArray");
  MDTypePtr Of16 = ArrayType("UInt16Raw", T.UInt16, 0, false, "mxfcore::MDTraits_RawArray");
  MDTypePtr Of32 = ArrayType("UInt32Raw", T.UInt32, 0, false, "mxfcore::MDTraits_RawArray");
  MDTypePtr Of64 = ArrayType("UInt64Raw", T.UInt64, 0, false, "mxfcore::MDTraits_RawArray");
  // The element is itself an array without a fixed size, so one element takes all the bytes of the
  // input.
  MDTypePtr OfArrays = ArrayType("ByteArrays", T.UInt8Array, 0, false, "mxfcore::MDTraits_RawArray");
  MDTypePtr OfLabels = ArrayType("LabelsRaw", T.Label, 0, false, "mxfcore::MDTraits_RawArray");
  struct Row {
    const char *Case;
    MDTypePtr Type;
    Bytes In;
    const char *Out;
  };
  // Elements of 1, 2 and 4 bytes are padded with zeros to their full width. Those of 8 bytes are
  // padded to eight digits, not sixteen: 1 prints as 00000001, and 01 02 03 04 05 06 07 08 loses
  // its leading zero.
  const Row Rows[] = {
      {"bytes", T.UInt8Array, {0x0A, 0xFF, 0x00}, "0a ff 00"},
      {"two-byte elements", Of16, {0x12, 0x34, 0x00, 0x05}, "1234 0005"},
      {"four-byte elements", Of32, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, "00000001 ffffffff"},
      {"eight-byte elements", Of64, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x10}, "00000001 00000010"},
      {"big eight-byte element", Of64, {1, 2, 3, 4, 5, 6, 7, 8}, "102030405060708"},
      {"other sizes are braced raw texts", OfArrays, {1, 2}, "{01 02}"},
      {"a label has no elements of its own", OfLabels, Bytes(32, 0x11), "{} {}"},
      {"empty", T.UInt8Array, {}, ""},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = NewValue(R.Type);
    ReadInto(Value, R.In);
    EXPECT_EQ(Value->GetString(), R.Out);
  }
}

TEST(RawArrayCoder, TextIsCappedAbove10240Elements) {
  const TestTypes &T = TestTypes::Get();
  MDValuePtr Value = NewValue(T.UInt8Array);
  ReadInto(Value, Bytes(10240, 0xAB));
  std::string Text = Value->GetString();
  // Two digits and a space for each element, without a space after the last: 10240 * 3 - 1 = 30719
  // characters.
  EXPECT_EQ(Text.size(), 10240u * 3 - 1);
  EXPECT_EQ(Text.substr(0, 9), "ab ab ab ");
  // One element above the limit replaces the whole text by the element count in hex, 10241 being
  // 0x2801. Such a text no longer carries the bytes.
  ReadInto(Value, Bytes(10241, 0xAB));
  EXPECT_EQ(Value->GetString(), "RAW[0x00002801]");
}

TEST(RawArrayCoder, HexNumbersFromText) {
  const TestTypes &T = TestTypes::Get();
  MDTypePtr Pair = ArrayType("UInt8Pair", T.UInt8, 2, false, "mxfcore::MDTraits_RawArray");
  MDTypePtr Of32 = ArrayType("UInt32Raw", T.UInt32, 0, false, "mxfcore::MDTraits_RawArray");
  struct Row {
    const char *Case;
    MDTypePtr Type;
    const char *Before;
    const char *Text;
    const char *Hex;
  };
  // A number ends at the first character that is not a hex digit, and a run without digits writes
  // nothing, so "xyz" leaves the 07 in place. Longer numbers keep their low bits: 123456789
  // becomes 23456789 in a four-byte element, and 1ff becomes ff in a single byte.
  const Row Rows[] = {
      {"any other character separates", T.UInt8Array, nullptr, "0a,ff 1 x 20", "0a ff 01 20"},
      {"fixed count: the rest is ignored", Pair, nullptr, "01 02 03", "01 02"},
      {"never shrinks", T.UInt8Array, "01 02 03", "5", "05 02 03"},
      {"upper case digits", T.UInt8Array, nullptr, "AB-Cd", "ab cd"},
      {"long runs wrap at 32 bits", Of32, nullptr, "123456789 fffffffff", "23 45 67 89 ff ff ff ff"},
      {"an element keeps its low byte", T.UInt8Array, nullptr, "1ff", "ff"},
      {"no digits", T.UInt8Array, "07", "xyz", "07"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = NewValue(R.Type);
    if (R.Before) Value->SetString(R.Before);
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), R.Hex);
  }
  MDValuePtr Value = NewValue(T.UInt8Array);
  // The text form of a byte array can be written back unchanged, which the rows above do not show
  // because they compare bytes alone.
  Value->SetString("de ad be ef");
  EXPECT_EQ(Value->GetString(), "de ad be ef");
}

TEST(RawArrayArrayCoder, BracedGroups) {
  const TestTypes &T = TestTypes::Get();
  ASSERT_EQ(T.LabelCollection->Traits->Name(), "mxfcore::MDTraits_RawArrayArray");
  MDTypePtr Lists = ArrayType("ByteLists", T.UInt8Array, 0, false, "mxfcore::MDTraits_RawArrayArray");
  MDTypePtr TwoLists = ArrayType("TwoByteLists", T.UInt8Array, 2, false, "mxfcore::MDTraits_RawArrayArray");
  struct Row {
    const char *Case;
    MDTypePtr Type;
    const char *Before;
    const char *Text;
    const char *Hex;
    const char *Out;
  };
  // A group runs from an opening brace to the next closing one. In "{1 {2} 3}" that is "1 {2",
  // where the inner brace merely separates the numbers, and the 3 falls outside. With a fixed
  // count of two, the third group lands on the second element again.
  const Row Rows[] = {
      {"two groups", Lists, nullptr, "{01 02}, {03}", "01 02 03", "{01 02}, {03}"},
      {"text outside braces ignored", Lists, nullptr, "x{0a} y {0b 0c} z", "0a 0b 0c", "{0a}, {0b 0c}"},
      {"braces do not nest", Lists, nullptr, "{1 {2} 3}", "01 02", "{01 02}"},
      {"unclosed group stops", Lists, nullptr, "{01} {02", "01", "{01}"},
      {"never shrinks", Lists, "{01}, {02}, {03}", "{09}", "09 02 03", "{09}, {02}, {03}"},
      {"empty group", Lists, nullptr, "{}", "", "{}"},
      {"fixed count: the last is overwritten", TwoLists, nullptr, "{1}{2}{3}", "01 03", "{01}, {03}"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = NewValue(R.Type);
    if (R.Before) Value->SetString(R.Before);
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), R.Hex);
    // The hex alone cannot show how bytes are spread over the groups, nor that "{}" made one empty
    // element, so the text is compared as well.
    EXPECT_EQ(Value->GetString(), R.Out);
  }

  // Labels in a collection go through the label coder, each in its own braces.
  MDValuePtr Collection = NewValue(T.LabelCollection);
  Collection->SetString("{[060e2b34.7f7f.7f7f.00000000.00000001]}, {[060e2b34.7f7f.7f7f.00000000.00000002]}");
  Bytes Expected = {0x06, 0x0E, 0x2B, 0x34, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0, 0, 0, 0, 0, 0, 1};
  // Doubles the 16 bytes to two equal labels. Setting the very last byte to 2 then turns the
  // second one into the second label of the text.
  Expected = Concat(Expected, Expected);
  Expected.back() = 2;
  EXPECT_EQ(HexOf(Collection), Hex(Expected));
  MDValuePtr Again = NewValue(T.LabelCollection);
  // Writes the collection's own text back and compares bytes, so the round trip is tested without
  // fixing how the label coder spells a label.
  Again->SetString(Collection->GetString());
  EXPECT_EQ(HexOf(Again), Hex(Expected));
}
