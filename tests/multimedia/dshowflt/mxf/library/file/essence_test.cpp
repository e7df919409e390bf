// The essence element cursor of a partition: the elements of every fixture against ffprobe's
// packets, its stopping and fill rules on hand-made partitions, and crafted lengths that must
// neither wrap a position nor keep the walk going.
#include "core/helper.h"
#include "core/identifier.h"
#include "file/klvobject.h"
#include "file/mdobject.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "builtin_labels.h"
#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "fixtures.h"
#include "klvbuilder.h"
#include "memoryfile.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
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

class EssenceTest : public qmtest::WithBuiltInDictionary {};

// ---- fixtures against ffprobe -----------------------------------------------------------

struct Element {
  Position Pos;
  Int32 KLSize;
  Length ValueLength;
  GCElementKind Kind;
};

bool IsPictureItem(UInt8 ItemType) { return ItemType == 0x15 || ItemType == 0x05 || ItemType == 0x18; }
bool IsSoundItem(UInt8 ItemType) { return ItemType == 0x16 || ItemType == 0x06; }
// D-10 AES3 elements carry 8 channels of 32-bit words and a header: ffprobe sizes its packets
// by the decoded samples instead.
bool IsAES3Element(const GCElementKind &Kind) { return Kind.ItemType == 0x06 && Kind.ElementType == 0x10; }

// Every partition of the index that carries essence, walked in offset order; the elements by
// track number, and the track numbers in order of their first element.
struct EssenceWalk {
  std::map<UInt32, std::vector<Element>> ByTrack;
  std::vector<UInt32> TrackOrder;
  std::set<UInt32> HeaderTrackNumbers;
};

EssenceWalk WalkFixture(const std::string &Base) {
  EssenceWalk Walk;
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  EXPECT_TRUE(File->EnsureRIP(0x100000));

  PartitionPtr MetadataPartition = File->ReadMetadataPartition(0x100000);
  if (!MetadataPartition) {
    // No closed header and no footer with metadata (an open header without footer): the
    // header partition's own metadata, as the demultiplexer falls back to.
    File->Seek(0);
    MetadataPartition = File->ReadPartition();
  }
  EXPECT_TRUE(MetadataPartition);
  if (MetadataPartition && MetadataPartition->ReadMetadata() != 0)
    for (const MDObjectPtr &Set : MetadataPartition->AllMetadata)
      if (Set && Set->IsTypeOrDerived(GenericTrack_UL) && Set->ChildByUL(GenericTrack_TrackNumber_UL))
        Walk.HeaderTrackNumbers.insert(Set->GetUIntByUL(GenericTrack_TrackNumber_UL));

  for (const auto &Entry : File->FileRIP) {
    if (Entry.second->BodySID == 0) continue;
    File->Seek(Entry.first);
    PartitionPtr This = File->ReadPartition();
    EXPECT_TRUE(This);
    if (!This || !This->StartElements()) continue;
    while (KLVObjectPtr Next = This->NextElement()) {
      EXPECT_EQ(This->CurrentElementPos, Next->GetLocation());
      const UInt32 Track = Next->TrackNumber();
      if (Track == 0) continue;
      if (!Walk.ByTrack.count(Track)) Walk.TrackOrder.push_back(Track);
      Walk.ByTrack[Track].push_back(Element{Next->GetLocation(), Next->GetKLSize(), Next->GetLength(), Next->ElementKind()});
    }
  }
  return Walk;
}

// Streams are mapped to track numbers through the element keys: ffmpeg numbers its streams in
// the order of the material package's tracks, which is the order in which each track's first
// element appears in these files. The codec type of each stream must agree with the item type
// of its elements, and each track number must be one that the header's tracks declare.
TEST_F(EssenceTest, FixtureElementsMatchFfprobePackets) {
  for (const std::string &Base : qmtest::FixtureNames()) {
    SCOPED_TRACE(Base);
    const std::vector<qmtest::FfprobePacket> Packets = qmtest::ReadFfprobePackets(Base);
    ASSERT_FALSE(Packets.empty());
    const std::map<std::string, std::string> Streams = qmtest::ReadFlatView(Base + ".streams.txt");
    Int64 RunIn = 0;
    {
      MXFFilePtr File = new MXFFile();
      ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
      RunIn = File->RunInSize;
    }
    const EssenceWalk Walk = WalkFixture(Base);

    std::map<int, std::vector<qmtest::FfprobePacket>> ByStream;
    for (const qmtest::FfprobePacket &P : Packets) ByStream[P.Stream].push_back(P);
    ASSERT_EQ(ByStream.size(), Walk.TrackOrder.size());

    for (const auto &Stream : ByStream) {
      const int Index = Stream.first;
      SCOPED_TRACE("stream " + std::to_string(Index));
      ASSERT_LT(static_cast<size_t>(Index), Walk.TrackOrder.size());
      const UInt32 Track = Walk.TrackOrder[Index];
      EXPECT_EQ(1u, Walk.HeaderTrackNumbers.count(Track)) << "track number " << Track;
      const std::vector<Element> &Elements = Walk.ByTrack.at(Track);
      const std::vector<qmtest::FfprobePacket> &Own = Stream.second;
      const std::string Type = Streams.at("streams.stream." + std::to_string(Index) + ".codec_type");
      const UInt8 Item = Elements.front().Kind.ItemType;
      EXPECT_TRUE(Type == "video" ? IsPictureItem(Item) : Type == "audio" && IsSoundItem(Item)) << Type;

      if (Elements.size() == Own.size()) {
        // Frame wrapping: one packet per element, at the element's key.
        for (size_t i = 0; i < Own.size(); i++) {
          SCOPED_TRACE("packet " + std::to_string(i));
          EXPECT_EQ(Own[i].Pos - RunIn, Elements[i].Pos);
          if (!IsAES3Element(Elements[i].Kind)) {
            EXPECT_EQ(Own[i].Size, Elements[i].ValueLength);
          } else {
            // A 4-byte header and 8 channels of 32-bit words whatever the channels in use;
            // ffprobe gives the 16-bit samples of those (its duration counts sample frames).
            const Int64 Channels = std::atoi(Streams.at("streams.stream." + std::to_string(Index) + ".channels").c_str());
            EXPECT_EQ(Elements[i].ValueLength, 4 + Own[i].Duration * 8 * 4);
            EXPECT_EQ(Own[i].Size, Own[i].Duration * Channels * 2);
          }
        }
      } else {
        // Clip wrapping (OP-Atom): ffprobe cuts the one element's value into packets that tile it.
        ASSERT_EQ(1u, Elements.size());
        Int64 Expected = Elements[0].Pos + Elements[0].KLSize;
        for (const qmtest::FfprobePacket &P : Own) {
          EXPECT_EQ(Expected, P.Pos - RunIn);
          Expected += P.Size;
        }
        EXPECT_EQ(Elements[0].Pos + Elements[0].KLSize + Elements[0].ValueLength, Expected);
      }
    }
  }
}

// ---- hand-made partitions ---------------------------------------------------------------

Bytes Pack(UInt8 Kind, UInt64 HeaderBytes, UInt64 IndexBytes) {
  Bytes V;
  AppendBE(V, 1, 2);
  AppendBE(V, 3, 2);
  AppendBE(V, 1, 4);
  for (int i = 0; i < 3; i++) AppendBE(V, 0, 8);
  AppendBE(V, HeaderBytes, 8);
  AppendBE(V, IndexBytes, 8);
  AppendBE(V, 0, 4);
  AppendBE(V, 0, 8);
  AppendBE(V, 1, 4);
  Append(V, Key("06 0E 2B 34 04 01 01 01 0D 01 02 01 01 01 09 00"));
  AppendBE(V, 0, 4);
  AppendBE(V, 16, 4);
  return KLV(PackKey(Kind), V);
}

Bytes Sound(UInt32 Size) { return KLV(Key("06 0E 2B 34 01 02 01 01 0D 01 03 01 16 01 03 00"), Bytes(Size, 0x33)); }
Bytes Primer() { return KLV(PackKey(0x05), Bytes(8, 0)); }
Bytes RIPPack() {
  Bytes K = PackKey(0x11);
  K[14] = 0x01;
  Bytes V(12, 0);
  AppendBE(V, 16 + 4 + 16, 4);
  return KLV(K, V);
}

// Named parts laid end to end, and where each starts.
struct Layout {
  Bytes Data;
  std::map<std::string, Position> At;
  Layout &Add(const std::string &Name, const Bytes &Part) {
    At[Name] = static_cast<Position>(Data.size());
    Append(Data, Part);
    return *this;
  }
};

struct OpenedPartition {
  qmtest::MemoryFileFactory Factory;
  MXFFilePtr File;
  PartitionPtr Part;
  explicit OpenedPartition(const Bytes &Data) : Factory(Data), File(new MXFFile()) {
    EXPECT_TRUE(File->Open(MakeObjectFileName(&Factory), true));
    File->Seek(0);
    Part = File->ReadPartition();
    EXPECT_TRUE(Part);
  }
};

// The names of the elements handed out, in order; every element is checked against its part.
std::vector<std::string> ElementNames(OpenedPartition &Opened, const Layout &L) {
  std::map<Position, std::string> NameAt;
  for (const auto &Part : L.At) NameAt[Part.second] = Part.first;
  std::vector<std::string> Names;
  while (KLVObjectPtr Next = Opened.Part->NextElement()) {
    EXPECT_EQ(Opened.Part->CurrentElementPos, Next->GetLocation());
    auto Found = NameAt.find(Next->GetLocation());
    Names.push_back(Found == NameAt.end() ? "?" : Found->second);
    if (Names.size() > 100) break;
  }
  EXPECT_EQ(0, Opened.Part->NextElementPos);
  // After the end the cursor stays there.
  EXPECT_FALSE(Opened.Part->NextElement());
  EXPECT_FALSE(Opened.Part->NextElement());
  return Names;
}

std::string Joined(const std::vector<std::string> &Names) {
  std::string Out;
  for (const std::string &N : Names) Out += (Out.empty() ? "" : " ") + N;
  return Out;
}

TEST_F(EssenceTest, CursorRules) {
  const Bytes Header = Bytes(40, 0xAA);
  const Bytes Index = Bytes(24, 0xBB);
  struct Case {
    const char *Name;
    Layout Parts;
    const char *Elements;
    // The part at which SeekEssence leaves the file; "" when it fails.
    const char *Essence;
  };
  const Bytes P = Pack(0x03, 0, 0);
  const Bytes EmptyFill = Fill(0);
  const Bytes CutFill(EmptyFill.begin(), EmptyFill.end() - 2);
  const Case Cases[] = {
      {"empty essence area", Layout().Add("pack", P).Add("footer", Pack(0x04, 0, 0)), "", ""},
      {"empty at the end of the file", Layout().Add("pack", P), "", ""},
      {"one fill between elements is passed",
       Layout().Add("pack", P).Add("e1", Picture(10)).Add("f1", Fill(5)).Add("e2", Sound(7)).Add("footer", Pack(0x04, 0, 0)),
       "e1 e2", "e1"},
      {"of two fills in a row the second is handed out",
       Layout().Add("pack", P).Add("e1", Picture(10)).Add("f1", Fill(5)).Add("f2", Fill(3, 0x02)).Add("e2", Sound(7)),
       "e1 f2 e2", "e1"},
      {"a header pack ends the walk", Layout().Add("pack", P).Add("e1", Picture(1)).Add("next", Pack(0x02, 0, 0)), "e1",
       "e1"},
      {"a body pack ends the walk", Layout().Add("pack", P).Add("e1", Picture(1)).Add("next", Pack(0x03, 0, 0)), "e1",
       "e1"},
      {"a primer after an element ends the walk",
       Layout().Add("pack", P).Add("e1", Picture(1)).Add("primer", Primer()).Add("e2", Picture(1)), "e1", "e1"},
      {"the random index pack is handed out as an element",
       Layout().Add("pack", P).Add("e1", Picture(4)).Add("rip", RIPPack()), "e1 rip", "e1"},
      {"header metadata and index are skipped, one fill after each passed",
       Layout()
           .Add("pack", Pack(0x02, Primer().size() + Header.size(), Index.size()))
           .Add("f0", Fill(9))
           .Add("primer", Primer())
           .Add("header", Header)
           .Add("index", Index)
           .Add("f2", Fill(2))
           .Add("e1", Sound(3))
           .Add("footer", Pack(0x04, 0, 0)),
       "e1", "f2"},
      {"a fill right after the header bytes is passed by StartElements only",
       Layout().Add("pack", Pack(0x02, Header.size(), 0)).Add("header", Header).Add("f1", Fill(6)).Add("e1", Picture(2)),
       "e1", "f1"},
      {"a fill right after the index bytes is passed by StartElements only",
       Layout().Add("pack", Pack(0x03, 0, Index.size())).Add("index", Index).Add("f1", Fill(6)).Add("e1", Picture(2)),
       "e1", "f1"},
      {"a fill whose length is cut off ends the walk", Layout().Add("pack", P).Add("cut", CutFill), "", ""},
      // Byte counts of 2^63 and more read as negative positions.
      {"a header byte count beyond any position gives no essence",
       Layout().Add("pack", Pack(0x03, 0x8000000000000000ull, 0)).Add("e1", Picture(2)), "", ""},
      {"byte counts whose sum overflows give no essence",
       Layout().Add("pack", Pack(0x03, 0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull)).Add("e1", Picture(2)), "", ""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OpenedPartition Opened(C.Parts.Data);
    const bool Started = Opened.Part->StartElements();
    EXPECT_EQ(*C.Elements != 0, Started);
    EXPECT_EQ(0, Opened.Part->CurrentElementPos);
    EXPECT_EQ(C.Elements, Joined(ElementNames(Opened, C.Parts)));
    // A second start walks the same elements again.
    EXPECT_EQ(Started, Opened.Part->StartElements());
    EXPECT_EQ(C.Elements, Joined(ElementNames(Opened, C.Parts)));

    Opened.File->Seek(1);
    EXPECT_EQ(*C.Essence != 0, Opened.Part->SeekEssence());
    if (*C.Essence) {
      EXPECT_EQ(C.Parts.At.at(C.Essence), Opened.File->Tell());
    }
  }
}

TEST_F(EssenceTest, ElementHandedOutWithKeyAndLength) {
  Layout L;
  L.Add("pack", Pack(0x03, 0, 0)).Add("e1", Picture(300)).Add("e2", Sound(5));
  OpenedPartition Opened(L.Data);
  ASSERT_TRUE(Opened.Part->StartElements());
  EXPECT_EQ(L.At["e1"], Opened.Part->NextElementPos);
  KLVObjectPtr First = Opened.Part->NextElement();
  ASSERT_TRUE(First);
  EXPECT_EQ(300, First->GetLength());
  EXPECT_EQ(20, First->GetKLSize());
  EXPECT_EQ(0x15010500u, First->TrackNumber());
  // The cursor has moved on, but the file stands behind the element's length, and the value can
  // be read through the handle.
  EXPECT_EQ(L.At["e2"], Opened.Part->NextElementPos);
  EXPECT_EQ(L.At["e1"] + 20, Opened.File->Tell());
  EXPECT_EQ(300u, First->ReadData());
  EXPECT_EQ(0x55, First->GetData().GetData()[299]);
  KLVObjectPtr Second = Opened.Part->NextElement();
  ASSERT_TRUE(Second);
  EXPECT_EQ(0x16010300u, Second->TrackNumber());
  EXPECT_FALSE(Opened.Part->NextElement());
}

TEST_F(EssenceTest, PartitionWithoutFile) {
  qmtest::DiagnosticRecorder Recorder;
  PartitionPtr Loose = new Partition(new UL(PackKey(0x03).data()));
  EXPECT_FALSE(Loose->StartElements());
  EXPECT_TRUE(Recorder.Saw("Call to Partition::StartElements() on a non-file partition\n"));
  Recorder.Clear();
  EXPECT_FALSE(Loose->NextElement());
  EXPECT_TRUE(Recorder.Saw("Call to Partition::StartElements() on a non-file partition\n"));
  EXPECT_FALSE(Loose->SeekEssence());
  EXPECT_TRUE(Recorder.Saw("Call to Partition::SeekEssence() on a non-file partition\n"));
  EXPECT_EQ(0, Loose->NextElementPos);
  EXPECT_EQ(0, Loose->CurrentElementPos);
  EXPECT_EQ(0, Loose->SkipElement(0));
  EXPECT_EQ(0, Loose->SkipFiller(0));
}

// Lengths made to wrap a position or to stand still: each walk ends, and quickly.
TEST_F(EssenceTest, HostileLengthsEndTheWalk) {
  struct Case {
    const char *Name;
    Bytes Data;
    size_t Elements;
  };
  // An element whose 8-byte BER length puts the next key just short of 2^63.
  Bytes Wrapping = Key("06 0E 2B 34 01 02 01 01 0D 01 03 01 15 01 05 00");
  Append(Wrapping, qmtest::FromHex("88 7F FF FF FF FF FF FF F0"));
  Append(Wrapping, Bytes(32, 0));
  // Fills of length 0, 2001 of them: every other one is handed out.
  Bytes ZeroFills = Picture(1);
  for (int i = 0; i < 2001; i++) Append(ZeroFills, Fill(0));
  Append(ZeroFills, Picture(1));
  Append(ZeroFills, Pack(0x04, 0, 0));

  const Case Cases[] = {
      {"element length wrapping the position", qmtest::Concat(Pack(0x03, 0, 0), Wrapping), 1},
      {"element length reaching past 2^62",
       qmtest::Concat(qmtest::Concat(Pack(0x03, 0, 0), Key("06 0E 2B 34 01 02 01 01 0D 01 03 01 15 01 05 00")),
                      qmtest::FromHex("88 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")),
       1},
      {"fills of length 0 repeated", qmtest::Concat(Pack(0x03, 0, 0), ZeroFills), 1 + 1000 + 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OpenedPartition Opened(C.Data);
    size_t Count = 0;
    Position Last = 0;
    if (Opened.Part->StartElements()) {
      while (KLVObjectPtr Next = Opened.Part->NextElement()) {
        EXPECT_GT(Next->GetLocation(), Last);
        Last = Next->GetLocation();
        if (++Count > C.Elements) break;
      }
    }
    EXPECT_EQ(C.Elements, Count);
    EXPECT_EQ(0, Opened.Part->NextElementPos);
  }
}

} // namespace
