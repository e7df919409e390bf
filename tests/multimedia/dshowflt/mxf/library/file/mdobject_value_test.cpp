// Object values read from bytes and written back: keys and lengths, local sets, packs, batches
// and arrays, whole KLVs from files, and every header-metadata set of the real files.
#include "core/helper.h"
#include "core/mdotype.h"
#include "core/primer.h"
#include "file/mdobject.h"
#include "file/mxffile.h"

#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "fixtures.h"
#include "testtypes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using namespace mxfcore;
using qmtest::Bytes;
using qmtest::FromHex;

// Messages of the readers and writers.
const char *const MsgLengthField = "Not enough bytes for required length field in MDObject::ReadLength()\n";
// These texts are format strings, compared in unformatted form by the recorder's Saw. If the
// wording of a message changes in the readers or writers, it must change here too.
const char *const MsgBERTooLong = "Excessive BER length field in MDObject::ReadLength()\n";
const char *const MsgBER4GiB =
    "Excessive BER length field in MDObject::ReadLength() - Metadata objects are limited to 4Gb each\n";
const char *const MsgKey = "Not enough bytes for required key type in MDObject::ReadKey()\n";
const char *const MsgValue = "Not enough bytes for value for %s at 0x%s in %s\n";
const char *const MsgIncomplete = "Failed to read complete %s value at 0x%s in %s - specified length=%u, read=%u\n";
const char *const MsgExtra = "Extra bytes found parsing buffer in MDObject::ReadValue()\n";
const char *const MsgPackShort = "Not enough bytes in buffer for %s at 0x%s in %s\n";
const char *const MsgBatchTotal = "Malformed batch found in %s at 0x%s in %s - total bytes = %u\n";
const char *const MsgBatchSize =
    "Malformed batch found in %s at 0x%s in %s - item size = %u, count = %u, but bytes = %u\n";
const char *const MsgSmallItems =
    "Malformed batch found in %s at 0x%s in %s - item size = %u is smaller than the %u bytes of its parts\n";
const char *const MsgNoTypes = "Object %s at 0x%s in %s is a multiple, but has no contained types\n";
const char *const MsgPartial = "Multiple %s at 0x%s in %s does not contain an integer number of sub-items\n";
const char *const MsgMissingTag = "Metadata object with Tag \"%s\" doesn't exist in specified Primer\n";
const char *const MsgNoUL = "Call to WriteKey() for %s, but the UL is not known\n";
const char *const MsgKeySize = "Call to WriteKey() for %s, but 1 and 4 byte tags not currently supported\n";
const char *const MsgNoStaticTag =
    "Call to WriteKey() for %s, but no primer was given and the UL has no static local tag\n";
const char *const MsgMissingChild = "Pack %s is missing sub-item %s\n";
const char *const Msg4GiBObject = "Maximum read size on this platform is 4Gbytes - However, requested to read object "
                                  "%s at 0x%s which has size of 0x%s\n";
const char *const MsgShortFile = "Not enough data in file for object %s at 0x%s\n";

// Cases that expect no message are checked against this list, so a read message that is not listed
// here goes unnoticed by ExpectReported.
const char *const ReadFaults[] = {MsgLengthField, MsgBERTooLong, MsgBER4GiB, MsgKey,        MsgValue,
                                  MsgIncomplete,  MsgExtra,      MsgPackShort, MsgBatchTotal, MsgBatchSize,
                                  MsgNoTypes,     MsgPartial,    MsgMissingTag};

// Checks that the expected fault was reported (null: none of the read faults was).
void ExpectReported(const qmtest::DiagnosticRecorder &Recorder, const char *Expected) {
  // With an expected message only its presence is checked. Further messages from the same read do
  // not fail the case.
  if (Expected) {
    EXPECT_TRUE(Recorder.Saw(Expected)) << "missing: " << Expected;
    return;
  }
  for (const char *Fault : ReadFaults) EXPECT_FALSE(Recorder.Saw(Fault)) << "unexpected: " << Fault;
}

const char *const InstanceUIDLabel = "06 0E 2B 34 01 01 01 01 01 01 15 02 00 00 00 00";
const char *const TrackIDLabel = "06 0E 2B 34 01 01 01 02 01 07 01 01 00 00 00 00";
const char *const CompleteHeaderKey = "06 0E 2B 34 02 05 01 01 0D 01 02 01 01 02 04 00";
const char *const PartitionLabel = "06 0E 2B 34 02 06 01 01 0D 01 02 00 00 00 00 00";
const char *const KLVFillKey = "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00";

// Anything but 16 bytes of hex gives a default label, so the constructor is never handed a shorter
// buffer.
ULPtr Label(const std::string &Hex) {
  Bytes Raw = FromHex(Hex);
  return Raw.size() == 16 ? new UL(Raw.data()) : new UL();
}

MDOTypePtr ClassNamed(const std::string &Name) { return MDOType::FindInDefaultSpace(Name); }

// Every copy is followed by a blank, so the result can be joined directly with more hex text.
std::string Repeat(const std::string &Hex, int Times) {
  std::string Out;
  for (int i = 0; i < Times; i++) Out += Hex + " ";
  return Out;
}

// The names are joined in list order with duplicates kept, so one comparison checks which children
// exist, how many there are and their order.
std::string ChildNames(const MDObjectPtr &Object) {
  std::string Names;
  for (const auto &Entry : Object->Children) Names += (Names.empty() ? "" : ",") + Entry.second->Name;
  return Names;
}

std::string HexOf(const DataChunkPtr &Chunk) { return qmtest::Hex(Chunk->GetData(), static_cast<int>(Chunk->GetSize())); }

// A new object of the class, its value read from the bytes.
MDObjectPtr ReadAs(const MDOTypePtr &Class, const Bytes &In, UInt32 &Consumed, const PrimerPtr &Map = nullptr) {
  // The object is built from its class before the read. A pack therefore already has all its
  // children, which the read only fills, while sets, batches and arrays start empty and gain
  // children from the bytes.
  MDObjectPtr Object = new MDObject(Class);
  // Empty input is passed as a null pointer with size 0, so the readers must check the size before
  // touching the buffer.
  Consumed = Object->ReadValue(In.empty() ? nullptr : In.data(), static_cast<UInt32>(In.size()), Map);
  return Object;
}

// 104 bytes: a partition pack value with one essence container.
const std::string PartitionValue =
    "0001 0002 00000001 0000000000000000 0000000000000000 0000000000001234 0000000000000400 "
    "0000000000000000 00000000 0000000000000000 00000001 "
    "060e2b34 04010101 0d010201 01010900 00000001 00000010 060e2b34 04010103 0d010301 02040100";

// The first bytes of the partition pack value, as hexadecimal text.
std::string PartitionPrefix(size_t Count) {
  // A prefix of 20 bytes ends inside the fifth item, which takes bytes 16 to 23. A count above 104
  // would pad the value with zeros.
  Bytes Value = FromHex(PartitionValue);
  Value.resize(Count);
  return qmtest::Hex(Value);
}

class MDObjectValueTest : public qmtest::WithBuiltInDictionary {};

TEST_F(MDObjectValueTest, KeySizes) {
  // Formats are codes, not sizes: 3 stands for a 16-byte label, while 1, 2 and 4 happen to equal
  // their size. Codes outside the known ones give 0.
  const struct {
    Int32 Format;
    UInt32 Size;
  } Cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 16}, {4, 4}, {5, 0}, {-1, 0}};
  for (const auto &C : Cases) EXPECT_EQ(MDObject::ReadKey(C.Format), C.Size) << "format " << C.Format;
}

TEST_F(MDObjectValueTest, ReadLength) {
  // Format 3 is BER. A first byte below 0x80 is the length itself; otherwise its low seven bits
  // count the bytes that follow, so 82 01 00 is 256 and uses 3 bytes. Nine length bytes are
  // refused even if they spell 5, and so is a value that needs more than 32 bits. A failed read
  // gives length 0 and 0 bytes used.
  const struct {
    Int32 Format;
    const char *In;
    Int64 Length;
    UInt32 Used;
    const char *Message;
  } Cases[] = {
      {1, "05 ff", 5, 1, nullptr},
      {1, "", 0, 0, MsgLengthField},
      {2, "01 00 ff", 256, 2, nullptr},
      {2, "01", 0, 0, MsgLengthField},
      {4, "00 01 00 00", 65536, 4, nullptr},
      {4, "ff ff ff ff", 0xFFFFFFFFll, 4, nullptr},
      {4, "00 01 00", 0, 0, MsgLengthField},
      {3, "05", 5, 1, nullptr},
      {3, "7f", 127, 1, nullptr},
      {3, "82 01 00", 256, 3, nullptr},
      {3, "80", 0, 1, nullptr},
      {3, "84 ff ff ff ff", 0xFFFFFFFFll, 5, nullptr},
      {3, "88 00 00 00 00 ff ff ff ff", 0xFFFFFFFFll, 9, nullptr},
      {3, "89 00 00 00 00 00 00 00 00 05", 0, 0, MsgBERTooLong},
      {3, "ff", 0, 0, MsgLengthField}, // the field's size is checked first
      {3, "88 00 00 00 01 00 00 00 00", 0, 0, MsgBER4GiB},
      {3, "85 01 00 00 00 00", 0, 0, MsgBER4GiB},
      {3, "83 01 02", 0, 0, MsgLengthField},
      {3, "", 0, 0, MsgLengthField},
      {0, "05", 0, 0, nullptr},
      {7, "05", 0, 0, nullptr},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::to_string(C.Format) + ": " + C.In);
    Bytes In = FromHex(C.In);
    qmtest::DiagnosticRecorder Recorder;
    // The odd start value shows that the length is written in every case, also when the read fails
    // or the format is unknown.
    Int64 Length = -7;
    EXPECT_EQ(MDObject::ReadLength(C.Format, static_cast<UInt32>(In.size()), In.empty() ? nullptr : In.data(), Length),
              C.Used);
    EXPECT_EQ(Length, C.Length);
    ExpectReported(Recorder, C.Message);
    // Rows without a message must leave the recorder empty. This includes the unknown formats 0
    // and 7, which read nothing and say nothing.
    if (!C.Message) {
      EXPECT_TRUE(Recorder.Messages().empty());
    }
  }
}

TEST_F(MDObjectValueTest, WriteLength) {
  // Fixed-size fields saturate instead of wrapping: 300 in one byte becomes ff and 70000 in two
  // bytes becomes ff ff. For BER, BERSize is the whole field with its first byte, so 3 gives 82 01
  // 2c. Size 0 picks 4 bytes, or 8 once the length no longer fits in three, as with 0x1000000.
  const struct {
    Int32 Format;
    Int64 Length;
    UInt32 BERSize;
    const char *Out;
  } Cases[] = {
      {1, 5, 0, "05"},
      {1, 300, 0, "ff"},
      {2, 300, 0, "01 2c"},
      {2, 70000, 0, "ff ff"},
      {4, 70000, 0, "00 01 11 70"},
      {4, 0x100000000ll, 0, "ff ff ff ff"},
      {4, 0xFFFFFFFFll, 0, "ff ff ff ff"},
      {3, 300, 0, "83 00 01 2c"},
      {3, 300, 3, "82 01 2c"},
      {3, 5, 1, "05"},
      {3, 0x1000000, 0, "87 00 00 00 01 00 00 00"},
      {0, 300, 0, ""},
      {9, 300, 0, ""},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::to_string(C.Format) + ": " + std::to_string(C.Length));
    DataChunkPtr Out = new DataChunk();
    // The chunk already holds one byte, so the check covers both that the length is appended and
    // that the returned count leaves out what was there before.
    Out->AppendBytes(1, FromHex("aa").data());
    const std::string Expected = qmtest::Hex(FromHex(std::string("aa ") + C.Out));
    EXPECT_EQ(MDObject::WriteLength(Out, C.Length, C.Format, C.BERSize), FromHex(C.Out).size());
    EXPECT_EQ(HexOf(Out), Expected);
  }
}

TEST_F(MDObjectValueTest, WriteKey) {
  // The primer gives InstanceUID the tag 8001, unlike its static tag 3c0a, so the output shows
  // which primer was used.
  PrimerPtr Map = new Primer();
  Map->AddEntry(0x8001, *Label(InstanceUIDLabel));
  const struct {
    const char *Name;
    Int32 Format;
    bool WithLabel;
    bool WithPrimer;
    const char *Out;
    const char *Message;
  } Cases[] = {
      {"label", 3, true, true, InstanceUIDLabel, nullptr},
      {"tag of the primer", 2, true, true, "80 01", nullptr},
      {"static tag", 2, true, false, "3c 0a", nullptr},
      {"no label, tag", 2, false, true, "", MsgNoUL},
      {"no label, label", 3, false, true, "", MsgNoUL},
      {"one byte", 1, true, true, "", MsgKeySize},
      {"four bytes", 4, true, true, "", MsgKeySize},
      {"no key", 0, true, true, "", nullptr},
      // A label the dictionary gives no tag: a dynamic one only from the caller's primer.
      {"dynamic tag of the primer", 2, false, true, "ff ff", nullptr},
      {"no static tag, no primer", 2, false, false, "", MsgNoStaticTag},
  };
  // The size is taken before any key is written. The check at the end would reveal a dynamic tag
  // entered into the primer that the whole program shares.
  const size_t StaticEntries = MDOType::StaticPrimer()->size();
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    MDObjectPtr Item = new MDObject(ClassNamed("InterchangeObject/InstanceUID"));
    if (!C.WithLabel) Item->ObjectUL = nullptr;
    // Two rows need a label that has no static tag, so the item gets a new test label here.
    // Comparing the message by pointer works because the table holds the same constant.
    if (C.Out == std::string("ff ff") || C.Message == MsgNoStaticTag) Item->ObjectUL = qmtest::NewTestLabel();
    DataChunkPtr Out = new DataChunk();
    qmtest::DiagnosticRecorder Recorder;
    // The return value counts the bytes written. Each refused key must give 0 and leave the chunk
    // empty, so no half-written key remains.
    EXPECT_EQ(Item->WriteKey(Out, C.Format, C.WithPrimer ? Map : nullptr), FromHex(C.Out).size());
    EXPECT_EQ(HexOf(Out), qmtest::Hex(FromHex(C.Out)));
    if (C.Message) {
      EXPECT_TRUE(Recorder.Saw(C.Message));
    }
    if (!C.Message) {
      EXPECT_TRUE(Recorder.Messages().empty());
    }
  }
  // Writing never adds tags to the program-wide primer.
  EXPECT_EQ(MDOType::StaticPrimer()->size(), StaticEntries);
}

// Local sets with 2-byte tags and 2-byte lengths (the Preface).
TEST_F(MDObjectValueTest, LocalSets) {
  // The item takes 2 bytes of tag, 2 of length and 16 of value, so whatever follows it starts at
  // offset 20.
  const std::string Uid = "3c0a 0010 0102030405060708090a0b0c0d0e0f10";
  // Consumed counts what the reader could use. A lone byte of a second key is left over, which
  // gives 20, while a cut length field still counts its key, which gives 2. An item with length 0
  // makes no child. If an item says 4 bytes but its type takes 2, the reader reports it and goes
  // on behind the stated 4, so the next item is still found.
  const struct {
    const char *Name;
    std::string In;
    UInt32 Consumed;
    const char *Children;
    const char *Message;
  } Cases[] = {
      {"two items", Uid + " 3b05 0002 0103", 26, "InstanceUID,Version", nullptr},
      {"second key cut after one byte", Uid + " 3b", 20, "InstanceUID", MsgKey},
      {"zero-length item", "3c0a 0000 3b05 0002 0103", 10, "Version", nullptr},
      {"length beyond the set", "3b05 0010 0103", 6, "Version", MsgValue},
      {"item shorter than its length", "3b05 0004 0103 0405 3b07 0004 00000009", 16, "Version,ObjectModelVersion",
       MsgIncomplete},
      {"length field cut", "3b05 00", 2, "", MsgLengthField},
      {"unknown tag", "7f01 0002 abcd", 6, "Unknown 7f.01", nullptr},
      {"empty", "", 0, "", nullptr},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::DiagnosticRecorder Recorder;
    UInt32 Consumed = 0;
    MDObjectPtr Set = ReadAs(ClassNamed("Preface"), FromHex(C.In), Consumed);
    EXPECT_EQ(Consumed, C.Consumed);
    EXPECT_EQ(ChildNames(Set), C.Children);
    ExpectReported(Recorder, C.Message);
    // Reading clears the flag on the set and on its items, even where the read ended with a
    // message.
    EXPECT_FALSE(Set->IsModified);
    for (const auto &Entry : Set->Children) {
      EXPECT_EQ(Entry.second->ParentObject.GetPtr(), Set.GetPtr());
      // Each item has a 2-byte tag and a 2-byte length in front of its value.
      EXPECT_EQ(Entry.second->KeyLengthSize, 4u);
      EXPECT_FALSE(Entry.second->IsModified);
    }
  }

  UInt32 Consumed = 0;
  MDObjectPtr Set = ReadAs(ClassNamed("Preface"), FromHex(Uid + " 3b05 0002 0103"), Consumed);
  ASSERT_EQ(Set->Children.size(), 2u);
  EXPECT_EQ(Set->Children.front().second->Location, 0);
  // A child's Location is the place of its key within the set's value, here right behind the 20
  // bytes of the first item.
  EXPECT_EQ(Set->Children.back().second->Location, 20);
  EXPECT_EQ(Set->Children.back().second->GetUInt(), 0x0103u);
  EXPECT_EQ(Set->Children.back().second->LocalTag, 0x3B05);

  // The item that ran past the set keeps the bytes that were there.
  Set = ReadAs(ClassNamed("Preface"), FromHex("3b05 0010 0103"), Consumed);
  // The stated 16 bytes are cut to the 2 that are left, and those are enough for the whole
  // Version.
  EXPECT_EQ(Set->GetUIntByName("Version"), 0x0103u);
}

// Tags resolve through the primer given to the read, else the program-wide one.
// A set nested by value inside a set is passed over, however deep the file nests them: the
// reader never recurses on the file's say-so.
TEST_F(MDObjectValueTest, SetsInsideSetsAreSkipped) {
  MDOTypePtr Preface = ClassNamed("Preface");
  ASSERT_TRUE(Preface);
  PrimerPtr Map = new Primer();
  // Mapping tag 0001 to the label of the Preface itself lets each level of the input name another
  // Preface as its item.
  Map->AddEntry(0x0001, *Preface->TypeUL);
  // About 16000 levels of "00 01 LL LL" around an InstanceUID item.
  Bytes Value = FromHex(std::string("3c 0a 00 10 ") + Repeat("ab", 16));
  // The value grows from 20 bytes in steps of 4 as long as the length fits in two bytes. It stops
  // at 65532 bytes, which is 16378 levels.
  while (Value.size() + 4 <= 0xFFFF) {
    const UInt32 Length = static_cast<UInt32>(Value.size());
    Bytes Outer = {0x00, 0x01, static_cast<UInt8>(Length >> 8), static_cast<UInt8>(Length)};
    Outer.insert(Outer.end(), Value.begin(), Value.end());
    Value.swap(Outer);
  }
  qmtest::DiagnosticRecorder Recorder;
  MDObjectPtr Set = new MDObject(Preface);
  // The outermost item covers the whole value, so skipping it by its stated length consumes
  // everything in one step, whatever lies inside.
  EXPECT_EQ(Set->ReadValue(Value.data(), static_cast<UInt32>(Value.size()), Map), Value.size());
  EXPECT_TRUE(Set->Children.empty());
  EXPECT_TRUE(Recorder.Saw("Local set %s at 0x%s in %s holds the set %s by value; it is skipped\n"));
}

TEST_F(MDObjectValueTest, LocalSetWithPrimer) {
  PrimerPtr Map = new Primer();
  Map->AddEntry(0x8001, *Label(InstanceUIDLabel));
  qmtest::DiagnosticRecorder Recorder;
  UInt32 Consumed = 0;
  MDObjectPtr Set = ReadAs(ClassNamed("Preface"),
                           FromHex("8001 0010 0102030405060708090a0b0c0d0e0f10 3b05 0002 0103"), Consumed, Map);
  EXPECT_EQ(Consumed, 26u);
  EXPECT_EQ(ChildNames(Set), "InstanceUID,Version");
  // The child keeps the tag that stood in the bytes, 8001, and not the static tag of its class.
  EXPECT_EQ(Set->Children.front().second->LocalTag, 0x8001);
  EXPECT_TRUE(Recorder.Saw(MsgMissingTag)); // 3b05 is not in this primer

  // Written back through the same primer, the tags come back.
  DataChunkPtr Out = Set->SerialiseValue(Map);
  // The tag 3b05 comes back as well, although this primer has no entry for it.
  EXPECT_EQ(HexOf(Out), qmtest::Hex(FromHex("8001 0010 0102030405060708090a0b0c0d0e0f10 3b05 0002 0103")));
}

// 0xFFFF in a 2-byte length means "to the end of the set" for a batch only, and only when the
// set really goes on that far.
TEST_F(MDObjectValueTest, LengthFFFFRule) {
  const std::string Version = " 3b05 0002 0103";
  // The header announces 0x1004 = 4100 items of 16 bytes, which is 65600 bytes and more than a
  // 2-byte length can state. The ffff in the length field stands in for that.
  const std::string Containers = "3b0a ffff 00001004 00000010 " + Repeat("060e2b34040101030d01030102040100", 4100);
  // Here ffff is the true length: the item really holds 65535 bytes, and the reader must stop
  // exactly there.
  const std::string BigRaw = "7f01 ffff " + Repeat("5a", 0xFFFF);
  // In the first row the batch is offered its own bytes plus the 6 of the Version item, so its
  // size check reports a mismatch although the batch is complete. In the last two rows fewer than
  // 0xffff bytes remain, so the length is treated as running past the set and is cut to what is
  // there.
  const struct {
    const char *Name;
    std::string In;
    const char *Children;
    size_t FirstChildren; // children of the first item
    const char *Message;
  } Cases[] = {
      // The batch is offered the rest of the set and reads what its header gives.
      {"batch past 0xffff bytes", Containers + Version, "EssenceContainers,Version", 4100, MsgBatchSize},
      {"other item of 0xffff bytes", BigRaw + Version, "Unknown 7f.01,Version", 0, nullptr},
      {"batch, fewer bytes left", "3b0a ffff 00000002 00000010 " + Repeat("060e2b34040101030d01030102040100", 2),
       "EssenceContainers", 2, MsgValue},
      {"other item, fewer bytes left", "7f01 ffff 0102030405", "Unknown 7f.01", 0, MsgValue},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes In = FromHex(C.In);
    qmtest::DiagnosticRecorder Recorder;
    UInt32 Consumed = 0;
    MDObjectPtr Set = ReadAs(ClassNamed("Preface"), In, Consumed);
    // Consuming everything shows that the next item was found behind the bytes the batch really
    // used, 8 + 65600, and not behind 65535.
    EXPECT_EQ(Consumed, In.size());
    EXPECT_EQ(ChildNames(Set), C.Children);
    ASSERT_FALSE(Set->Children.empty());
    EXPECT_EQ(Set->Children.front().second->Children.size(), C.FirstChildren);
    ExpectReported(Recorder, C.Message);
    // The big batch uses less than the rest of the set it was offered, and this must not be
    // reported as an incomplete value.
    EXPECT_FALSE(Recorder.Saw(MsgIncomplete));
  }
  // The plain item read exactly 0xffff bytes, and the next item began behind them.
  UInt32 Consumed = 0;
  MDObjectPtr Set = ReadAs(ClassNamed("Preface"), FromHex(BigRaw + Version), Consumed);
  EXPECT_EQ(Set->Children.front().second->GetValueData()->GetSize(), 0xFFFFu);
  // The second item starts behind 4 bytes of tag and length and the 65535 value bytes, at 65539.
  EXPECT_EQ(Set->Children.back().second->Location, 4 + 0xFFFF);
  EXPECT_EQ(Set->GetUIntByName("Version"), 0x0103u);
}

// Sets of other key formats: 16-byte labels make each child from its label; 1- and 4-byte keys
// and sets without key size cannot be read.
TEST_F(MDObjectValueTest, SetKeyFormats) {
  // This class is put together by hand with 16-byte labels as keys and BER lengths, where the
  // Preface uses 2-byte tags and lengths.
  MDOTypePtr Labelled = new MDOType(ContainerSet, "", "LabelKeyedSet", "", nullptr, FormatLabel, FormatBER, 0, 0, 0);
  Labelled->TypeUL = qmtest::NewTestLabel();
  const std::string In = std::string(InstanceUIDLabel) + " 10 0102030405060708090a0b0c0d0e0f10 " + TrackIDLabel +
                         " 04 00000003";
  UInt32 Consumed = 0;
  MDObjectPtr Set = ReadAs(Labelled, FromHex(In), Consumed);
  EXPECT_EQ(Consumed, FromHex(In).size());
  EXPECT_EQ(ChildNames(Set), "InstanceUID,TrackID");
  MDObjectPtr Track = Set->Children.back().second;
  EXPECT_EQ(Track->KeyLengthSize, 17u);
  // The first item takes 16 bytes of label, 1 of length and 16 of value, so the second starts at
  // 33.
  EXPECT_EQ(Track->Location, 33);
  EXPECT_EQ(Track->LocalTag, 0);
  EXPECT_EQ(Track->GetUInt(), 3u);
  // Written back with the same label keys; the BER lengths take their automatic size.
  EXPECT_EQ(HexOf(Set->SerialiseValue()),
            qmtest::Hex(FromHex(std::string(InstanceUIDLabel) + " 83000010 0102030405060708090a0b0c0d0e0f10 " +
                                TrackIDLabel + " 83000004 00000003")));

  for (Int32 Format : {FormatOneByte, FormatFourBytes, FormatNone}) {
    SCOPED_TRACE(Format);
    MDOTypePtr Odd = new MDOType(ContainerSet, "", "OddKeyedSet", "", nullptr, Format, FormatOneByte, 0, 0, 0);
    Odd->TypeUL = qmtest::NewTestLabel();
    MDObjectPtr Object = ReadAs(Odd, FromHex("01020304 02 abcd"), Consumed);
    // Nothing is consumed, not even the first key, so a caller sees from the 0 that the set was
    // not read.
    EXPECT_EQ(Consumed, 0u);
    EXPECT_TRUE(Object->Children.empty());
  }
}

// Fixed packs read their children in class order, each as long as its type needs.
TEST_F(MDObjectValueTest, FixedPacks) {
  // The last item starts at 80 and takes 8 bytes of batch header and 16 for its one container, 104
  // in all. Bytes behind that are reported but not consumed. A pack that ends early consumes what
  // there is and reports the item it could not fill.
  const struct {
    const char *Name;
    std::string In;
    UInt32 Consumed;
    size_t ContainerCount;
    const char *Message;
  } Cases[] = {
      {"whole pack", PartitionValue, 104, 1, nullptr},
      {"extra bytes", PartitionValue + " ffff", 104, 1, MsgExtra},
      {"cut in the fifth item", PartitionPrefix(20), 20, 0, MsgPackShort},
      {"nothing", "", 0, 0, MsgPackShort},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::DiagnosticRecorder Recorder;
    UInt32 Consumed = 0;
    MDObjectPtr Pack = ReadAs(ClassNamed("ClosedCompleteHeader"), FromHex(C.In), Consumed);
    EXPECT_EQ(Consumed, C.Consumed);
    // All 13 children exist even after a failed read, since they come from the class. Their
    // presence does not tell that they were read.
    EXPECT_EQ(Pack->Children.size(), 13u);
    EXPECT_EQ(Pack->ChildByName("EssenceContainers")->Children.size(), C.ContainerCount);
    ExpectReported(Recorder, C.Message);
  }

  UInt32 Consumed = 0;
  MDObjectPtr Pack = ReadAs(ClassNamed("ClosedCompleteHeader"), FromHex(PartitionValue), Consumed);
  EXPECT_EQ(Pack->GetUIntByName("MajorVersion"), 1u);
  EXPECT_EQ(Pack->GetUIntByName("KAGSize"), 1u);
  EXPECT_EQ(Pack->ChildByName("FooterPartition")->GetUInt64Value(), 0x1234u);
  EXPECT_EQ(Pack->ChildByName("HeaderByteCount")->GetUInt64Value(), 0x400u);
  EXPECT_EQ(Pack->GetUIntByName("BodySID"), 1u);
  // Each offset is the sum of the sizes before it: 2, 2, 4, then five items of 8, and so on up to
  // the batch at 80. Changing the order or size of a child in the dictionary breaks this row.
  const Int64 Offsets[] = {0, 2, 4, 8, 16, 24, 32, 40, 48, 52, 60, 64, 80};
  int i = 0;
  for (const auto &Entry : Pack->Children) {
    EXPECT_EQ(Entry.second->Location, Offsets[i++]) << Entry.second->Name;
    EXPECT_EQ(Entry.second->ParentObject.GetPtr(), Pack.GetPtr());
    // Children of a fixed pack have neither key nor length in front, so their value starts at
    // their Location.
    EXPECT_EQ(Entry.second->KeyLengthSize, 0u);
  }
}

// Packs with a length field in front of every child.
TEST_F(MDObjectValueTest, PacksWithLengthFields) {
  // No key and a 2-byte length make a pack whose children still come in class order, but each
  // states its own size.
  MDOTypePtr Class = new MDOType(ContainerPack, "", "LengthPack", "", nullptr, FormatNone, FormatTwoBytes, 0, 0, 0);
  Class->TypeUL = qmtest::NewTestLabel();
  Class->InsertChild(ClassNamed("PartitionMetadata/MajorVersion"));
  Class->InsertChild(ClassNamed("PartitionMetadata/KAGSize"));
  Class->InsertChild(ClassNamed("PartitionMetadata/BodySID"));
  // In the row "length beyond the pack" KAGSize states 8 bytes but only 02 01 remain. It takes
  // these as its low bytes and becomes 0x201. The children behind it keep their defaults.
  const struct {
    const char *Name;
    const char *In;
    UInt32 Consumed;
    UInt32 Major, KAG, Body;
    const char *Message;
  } Cases[] = {
      {"all children", "0002 0007 0004 00000200 0004 00000003", 16, 7, 0x200, 3, nullptr},
      {"zero length", "0002 0007 0000 0004 00000003", 12, 7, 0, 3, nullptr},
      {"length beyond the pack", "0002 0007 0008 0201", 8, 7, 0x201, 0, MsgValue},
      {"cut after two", "0002 0007 0004 00000200", 10, 7, 0x200, 0, MsgPackShort},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::DiagnosticRecorder Recorder;
    UInt32 Consumed = 0;
    MDObjectPtr Pack = ReadAs(Class, FromHex(C.In), Consumed);
    EXPECT_EQ(Consumed, C.Consumed);
    EXPECT_EQ(Pack->GetUIntByName("MajorVersion"), C.Major);
    EXPECT_EQ(Pack->GetUIntByName("KAGSize"), C.KAG);
    EXPECT_EQ(Pack->GetUIntByName("BodySID"), C.Body);
    ExpectReported(Recorder, C.Message);
    // A length of 0 counts as read, so the flag is cleared although no value bytes came.
    if (std::string(C.Name) == "zero length") {
      EXPECT_FALSE(Pack->ChildByName("KAGSize")->IsModified);
    }
    // The child that the bytes never reached keeps the flag from its construction. This is how it
    // differs from one that was read as 0.
    if (std::string(C.Name) == "cut after two") {
      EXPECT_TRUE(Pack->ChildByName("BodySID")->IsModified);
    }
    // A child's position is that of its length field.
    EXPECT_EQ(Pack->ChildByName("KAGSize")->Location, 4);
  }

  MDOTypePtr Empty = new MDOType(ContainerPack, "", "EmptyPack", "", nullptr, FormatNone, FormatNone, 0, 0, 0);
  Empty->TypeUL = qmtest::NewTestLabel();
  qmtest::DiagnosticRecorder Recorder;
  UInt32 Consumed = 9;
  ReadAs(Empty, FromHex("0102"), Consumed);
  // A pack without children cannot take bytes, so both input bytes are left over and reported.
  EXPECT_EQ(Consumed, 0u);
  EXPECT_TRUE(Recorder.Saw(MsgExtra));
}

// Batch headers, counts and item sizes from the file, hostile ones included: every one ends at
// once with no more children than the bytes back.
TEST_F(MDObjectValueTest, BatchHeaders) {
  // One delta entry has parts of 1, 1 and 4 bytes. Three items of ten over 25 bytes leave room for
  // 2 whole items, so 6 children are made. Consumed counts what the parts took, 8 + 2 * 6 = 20,
  // and not the stated item size. 80000000 times 2 would be 0 in 32 bits, so the product has to be
  // formed in a wider type to be noticed as wrong.
  const struct {
    const char *Name;
    std::string In;
    UInt32 Consumed;
    size_t Children;
    const char *Message;
  } Cases[] = {
      {"two items of six", "00000002 00000006 ff 01 00000010 00 02 00000020", 20, 6, nullptr},
      {"under four bytes", "000000", 3, 0, MsgBatchTotal},
      {"four to seven bytes", "00000005 0000", 6, 0, MsgBatchTotal},
      {"three of ten over 25 bytes", "00000003 0000000a " + Repeat("11", 25), 20, 6, MsgBatchSize},
      {"count 0", "00000000 00000006", 8, 0, nullptr},
      {"count 0, bytes behind", "00000000 00000006 010203", 8, 0, MsgBatchSize},
      // Items shorter than the 6 bytes of a delta entry would make objects by the thousand from a
      // few bytes.
      {"product wraps in 32 bits", "80000000 00000002 " + Repeat("22", 12), 8, 0, MsgBatchSize},
      {"items smaller than their parts", "00000004 00000002 " + Repeat("22", 8), 8, 0, MsgSmallItems},
      {"one byte a part", "00000004 00000003 " + Repeat("22", 12), 8, 0, MsgSmallItems},
      {"one byte short of its parts", "00000004 00000005 " + Repeat("22", 20), 8, 0, MsgSmallItems},
      {"items as small as their parts", "00000004 00000006 " + Repeat("22", 24), 32, 12, nullptr},
      {"largest count and size", "ffffffff ffffffff " + Repeat("33", 12), 8, 0, MsgBatchSize},
      {"item size 0, bytes behind", "00100000 00000000 " + Repeat("44", 12), 8, 0, MsgBatchSize},
      {"item size 0, nothing behind", "ffffffff 00000000", 8, 0, nullptr},
      {"items larger than their children", "00000001 00000100 " + Repeat("55", 0x100), 14, 3, nullptr},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::DiagnosticRecorder Recorder;
    UInt32 Consumed = 0;
    MDObjectPtr Batch = ReadAs(ClassNamed("IndexTableSegment/DeltaEntryArray"), FromHex(C.In), Consumed);
    EXPECT_EQ(Consumed, C.Consumed);
    // The count of children is bounded by the bytes present and not by the header, so ffffffff
    // items of size ffffffff over 12 bytes make none.
    EXPECT_EQ(Batch->Children.size(), C.Children);
    ExpectReported(Recorder, C.Message);
  }

  UInt32 Consumed = 0;
  MDObjectPtr Batch =
      ReadAs(ClassNamed("IndexTableSegment/DeltaEntryArray"), FromHex(Cases[0].In), Consumed);
  EXPECT_EQ(ChildNames(Batch), "PosTableIndex,Slice,ElementDelta,PosTableIndex,Slice,ElementDelta");
  // The first item starts behind the 8 bytes of count and item size, the second 6 bytes later.
  const Int64 Offsets[] = {8, 9, 10, 14, 15, 16};
  // The first part is signed, so its byte ff reads as -1.
  const Int32 Values[] = {-1, 1, 0x10, 0, 2, 0x20};
  int i = 0;
  for (const auto &Entry : Batch->Children) {
    EXPECT_EQ(Entry.second->Location, Offsets[i]);
    EXPECT_EQ(Entry.second->Value->GetInt(), Values[i]);
    EXPECT_EQ(Entry.second->ParentObject.GetPtr(), Batch.GetPtr());
    i++;
  }
  // Written back: count and item size come from the children.
  EXPECT_EQ(HexOf(Batch->WriteToChunk()).substr(16 * 3), qmtest::Hex(FromHex("83 000014" + Cases[0].In)));
  // This input stated 3 items of 10 bytes. What is written is 2 items of 6, so a damaged header is
  // not carried over into the output.
  Batch = ReadAs(ClassNamed("IndexTableSegment/DeltaEntryArray"), FromHex(Cases[3].In), Consumed);
  EXPECT_EQ(HexOf(Batch->WriteToChunk()).substr(16 * 3),
            qmtest::Hex(FromHex("83 000014 00000002 00000006 111111111111 111111111111")));
}

// Arrays read items until their bytes end; RandomIndexMetadata keeps its last four bytes for Length.
TEST_F(MDObjectValueTest, Arrays) {
  // In the second row the array is offered 13 bytes: one entry of 12, and one byte that still
  // makes a BodySID before the input runs out. Length is right all the same, because its four
  // bytes are set aside before the array reads.
  const struct {
    const char *Name;
    const char *In;
    UInt32 Consumed;
    const char *Array;
    UInt32 Length;
    const char *Message;
  } Cases[] = {
      {"two partitions", "00000000 0000000000000000 00000001 0000000000001000 0000002c", 28,
       "BodySID,ByteOffset,BodySID,ByteOffset", 0x2c, nullptr},
      {"one byte over", "00000001 0000000000001000 07 0000001d", 17, "BodySID,ByteOffset,BodySID", 0x1d, MsgPartial},
      {"length alone", "00000011", 4, "", 0x11, nullptr},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::DiagnosticRecorder Recorder;
    UInt32 Consumed = 0;
    MDObjectPtr Pack = ReadAs(ClassNamed("RandomIndexMetadata"), FromHex(C.In), Consumed);
    EXPECT_EQ(Consumed, C.Consumed);
    MDObjectPtr Array = Pack->ChildByName("PartitionArray");
    ASSERT_TRUE(Array);
    EXPECT_EQ(ChildNames(Array), C.Array);
    EXPECT_EQ(Pack->GetUIntByName("Length"), C.Length);
    ExpectReported(Recorder, C.Message);
  }

  // A child that reads nothing ends the array at once; no child class: nothing to read.
  MDOTypePtr Hollow = new MDOType(ContainerPack, "", "HollowPack", "", nullptr, FormatNone, FormatNone, 0, 0, 0);
  Hollow->TypeUL = qmtest::NewTestLabel();
  MDOTypePtr Stuck = new MDOType(ContainerArray, "", "StuckArray", "", nullptr, FormatNone, FormatNone, 0, 0, 0);
  Stuck->TypeUL = qmtest::NewTestLabel();
  // Hollow has no children and so reads nothing. Without a stop after a read of 0 bytes, the array
  // would go on making children from the same place without end.
  Stuck->InsertChild(Hollow);
  MDOTypePtr Bare = new MDOType(ContainerArray, "", "BareArray", "", nullptr, FormatNone, FormatNone, 0, 0, 0);
  Bare->TypeUL = qmtest::NewTestLabel();
  const Bytes Some = FromHex(Repeat("01", 64));
  qmtest::DiagnosticRecorder Recorder;
  UInt32 Consumed = 9;
  MDObjectPtr Array = ReadAs(Stuck, Some, Consumed);
  EXPECT_EQ(Consumed, 0u);
  // The child whose read took nothing stays in the list, so the array has one child although
  // nothing was consumed.
  EXPECT_EQ(Array->Children.size(), 1u);
  Array = ReadAs(Bare, Some, Consumed);
  EXPECT_EQ(Consumed, 0u);
  EXPECT_TRUE(Recorder.Saw(MsgNoTypes));
  Array = ReadAs(ClassNamed("RandomIndexMetadata/PartitionArray"), Bytes(), Consumed);
  EXPECT_EQ(Consumed, 0u);
  EXPECT_TRUE(Array->Children.empty());
}

// Index entries have six child classes; the slice offsets take 4 x SliceCount bytes of each,
// never more than the item holds.
TEST_F(MDObjectValueTest, IndexEntriesWithSlices) {
  // The length 0x26 is 38: a header of 8 and two entries of 15. Each entry has three single bytes,
  // one value of 8 bytes and 4 bytes that go to the slice offsets or to the position table.
  const std::string Entries = "3f0a 0026 00000002 0000000f "
                              "00 00 c0 0000000000000000 00000100 "
                              "01 ff 22 0000000000002000 00000200";
  // The slice count stands in front of the entries, so it is known when they are read. The value
  // c8 asks for 200 * 4 bytes, but only 4 are left in the entry, so one slice is made. Without a
  // count the slices take nothing and the same 4 bytes become one entry of the position table.
  const struct {
    const char *Name;
    std::string SliceCount;
    size_t Slices;
    size_t PosTables;
  } Cases[] = {
      {"one slice", "3f08 0001 01 ", 1, 0},
      {"hostile slice count", "3f08 0001 c8 ", 1, 0},
      {"no slice count", "", 0, 1},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes In = FromHex(C.SliceCount + Entries);
    qmtest::DiagnosticRecorder Recorder;
    UInt32 Consumed = 0;
    MDObjectPtr Segment = ReadAs(ClassNamed("IndexTableSegment"), In, Consumed);
    EXPECT_EQ(Consumed, In.size());
    MDObjectPtr Batch = Segment->ChildByName("IndexEntryArray");
    ASSERT_TRUE(Batch);
    // Two entries give six children each, and the two arrays count as children even when they are
    // empty.
    ASSERT_EQ(Batch->Children.size(), 12u);
    ExpectReported(Recorder, nullptr);
    int i = 0;
    for (const auto &Entry : Batch->Children) {
      // The children of all entries stand in one flat list, so the remainder by 6 tells the part:
      // 4 is the slice offsets and 5 the position table.
      if (i % 6 == 4) {
        EXPECT_EQ(Entry.second->PathName(), "IndexTableSegment/IndexEntryArray/SliceOffsetArray");
        EXPECT_EQ(Entry.second->Children.size(), C.Slices);
      }
      if (i % 6 == 5) {
        EXPECT_EQ(Entry.second->Children.size(), C.PosTables);
      }
      i++;
    }
    // The last child is the position table of the second entry. If it is empty it sits at the very
    // end, 8 + 15 + 15 = 38; with one entry of 4 bytes it starts at 34.
    EXPECT_EQ(Batch->Children.back().second->Location, 8 + 15 + 15 - 4 * static_cast<Int64>(C.PosTables));
    if (!C.Slices) continue;
    // The whole item comes back.
    DataChunkPtr Out = new DataChunk();
    // Writing with the segment as owner gives the batch the 2-byte tag and length that the segment
    // uses for its items. With null it would get its full label and a BER length instead.
    Batch->WriteKLV(Out, Segment);
    EXPECT_EQ(HexOf(Out), qmtest::Hex(FromHex(Entries)));
  }
}

// Whole KLVs written back: the pack's children in class order, a missing one left out.
TEST_F(MDObjectValueTest, WritingPacks) {
  const std::string Key = CompleteHeaderKey;
  UInt32 Consumed = 0;
  MDObjectPtr Pack = ReadAs(ClassNamed("ClosedCompleteHeader"), FromHex(PartitionValue), Consumed);
  DataChunkPtr Whole = Pack->WriteToChunk();
  EXPECT_EQ(HexOf(Whole), qmtest::Hex(FromHex(Key + " 83 000068 " + PartitionValue)));
  // The second argument is the size of the whole length field, so 9 gives 88 followed by eight
  // bytes.
  EXPECT_EQ(HexOf(Pack->WriteToChunk(nullptr, 9)), qmtest::Hex(FromHex(Key + " 88 0000000000000068 " + PartitionValue)));

  // A pack without a child reports it and writes the others.
  for (auto It = Pack->Children.begin(); It != Pack->Children.end(); ++It)
    if (It->second->Name == "KAGSize") {
      // Erasing makes the iterator invalid, so the loop must end here and not step on.
      Pack->Children.erase(It);
      break;
    }
  qmtest::DiagnosticRecorder Recorder;
  DataChunkPtr Out = new DataChunk();
  // The label takes 16 bytes, the BER length 4 and the value 104 - 4 = 100. The length field
  // states the bytes really written, not the full size of the class.
  EXPECT_EQ(Pack->WriteKLV(Out, nullptr), 16u + 4u + 100u);
  EXPECT_TRUE(Recorder.Saw(MsgMissingChild));
  ASSERT_FALSE(Recorder.Messages().empty());
  EXPECT_EQ(Recorder.Messages().back(), "Pack ClosedCompleteHeader is missing sub-item KAGSize\n");
  // The cut works on characters of the text: the first 10 are "0001 0002 " and the next 9 are
  // KAGSize with its blank.
  const std::string Value = PartitionValue.substr(0, 10) + PartitionValue.substr(19);
  EXPECT_EQ(HexOf(Out), qmtest::Hex(FromHex(Key + " 83 000064 " + Value)));

  // A pack made from its class: an empty batch still gives the size of one item.
  MDObjectPtr Fresh = new MDObject(ClassNamed("ClosedCompleteHeader"));
  DataChunkPtr FreshBytes = Fresh->SerialiseValue();
  // The fixed items take 80 bytes and the empty batch still writes its header of 8. Its count is 0
  // and its item size 0x10, the 16 bytes of one label.
  ASSERT_EQ(FreshBytes->GetSize(), 88u);
  EXPECT_EQ(qmtest::Hex(FreshBytes->GetData(), 4), "00 01 00 02");
  EXPECT_EQ(qmtest::Hex(FreshBytes->GetData() + 80, 8), "00 00 00 00 00 00 00 10");

  // An item: its value bytes behind the key and length.
  MDObjectPtr Item = new MDObject(ClassNamed("GenericTrack/TrackID"));
  Item->Value->SetUInt(5);
  EXPECT_EQ(HexOf(Item->WriteToChunk()), qmtest::Hex(FromHex(std::string(TrackIDLabel) + " 83 000004 00000005")));
  // SerialiseValue gives the value alone, without the key and length that WriteToChunk puts in
  // front.
  EXPECT_EQ(HexOf(Item->SerialiseValue()), "00 00 00 05");
}

// ReadObjectFromFile over memory files: whole, empty, cut and oversized KLVs.
TEST_F(MDObjectValueTest, ReadObjectFromFile) {
  const std::string Key = CompleteHeaderKey;
  // Length 0, a cut length field and a value of 4 GiB still give an object made from its key, but
  // one without file source. For the 4 GiB object the position moves behind the stated value, 3 +
  // 25 + 0x100000000, even though the file ends long before. A value that the file cuts short is
  // read as far as it goes.
  const struct {
    const char *Name;
    std::string In;
    bool Made;
    bool Read;      // has a file source and its value read
    UInt32 KeyAndLength;
    Position After; // position behind the read (from 3, where every case starts)
    const char *Message;
  } Cases[] = {
      {"whole pack", Key + " 83 000068 " + PartitionValue + " ffff", true, true, 20, 3 + 20 + 104, nullptr},
      {"no key", "060e2b34 0205", false, false, 0, 3 + 6, nullptr},
      {"zero length", Key + " 00", true, false, 0, 3 + 17, nullptr},
      {"cut length", Key + " 83 00", true, false, 0, 3 + 18, nullptr},
      {"4 GiB", Key + " 88 0000000100000000 0102", true, false, 0, 3 + 25 + 0x100000000ll, Msg4GiBObject},
      {"value cut short", Key + " 83 000068 " + PartitionPrefix(40), true, true, 20, 3 + 20 + 40, MsgShortFile},
      {"length far beyond the file", Key + " 84 7fffffff 0001", true, true, 21, 3 + 21 + 2, MsgShortFile},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Three bytes in front move the start to 3, so a Location of 3 cannot be confused with the 0
    // of an object without source.
    Bytes In = FromHex("aabbcc " + C.In);
    DataChunkPtr Memory = new DataChunk();
    Memory->AppendBytes(static_cast<UInt32>(In.size()), In.data());
    MXFFilePtr File = new MXFFile();
    ASSERT_TRUE(File->OpenMemoryBuffer(Memory));
    File->Seek(3);
    qmtest::DiagnosticRecorder Recorder;
    MDObjectPtr Object = File->ReadObject();
    EXPECT_EQ(File->Tell(), C.After);
    if (C.Message) {
      EXPECT_TRUE(Recorder.Saw(C.Message));
    }
    EXPECT_EQ(Object.IsNull(), !C.Made);
    // Without a complete key there is no object, and the checks below would follow a null pointer.
    if (!Object) continue;
    EXPECT_EQ(Object->Name, "ClosedCompleteHeader");
    EXPECT_EQ(Object->Children.size(), 13u);
    EXPECT_EQ(Object->File.GetPtr() == File.GetPtr(), C.Read);
    EXPECT_EQ(Object->BuiltInMemory, !C.Read);
    EXPECT_EQ(Object->Location, C.Read ? 3 : 0);
    EXPECT_EQ(Object->KeyLengthSize, C.KeyAndLength);
    if (C.Read) {
      EXPECT_FALSE(Object->IsModified);
      // Even the shortest value that is read holds the two bytes of MajorVersion. In the rows
      // without a read the 1 comes from the class default and is not checked here.
      EXPECT_EQ(Object->GetUIntByName("MajorVersion", 9), 1u);
      // MajorVersion is the first child, at 0 in the value, so its position is that of the pack
      // plus key and length: 3 + 20 = 0x17, or 0x18 where the length field has 5 bytes.
      EXPECT_EQ(Object->ChildByName("MajorVersion")->SourceLocationText(),
                "0x" + Int64ToHexText(3 + C.KeyAndLength, 8) + " in file \"Memory File\"");
    }
  }
}

// ffprobe writes labels as 060e2b34.04010101.0d010201.01010900.
std::string DigitsOnly(const std::string &Text) {
  // Dropping separators and letter case lets the dotted form be compared with the blank-separated
  // hex of the tests.
  std::string Digits;
  for (char c : Text)
    if (std::isxdigit(static_cast<unsigned char>(c))) Digits += static_cast<char>(std::tolower(c));
  return Digits;
}

// Byte 7 is left out of the comparison, so fill written with another label version is also
// recognised.
bool IsFill(const ULPtr &Key) {
  // Any version byte.
  Bytes Fill = FromHex(KLVFillKey);
  for (int i = 0; i < 16; i++)
    if (i != 7 && Key->GetValue()[i] != Fill[i]) return false;
  return true;
}

class FixtureObjects : public MDObjectValueTest, public ::testing::WithParamInterface<std::string> {};

// The header partition pack, the primer and every header-metadata set of each real file: known
// classes, items as the bytes say, and written back byte for byte.
TEST_P(FixtureObjects, HeaderMetadataReadsAndWritesBack) {
  const std::string Base = GetParam();
  // The raw bytes serve as an independent source: expected values are picked from them at fixed
  // offsets and not through the object reader.
  std::vector<uint8_t> Raw = qmtest::ReadFixtureBytes(Base + ".mxf");
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  // File positions here count from the end of the run-in, so the raw pointer starts there too.
  // Without this shift each comparison would be off by RunInSize.
  const UInt8 *Bytes0 = Raw.data() + File->RunInSize;
  const size_t Size = Raw.size() - File->RunInSize;

  MDObjectPtr Partition = File->ReadObject();
  ASSERT_TRUE(Partition);
  EXPECT_TRUE(Partition->IsTypeOrDerived(*Label(PartitionLabel)));
  EXPECT_EQ(Partition->Location, 0);
  const UInt32 PackStart = Partition->KeyLengthSize;
  // The 88 bytes cover the fixed items and the header of the container batch, which is as far as
  // the direct reads below go.
  ASSERT_GE(Size, PackStart + 88u);
  const UInt8 *Pack = Bytes0 + PackStart;
  EXPECT_EQ(Partition->GetUIntByName("MajorVersion"), GetBigEndian(Pack, 2));
  EXPECT_EQ(Partition->GetUIntByName("KAGSize"), GetU32BE(Pack + 4));
  EXPECT_EQ(Partition->ChildByName("FooterPartition")->GetUInt64Value(), GetU64BE(Pack + 24));
  const UInt64 HeaderBytes = GetU64BE(Pack + 32);
  EXPECT_EQ(Partition->ChildByName("HeaderByteCount")->GetUInt64Value(), HeaderBytes);
  EXPECT_EQ(Partition->GetUIntByName("IndexSID"), GetU32BE(Pack + 48));
  EXPECT_EQ(Partition->GetUIntByName("BodySID"), GetU32BE(Pack + 60));
  MDObjectPtr Pattern = Partition->ChildByName("OperationalPattern");
  ASSERT_TRUE(Pattern);
  DataChunkPtr PatternBytes = Pattern->GetValueData();
  ASSERT_EQ(PatternBytes->GetSize(), 16u);
  std::map<std::string, std::string> Format = qmtest::ReadFlatView(Base + ".format.txt");
  EXPECT_EQ(DigitsOnly(qmtest::Hex(PatternBytes->GetData(), 16)),
            DigitsOnly(Format["format.tags.operational_pattern_ul"]));
  // Offset 80 is where the container batch begins, and its first four bytes are the item count.
  EXPECT_EQ(Partition->ChildByName("EssenceContainers")->Children.size(), GetU32BE(Pack + 80));

  // The primer: the first KLV behind the partition pack that is not fill. These files count
  // HeaderByteCount from it, not from the fill in front of it that aligns it to the KAG.
  PrimerPtr FilePrimer;
  Position MetadataEnd = 0;
  while (!FilePrimer) {
    // The position is taken before the key is read, because the end of the metadata counts from
    // the start of the primer's key.
    const Position Here = File->Tell();
    ULPtr Key = File->ReadKeyUL();
    ASSERT_TRUE(Key);
    Length Len = File->ReadBERLength();
    ASSERT_GE(Len, 0);
    DataChunkPtr Value = File->ReadChunk(static_cast<UInt32>(Len));
    if (IsFill(Key)) continue;
    // This object is made only to learn the class behind the key. The entries go into a separate
    // Primer, which the set reads below need to resolve their tags.
    MDObjectPtr AsObject = new MDObject(Key);
    ASSERT_EQ(AsObject->Name, "Primer");
    FilePrimer = new Primer();
    EXPECT_EQ(FilePrimer->ReadValue(Value->GetData(), Value->GetSize()), Value->GetSize());
    MetadataEnd = Here + static_cast<Position>(HeaderBytes);
  }
  // The header byte count comes from the file, so the computed end is checked against the file
  // size before the loop relies on it.
  ASSERT_LE(static_cast<size_t>(MetadataEnd), Size);
  ASSERT_TRUE(FilePrimer);
  EXPECT_FALSE(FilePrimer->empty());

  int Sets = 0;
  while (File->Tell() < MetadataEnd) {
    const Position Here = File->Tell();
    MDObjectPtr Set = File->ReadObject(FilePrimer);
    ASSERT_TRUE(Set) << Here;
    // The position behind the set is kept at once. Next minus Here is the full size of the KLV in
    // the file, which the written copy must match.
    const Position Next = File->Tell();
    // Fill between the sets is stepped over and neither counted nor written back.
    if (IsFill(Set->ObjectUL)) continue;
    SCOPED_TRACE(Set->Name + " at " + std::to_string(Here));
    Sets++;
    // Sets listed as undefined are excused from having a known class, but not from the byte
    // comparison below: unknown content must survive reading and writing too.
    if (!qmtest::IsUndefinedFixtureSet(Set->ObjectUL->GetValue())) {
      EXPECT_NE(Set->ObjectClass->Name, "Unknown");
      EXPECT_EQ(Set->ObjectClass->ContainerType, ContainerSet);
      EXPECT_FALSE(Set->Children.empty());
    }
    DataChunkPtr Out = new DataChunk();
    // KeyLengthSize minus the 16 bytes of the label is the size of the length field in the file,
    // for example 20 - 16 = 4. Passing it on keeps a field of another size from being rewritten in
    // the automatic one, which would break the byte comparison.
    EXPECT_EQ(Set->WriteKLV(Out, nullptr, FilePrimer, Set->KeyLengthSize - 16), Next - Here);
    ASSERT_EQ(static_cast<Position>(Out->GetSize()), Next - Here);
    EXPECT_EQ(qmtest::Hex(Out->GetData(), static_cast<int>(Out->GetSize())),
              qmtest::Hex(Bytes0 + Here, static_cast<int>(Next - Here)));
  }
  // The last set must end exactly where the header byte count says. A set with a wrong length
  // would leave the position beyond it.
  EXPECT_EQ(File->Tell(), MetadataEnd);
  // A loop that ended at once would pass the other checks without comparing anything, so a minimum
  // number of sets is required.
  EXPECT_GE(Sets, 8);
}

// Each fixture name makes its own run, so one file that fails does not hide the results of the
// others.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureObjects, ::testing::ValuesIn(qmtest::FixtureNames()));

} // namespace
