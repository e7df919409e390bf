// Raw, UUID, label and UMID coders: raw integers and hex text, both text forms of each
// identifier and their round trips, urn inputs, known labels shown by their detail, and values
// shorter than their coder expects.
#include <gtest/gtest.h>

#include "core/label.h"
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

// The OP1a header partition key, and its halves exchanged as a UUID field holds it.
const Bytes HeaderKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                         0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
// Bytes 8 to 15 of HeaderKey come first here and bytes 0 to 7 last, so the 06 that opens the label
// sits at byte 8. PlainUUID has 88 at that place, with its top bit set.
const Bytes HeaderKeySwapped = {0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00,
                                0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01};
const Bytes PlainUUID = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const char *const HeaderKeyText = "[060e2b34.0205.0101.0d010201.01020400]";
const char *const PlainUUIDText = "{00112233-4455-6677-8899-aabbccddeeff}";

} // namespace

// An integer is read big-endian from the front of the value, using the widest of 8, 4, 2 or 1
// bytes that fits. Surplus bytes are ignored, and an empty value reads as 0.
TEST(RawCoder, IntegersByLength) {
  const TestTypes &T = TestTypes::Get();
  ASSERT_EQ(T.Raw->Traits->Name(), "mxfcore::MDTraits_Raw");
  struct Row {
    Bytes In;
    Int32 Int;
    UInt32 UInt;
    Int64 Int64Value;
    UInt64 UInt64Value;
  };
  // A single FF gives 255 even when read as signed, while FF FE is sign-extended to -2. Three
  // bytes use the first two and five bytes use the first four. From eight bytes on, the 32-bit
  // getters return the low half: 00000002 FFFFFFFF reads as 0x2FFFFFFFF in 64 bits but as -1 from
  // GetInt.
  const Row Rows[] = {
      {{}, 0, 0, 0, 0},
      {{0xFF}, 255, 255, 255, 255},
      {{0xFF, 0xFE}, -2, 0xFFFE, -2, 0xFFFE},
      {{0xFF, 0xFE, 0x01}, -2, 0xFFFE, -2, 0xFFFE},
      {{0x00, 0x00, 0x00, 0x01, 0xFF}, 1, 1, 1, 1},
      {{0xFF, 0xFF, 0xFF, 0xFE}, -2, 0xFFFFFFFEu, -2, 0xFFFFFFFEu},
      {{0x80, 0, 0, 0, 0, 0, 0, 0x01}, 1, 1, INT64_MIN + 1, 0x8000000000000001u},
      {{0x00, 0, 0, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x77}, -1, 0xFFFFFFFFu, 0x2FFFFFFFF, 0x2FFFFFFFF},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(Hex(R.In));
    MDValuePtr Value = ValueWith(T.Raw, R.In);
    EXPECT_EQ(Value->GetInt(), R.Int);
    EXPECT_EQ(Value->GetUInt(), R.UInt);
    EXPECT_EQ(Value->GetInt64(), R.Int64Value);
    EXPECT_EQ(Value->GetUInt64(), R.UInt64Value);
    // The text shows every byte, including those that the integer getters passed over.
    EXPECT_EQ(Value->GetString(), Hex(R.In));
  }
}

// Each unbroken run of hex digits makes one byte and keeps its low eight bits, so 1FF becomes ff
// and 0a0b0c becomes 0c. Other characters separate runs and add no bytes of their own. The length
// of the value stays fixed: surplus runs are dropped and missing ones become zero.
TEST(RawCoder, TextFillsTheBytesTheValueHas) {
  const TestTypes &T = TestTypes::Get();
  struct Row {
    UInt32 Length;
    const char *Text;
    const char *Out;
  };
  const Row Rows[] = {
      {3, "1 22 333", "01 22 33"},
      {3, "ab", "ab 00 00"},
      {0, "12 34", ""},
      {2, "", "00 00"},
      {2, "x-1FF,zz 7", "ff 07"},
      {2, "0a0b0c 5 6", "0c 05"},
      {4, "123456789abcdef", "ef 00 00 00"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Text);
    // The 5A filling shows that bytes without text are really cleared: "ab" over three bytes must
    // give ab 00 00, not ab 5a 5a.
    MDValuePtr Value = ValueWith(T.Raw, Bytes(R.Length, 0x5A));
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), R.Out);
    if (R.Length) {
      EXPECT_EQ(Value->GetString(), R.Out);
    }
  }
}

TEST(RawCoder, IntegerSettersAreRefusedAndReadIsFlat) {
  const TestTypes &T = TestTypes::Get();
  MDValuePtr Value = ValueWith(T.Raw, {0x01, 0x02});
  {
    // Saw is given the unformatted message with its %s marks, while Messages holds the finished
    // text. Both are checked, so a change in either the wording or the arguments shows up.
    qmtest::DiagnosticRecorder Recorder;
    Value->SetInt(5);
    Value->SetUInt64(5);
    EXPECT_TRUE(Recorder.Saw("Called SetInt() on %s which has traits of %s and does not support SetInt()\n"));
    EXPECT_TRUE(Recorder.Saw("Called SetUInt64() on %s which has traits of %s and does not support SetUInt64()\n"));
    ASSERT_FALSE(Recorder.Messages().empty());
    EXPECT_EQ(Recorder.Messages().front(),
              "Called SetInt() on RAW which has traits of mxfcore::MDTraits_Raw and does not support SetInt()\n");
    // A refused setter must leave the old bytes as they were.
    EXPECT_EQ(HexOf(Value), "01 02");
  }

  struct Row {
    const char *Case;
    MDTypePtr Type;
    Bytes In;
    UInt32 Used;
    std::string Out;
  };
  // ReadValue returns the number of bytes it took. A UUID takes 16 of 20 and leaves four for
  // whatever follows. A label given four bytes reports 4 but still holds 16, the last twelve being
  // zero.
  const Row Rows[] = {
      {"raw takes every byte", T.Raw, {1, 2, 3}, 3, "01 02 03"},
      {"raw from nothing", T.Raw, {}, 0, ""},
      {"UUID from 20 bytes", T.UUID, Concat(PlainUUID, {1, 2, 3, 4}), 16, Hex(PlainUUID)},
      {"label from 4 bytes", T.Label, {6, 0x0E, 0x2B, 0x34}, 4, Hex(Concat({6, 0x0E, 0x2B, 0x34}, Bytes(12, 0)))},
      {"UMID from 32 bytes", T.UMID, Concat(HeaderKey, PlainUUID), 32, Hex(Concat(HeaderKey, PlainUUID))},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Read = NewValue(R.Type);
    EXPECT_EQ(Read->ReadValue(R.In.data(), static_cast<UInt32>(R.In.size())), R.Used);
    EXPECT_EQ(HexOf(Read), R.Out);
    // empty() is true although the value may hold bytes, so it speaks of child values and not of
    // data.
    EXPECT_TRUE(Read->empty());
  }
}

TEST(IdentifierCoders, NewValuesAreFlatZeroBlocks) {
  const TestTypes &T = TestTypes::Get();
  struct Row {
    MDTypePtr Type;
    const char *Coder;
    UInt32 Size;
  };
  const Row Rows[] = {
      {T.UUID, "mxfcore::MDTraits_UUID", 16},
      {T.Label, "mxfcore::MDTraits_Label", 16},
      {T.UMID, "mxfcore::MDTraits_UMID", 32},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Coder);
    EXPECT_EQ(R.Type->Traits->Name(), R.Coder);
    EXPECT_TRUE(R.Type->Traits->CodesWholeValue());
    // A new value already has its full size before anything is read into it, so its bytes can be
    // shown or set at once.
    MDValuePtr Value = NewValue(R.Type);
    EXPECT_TRUE(Value->empty());
    EXPECT_EQ(HexOf(Value), Hex(Bytes(R.Size, 0)));
  }
}

// Each row: bytes, the text GetString gives, and SetString of that text on a new value gives
// the bytes back.
TEST(IdentifierCoders, BothTextFormsReadBack) {
  const TestTypes &T = TestTypes::Get();
  // This is PlainUUID with its halves exchanged, the way a label field holds a UUID: 88 to FF
  // first, then 00 to 77.
  Bytes GuidInLabel = Concat(Bytes(PlainUUID.begin() + 8, PlainUUID.end()), Bytes(PlainUUID.begin(), PlainUUID.begin() + 8));
  // In the test label space, beyond any counter a test reaches.
  const Bytes UnknownLabel = {0x06, 0x0E, 0x2B, 0x34, 0x7F, 0x7F, 0x7F, 0x7F,
                              0x7E, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  // The row below expects the bracketed form. If this label were defined somewhere, its detail
  // would be shown instead and the row would fail for the wrong reason.
  ASSERT_FALSE(Label::FindByUL(UL(UnknownLabel.data())));
  // The first twelve bytes appear inside the brackets of the text, and the last four follow as
  // separate hex numbers, so the byte 13 here is printed as 13 and not as 19.
  const Bytes UmidHead = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                          0x01, 0x01, 0x0D, 0x20, 0x13, 0x00, 0x00, 0x00};
  Bytes UuidMaterial = PlainUUID;
  UuidMaterial[8] = 0x8A;
  struct Row {
    const char *Case;
    MDTypePtr Type;
    Bytes In;
    std::string Text;
  };
  const Row Rows[] = {
      {"UUID braced", T.UUID, PlainUUID, PlainUUIDText},
      {"UUID holding a label", T.UUID, HeaderKeySwapped, HeaderKeyText},
      {"UUID all zero", T.UUID, Bytes(16, 0), "[00000000.0000.0000.00000000.00000000]"},
      {"unknown label", T.Label, UnknownLabel, "[060e2b34.7f7f.7f7f.7e010203.04050607]"},
      {"label holding a UUID", T.Label, GuidInLabel, PlainUUIDText},
      {"UMID with a UUID material number", T.UMID, Concat(UmidHead, UuidMaterial),
       "[060a2b34.0101.0105.01010d20],13,00,00,00,{00112233-4455-6677-8a99-aabbccddeeff}"},
      {"UMID with a label material number", T.UMID, Concat(UmidHead, HeaderKeySwapped),
       "[060a2b34.0101.0105.01010d20],13,00,00,00," + std::string(HeaderKeyText)},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    MDValuePtr Value = ValueWith(R.Type, R.In);
    EXPECT_EQ(Value->GetString(), R.Text);
    // Reading back goes into a fresh zero value, so bytes left over from the first value can't
    // hide a part that the text failed to set.
    MDValuePtr Back = NewValue(R.Type);
    Back->SetString(R.Text);
    EXPECT_EQ(HexOf(Back), Hex(R.In));
  }
}

TEST(IdentifierCoders, TextInputs) {
  const TestTypes &T = TestTypes::Get();
  // The text 1.3.52 stands for the bytes 06 0E 2B 34, since 1.3 packs into 40 + 3 = 2B and 52 is
  // 34 in hex. The decimal numbers after it become one byte each, 13 giving 0D. Thirteen numbers
  // follow but twelve bytes remain, so the last 0 has no place.
  const Bytes Oid = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00};
  const Bytes OidSwapped = Concat(Bytes(Oid.begin() + 8, Oid.end()), Bytes(Oid.begin(), Oid.begin() + 8));
  const char *const OidText = "urn:oid:1.3.52.4.1.1.1.13.1.2.1.1.1.1.0.0";
  const Bytes PlainSwapped =
      Concat(Bytes(PlainUUID.begin() + 8, PlainUUID.end()), Bytes(PlainUUID.begin(), PlainUUID.begin() + 8));
  // Pads the expected bytes with zeros, because text that is too short must clear the rest of the
  // identifier.
  auto Leading = [](Bytes Head, size_t Size) {
    Head.resize(Size, 0);
    return Head;
  };
  struct Row {
    const char *Case;
    MDTypePtr Type;
    std::string Text;
    Bytes Out;
  };
  // Unlike the raw coder, these coders start a new byte after two digits, so decimal 123.7 gives
  // 12, 3, 7. The name in an unknown urn adds nothing, though "something" contains the hex digit
  // e. In the long row 252 spaces and "12 34" make 257 characters; the cut after 255 keeps "12 "
  // and loses 34.
  const Row Rows[] = {
      // UUID fields: label forms are stored with their halves exchanged.
      {"UUID urn:uuid", T.UUID, "urn:uuid:00112233-4455-6677-8899-aabbccddeeff", PlainUUID},
      {"UUID urn:x-ul", T.UUID, "urn:x-ul:060e2b34.0205.0101.0d010201.01020400", HeaderKeySwapped},
      {"UUID urn:ul", T.UUID, "urn:ul:060e2b34.0205.0101.0d010201.01020400", HeaderKeySwapped},
      {"UUID urn:smpte-ul", T.UUID, "urn:smpte-ul:060e2b34.0205.0101.0d010201.01020400", HeaderKeySwapped},
      {"UUID URN:SMPTE:UL in capitals", T.UUID, "URN:SMPTE:UL:060E2B34.0205.0101.0D010201.01020400",
       HeaderKeySwapped},
      {"UUID urn:oid of SMPTE", T.UUID, OidText, OidSwapped},
      {"UUID urn:oid elsewhere", T.UUID, "urn:oid:2.5.4.10", Leading({2, 5, 4, 10}, 16)},
      // Bytes have at most two digits, in decimal too.
      {"UUID decimal split", T.UUID, "urn:oid:123.7", Leading({12, 3, 7}, 16)},
      {"UUID short text", T.UUID, "12 3", Leading({0x12, 0x03}, 16)},
      {"UUID other urn", T.UUID, "urn:something:0102", Leading({1, 2}, 16)},
      // Label fields: UUID forms are stored with their halves exchanged.
      {"label urn:uuid", T.Label, "urn:uuid:00112233-4455-6677-8899-aabbccddeeff", PlainSwapped},
      {"label braces", T.Label, PlainUUIDText, PlainSwapped},
      {"label urn:x-ul", T.Label, "urn:x-ul:060e2b34.0205.0101.0d010201.01020400", HeaderKey},
      {"label urn:oid", T.Label, OidText, Oid},
      {"label urn:OID in capitals", T.Label, "URN:OID:1.3.52.4.1.1.1.13.1.2.1.1.1.1.0.0", Oid},
      // Only the first 255 characters are read.
      {"UUID long text", T.UUID, std::string(252, ' ') + "12 34", Leading({0x12}, 16)},
      {"UMID short text", T.UMID, "[060a2b34.0101", Leading({6, 0x0A, 0x2B, 0x34, 1, 1}, 32)},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    // Starts from 5A in each byte so that a byte which SetString leaves alone can't pass for a
    // zero.
    MDValuePtr Value = ValueWith(R.Type, Bytes(R.Type->Size, 0x5A));
    Value->SetString(R.Text);
    EXPECT_EQ(HexOf(Value), Hex(R.Out));
  }
}

TEST(LabelCoder, KnownLabelsShowTheirDetail) {
  const TestTypes &T = TestTypes::Get();
  ULPtr Known = qmtest::NewTestLabel();
  ULPtr KnownWithoutDetail = qmtest::NewTestLabel();
  ASSERT_TRUE(Label::Define("QmRawTestLabel", "Qm raw-coder test detail", Known));
  ASSERT_TRUE(Label::Define("QmRawTestLabelNoDetail", "", KnownWithoutDetail));

  MDValuePtr Value = ValueWith(T.Label, Bytes(Known->GetValue(), Known->GetValue() + 16));
  EXPECT_EQ(Value->GetString(), "Qm raw-coder test detail");
  // The detail is no text form: its letters a-f are read as digits.
  MDValuePtr Back = NewValue(T.Label);
  Back->SetString(Value->GetString());
  EXPECT_NE(HexOf(Back), HexOf(Value));

  // A known label with an empty detail gives empty text; it does not fall back to the bracketed
  // form.
  MDValuePtr Empty = ValueWith(T.Label, Bytes(KnownWithoutDetail->GetValue(), KnownWithoutDetail->GetValue() + 16));
  EXPECT_EQ(Empty->GetString(), "");

  // The UUID coder shows the same bytes as a label held in a UUID, not by its detail.
  MDValuePtr AsUUID = ValueWith(T.UUID, Bytes(Known->GetValue(), Known->GetValue() + 16));
  EXPECT_EQ(AsUUID->GetString().front(), '[');
}

// Values shorter than the identifier show their bytes as raw hex text and take text into the
// bytes they have, without reading or writing past them.
TEST(IdentifierCoders, ShortValuesFallBackToRawText) {
  const TestTypes &T = TestTypes::Get();
  struct Row {
    const char *Case;
    MDTypePtr Type;
    UInt32 Length;
  };
  const Row Rows[] = {
      {"UUID of 15", T.UUID, 15}, {"UUID of 1", T.UUID, 1},   {"label of 8", T.Label, 8},
      {"label of 0", T.Label, 0}, {"UMID of 31", T.UMID, 31}, {"UMID of 16", T.UMID, 16},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Case);
    Bytes In(R.Length);
    // The cast wraps the pattern for the longer values: at i = 16 the sum 0x100 is stored as 00,
    // and at i = 30 it is 0E.
    for (UInt32 i = 0; i < R.Length; i++) In[i] = static_cast<UInt8>(0xF0 + i);
    MDValuePtr Value = ValueWith(R.Type, In);
    EXPECT_EQ(Value->GetString(), Hex(In));
    // The text spells 36 bytes counting up from 01 to 24 hex, more than any row can hold, so each
    // value is filled to its end and the surplus is dropped. Runs such as 01020304 are still split
    // into pairs here, whereas the raw coder would make one byte of them.
    Value->SetString("[01020304.0506.0708.090a0b0c.0d0e0f10],11,12,13,14,{15161718-191a-1b1c-1d1e-1f2021222324}");
    Bytes Expected(R.Length);
    for (UInt32 i = 0; i < R.Length; i++) Expected[i] = static_cast<UInt8>(i + 1);
    EXPECT_EQ(HexOf(Value), Hex(Expected));
  }
}
