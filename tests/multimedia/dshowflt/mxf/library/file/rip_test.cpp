// The random index of a file and the three ways to build it (the pack at the end, the
// PreviousPartition chain from the footer, the forward walk), on every fixture, on fixtures with
// their bytes changed, and on crafted files that must neither loop nor read large values; and
// the choice of the partition whose header metadata is read.
#include "core/helper.h"
#include "core/identifier.h"
#include "file/mdobject.h"
#include "file/mxffile.h"
#include "file/partition.h"
#include "file/rip.h"

#include "builtin_labels.h"
#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "fixtures.h"
#include "klvbuilder.h"
#include "memoryfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mxfcore;
using qmtest::Append;
using qmtest::AppendBE;
using qmtest::Bytes;
using qmtest::Fill;
using qmtest::Key;
using qmtest::KLV;
using qmtest::PackKey;
using qmtest::Picture;

class RIPTest : public qmtest::WithBuiltInDictionary {};

// One MiB, the number of bytes from the end of the file that a footer search may cover. The tests
// hand it to every call that can end in such a search.
const UInt64 Scan = 0x100000;

// Partition offset, counted from the end of the run-in, to BodySID. Being a map it is sorted by
// offset and holds one BodySID per offset, so indices built in a different order compare equal.
typedef std::map<Position, UInt32> Entries;

// Flattens an index to a string so that a failed comparison prints both sides in full: {{0, 0},
// {6144, 1}} becomes "0:0 6144:1 ".
std::string Text(const Entries &E) {
  std::ostringstream Out;
  for (const auto &Entry : E) Out << Entry.first << ":" << Entry.second << " ";
  return Out.str();
}

// Reduces the library's index to plain numbers. On the way it checks that the key of an entry
// agrees with the ByteOffset kept inside it, since the two are stored separately and could drift
// apart.
Entries EntriesOf(const RIP &Index) {
  Entries Out;
  for (const auto &Entry : Index) {
    EXPECT_EQ(Entry.first, Entry.second->ByteOffset);
    Out[Entry.first] = Entry.second->BodySID;
  }
  return Out;
}

// ---- bytes of a file --------------------------------------------------------------------

UInt64 GetBE(const Bytes &Data, size_t At, int Count) {
  // Builds the number from the high byte down: 00 00 04 39 gives 0x439. The checked at() throws
  // when the range leaves the data, so a wrong offset ends the test instead of reading stray
  // memory.
  UInt64 Value = 0;
  for (int i = 0; i < Count; i++) Value = (Value << 8) | Data.at(At + i);
  return Value;
}

// Overwrites Count bytes in place, filling from the last byte backwards with the low 8 bits of
// what is left of Value. Higher bits that do not fit are dropped. The size of the data stays the
// same, so offsets taken earlier remain valid.
void PutBE(Bytes &Data, size_t At, UInt64 Value, int Count) {
  for (int i = Count - 1; i >= 0; i--, Value >>= 8) Data.at(At + i) = static_cast<UInt8>(Value);
}

// Where the first partition key is: the run-in.
size_t RunInOf(const Bytes &Data) {
  // The first 11 bytes of the key are enough to find the first pack whatever its kind and status.
  // If nothing matches, the result is 0, the same as for a file without run-in.
  const Bytes Start = qmtest::FromHex("06 0E 2B 34 02 05 01 01 0D 01 02");
  for (size_t i = 0; i + Start.size() <= Data.size(); i++)
    if (std::equal(Start.begin(), Start.end(), Data.begin() + i)) return i;
  return 0;
}

// The random index pack as the bytes give it, read without the library.
Entries RIPOfBytes(const Bytes &Data) {
  // The last 4 bytes count the whole pack, from its key up to and including themselves, so going
  // back that far from the end lands on the key; 16 more bytes reach the length field. The caller
  // must know that a pack is there, which EndsInRIP tells.
  const size_t PackLength = GetBE(Data, Data.size() - 4, 4);
  size_t At = Data.size() - PackLength + 16;
  const UInt8 First = Data.at(At);
  // A first length byte below 0x80 is the length itself and takes one byte. Otherwise its low 7
  // bits count the length bytes that follow: 0x83 means 1 + 3 = 4 bytes to step over.
  At += First < 0x80 ? 1 : 1 + (First & 0x7F);
  Entries Out;
  // An entry is a 4-byte BodySID and an 8-byte offset. The extra 4 in the condition keeps the
  // closing length field from being taken for the start of another entry.
  for (; At + 12 + 4 <= Data.size(); At += 12)
    Out[static_cast<Position>(GetBE(Data, At + 4, 8))] = static_cast<UInt32>(GetBE(Data, At, 4));
  return Out;
}

// Whether the file ends in a random index pack: its last 4 bytes give the pack's length, and the
// pack's key is there.
bool EndsInRIP(const Bytes &Data) {
  // 20 bytes are a 16-byte key and the 4-byte closing length. Smaller data has to leave here,
  // because the subtraction below would wrap round.
  if (Data.size() < 20) return false;
  const size_t PackLength = GetBE(Data, Data.size() - 4, 4);
  // The lower bound leaves room for the 16 key bytes compared below; the upper bound keeps the
  // start of the pack from falling before the start of the data.
  if (PackLength < 20 || PackLength > Data.size()) return false;
  const Bytes Key = qmtest::FromHex("06 0E 2B 34 02 05 01 01 0D 01 02 01 01 11 01 00");
  return std::equal(Key.begin(), Key.end(), Data.begin() + (Data.size() - PackLength));
}

// Every partition pack that a KLV walk of the bytes meets, by offset after the run-in.
Entries PartitionsOfBytes(const Bytes &Data) {
  // An independent walk to measure the library against: from the first key it steps from KLV to
  // KLV by their lengths. It trusts those lengths, so it is used on the fixtures as stored and not
  // on the changed or crafted files.
  const size_t RunIn = RunInOf(Data);
  const Bytes Start = qmtest::FromHex("06 0E 2B 34 02 05 01 01 0D 01 02 01 01");
  Entries Out;
  for (size_t At = RunIn; At + 17 <= Data.size();) {
    const UInt8 First = Data.at(At + 16);
    // The number of length bytes after the first one: 0 for the short form, 3 for 0x83. The value
    // then starts at At + 17 + LengthSize.
    const size_t LengthSize = First < 0x80 ? 0 : First & 0x7F;
    const size_t Value = At + 17 + LengthSize;
    const UInt64 Length = First < 0x80 ? First : GetBE(Data, At + 17, static_cast<int>(LengthSize));
    const UInt8 Kind = Data.at(At + 13);
    // Byte 13 tells the kind of pack: 2 header, 3 body, 4 footer. The random index pack shares the
    // start of the key but has 0x11 there, and so is left out. BodySID stands 60 bytes into the
    // value, after 2 + 2 + 4 + 5 * 8 + 4 + 8 bytes of other items.
    if (std::equal(Start.begin(), Start.end(), Data.begin() + At) && Kind >= 0x02 && Kind <= 0x04)
      Out[static_cast<Position>(At - RunIn)] = static_cast<UInt32>(GetBE(Data, Value + 60, 4));
    At = Value + static_cast<size_t>(Length);
  }
  return Out;
}

// Fields of the partition pack at a file position (run-in not counted), as offsets into the
// bytes.
struct PackFields {
  // Value is where the items start, behind the key and a length field of varying size. The methods
  // add the fixed distances: 2 + 2 + 4 bytes and the pack's own 8-byte offset come before
  // Previous, hence 16, and the next items follow 8 bytes apart.
  size_t Key, Value;
  size_t Previous() const { return Value + 16; }
  size_t Footer() const { return Value + 24; }
  size_t HeaderBytes() const { return Value + 32; }
  size_t IndexBytes() const { return Value + 40; }
};

// Turns a position as the file's own offsets count it into offsets into the bytes by adding the
// run-in. The caller must give a position where a pack stands, since the key is not checked here.
PackFields PackAt(const Bytes &Data, Position At) {
  const size_t Key = RunInOf(Data) + static_cast<size_t>(At);
  const UInt8 First = Data.at(Key + 16);
  return PackFields{Key, Key + 16 + (First < 0x80 ? 1 : 1 + (First & 0x7F))};
}

// Cuts off as many bytes as the closing length field says, which removes the whole pack, key
// included. The data must end in an intact pack: strip before anything else disturbs the last 4
// bytes.
Bytes StripRIP(const Bytes &Data) { return Bytes(Data.begin(), Data.end() - GetBE(Data, Data.size() - 4, 4)); }

// Opens bytes in memory as a file. Factory is declared before File so that it is built first and
// destroyed last, as the file name handed to Open is made from its address. The outcome of Open is
// stored rather than asserted, because one case goes on with a file too short to open.
struct OpenedFile {
  qmtest::MemoryFileFactory Factory;
  MXFFilePtr File;
  bool Opened;
  explicit OpenedFile(const Bytes &Data) : Factory(Data), File(new MXFFile()) {
    Opened = File->Open(MakeObjectFileName(&Factory), true);
  }
};

// The values follow the order in which the strategies are tried, and they index StrategyNames, so
// both lists have to change together.
enum Strategy { AtEnd, Backward, Forward, NoStrategy };
const char *const StrategyNames[] = {"random index pack", "backward chain", "forward walk", "none"};

// Which strategy is the first to succeed, tried one by one as EnsureRIP does; the index is
// that of the one that succeeded (or of the forward walk).
Strategy FirstSuccess(MXFFile &File) {
  // Each later attempt runs on the same File and leaves its own result in FileRIP. When all three
  // fail, the index holds what the forward walk found before it gave up, and the tests check that
  // too.
  if (File.ReadRIPAtEnd()) return AtEnd;
  if (File.RebuildRIPBackward(Scan)) return Backward;
  return File.RebuildRIPForward() ? Forward : NoStrategy;
}

// An index from the pack at the end knows offsets and BodySIDs but has no partition loaded. One
// built by scanning has read every partition it lists, and each must lie at its key and also name
// that offset as its own in ThisPartition.
void ExpectPartitionsRead(const RIP &Index, bool Scanned) {
  for (const auto &Entry : Index) {
    SCOPED_TRACE(Entry.first);
    if (!Scanned) {
      EXPECT_FALSE(Entry.second->PartitionObject);
      continue;
    }
    ASSERT_TRUE(Entry.second->PartitionObject);
    EXPECT_EQ(Entry.first, Entry.second->PartitionObject->Object->Location);
    EXPECT_EQ(static_cast<UInt64>(Entry.first),
              Entry.second->PartitionObject->GetUInt64(PartitionMetadata_ThisPartition_UL));
  }
}

// ---- fixtures ---------------------------------------------------------------------------

TEST_F(RIPTest, EveryStrategyGivesTheIndexOfEachFixture) {
  for (const std::string &Base : qmtest::FixtureNames()) {
    SCOPED_TRACE(Base);
    const Bytes Data = qmtest::ReadFixtureBytes(Base + ".mxf");
    // norip.mxf has lost its random index pack, openheader.mxf its footer and pack.
    const bool HasRIP = EndsInRIP(Data);
    const Entries Walked = PartitionsOfBytes(Data);
    // Where there is a pack, the pack and the walk, both read without the library, have to agree
    // before the library is compared with them. Without a pack, the walk alone gives the expected
    // index.
    const Entries Expected = HasRIP ? RIPOfBytes(Data) : Walked;
    EXPECT_EQ(Text(Walked), Text(Expected));
    ASSERT_GE(Expected.size(), 2u);
    // The chain back from the footer needs a footer.
    const PackFields Header = PackAt(Data, 0);
    // A footer offset of 0 in the header pack means that no footer position is recorded there.
    const bool HasFooter = GetBE(Data, Header.Footer(), 8) != 0;
    // Byte 14 of the key is the status: 2 and 4 count as closed, while an open header has another
    // value, such as the 1 that the last test writes.
    const bool ClosedHeader = Data.at(Header.Key + 14) == 0x02 || Data.at(Header.Key + 14) == 0x04;

    MXFFilePtr File = new MXFFile();
    ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
    {
      qmtest::DiagnosticRecorder Recorder;
      EXPECT_EQ(HasRIP, File->ReadRIPAtEnd());
      // A new index starts with this flag set, as AddPartitionReplaces shows. The attempt to read
      // the pack clears it, whether or not a pack is found.
      EXPECT_FALSE(File->FileRIP.BuiltByScanning);
      if (HasRIP) {
        EXPECT_EQ(Text(Expected), Text(EntriesOf(File->FileRIP)));
        // Saw is given the message's format string, not the text with its values filled in.
        // Rewording a message in the library therefore breaks these checks.
        EXPECT_TRUE(Recorder.Saw("BodySID = 0x%04x, ByteOffset = %s\n"));
        ExpectPartitionsRead(File->FileRIP, false);
      } else {
        EXPECT_TRUE(File->FileRIP.empty());
      }
    }
    EXPECT_EQ(HasFooter, File->RebuildRIPBackward(Scan));
    if (HasFooter) {
      EXPECT_TRUE(File->FileRIP.BuiltByScanning);
      EXPECT_EQ(Text(Expected), Text(EntriesOf(File->FileRIP)));
      ExpectPartitionsRead(File->FileRIP, true);
    }

    EXPECT_TRUE(File->RebuildRIPForward());
    EXPECT_TRUE(File->FileRIP.BuiltByScanning);
    EXPECT_EQ(Text(Expected), Text(EntriesOf(File->FileRIP)));
    ExpectPartitionsRead(File->FileRIP, true);

    // The index left by the forward walk is complete, yet for a file with a pack the flag must
    // come back cleared: EnsureRIP goes to the pack again and does not keep a scanned index that
    // is already there.
    EXPECT_TRUE(File->EnsureRIP(Scan));
    EXPECT_EQ(!HasRIP, File->FileRIP.BuiltByScanning);
    EXPECT_EQ(Text(Expected), Text(EntriesOf(File->FileRIP)));

    // A closed header partition is the one; an open header without footer gives none, and the
    // caller falls back to the header partition.
    PartitionPtr Metadata = File->ReadMetadataPartition(Scan);
    ASSERT_EQ(ClosedHeader, static_cast<bool>(Metadata));
    if (Metadata) {
      EXPECT_EQ(0, Metadata->Object->Location);
      EXPECT_TRUE(Metadata->Object->IsTypeOrDerived(ClosedCompleteHeader_UL));
    }
  }
}

// The fixtures with bytes changed: which strategy succeeds and what it finds.
TEST_F(RIPTest, ChangedFixtures) {
  const Bytes Intra = qmtest::ReadFixtureBytes("mpeg2_intra.mxf");
  const Bytes D10 = qmtest::ReadFixtureBytes("d10_aes3.mxf");
  const Entries IntraIndex = RIPOfBytes(Intra);
  const Entries D10Index = RIPOfBytes(D10);
  // Positions of the packs in mpeg2_intra.mxf, 0x1800 and 0x44800. Together with LastElement below
  // they are tied to that fixture, so they have to be measured anew if it is ever regenerated.
  const Position IntraBody = 6144, IntraFooter = 280576;
  const Entries HeaderAndBody = {{0, 0}, {IntraBody, 1}};
  // Offsets of the last element of the body partition (a sound element with a 4-byte length).
  const size_t LastElement = 0x43800;

  // One change to a fixture. Change edits a copy of Base; Expected is the first strategy that must
  // succeed; Found is the index it leaves, or with NoStrategy the partial one of the forward walk.
  // A null Message means that no message is checked.
  struct Case {
    const char *Name;
    const Bytes *Base;
    std::function<void(Bytes &)> Change;
    Strategy Expected;
    Entries Found;
    const char *Message;
  };
  // Some numbers used below: a pack of three entries with a one-byte length takes 16 + 1 + 36 + 4
  // = 57 bytes, so a length of 0x400 + 57 points 0x400 bytes before such a pack. A cut at
  // LastElement + 16 + 2 keeps the element's key but just 2 of its 4 length bytes, so the walk
  // cannot tell where the element ends and fails; a cut 100 bytes in leaves the length readable,
  // and the walk succeeds.
  const Case Cases[] = {
      {"intact", &Intra, [](Bytes &) {}, AtEnd, IntraIndex, nullptr},
      {"RIP stripped", &Intra, [](Bytes &B) { B = StripRIP(B); }, Backward, IntraIndex,
       "Adding %s for BodySID 0x%04x at 0x%s\n"},
      {"RIP stripped (partitions in header and footer only)", &D10, [](Bytes &B) { B = StripRIP(B); }, Backward,
       D10Index, nullptr},
      {"RIP length larger than the file", &Intra, [](Bytes &B) { PutBE(B, B.size() - 4, 0xFFFFFFFF, 4); }, Backward,
       IntraIndex, nullptr},
      {"RIP length pointing at the footer pack", &Intra, [](Bytes &B) { PutBE(B, B.size() - 4, 0x400 + 57, 4); },
       Backward, IntraIndex, nullptr},
      {"RIP stripped, footer offset zeroed: the footer is searched for", &Intra,
       [](Bytes &B) {
         B = StripRIP(B);
         // With the pack gone and no footer offset in the header, the chain has no recorded
         // starting point, and the backward strategy must first find the footer by its key.
         PutBE(B, PackAt(B, 0).Footer(), 0, 8);
       },
       Backward, IntraIndex, "Found %s at 0x%s\n"},
      {"RIP stripped, footer's previous partition is itself", &Intra,
       [&](Bytes &B) {
         B = StripRIP(B);
         // A chain that followed this would read the footer again and again. The backward strategy
         // has to refuse it and leave the file to the forward walk.
         PutBE(B, PackAt(B, IntraFooter).Previous(), IntraFooter, 8);
       },
       Forward, IntraIndex,
       "%s/PreviousPartition in partition pack at %s is 0x%s, but this cannot be the location of the previous "
       "partition\n"},
      {"RIP stripped, footer's previous partition points at no pack", &Intra,
       [&](Bytes &B) {
         B = StripRIP(B);
         // 0x200 bytes past the start of the body pack no partition pack begins, so the chain
         // breaks at its first step back.
         PutBE(B, PackAt(B, IntraFooter).Previous(), IntraBody + 0x200, 8);
       },
       Forward, IntraIndex, nullptr},
      {"and the header byte count too small", &Intra,
       [&](Bytes &B) {
         B = StripRIP(B);
         PutBE(B, PackAt(B, IntraFooter).Previous(), IntraFooter, 8);
         // A count that is 0x100 too small makes a jump over the header metadata end inside it,
         // not at a key. The forward walk must notice this, report it and still reach every
         // partition.
         PutBE(B, PackAt(B, 0).HeaderBytes(), GetBE(B, PackAt(B, 0).HeaderBytes(), 8) - 0x100, 8);
       },
       Forward, IntraIndex, "Byte counts in partition pack at 0x%s in file \"%s\" are not valid\n"},
      {"cut inside the last element: its length reaches past the end", &Intra,
       [&](Bytes &B) { B.resize(LastElement + 100); }, Forward, HeaderAndBody, nullptr},
      {"last length cut off by the end", &Intra, [&](Bytes &B) { B.resize(LastElement + 16 + 2); }, NoStrategy,
       HeaderAndBody,
       "Unexpected end of file in KLV starting at 0x%s in file \"%s\" (Trying to skip from 0x%s to 0x%s)\n"},
      {"RIP stripped, first KLV no partition pack", &Intra,
       [](Bytes &B) {
         B = StripRIP(B);
         // Byte 13 is the kind of pack, and 5 is outside the 2 to 4 of partition packs. Indexing
         // from the start of the data relies on this fixture having no run-in.
         B[13] = 0x05;
       },
       NoStrategy, Entries(),
       "First KLV in file \"%s\" is not a known partition type\n"},
      // Too short to open (no 16-byte key); the index operations still run on it.
      {"a 10-byte file", &Intra, [](Bytes &B) { B.resize(10); }, Forward, Entries(), nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // A copy, because the cases share the fixtures through Base and a change must not leak into
    // the next one.
    Bytes Data = *C.Base;
    C.Change(Data);
    qmtest::DiagnosticRecorder Recorder;
    {
      OpenedFile One(Data);
      EXPECT_EQ(Data.size() >= 16, One.Opened);
      const Strategy Got = FirstSuccess(*One.File);
      // This compares pointers, not characters. It works because both sides come from the same
      // array, and a failure then prints the names instead of numbers.
      EXPECT_EQ(StrategyNames[C.Expected], StrategyNames[Got]);
      EXPECT_EQ(Text(C.Found), Text(EntriesOf(One.File->FileRIP)));
      // The flag is also set when nothing succeeded, because the last thing tried was a scan.
      EXPECT_EQ(C.Expected != AtEnd, One.File->FileRIP.BuiltByScanning);
      ExpectPartitionsRead(One.File->FileRIP, C.Expected != AtEnd);
      if (C.Message) {
      EXPECT_TRUE(Recorder.Saw(C.Message)) << C.Message;
    }
    }
    // A fresh file for the combined call, so that EnsureRIP cannot lean on an index which the
    // single steps above left behind.
    OpenedFile Two(Data);
    EXPECT_EQ(C.Expected != NoStrategy, Two.File->EnsureRIP(Scan));
    EXPECT_EQ(Text(C.Found), Text(EntriesOf(Two.File->FileRIP)));
  }
}

// ---- hand-made files --------------------------------------------------------------------

struct PackItems {
  UInt64 This = 0, Previous = 0, Footer = 0, HeaderBytes = 0, IndexBytes = 0;
  UInt32 BodySID = 0;
};

// Writes a complete partition pack. The items a test does not care about are constants, and the
// list of essence containers at the end is empty: a count of 0 with an item size of 16. The order
// and widths must match the distances in PackFields.
Bytes Pack(UInt8 Kind, const PackItems &I, UInt8 Status = 0x04) {
  Bytes V;
  AppendBE(V, 1, 2);
  AppendBE(V, 3, 2);
  AppendBE(V, 1, 4);
  AppendBE(V, I.This, 8);
  AppendBE(V, I.Previous, 8);
  AppendBE(V, I.Footer, 8);
  AppendBE(V, I.HeaderBytes, 8);
  AppendBE(V, I.IndexBytes, 8);
  AppendBE(V, 0, 4);
  AppendBE(V, 0, 8);
  AppendBE(V, I.BodySID, 4);
  Append(V, Key("06 0E 2B 34 04 01 01 01 0D 01 02 01 01 01 09 00"));
  AppendBE(V, 0, 4);
  AppendBE(V, 16, 4);
  return KLV(PackKey(Kind, Status), V);
}

// Key, length and value of what Pack makes; 88 is 2 + 2 + 4 + 5 * 8 + 4 + 8 + 4 + 16 + 4 + 4. It
// counts on KLV writing a 4-byte length, and has to follow any change to Pack, since the offsets
// of SmallFile are computed from it.
const size_t PackSize = 16 + 4 + 88;

Bytes RIPPack(const std::vector<std::pair<UInt32, UInt64>> &Items, const Bytes &Extra = Bytes()) {
  Bytes V;
  for (const auto &Item : Items) {
    AppendBE(V, Item.first, 4);
    AppendBE(V, Item.second, 8);
  }
  Append(V, Extra);
  // The closing length covers key, length field, entries, Extra and its own 4 bytes: three entries
  // give 16 + 4 + 36 + 4 = 60. Extra comes before it, so 4 stray bytes there look like the start
  // of an entry that is cut short.
  AppendBE(V, 16 + 4 + V.size() + 4, 4);
  return KLV(PackKey(0x11, 0x01), V);
}

// A header at 0, a body with one element, a footer: each pack's items as given.
struct SmallFile {
  // The items are plain numbers and do not follow the layout. Between is written twice, so a case
  // that resizes it moves body and footer and must set the offsets it relies on again.
  PackItems Header, Body, Footer;
  Bytes Between = Picture(40);
  Bytes Tail;
  Position BodyAt() const { return static_cast<Position>(PackSize + Between.size()); }
  Position FooterAt() const { return BodyAt() + static_cast<Position>(PackSize + Between.size()); }
  Bytes Make() const {
    Bytes Out = Pack(0x02, Header);
    Append(Out, Between);
    Append(Out, Pack(0x03, Body));
    Append(Out, Between);
    Append(Out, Pack(0x04, Footer));
    Append(Out, Tail);
    return Out;
  }
};

// Crafted files that loop or read huge values when the walks do not guard against them; each
// must end, quickly, with what it could find.
TEST_F(RIPTest, HostileFiles) {
  // The valid file that the cases start from: the header points to the footer, the footer back to
  // the body, and the body's Previous stays 0, which is the header's offset.
  SmallFile Plain;
  Plain.Body.This = Plain.BodyAt();
  Plain.Body.BodySID = 1;
  Plain.Footer.This = Plain.FooterAt();
  Plain.Footer.Previous = Plain.BodyAt();
  Plain.Header.Footer = Plain.FooterAt();
  const Position BodyAt = Plain.BodyAt(), FooterAt = Plain.FooterAt();
  const Entries All = {{0, 0}, {BodyAt, 1}, {FooterAt, 0}};

  struct Case {
    const char *Name;
    std::function<void(SmallFile &)> Change;
    Strategy Run;
    bool Result;
    Entries Found;
    const char *Message;
  };
  const char *const ChainMessage = "%s/PreviousPartition in partition pack at %s is 0x%s, but this cannot be the "
                                   "location of the previous partition\n";
  const Case Cases[] = {
      {"plain: backward", [](SmallFile &) {}, Backward, true, All, nullptr},
      {"plain: forward", [](SmallFile &) {}, Forward, true, All, nullptr},
      // Byte counts of 2^64 - n make the target wrap round to the pack itself.
      {"forward: header byte count pointing back at the pack",
       [](SmallFile &F) { F.Header.HeaderBytes = ~static_cast<UInt64>(PackSize) + 1; }, Forward, true, All,
       "Byte counts in partition pack at 0x%s in file \"%s\" are not valid\n"},
      {"forward: index byte count pointing back at the pack",
       [](SmallFile &F) {
         // Pack, header bytes and index bytes add up to 108 + 8 + (2^64 - 116) = 2^64, which wraps
         // to 0. A walk that added them unchecked would land on the same body pack for ever.
         F.Body.HeaderBytes = 8;
         F.Body.IndexBytes = ~static_cast<UInt64>(PackSize + 8) + 1;
       },
       Forward, true, All, "Byte counts in partition pack at 0x%s in file \"%s\" are not valid\n"},
      {"forward: byte counts whose sum passes 2^63",
       [](SmallFile &F) { F.Header.HeaderBytes = F.Header.IndexBytes = 0x7FFFFFFFFFFFFFF0ull; }, Forward, true, All,
       "Byte counts in partition pack at 0x%s in file \"%s\" are not valid\n"},
      {"forward: a length wrapping the position",
       [](SmallFile &F) {
         F.Between = Key("06 0E 2B 34 01 02 01 01 0D 01 03 01 15 01 05 00");
         // The length is 2^63 - 16. Added to the start of the first element's value at 108 + 16 +
         // 9 = 133, it passes the largest signed 64-bit position, so the walk has to stop with the
         // header as its one entry.
         Append(F.Between, qmtest::FromHex("88 7F FF FF FF FF FF FF F0"));
       },
       Forward, true, Entries{{0, 0}}, nullptr},
      {"backward: previous partition pointing to itself", [&](SmallFile &F) { F.Footer.Previous = FooterAt; },
       Backward, false, Entries{{FooterAt, 0}}, ChainMessage},
      {"backward: previous partition pointing forward", [&](SmallFile &F) { F.Body.Previous = FooterAt; }, Backward,
       false, Entries{{BodyAt, 1}, {FooterAt, 0}}, ChainMessage},
      {"backward: previous partition beyond 2^63", [&](SmallFile &F) { F.Footer.Previous = ~0ull; }, Backward, false,
       Entries{{FooterAt, 0}}, ChainMessage},
      {"backward: footer offset beyond 2^63", [&](SmallFile &F) { F.Header.Footer = 0x8000000000000000ull; },
       Backward, false, Entries{{0, 0}}, nullptr},
      // The body pack's key announces a value of 2^40 bytes: it is not read.
      {"backward: a huge KLV with a pack key at the offset followed",
       [](SmallFile &F) {
         F.Between = PackKey(0x03);
         Append(F.Between, qmtest::FromHex("88 00 00 01 00 00 00 00 00"));
         Append(F.Between, Bytes(PackSize, 0));
         // PackSize is where the first Between starts, so the chain is led to the huge KLV and not
         // to the real body pack behind it.
         F.Footer.Previous = PackSize;
         // Between now has 16 + 9 + 108 = 133 bytes, which moves the footer to 2 * 108 + 2 * 133 =
         // 482. This has to come after the appends, or the header would point to a position
         // computed from the shorter file.
         F.Header.Footer = F.FooterAt();
       },
       Backward, false, Entries{{0, 0}, {static_cast<Position>(2 * PackSize + 2 * (16 + 9 + PackSize)), 0}}, nullptr},
      {"backward: a huge essence element at the offset followed",
       [](SmallFile &F) {
         F.Between = Key("06 0E 2B 34 01 02 01 01 0D 01 03 01 15 01 05 00");
         // A length of 2^31 - 1, small enough to pass a 4 GB limit on reads. The key, which is not
         // that of a partition pack, must be what keeps the value from being read.
         Append(F.Between, qmtest::FromHex("84 7F FF FF FF"));
         Append(F.Between, Bytes(PackSize, 0));
         F.Footer.Previous = PackSize;
         F.Header.Footer = F.FooterAt();
       },
       Backward, false, Entries{{0, 0}, {static_cast<Position>(2 * PackSize + 2 * (16 + 5 + PackSize)), 0}}, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    SmallFile F = Plain;
    C.Change(F);
    Bytes Data = F.Make();
    qmtest::DiagnosticRecorder Recorder;
    OpenedFile One(Data);
    ASSERT_TRUE(One.Opened);
    const bool Result = C.Run == Backward ? One.File->RebuildRIPBackward(Scan) : One.File->RebuildRIPForward();
    EXPECT_EQ(C.Result, Result);
    EXPECT_EQ(Text(C.Found), Text(EntriesOf(One.File->FileRIP)));
    if (C.Message) {
      EXPECT_TRUE(Recorder.Saw(C.Message)) << C.Message;
    }
    // No value is read that the pack's key and length did not vouch for.
    EXPECT_FALSE(Recorder.Saw("Not enough data in file for object %s at 0x%s\n"));
    EXPECT_FALSE(Recorder.Saw("Maximum read size on this platform is 4Gbytes - However, requested to read object %s "
                              "at 0x%s which has size of 0x%s\n"));
    // The whole open, as the demultiplexer does it, ends too.
    OpenedFile Two(Data);
    // The result is not checked, because it differs between the cases: a file whose chain is
    // broken can still be indexed by the forward walk.
    Two.File->EnsureRIP(Scan);
    // That it ends at all is the check: a walk that went round would meet the test's time limit.
    Two.File->ReadMetadataPartition(Scan);
  }
}

TEST_F(RIPTest, RandomIndexPack) {
  SmallFile F;
  // The offsets in the packs below, such as 500 and 1000, are not partitions of this file.
  // ReadRIPAtEnd is expected to return them as they stand, without looking at what lies there.
  F.Footer.This = F.FooterAt();
  struct Case {
    const char *Name;
    Bytes Pack;
    bool Result;
    Entries Found;
    const char *Message;
  };
  const Case Cases[] = {
      {"three entries", RIPPack({{0, 0}, {1, 500}, {0, 1000}}), true, Entries{{0, 0}, {500, 1}, {1000, 0}},
       "BodySID = 0x%04x, ByteOffset = %s\n"},
      {"no entries", RIPPack({}), true, Entries(), nullptr},
      {"the same offset twice: the last one stays", RIPPack({{1, 500}, {2, 500}}), true, Entries{{500, 2}}, nullptr},
      {"an entry cut short", RIPPack({{3, 700}}, Bytes(4, 0)), true, Entries{{700, 3}},
       "Unexpected end of pack in RIP at %s\n"},
      {"an offset beyond any file is left out", RIPPack({{1, 0xFFFFFFFFFFFFFFF0ull}, {0, 9}}), true, Entries{{9, 0}},
       "RIP entry for BodySID 0x%04x at ByteOffset %s is beyond any file and is ignored\n"},
      {"the version 10 key", [] {
         Bytes P = RIPPack({{4, 64}});
         P[14] = 0x00;
         return P;
       }(), true, Entries{{64, 4}}, nullptr},
      {"a key of another class", [] {
         Bytes P = RIPPack({{4, 64}});
         // Byte 13 turns from 0x11 into the footer partition's kind. The closing length still
         // leads to this key, so the key alone must make the read fail.
         P[13] = 0x04;
         return P;
       }(), false, Entries(), nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    F.Tail = C.Pack;
    qmtest::DiagnosticRecorder Recorder;
    OpenedFile One(F.Make());
    // A stale entry that has to be gone afterwards, even in the case where the read fails: the
    // index is emptied and not merged with what was there.
    One.File->FileRIP.AddPartition(nullptr, 12345, 7);
    EXPECT_EQ(C.Result, One.File->ReadRIPAtEnd());
    EXPECT_FALSE(One.File->FileRIP.BuiltByScanning);
    EXPECT_EQ(Text(C.Found), Text(EntriesOf(One.File->FileRIP)));
    if (C.Message) {
      EXPECT_TRUE(Recorder.Saw(C.Message)) << C.Message;
    }
  }
}

TEST_F(RIPTest, AddPartitionReplaces) {
  qmtest::DiagnosticRecorder Recorder;
  RIP Index;
  EXPECT_TRUE(Index.BuiltByScanning);
  PartitionInfoPtr First = Index.AddPartition(nullptr, 100, 1);
  EXPECT_TRUE(Recorder.Saw("Adding a partition to a RIP\n"));
  EXPECT_TRUE(Recorder.Saw("Generating new PartitionInfo\n"));
  // The same offset again must give a new PartitionInfo in place of the old one, not an update of
  // it. Whoever still holds First keeps the object with BodySID 1.
  PartitionInfoPtr Second = Index.AddPartition(nullptr, 100, 2);
  EXPECT_NE(First.GetPtr(), Second.GetPtr());
  ASSERT_EQ(1u, Index.size());
  EXPECT_EQ(2u, Index.at(100)->BodySID);
  EXPECT_EQ(100, Index.at(100)->ByteOffset);
}

// The footer search looks at the last ScanSize bytes only, in blocks, and sees a key that runs
// over the edge between two blocks.
TEST_F(RIPTest, FindFooterBackward) {
  const Bytes NoRIP = qmtest::ReadFixtureBytes("norip.mxf");
  const Position Footer = 280576;
  const Position FromEnd = static_cast<Position>(NoRIP.size()) - Footer;
  // A footer key that starts 5 bytes before the last 16 KiB block.
  SmallFile Edge;
  // Footer pack and fill together must take 16384 + 5 bytes: 108 for the pack, 20 for the fill's
  // key and length, and 16261 for its value. Of the footer's 16 key bytes, 5 then lie before the
  // last 16 KiB block and 11 inside it.
  Edge.Tail = Fill(static_cast<UInt32>(16384 + 5 - PackSize - 20));
  const Bytes EdgeBytes = Edge.Make();
  ASSERT_EQ(16384u + 5, EdgeBytes.size() - Edge.FooterAt());

  struct Case {
    const char *Name;
    const Bytes *Data;
    UInt64 ScanSize;
    // 0 stands for no footer found. It cannot be confused with a real result, since the header is
    // at offset 0.
    Position Found;
  };
  const Case Cases[] = {
      {"footer near the end", &NoRIP, Scan, Footer},
      {"footer exactly ScanSize bytes from the end", &NoRIP, static_cast<UInt64>(FromEnd), Footer},
      {"footer one byte beyond ScanSize", &NoRIP, static_cast<UInt64>(FromEnd - 1), 0},
      {"scan argument below 20", &NoRIP, 19, 0},
      {"key over the edge of two blocks", &EdgeBytes, Scan, Edge.FooterAt()},
      {"no footer at all", nullptr, Scan, 0},
  };
  // The part of the file in front of offset 0x1800, which has no footer in it. The table above
  // marks the case that uses it with a null Data.
  const Bytes HeaderOnly(NoRIP.begin(), NoRIP.begin() + 0x1800);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::DiagnosticRecorder Recorder;
    OpenedFile One(C.Data ? *C.Data : HeaderOnly);
    EXPECT_EQ(C.Found, One.File->FindFooterBackward(C.ScanSize));
    EXPECT_EQ(C.Found != 0, Recorder.Saw("Found %s at 0x%s\n"));
  }
}

TEST_F(RIPTest, ReadMetadataPartition) {
  const Bytes Intra = qmtest::ReadFixtureBytes("mpeg2_intra.mxf");
  const Bytes D10 = qmtest::ReadFixtureBytes("d10_aes3.mxf");
  const Position IntraFooter = 280576;
  // Sets the status byte of the first key to 1, open. The header's metadata is then not to be
  // relied on, and the search has to turn to the footer. Adding RunInOf makes it work with a
  // run-in too.
  auto OpenHeader = [](Bytes &B) { B[RunInOf(B) + 14] = 0x01; };

  struct Case {
    const char *Name;
    const Bytes *Base;
    std::function<void(Bytes &)> Change;
    // EnsureRIP first, as the demultiplexer does.
    bool Ensure;
    // -1: no partition.
    Position Found;
    // The index, which must stay as it is.
    Entries Index;
  };
  const Entries IntraIndex = RIPOfBytes(Intra);
  const Case Cases[] = {
      // The footer is not looked at: a broken one changes nothing but the index, which keeps
      // only the entries where a partition pack stands.
      {"closed header", &Intra, [&](Bytes &B) { B[PackAt(B, IntraFooter).Key + 5] = 0x00; }, true, 0,
       Entries(IntraIndex.begin(), std::prev(IntraIndex.end()))},
      {"open header, footer without header metadata", &Intra, OpenHeader, true, -1, IntraIndex},
      {"open header, footer with header metadata", &Intra,
       [&](Bytes &B) {
         OpenHeader(B);
         // The footer has no header metadata of its own, as the case before shows. The nonzero
         // byte count alone is what makes it the chosen partition.
         PutBE(B, PackAt(B, IntraFooter).HeaderBytes(), 0x100, 8);
       },
       true, IntraFooter, IntraIndex},
      {"open header without footer offset: the index's last entry", &Intra,
       [&](Bytes &B) {
         OpenHeader(B);
         // Without the header's pointer, the footer can be reached through the last entry of the
         // index that EnsureRIP has built.
         PutBE(B, PackAt(B, 0).Footer(), 0, 8);
         PutBE(B, PackAt(B, IntraFooter).HeaderBytes(), 0x100, 8);
       },
       true, IntraFooter, IntraIndex},
      {"open header without footer offset, no index yet: the RIP is probed, the index left empty", &Intra,
       [&](Bytes &B) {
         OpenHeader(B);
         PutBE(B, PackAt(B, 0).Footer(), 0, 8);
         // Ensure is false here, so the index is empty when the search starts. The pack at the end
         // may be consulted to find the footer, but its entries must not stay behind in FileRIP.
         PutBE(B, PackAt(B, IntraFooter).HeaderBytes(), 0x100, 8);
       },
       false, IntraFooter, Entries()},
      {"open header without footer offset or RIP: the footer is searched for", &Intra,
       [&](Bytes &B) {
         OpenHeader(B);
         // Stripping comes after the status change but before the offsets are taken from B. With
         // pack and pointer both gone, a scan for the footer's key is the one way left.
         B = StripRIP(B);
         PutBE(B, PackAt(B, 0).Footer(), 0, 8);
         PutBE(B, PackAt(B, IntraFooter).HeaderBytes(), 0x100, 8);
       },
       false, IntraFooter, Entries()},
      {"open header, footer offset pointing at no pack", &Intra,
       [&](Bytes &B) {
         OpenHeader(B);
         // The offset is nonzero but leads to no partition pack. The expected result is no
         // partition at all, although the last entry of the index would lead to the footer.
         PutBE(B, PackAt(B, 0).Footer(), IntraFooter + 0x200, 8);
       },
       true, -1, IntraIndex},
      // One partition, cut short, with no footer: the forward walk's index of one entry survives
      // the probe of the file's end.
      {"a single open partition cut short", &D10,
       [&](Bytes &B) {
         OpenHeader(B);
         PutBE(B, PackAt(B, 0).Footer(), 0, 8);
         B.resize(300000);
       },
       true, -1, Entries{{0, 1}}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes Data = *C.Base;
    C.Change(Data);
    OpenedFile One(Data);
    if (C.Ensure) One.File->EnsureRIP(Scan);
    PartitionPtr Found = One.File->ReadMetadataPartition(Scan);
    // An empty pointer becomes -1, which no partition can have as its location, so finding none
    // stays distinct from finding the header at 0.
    EXPECT_EQ(C.Found, Found ? Found->Object->Location : -1);
    EXPECT_EQ(Text(C.Index), Text(EntriesOf(One.File->FileRIP)));
    if (Found) {
      // Whatever way the partition was found, it must announce header metadata, or the caller
      // would have nothing to read from it.
      EXPECT_NE(0u, Found->GetUInt64(PartitionMetadata_HeaderByteCount_UL));
    }
  }
}

} // namespace
