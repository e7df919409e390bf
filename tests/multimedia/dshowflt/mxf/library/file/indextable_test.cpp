// Index tables built from the segments of the real files, checked against the packets ffprobe
// found; then tables of hand-made and hostile segments.
#include "builtin_labels.h"
#include "core/helper.h"
#include "core/keys.h"
#include "file/indextable.h"
#include "file/mdobject.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mxfcore;
using qmtest::Bytes;

// ---- reading the real files

// Byte 7 (the version byte) is not compared.
bool KeyIs(const ULPtr &Key, const char *Hex) {
  Bytes Want = qmtest::FromHex(Hex);
  const UInt8 *Got = Key->GetValue();
  for (int i = 0; i < 16; i++)
    if (i != 7 && Got[i] != Want[i]) return false;
  return true;
}

const char *const SegmentKey = "06 0E 2B 34 02 53 01 01 0D 01 02 01 01 10 01 00";
const char *const FillKey = "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00";

struct FileIndex {
  IndexTablePtr Table = new IndexTable();
  int SegmentObjects = 0;
  // File position of the body stream's byte at offset BodyOffset.
  Position EssenceStart = -1;
  Int64 BodyOffset = 0;
};

// Walks the KLVs of the file: every IndexTableSegment goes into one table, and the partition
// packs give where the indexed stream starts.
void ReadFileIndex(const std::string &Base, FileIndex &Out) {
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  File->SeekEnd();
  const Position End = File->Tell();

  struct PartitionInfo {
    Position ValueEnd;
    MDObjectPtr Pack;
  };
  std::vector<PartitionInfo> Partitions;
  std::map<Position, Position> NextKLV;
  for (Position Here = 0; Here < End;) {
    ASSERT_EQ(File->Seek(Here), 0);
    ULPtr Key = File->ReadKeyUL();
    ASSERT_FALSE(Key.IsNull()) << Here;
    const Length Len = File->ReadBERLength();
    ASSERT_GE(Len, 0) << Here;
    const Position Next = File->Tell() + Len;
    const UInt8 *K = Key->GetValue();
    if (KeyIs(Key, SegmentKey)) {
      File->Seek(Here);
      Out.Table->AddSegmentFromObject(File->ReadObject());
      Out.SegmentObjects++;
    } else if (IsPartitionKey(K) && K[13] >= 0x02 && K[13] <= 0x04) {
      File->Seek(Here);
      Partitions.push_back({Next, File->ReadObject()});
    }
    NextKLV[Here] = KeyIs(Key, FillKey) ? Next : Here;
    Here = Next;
  }

  // The body stream starts in the partition whose BodySID is the table's: after the partition
  // pack and the fill behind it come HeaderByteCount bytes of header metadata and
  // IndexByteCount bytes of index, and after any fill the first essence byte, which is the
  // stream's byte BodyOffset.
  auto SkipFill = [&](Position At) {
    auto It = NextKLV.find(At);
    while (It != NextKLV.end() && It->second != At) {
      At = It->second;
      It = NextKLV.find(At);
    }
    return At;
  };
  for (const PartitionInfo &P : Partitions) {
    if (P.Pack->GetUIntByUL(PartitionMetadata_BodySID_UL) != Out.Table->BodySID) continue;
    Position At = SkipFill(P.ValueEnd);
    At += P.Pack->GetInt64ByUL(PartitionMetadata_HeaderByteCount_UL) +
          P.Pack->GetInt64ByUL(PartitionMetadata_IndexByteCount_UL);
    // ffprobe counts from the file's first byte, MXFFile from the first after the run-in.
    Out.EssenceStart = SkipFill(At) + File->RunInSize;
    Out.BodyOffset = P.Pack->GetInt64ByUL(PartitionMetadata_BodyOffset_UL);
    break;
  }
}

// ---- hand-made segments

Bytes BigEndian(UInt64 Value, int Count) {
  Bytes Out(Count);
  for (int i = Count; i-- > 0; Value >>= 8) Out[i] = static_cast<UInt8>(Value);
  return Out;
}

Bytes Item(UInt16 LocalTag, const Bytes &Value) {
  return qmtest::Concat(qmtest::Concat(BigEndian(LocalTag, 2), BigEndian(Value.size(), 2)), Value);
}

struct Delta {
  int PosTableIndex;
  int Slice;
  UInt32 ElementDelta;
};

struct Entry {
  int TemporalOffset;
  int AnchorOffset;
  int Flags;
  UInt64 StreamOffset;
  std::vector<UInt32> Slices;
  std::vector<std::pair<Int32, Int32>> PosTables;
};

Bytes EntryBytes(const Entry &E) {
  Bytes Out = {static_cast<UInt8>(E.TemporalOffset), static_cast<UInt8>(E.AnchorOffset), static_cast<UInt8>(E.Flags)};
  Out = qmtest::Concat(Out, BigEndian(E.StreamOffset, 8));
  for (UInt32 S : E.Slices) Out = qmtest::Concat(Out, BigEndian(S, 4));
  for (const auto &P : E.PosTables)
    Out = qmtest::Concat(qmtest::Concat(Out, BigEndian(static_cast<UInt32>(P.first), 4)),
                         BigEndian(static_cast<UInt32>(P.second), 4));
  return Out;
}

// One IndexTableSegment; counts of -1 leave the item out.
struct SegmentPlan {
  Int64 Start = 0;
  bool HasStart = true;
  bool HasRate = true;
  Int32 RateNum = 25;
  Int32 RateDen = 1;
  UInt32 ByteCount = 0;
  UInt32 IndexSID = 2;
  UInt32 BodySID = 1;
  int Slices = -1;
  int PosTables = -1;
  bool HasDeltas = true;
  std::vector<Delta> Deltas = {{0, 0, 0}};
  bool HasEntries = true;
  std::vector<Entry> Entries;
  // The batch header as written; -1: what the entries give.
  Int64 HeaderCount = -1;
  Int64 HeaderItemSize = -1;
  // The SliceCount item after the entry array (writers may store items in any order).
  bool SlicesLast = false;
  // The entry array's item length 0xFFFF, "to the end of the set".
  bool EntriesToEnd = false;
};

Bytes SegmentBytes(const SegmentPlan &S) {
  Bytes Items;
  auto Add = [&](UInt16 LocalTag, const Bytes &Value) { Items = qmtest::Concat(Items, Item(LocalTag, Value)); };
  if (S.HasRate)
    Add(0x3F0B, qmtest::Concat(BigEndian(static_cast<UInt32>(S.RateNum), 4), BigEndian(static_cast<UInt32>(S.RateDen), 4)));
  if (S.HasStart) Add(0x3F0C, BigEndian(static_cast<UInt64>(S.Start), 8));
  Add(0x3F0D, BigEndian(S.Entries.size(), 8));
  Add(0x3F05, BigEndian(S.ByteCount, 4));
  Add(0x3F06, BigEndian(S.IndexSID, 4));
  Add(0x3F07, BigEndian(S.BodySID, 4));
  if (S.Slices >= 0 && !S.SlicesLast) Add(0x3F08, BigEndian(static_cast<UInt64>(S.Slices), 1));
  if (S.PosTables >= 0) Add(0x3F0E, BigEndian(static_cast<UInt64>(S.PosTables), 1));
  if (S.HasDeltas) {
    Bytes Value = qmtest::Concat(BigEndian(S.Deltas.size(), 4), BigEndian(6, 4));
    for (const Delta &D : S.Deltas)
      Value = qmtest::Concat(Value, qmtest::Concat({static_cast<UInt8>(D.PosTableIndex), static_cast<UInt8>(D.Slice)},
                                                   BigEndian(D.ElementDelta, 4)));
    Add(0x3F09, Value);
  }
  if (S.HasEntries) {
    Bytes All;
    UInt64 ItemSize = 11;
    for (const Entry &E : S.Entries) {
      Bytes One = EntryBytes(E);
      ItemSize = One.size();
      All = qmtest::Concat(All, One);
    }
    const UInt64 Count = S.HeaderCount >= 0 ? static_cast<UInt64>(S.HeaderCount) : S.Entries.size();
    if (S.HeaderItemSize >= 0) ItemSize = static_cast<UInt64>(S.HeaderItemSize);
    const Bytes Value = qmtest::Concat(qmtest::Concat(BigEndian(Count, 4), BigEndian(ItemSize, 4)), All);
    if (S.EntriesToEnd)
      Items = qmtest::Concat(Items, qmtest::Concat(qmtest::FromHex("3f 0a ff ff"), Value));
    else
      Add(0x3F0A, Value);
  }
  if (S.Slices >= 0 && S.SlicesLast) Add(0x3F08, BigEndian(static_cast<UInt64>(S.Slices), 1));
  Bytes KLV = qmtest::FromHex(SegmentKey);
  KLV.push_back(0x83);
  return qmtest::Concat(qmtest::Concat(KLV, BigEndian(Items.size(), 3)), Items);
}

MDObjectPtr ReadSegment(const SegmentPlan &S) {
  Bytes KLV = SegmentBytes(S);
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(KLV.size()), KLV.data()), 0));
  MDObjectPtr Object = File->ReadObject();
  EXPECT_TRUE(Object && Object->Name == "IndexTableSegment");
  return Object;
}

IndexTablePtr TableOf(const std::vector<SegmentPlan> &Plans) {
  IndexTablePtr Table = new IndexTable();
  for (const SegmentPlan &S : Plans) Table->AddSegmentFromObject(ReadSegment(S));
  return Table;
}

// Entries at 1000 per edit unit from Base, key frames every 10 edit units.
std::vector<Entry> EntryRun(int Count, UInt64 Base, int Slices = 0) {
  std::vector<Entry> Out;
  for (int i = 0; i < Count; i++) {
    Entry E{0, -(i % 10), i % 10 == 0 ? 0xC0 : 0x22, Base + 1000 * static_cast<UInt64>(i), {}, {}};
    for (int s = 0; s < Slices; s++) E.Slices.push_back(500 + 100 * s);
    Out.push_back(E);
  }
  return Out;
}

// One line for a result, so that a case shows all of it.
std::string Describe(const IndexPosPtr &P) {
  if (!P) return "(null)";
  std::string Text = "EU=" + std::to_string(P->EditUnit) + " Loc=" + std::to_string(P->Location);
  if (P->IsExact) Text += " exact";
  if (P->IsOtherEditUnit) Text += " other";
  if (P->HasPosTableOffset)
    Text += " pt=" + std::to_string(P->PosTableOffset.Numerator) + "/" + std::to_string(P->PosTableOffset.Denominator);
  Text += " anchor=" + std::to_string(P->AnchorLocation) + "(" + std::to_string(P->AnchorOffset) + ")";
  Text += " flags=" + std::to_string(P->Flags);
  return Text;
}
const char *const NotFoundText = "EU=0 Loc=0 anchor=0(0) flags=0";

class IndexTableTest : public qmtest::WithBuiltInDictionary {};

// ---- the real files

// Every video packet is found where ffprobe saw it: in stored order without reordering, and in
// display order (the pts) with it; key frames are the entries that are their own anchor, and
// every anchor is a key frame before the frame. Sound elements are found through the slice
// (VBR) or the base delta (CBR) of sub-item 2.
TEST_F(IndexTableTest, RealFilesGiveFfprobePositions) {
  struct Case {
    const char *Base;
    bool Cbr;
    bool Reordered; // some frame is stored elsewhere than displayed
    // File position of a frame less the one its stream offset gives (0 but for a writer quirk).
    Int64 Skew = 0;
    // GStreamer's index: entries without delta entries, so the picture is sub-item 0, no lookup
    // is exact or reordered and the sound is not indexed, and KeyFrameOffsets written as positive distances back to the key
    // frame (SMPTE counts them negative): the anchor the table derives from them lies after the
    // frame, so only the offsets themselves are checked.
    bool GStreamer = false;
    // An edit unit whose entry says key frame (flags 0x80, offset 0) where ffprobe sees none:
    // GStreamer's mpegvideoparse marks the last B frame, stored after the last I frame, so.
    Int64 FalseKey = -1;
  } Cases[] = {
      {"mpeg2_longgop_pcm", false, true},
      {"mpeg2_intra", false, false},
      {"runin100", false, false},
      {"d10_aes3", true, false},
      {"dv25", true, false},
      {"dv50", true, false},
      {"d10_8ch", true, false},
      {"j2k_1080", false, false},
      {"pcm24", false, false},
      {"mpeg2_interlaced", false, true},
      {"h264", false, false},
      // ffmpeg's OP-Atom index counts from the body partition's pack (512 bytes of pack and fill
      // before the clip's key) and leaves out the clip's 25 bytes of key and length: each offset
      // lies 487 bytes past its frame (measured against ffprobe's packet positions).
      {"opatom_mpeg2", false, true, -487},
      {"identification_utf8", false, false},
      {"gst_mpeg1", false, true, 0, true, 11},
      {"gst_mpeg4_mp3", false, true, 0, true},
      {"gst_mpeg2_ac3", false, true, 0, true, 11},
      {"gst_h264_mp2", false, true, 0, true},
      {"gst_j2k_alaw", false, false, 0, true},
      {"gst_dv", false, false, 0, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Base);
    FileIndex Index;
    ReadFileIndex(C.Base, Index);
    if (HasFatalFailure()) return;
    IndexTable &Table = *Index.Table;
    ASSERT_GE(Index.SegmentObjects, 1);
    ASSERT_GT(Index.EssenceStart, 0);
    EXPECT_EQ(Table.IndexSID, 2u);
    EXPECT_EQ(Table.BodySID, 1u);
    EXPECT_EQ(Table.EditRate.Numerator, 25);
    EXPECT_EQ(Table.EditRate.Denominator, 1);
    EXPECT_EQ(Table.EditUnitByteCount != 0, C.Cbr);
    EXPECT_EQ(Table.Segments.empty(), C.Cbr);
    const auto FilePos = [&](Int64 StreamOffset) {
      return Index.EssenceStart + StreamOffset - Index.BodyOffset + C.Skew;
    };

    std::vector<qmtest::FfprobePacket> Video, Sound;
    std::map<Int64, Position> ByPts;
    std::set<Position> Keys;
    for (const qmtest::FfprobePacket &P : qmtest::ReadFfprobePackets(C.Base)) {
      (P.Stream == 0 ? Video : Sound).push_back(P);
      if (P.Stream != 0) continue;
      ByPts[P.Pts] = P.Pos;
      if (P.Key()) Keys.insert(P.Pos);
    }
    ASSERT_FALSE(Video.empty());
    if (C.Cbr && Video.size() > 1) {
      EXPECT_EQ(static_cast<Int64>(Table.EditUnitByteCount), Video[1].Pos - Video[0].Pos);
    }

    const int Picture = C.GStreamer ? 0 : 1;
    int Moved = 0;
    size_t LastKey = 0;
    for (size_t i = 0; i < Video.size(); i++) {
      SCOPED_TRACE("stored edit unit " + std::to_string(i));
      const Int64 E = static_cast<Int64>(i);
      if (Video[i].Key()) LastKey = i;
      IndexPosPtr Unit = Table.Lookup(E, 0, false);
      IndexPosPtr Stored = Table.Lookup(E, Picture, false);
      EXPECT_EQ(Stored->IsExact, !C.GStreamer);
      EXPECT_FALSE(Stored->IsOtherEditUnit);
      EXPECT_EQ(FilePos(Stored->Location), Video[i].Pos);
      if (E == C.FalseKey) {
        EXPECT_FALSE(Video[i].Key());
        EXPECT_EQ(Stored->AnchorOffset, 0);
        EXPECT_EQ(Stored->Flags, 0x80);
      } else if (C.GStreamer) {
        EXPECT_EQ(Stored->AnchorOffset == 0, Video[i].Key()) << Describe(Stored);
        EXPECT_EQ(Stored->AnchorOffset, static_cast<Int64>(i - LastKey)) << Describe(Stored);
      } else {
        EXPECT_EQ(Stored->AnchorOffset == 0, Video[i].Key()) << Describe(Stored);
        ASSERT_GE(Stored->AnchorLocation, 0);
        // A CBR anchor is the element's own location; a VBR one is the start of the key frame's
        // edit unit, to which the element's delta belongs.
        const Int64 ElementDelta = C.Cbr ? 0 : Stored->Location - Unit->Location;
        const Position Anchor = FilePos(Stored->AnchorLocation + ElementDelta);
        EXPECT_TRUE(Keys.count(Anchor)) << Anchor;
        EXPECT_LE(Anchor, Video[i].Pos);
      }

      ASSERT_TRUE(ByPts.count(E));
      IndexPosPtr Shown = Table.Lookup(E, Picture, true);
      EXPECT_EQ(Shown->IsExact, !C.GStreamer);
      // Without delta entries there is no sub-item to reorder: the stored position.
      EXPECT_EQ(FilePos(Shown->Location), C.GStreamer ? Video[i].Pos : ByPts[E]) << Describe(Shown);
      if (ByPts[E] != Video[i].Pos) Moved++;

      if (i < Sound.size() && !C.GStreamer) {
        IndexPosPtr S = Table.Lookup(E, 2, true);
        EXPECT_TRUE(S->IsExact);
        EXPECT_EQ(FilePos(S->Location), Sound[i].Pos);
      }
    }
    EXPECT_EQ(Moved > 0, C.Reordered) << Moved;

    if (!C.Cbr) {
      const Int64 Last = static_cast<Int64>(Video.size()) - 1;
      IndexPosPtr Beyond = Table.Lookup(Last + 3, 0, false);
      EXPECT_TRUE(Beyond->IsOtherEditUnit);
      EXPECT_FALSE(Beyond->IsExact);
      EXPECT_EQ(Beyond->EditUnit, Last);
      EXPECT_EQ(Beyond->Location, Table.Lookup(Last, 0, false)->Location);
    }
  }
}

// ---- hand-made tables

// The results of CBR arithmetic, of segment choice and of the end of a segment.
TEST_F(IndexTableTest, LookupFindsSegmentAndEntry) {
  SegmentPlan Cbr;
  Cbr.ByteCount = 4096;
  Cbr.Deltas = {{0, 0, 0}, {0, 0, 1024}};
  Cbr.HasEntries = false;

  // 11-byte entries from 0, then 15-byte entries (one slice) from 100.
  SegmentPlan First;
  First.Slices = 0;
  First.Deltas = {{0, 0, 0}, {0, 0, 100}};
  First.Entries = EntryRun(100, 0);
  SegmentPlan Second;
  Second.Start = 100;
  Second.Slices = 1;
  Second.Deltas = {{0, 0, 0}, {0, 1, 100}};
  Second.Entries = EntryRun(50, 200000, 1);

  IndexTablePtr CbrTable = TableOf({Cbr});
  IndexTablePtr Late = TableOf({Second});
  IndexTablePtr Both = TableOf({First, Second});
  EXPECT_EQ(Both->Segments.size(), 2u);
  EXPECT_EQ(Both->Segments[0]->IndexEntrySize, 11u);
  EXPECT_EQ(Both->Segments[100]->IndexEntrySize, 15u);

  struct Case {
    const char *Name;
    IndexTable *Table;
    Int64 EditUnit;
    Int32 SubItem;
    const char *Expected;
  } Cases[] = {
      {"CBR sub-item 0", CbrTable.GetPtr(), 10, 0, "EU=10 Loc=40960 exact anchor=40960(0) flags=0"},
      {"CBR base delta 1", CbrTable.GetPtr(), 10, 1, "EU=10 Loc=41984 exact anchor=41984(0) flags=0"},
      {"CBR no such delta", CbrTable.GetPtr(), 10, 2, "EU=10 Loc=40960 anchor=40960(0) flags=0"},
      {"CBR negative sub-item", CbrTable.GetPtr(), 10, -1, "EU=10 Loc=40960 anchor=40960(0) flags=0"},
      {"CBR before the first edit unit", CbrTable.GetPtr(), -1, 0, NotFoundText},
      {"before the only segment", Late.GetPtr(), 99, 0, NotFoundText},
      {"first of the only segment", Late.GetPtr(), 100, 0, "EU=100 Loc=200000 exact anchor=200000(0) flags=192"},
      {"just past the last entry", Late.GetPtr(), 150, 0, "EU=149 Loc=249000 other anchor=249000(0) flags=0"},
      {"far past the last entry", Late.GetPtr(), 100000, 1, "EU=149 Loc=249000 other anchor=249000(0) flags=0"},
      {"first segment, last entry", Both.GetPtr(), 99, 1, "EU=99 Loc=99100 exact anchor=90000(-9) flags=34"},
      {"first segment, no delta", Both.GetPtr(), 99, 2, "EU=99 Loc=99000 anchor=90000(-9) flags=34"},
      {"second segment", Both.GetPtr(), 120, 0, "EU=120 Loc=220000 exact anchor=220000(0) flags=192"},
      {"second segment, slice offset", Both.GetPtr(), 123, 1, "EU=123 Loc=223600 exact anchor=220000(-3) flags=34"},
      {"anchor before the segment", Both.GetPtr(), 101, 0, "EU=101 Loc=201000 exact anchor=200000(-1) flags=34"},
      {"before every segment", Both.GetPtr(), -1, 0, NotFoundText},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Describe(C.Table->Lookup(C.EditUnit, C.SubItem, false)), C.Expected);
  }
}

// Temporal reordering, anchors outside the segment, position tables and delta entries that
// point outside the entry.
TEST_F(IndexTableTest, ReorderAnchorsAndPositionTables) {
  SegmentPlan S;
  S.Slices = 1;
  S.PosTables = 1;
  // 0: unit, 1: reordered picture, 2: sound in slice 1, 3: position table 1, 4: position table 2
  // (there is one), 5: slice 9 (there is one).
  S.Deltas = {{0, 0, 0}, {-1, 0, 512}, {0, 1, 0}, {1, 0, 16}, {2, 0, 0}, {0, 9, 8}};
  S.Entries = {
      {0, 0, 0xC0, 0, {5000}, {{1, 2}}},         {1, -1, 0x22, 10000, {5100}, {{3, 4}}},
      {1, -2, 0x33, 20000, {5200}, {{5, 6}}},    {-2, -3, 0x33, 30000, {5300}, {{7, 8}}},
      {0, -12, 0x22, 40000, {5400}, {{9, 10}}},  {-2, 0, 0x40, 50000, {5500}, {{-1, 3}}},
  };
  IndexTablePtr Table = TableOf({S});
  ASSERT_EQ(Table->Segments.size(), 1u);
  ASSERT_EQ(Table->Segments.begin()->second->EntryCount, 6);

  struct Case {
    const char *Name;
    Int64 EditUnit;
    Int32 SubItem;
    bool Reorder;
    const char *Expected;
  } Cases[] = {
      {"reordered: stored at E-2", 3, 1, true, "EU=1 Loc=10512 exact anchor=0(-1) flags=34"},
      {"not reordered without the flag", 3, 1, false, "EU=3 Loc=30512 exact anchor=0(-3) flags=51"},
      {"not reordered for index 0", 3, 0, true, "EU=3 Loc=30000 exact anchor=0(-3) flags=51"},
      {"not reordered for the sound slice", 3, 2, true, "EU=3 Loc=35300 exact anchor=0(-3) flags=51"},
      {"reordered forward", 2, 1, true, "EU=3 Loc=30512 exact anchor=0(-3) flags=51"},
      {"temporal offset 0", 0, 1, true, "EU=0 Loc=512 exact anchor=0(0) flags=192"},
      {"reordered, no such sub-item", 3, 9, true, "EU=3 Loc=30000 anchor=0(-3) flags=51"},
      {"anchor 12 back, before the start", 4, 0, false, "EU=4 Loc=40000 exact anchor=-1(-12) flags=34"},
      {"position table", 1, 3, false, "EU=1 Loc=10016 exact pt=3/4 anchor=0(-1) flags=34"},
      {"negative position table value", 5, 3, false, "EU=5 Loc=50016 exact pt=-1/3 anchor=50000(0) flags=64"},
      {"position table beyond the count", 1, 4, false, "EU=1 Loc=10000 exact anchor=0(-1) flags=34"},
      {"slice beyond the count", 1, 5, false, "EU=1 Loc=10000 anchor=0(-1) flags=34"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Describe(Table->Lookup(C.EditUnit, C.SubItem, C.Reorder)), C.Expected);
  }
}

// Each segment keeps the layout of its own object: a later object with more slices, or one with
// the start of an earlier segment, changes neither the earlier segment's entries nor how they
// are read.
TEST_F(IndexTableTest, SegmentsKeepTheirOwnLayout) {
  SegmentPlan Plain;
  Plain.Slices = 0;
  Plain.Entries = EntryRun(20, 0);
  SegmentPlan Again = Plain;
  Again.Slices = 2;
  Again.PosTables = 1;
  Again.Entries = EntryRun(3, 777000, 2);
  for (Entry &E : Again.Entries) E.PosTables = {{1, 2}};

  IndexTablePtr Table = new IndexTable();
  IndexSegmentPtr First = Table->AddSegmentFromObject(ReadSegment(Plain));
  IndexSegmentPtr Second = Table->AddSegmentFromObject(ReadSegment(Again));
  ASSERT_TRUE(First && Second);
  EXPECT_NE(First, Second);
  ASSERT_EQ(Table->Segments.size(), 1u);
  EXPECT_EQ(Table->Segments[0], First);
  EXPECT_EQ(Second->EntryCount, 3);
  EXPECT_EQ(Second->IndexEntrySize, 11u + 8 + 8);
  // The table shows the last object's layout; the first segment keeps 11-byte entries.
  EXPECT_EQ(Table->IndexEntrySize, 27u);
  EXPECT_EQ(First->IndexEntrySize, 11u);
  EXPECT_EQ(First->EntryCount, 20);
  for (Int64 E : {0, 7, 19}) {
    SCOPED_TRACE(E);
    EXPECT_EQ(Table->Lookup(E, 0, false)->Location, 1000 * E);
  }
  EXPECT_EQ(Describe(Table->Lookup(25, 0, false)), "EU=19 Loc=19000 other anchor=19000(0) flags=0");
}

// What taking a segment object in does with each of its items, and the messages for objects
// that are not whole.
TEST_F(IndexTableTest, SegmentObjectsAndTheirFaults) {
  qmtest::DiagnosticRecorder Recorder;

  // CBR: no segment; the rate and base deltas come from the object; the layout stays.
  SegmentPlan Cbr;
  Cbr.ByteCount = 150000;
  Cbr.RateNum = 30000;
  Cbr.RateDen = 1001;
  Cbr.Slices = 3;
  Cbr.Deltas = {{0, 0, 0}, {0, 0, 512}, {0, 0, 140000}};
  Cbr.HasEntries = false;
  IndexTablePtr Table = new IndexTable();
  EXPECT_TRUE(Table->AddSegmentFromObject(ReadSegment(Cbr)).IsNull());
  EXPECT_EQ(Table->EditRate.Numerator, 30000);
  EXPECT_EQ(Table->EditRate.Denominator, 1001);
  EXPECT_EQ(Table->BaseDeltaCount, 3u);
  EXPECT_EQ(Table->SliceCount, 0u);
  EXPECT_EQ(Table->IndexEntrySize, 11u);
  EXPECT_TRUE(Table->Segments.empty());
  EXPECT_EQ(Table->Lookup(2, 2)->Location, 440000);
  EXPECT_FALSE(Recorder.Saw("No IndexEntryArray in VBR index segment - is this supposed to be a CBR index?\n"));

  // IndexSID and BodySID come from the first object only; the first VBR deltas become the base.
  SegmentPlan Vbr;
  Vbr.Slices = 1;
  Vbr.IndexSID = 7;
  Vbr.BodySID = 8;
  Vbr.Deltas = {{0, 0, 0}, {0, 1, 4}};
  Vbr.Entries = EntryRun(4, 0, 1);
  IndexTablePtr Fresh = TableOf({Vbr});
  Vbr.IndexSID = 9;
  Vbr.Start = 4;
  Fresh->AddSegmentFromObject(ReadSegment(Vbr));
  EXPECT_EQ(Fresh->IndexSID, 7u);
  EXPECT_EQ(Fresh->BodySID, 8u);
  EXPECT_EQ(Fresh->BaseDeltaCount, 2u);
  EXPECT_EQ(Fresh->Segments.size(), 2u);

  struct Case {
    const char *Name;
    SegmentPlan Plan;
    const char *Message;
    Int32 Entries;
  };
  std::vector<Case> Cases;
  {
    SegmentPlan S;
    S.Slices = 1;
    S.PosTables = 0;
    S.Entries = EntryRun(3, 0, 2); // 19-byte items where the counts make 15
    Cases.push_back({"items of the wrong size", S, "IndexEntryArray items should be %u bytes, but are %u\n", 0});
  }
  {
    SegmentPlan S;
    S.HasEntries = false;
    Cases.push_back({"no entry array", S,
                     "No IndexEntryArray in VBR index segment - is this supposed to be a CBR index?\n", 0});
  }
  {
    SegmentPlan S;
    S.HasDeltas = false;
    S.Entries = EntryRun(3, 0);
    Cases.push_back({"no delta array", S, nullptr, 3});
  }
  {
    SegmentPlan S;
    S.HasStart = false;
    S.Entries = EntryRun(2, 0);
    Cases.push_back({"no start: at 0", S, nullptr, 2});
  }
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Recorder.Clear();
    IndexTablePtr T = new IndexTable();
    IndexSegmentPtr Segment = T->AddSegmentFromObject(ReadSegment(C.Plan));
    ASSERT_FALSE(Segment.IsNull());
    EXPECT_EQ(Segment->EntryCount, C.Entries);
    EXPECT_EQ(Segment->EntryBytes->GetSize(), static_cast<UInt32>(C.Entries) * Segment->IndexEntrySize);
    EXPECT_EQ(T->Segments.count(0), 1u);
    if (C.Message) {
      EXPECT_TRUE(Recorder.Saw(C.Message));
    }
    if (!C.Plan.HasDeltas) {
      EXPECT_EQ(Segment->DeltaCount, 0u);
    }
    Recorder.Clear();
    IndexPosPtr P = T->Lookup(1, 0, false);
    if (C.Entries == 0) {
      EXPECT_EQ(Describe(P), NotFoundText);
      EXPECT_TRUE(Recorder.Saw("IndexTableSegment contains no index entries!\n"));
    } else {
      // Without deltas no sub-item is exact.
      EXPECT_EQ(P->Location, 1000);
      EXPECT_EQ(P->IsExact, C.Plan.HasDeltas);
    }
  }

  // A delta array whose children end in a broken triple keeps its complete entries.
  SegmentPlan Broken;
  Broken.Deltas = {{0, 0, 0}, {0, 0, 64}};
  Broken.Entries = EntryRun(2, 0);
  MDObjectPtr Object = ReadSegment(Broken);
  MDObjectPtr Deltas = Object->ChildByUL(IndexTableSegment_DeltaEntryArray_UL);
  ASSERT_TRUE(Deltas);
  ASSERT_EQ(Deltas->Children.size(), 6u);
  Deltas->Children.pop_back();
  Recorder.Clear();
  IndexTablePtr T = new IndexTable();
  IndexSegmentPtr Segment = T->AddSegmentFromObject(Object);
  EXPECT_TRUE(Recorder.Saw("Malformed DeltaEntryArray in %s at %s\n"));
  EXPECT_EQ(Segment->DeltaCount, 1u);
  EXPECT_FALSE(T->Lookup(1, 1)->IsExact);
}

// A table without a usable edit rate is no index, whether CBR or VBR; a VBR table with none yet
// takes the segment's.
TEST_F(IndexTableTest, EditRateDecidesWhetherThereIsAnIndex) {
  struct Case {
    const char *Name;
    bool HasRate;
    Int32 Num;
    Int32 Den;
    bool Usable;
  } Cases[] = {
      {"25/1", true, 25, 1, true},     {"missing", false, 0, 0, false}, {"0/0", true, 0, 0, false},
      {"25/0", true, 25, 0, false},    {"0/1", true, 0, 1, false},      {"-25/1", true, -25, 1, false},
      {"1/-1", true, 1, -1, false},
  };
  for (const Case &C : Cases) {
    for (bool Cbr : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Cbr ? " CBR" : " VBR"));
      SegmentPlan S;
      S.HasRate = C.HasRate;
      S.RateNum = C.Num;
      S.RateDen = C.Den;
      S.ByteCount = Cbr ? 1000 : 0;
      S.HasEntries = !Cbr;
      S.Entries = EntryRun(5, 0);
      IndexTablePtr Table = TableOf({S});
      EXPECT_EQ(Table->HasEditRate(), C.Usable);
      EXPECT_EQ(Describe(Table->Lookup(3, 0, false)),
                C.Usable ? "EU=3 Loc=3000 exact anchor=" + std::string(Cbr ? "3000(0)" : "0(-3)") +
                               " flags=" + (Cbr ? "0" : "34")
                         : std::string(NotFoundText));
    }
  }
  // An empty table finds nothing, with or without a rate.
  IndexTablePtr Empty = new IndexTable();
  EXPECT_EQ(Describe(Empty->Lookup(0)), NotFoundText);
  Empty->EditRate.Numerator = 25;
  Empty->EditRate.Denominator = 1;
  EXPECT_EQ(Describe(Empty->Lookup(0)), NotFoundText);
}

// Entries are added only at the segment's entry size, never beyond 65,535 bytes a segment, and
// never beyond the bytes given.
TEST_F(IndexTableTest, AddIndexEntriesLimits) {
  std::vector<UInt8> Bytes(6000 * 11 + 4);
  for (size_t i = 0; i < Bytes.size(); i++) Bytes[i] = static_cast<UInt8>(i);
  const UInt32 All = static_cast<UInt32>(Bytes.size());
  struct Case {
    const char *Name;
    Int32 Before; // entries added first
    Int32 Count;
    Int32 Size;
    UInt32 ByteCount;
    bool Added;
    Int32 After;
    const char *Message;
  } Cases[] = {
      {"6000 entries: 66,000 bytes", 0, 6000, 11, All, false, 0, nullptr},
      {"5958 entries: 65,538 bytes", 0, 5958, 11, All, false, 0, nullptr},
      {"5957 entries: 65,527 bytes", 0, 5957, 11, All, true, 5957, nullptr},
      {"one more after 5957", 5957, 1, 11, All, false, 5957, nullptr},
      {"wrong size", 0, 2, 15, All, false, 0,
       "Current index table has entries of size %u, tried to add entries of size %d\n"},
      {"negative size", 0, 2, -11, All, false, 0,
       "Current index table has entries of size %u, tried to add entries of size %d\n"},
      {"negative count", 0, -1, 11, All, false, 0, nullptr},
      {"no entries", 3, 0, 11, All, true, 3, nullptr},
      {"count beyond the bytes", 0, 0x7FFFFFFF, 11, 25, true, 2, "Only %u bytes for %d index entries of %d bytes\n"},
      {"fewer bytes than one entry", 0, 1, 11, 10, false, 0, "Only %u bytes for %d index entries of %d bytes\n"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    qmtest::DiagnosticRecorder Recorder;
    IndexTablePtr Table = new IndexTable();
    IndexSegmentPtr Segment = Table->AddSegment(0);
    if (C.Before) {
      ASSERT_TRUE(Segment->AddIndexEntries(C.Before, 11, Bytes.data(), All));
    }
    EXPECT_EQ(Segment->AddIndexEntries(C.Count, C.Size, Bytes.data(), C.ByteCount), C.Added);
    EXPECT_EQ(Segment->EntryCount, C.After);
    EXPECT_EQ(Segment->EntryBytes->GetSize(), static_cast<UInt32>(C.After) * 11);
    if (C.Message) {
      EXPECT_TRUE(Recorder.Saw(C.Message));
    }
  }
  // The entries are the bytes given, in order.
  IndexTablePtr Table = new IndexTable();
  IndexSegmentPtr Segment = Table->AddSegment(0);
  ASSERT_TRUE(Segment->AddIndexEntries(2, 11, Bytes.data(), All));
  ASSERT_TRUE(Segment->AddIndexEntries(1, 11, Bytes.data() + 100, All - 100));
  EXPECT_EQ(std::memcmp(Segment->EntryAt(2), Bytes.data() + 100, 11), 0);
  EXPECT_EQ(Segment->EntryAt(3), nullptr);
  EXPECT_EQ(Segment->EntryAt(-1), nullptr);
  // A new segment takes the table's base deltas; a second at the same start is not entered.
  Table->SetBaseDeltas({{0, 0, 0}, {-1, 0, 9}});
  IndexSegmentPtr Other = Table->AddSegment(0);
  EXPECT_EQ(Other->DeltaCount, 2u);
  EXPECT_EQ(Other->Table.GetPtr(), Table.GetPtr());
  EXPECT_EQ(Table->Segments.size(), 1u);
  EXPECT_EQ(Table->Segments[0], Segment);
  EXPECT_EQ(IndexSegment::Create(Table, 5)->StartPosition, 5);
  EXPECT_EQ(Table->Segments.size(), 1u);
}

// Segments that lie: counts far beyond their bytes, offsets and starts at the ends of the
// range, slice and position-table indexes beyond the entry. Each is taken in as far as it
// goes and every lookup stays inside the entry bytes.
TEST_F(IndexTableTest, HostileSegments) {
  const Int64 Max = INT64_MAX;
  const Int64 Min = INT64_MIN;
  struct Lookup {
    Int64 EditUnit;
    Int32 SubItem;
    bool Reorder;
    std::string Expected;
  };
  struct Case {
    const char *Name;
    SegmentPlan Plan;
    Int32 Entries;
    std::vector<Lookup> Lookups;
  };
  std::vector<Case> Cases;
  {
    SegmentPlan S;
    S.Entries = EntryRun(2, 0);
    S.HeaderCount = 0xFFFFFFFF;
    Cases.push_back({"entry count 2^32-1 over 2 entries", S, 2, {{1, 0, false, "EU=1 Loc=1000 exact anchor=0(-1) flags=34"}}});
  }
  {
    SegmentPlan S;
    S.Entries = EntryRun(2, 0);
    S.HeaderItemSize = 0xFFFFFFFF;
    Cases.push_back({"item size 2^32-1", S, 0, {{1, 0, false, NotFoundText}}});
  }
  {
    SegmentPlan S;
    S.Slices = 255;
    S.PosTables = 255;
    S.Entries = EntryRun(3, 0, 1);
    Cases.push_back({"slice and position-table counts larger than the entry", S, 0, {{0, 0, false, NotFoundText}}});
  }
  {
    SegmentPlan S;
    S.Slices = 0;
    S.Deltas = {{0, 0, 0}, {127, 255, 7}, {-128, 1, 7}};
    S.Entries = EntryRun(3, 0);
    S.Entries[1].TemporalOffset = 1;
    Cases.push_back({"delta entries beyond slice and position-table counts", S, 3,
                     {{1, 1, false, "EU=1 Loc=1000 anchor=0(-1) flags=34"},
                      {1, 2, true, "EU=2 Loc=2000 anchor=0(-2) flags=34"}}});
  }
  {
    SegmentPlan S;
    S.Start = Max - 1;
    S.Deltas = {{0, 0, 0}, {-1, 0, 0}};
    S.Entries = EntryRun(3, 0);
    S.Entries[1].TemporalOffset = 127;
    S.Entries[1].AnchorOffset = 127;
    Cases.push_back({"start at the top of the range", S, 3,
                     {{Max, 0, false, "EU=" + std::to_string(Max) + " Loc=1000 exact anchor=-1(127) flags=34"},
                      {Max, 1, true, NotFoundText},
                      {Min, 0, false, NotFoundText},
                      {Max - 2, 0, false, NotFoundText}}});
  }
  {
    SegmentPlan S;
    S.Start = Min;
    S.Deltas = {{0, 0, 0}, {-1, 0, 0}};
    S.Entries = EntryRun(2, 0);
    S.Entries[0].TemporalOffset = -128;
    Cases.push_back({"start at the bottom of the range", S, 2,
                     {{Min, 1, true, NotFoundText},
                      {Max, 0, false, "EU=" + std::to_string(Min + 1) + " Loc=1000 other anchor=1000(0) flags=0"}}});
  }
  {
    SegmentPlan S;
    S.Deltas = {{0, 0, 0}, {0, 0, 0xFFFFFFFF}};
    S.Entries = EntryRun(3, 0);
    S.Entries[0].StreamOffset = 0xFFFFFFFFFFFFFFFFull;
    S.Entries[1].StreamOffset = static_cast<UInt64>(Max) - 10;
    Cases.push_back({"stream offsets at the top of the range", S, 3,
                     {{0, 0, false, NotFoundText},
                      {1, 1, false, NotFoundText},
                      {1, 0, false, "EU=1 Loc=" + std::to_string(Max - 10) + " exact anchor=-1(-1) flags=34"}}});
  }
  {
    SegmentPlan S;
    S.ByteCount = 0xFFFFFFFF;
    S.Deltas = {{0, 0, 0}, {0, 0, 0xFFFFFFFF}};
    S.HasEntries = false;
    const Int64 Top = Max / 0xFFFFFFFFll;
    Cases.push_back({"CBR offsets at the top of the range", S, -1,
                     {{Max, 0, false, NotFoundText},
                      {Top + 1, 0, false, NotFoundText},
                      {Top, 0, false,
                       "EU=" + std::to_string(Top) + " Loc=" + std::to_string(Top * 0xFFFFFFFFll) + " exact anchor=" +
                           std::to_string(Top * 0xFFFFFFFFll) + "(0) flags=0"}}});
  }
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    IndexTablePtr Table = new IndexTable();
    IndexSegmentPtr Segment = Table->AddSegmentFromObject(ReadSegment(C.Plan));
    if (C.Entries < 0) {
      EXPECT_TRUE(Segment.IsNull());
    } else {
      ASSERT_FALSE(Segment.IsNull());
      EXPECT_EQ(Segment->EntryCount, C.Entries);
      EXPECT_LE(static_cast<UInt64>(Segment->EntryCount) * Segment->IndexEntrySize, Segment->EntryBytes->GetSize());
    }
    for (const Lookup &L : C.Lookups) {
      SCOPED_TRACE(std::to_string(L.EditUnit) + " sub-item " + std::to_string(L.SubItem));
      EXPECT_EQ(Describe(Table->Lookup(L.EditUnit, L.SubItem, L.Reorder)), L.Expected);
    }
  }

  // A delta array whose header claims 2^31 entries over one.
  Bytes KLV = SegmentBytes(SegmentPlan());
  const Bytes Claim = qmtest::FromHex("3f 09 00 0e 00 00 00 01 00 00 00 06");
  auto At = std::search(KLV.begin(), KLV.end(), Claim.begin(), Claim.end());
  ASSERT_NE(At, KLV.end());
  At[4] = 0x7F;
  At[5] = 0xFF;
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(KLV.size()), KLV.data()), 0));
  IndexTablePtr Table = new IndexTable();
  IndexSegmentPtr Segment = Table->AddSegmentFromObject(File->ReadObject());
  ASSERT_FALSE(Segment.IsNull());
  EXPECT_LE(Segment->DeltaCount, 1u);
  EXPECT_EQ(Table->AddSegmentFromObject(MDObjectPtr()), nullptr);
}


// ---- entry arrays read as bytes

// A segment read the way a partition's index is read: its entry arrays stay bytes.
MDObjectPtr ReadSegmentRaw(const Bytes &KLV) {
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(KLV.size()), KLV.data()), 0));
  return ReadObjectFromFile(File, PrimerPtr(), true);
}

std::string EntryHex(const IndexTable &Table) {
  std::string Text;
  for (const auto &S : Table.Segments)
    Text += std::to_string(S.first) + ":" + std::to_string(S.second->EntryCount) + ":" +
            qmtest::Hex(S.second->EntryBytes->GetData(), S.second->EntryBytes->GetSize()) + "\n";
  return Text;
}

// The real files' partitions, read through their index as the demultiplexer does, give the
// table that the decoded segment objects give, byte for byte, and make no object per entry.
TEST_F(IndexTableTest, EntryArraysReadAsBytesGiveTheSameTable) {
  for (const char *Base : {"mpeg2_longgop_pcm", "mpeg2_intra", "runin100", "d10_aes3", "dv25", "opatom_pcm"}) {
    SCOPED_TRACE(Base);
    FileIndex Decoded;
    ReadFileIndex(Base, Decoded);
    if (HasFatalFailure()) return;

    MXFFilePtr File = new MXFFile();
    ASSERT_TRUE(File->Open(qmtest::FixturePath(std::string(Base) + ".mxf"), true));
    ASSERT_TRUE(File->EnsureRIP(0x100000));
    IndexTablePtr Raw = new IndexTable();
    int Objects = 0;
    for (const auto &Entry : File->FileRIP) {
      File->Seek(Entry.first);
      PartitionPtr Part = File->ReadPartition();
      ASSERT_TRUE(Part);
      MDObjectListPtr Segments = Part->ReadIndex();
      for (const MDObjectPtr &Segment : *Segments) {
        Objects++;
        MDObjectPtr Entries = Segment->ChildByUL(IndexTableSegment_IndexEntryArray_UL);
        if (Entries) {
          EXPECT_TRUE(Entries->Children.empty());
          ASSERT_TRUE(Entries->RawValue);
          // Written back as they were read.
          DataChunkPtr Written = Segment->WriteToChunk();
          MDObjectPtr Again = ReadSegmentRaw(Bytes(Written->GetData(), Written->GetData() + Written->GetSize()));
          EXPECT_EQ(Again->ChildByUL(IndexTableSegment_IndexEntryArray_UL)->RawValue->HexText(),
                    Entries->RawValue->HexText());
        }
        Raw->AddSegmentFromObject(Segment);
      }
    }
    EXPECT_EQ(Objects, Decoded.SegmentObjects);
    EXPECT_EQ(Raw->IndexSID, Decoded.Table->IndexSID);
    EXPECT_EQ(Raw->EditUnitByteCount, Decoded.Table->EditUnitByteCount);
    EXPECT_EQ(EntryHex(*Raw), EntryHex(*Decoded.Table));
  }
}

// What a segment costs in objects does not grow with its entries: 50 and 4,000 entries make
// the same number.
TEST_F(IndexTableTest, EntryArraysMakeNoObjectPerEntry) {
  UInt64 Made[2];
  const int Counts[2] = {50, 4000};
  for (int i = 0; i < 2; i++) {
    SegmentPlan S;
    S.Slices = 1;
    S.Entries = EntryRun(Counts[i], 0, 1);
    const Bytes KLV = SegmentBytes(S);
    const UInt64 Before = MDObject::ObjectsMade();
    IndexTablePtr Table = new IndexTable();
    IndexSegmentPtr Segment = Table->AddSegmentFromObject(ReadSegmentRaw(KLV));
    Made[i] = MDObject::ObjectsMade() - Before;
    ASSERT_TRUE(Segment);
    EXPECT_EQ(Segment->EntryCount, Counts[i]);
  }
  EXPECT_EQ(Made[0], Made[1]);
  EXPECT_LT(Made[1], 100u);
}

// Slice offsets are found whatever order the set's items come in: a SliceCount stored after
// the entries, read as bytes or decoded.
TEST_F(IndexTableTest, SliceCountAfterTheEntries) {
  SegmentPlan S;
  S.Slices = 1;
  S.SlicesLast = true;
  S.Deltas = {{0, 0, 0}, {0, 1, 100}};
  S.Entries = EntryRun(20, 0, 1);
  const Bytes KLV = SegmentBytes(S);
  for (bool AsBytes : {true, false}) {
    SCOPED_TRACE(AsBytes ? "as bytes" : "decoded");
    MDObjectPtr Object = AsBytes ? ReadSegmentRaw(KLV) : ReadSegment(S);
    IndexTablePtr Table = new IndexTable();
    IndexSegmentPtr Segment = Table->AddSegmentFromObject(Object);
    ASSERT_TRUE(Segment);
    EXPECT_EQ(Segment->EntryCount, 20);
    // Entry 3 at 3000, its slice 1 at 500 more, the element 100 into the slice.
    EXPECT_EQ(Describe(Table->Lookup(3, 1, false)), "EU=3 Loc=3600 exact anchor=0(-3) flags=34");
    if (!AsBytes) {
      MDObjectPtr Entries = Object->ChildByUL(IndexTableSegment_IndexEntryArray_UL);
      ASSERT_EQ(Entries->Children.size(), 20u * 6);
      // Each entry's slice offset array holds its one slice.
      EXPECT_EQ(std::next(Entries->Children.begin(), 4)->second->Children.size(), 1u);
    }
  }
}

// A segment holds at most 65,535 bytes of entries: one that claims more (the "to the end"
// length) is refused with a message, while a day of edit units indexed in segments, as
// writers split them, is read whole.
TEST_F(IndexTableTest, LongIndexesComeInSegments) {
  {
    SegmentPlan S;
    S.Entries = EntryRun(6000, 0);
    S.EntriesToEnd = true;
    qmtest::DiagnosticRecorder Recorder;
    IndexTablePtr Table = new IndexTable();
    IndexSegmentPtr Segment = Table->AddSegmentFromObject(ReadSegmentRaw(SegmentBytes(S)));
    ASSERT_TRUE(Segment);
    EXPECT_EQ(Segment->EntryCount, 0);
    EXPECT_TRUE(Recorder.Saw("Index table segment at edit unit %s would hold %s bytes of entries; a segment of more "
                             "than 65535 bytes of entries is not read\n"));
  }

  // 24 hours at 25 edit units a second: 400 segments of 5,400 entries.
  const int PerSegment = 5400, Segments = 400;
  SegmentPlan S;
  S.Entries = EntryRun(PerSegment, 0);
  Bytes KLV = SegmentBytes(S);
  const Bytes StartItem = qmtest::FromHex("3f 0c 00 08");
  auto StartAt = std::search(KLV.begin(), KLV.end(), StartItem.begin(), StartItem.end());
  ASSERT_NE(StartAt, KLV.end());
  const size_t StartOffset = static_cast<size_t>(StartAt - KLV.begin()) + StartItem.size();
  IndexTablePtr Table = new IndexTable();
  for (int i = 0; i < Segments; i++) {
    const Bytes Start = BigEndian(static_cast<UInt64>(i) * PerSegment, 8);
    std::copy(Start.begin(), Start.end(), KLV.begin() + static_cast<std::ptrdiff_t>(StartOffset));
    ASSERT_TRUE(Table->AddSegmentFromObject(ReadSegmentRaw(KLV)));
  }
  ASSERT_EQ(Table->Segments.size(), static_cast<size_t>(Segments));
  const Int64 Last = static_cast<Int64>(PerSegment) * Segments - 1;
  EXPECT_EQ(Last, 24 * 3600 * 25 - 1);
  EXPECT_EQ(Describe(Table->Lookup(Last, 0, false)), "EU=2159999 Loc=5399000 exact anchor=5390000(-9) flags=34");
}

} // namespace
