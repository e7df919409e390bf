// The automation side of the core: the Identification getters against ffprobe's view of each
// file, the descriptive-metadata tracks of the DM fixture, and the objects' COM rules.
#include "opencore.h"

#include "bstrutf8.h"
#include "metaobjects.h"

#include "dictionary.h"
#include "fixtures.h"

#include "builtin_labels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using namespace mxfcore;
using namespace qmtest;

// The fixtures of the demultiplexer's own tests beside the common ones.
std::vector<std::string> AllFixtures() {
  std::vector<std::string> Names = FixtureNames();
  for (const char *Own : {"primer_version7", "dm_tracks"}) Names.push_back(Own);
  return Names;
}

// For the tests that read file metadata; the MetaObjects test at the end builds its objects
// directly and does without it.
class Automation : public WithBuiltInDictionary {};

// Calls a text getter, expects S_OK and frees the BSTR through the holder. A null BSTR and an
// empty one both come back as "", so a test that must tell them apart has to look at the pointer
// itself.
std::string Text(HRESULT (CQMMxfDmxCore::*Getter)(BSTR *), CQMMxfDmxCore &Core) {
  BstrHold Result;
  EXPECT_EQ((Core.*Getter)(Result.Out()), S_OK);
  return Result.Utf8();
}

LONG Number(HRESULT (CQMMxfDmxCore::*Getter)(LONG *), CQMMxfDmxCore &Core) {
  // Starts at -1 so that a getter which returns S_OK without writing is not taken for one that
  // answered 0.
  LONG Result = -1;
  EXPECT_EQ((Core.*Getter)(&Result), S_OK);
  return Result;
}

TEST_F(Automation, IdentificationEqualsFfprobesViewOfEachFixture) {
  for (const std::string &Name : AllFixtures()) {
    SCOPED_TRACE(Name);
    ConnectedCore Opened = ConnectFixture(Name);
    ASSERT_EQ(Opened.Result, S_OK);
    // A reference into Opened, which has to stay in scope as long as Core is used.
    CQMMxfDmxCore &Core = *Opened.Core;
    const std::map<std::string, std::string> Format = ReadFlatView(Name + ".format.txt");
    EXPECT_EQ(Text(&CQMMxfDmxCore::GetCompanyName, Core), Format.at("format.tags.company_name"));
    EXPECT_EQ(Text(&CQMMxfDmxCore::GetProductName, Core), Format.at("format.tags.product_name"));
    // The getter gives the UID in braces, ffprobe without them.
    EXPECT_EQ(Text(&CQMMxfDmxCore::GetProductUID, Core), "{" + Format.at("format.tags.product_uid") + "}");
    // ffprobe: major.minor.patch.build.release
    std::istringstream Version(Format.at("format.tags.product_version_num"));
    // If ffprobe's text had fewer than five numbers, the stream would fail and leave the remaining
    // parts at -1, which shows up as a mismatch and not as a version part of 0.
    long Parts[5] = {-1, -1, -1, -1, -1};
    char Dot;
    Version >> Parts[0] >> Dot >> Parts[1] >> Dot >> Parts[2] >> Dot >> Parts[3] >> Dot >> Parts[4];
    EXPECT_EQ(Number(&CQMMxfDmxCore::GetProductVersionMajor, Core), Parts[0]);
    EXPECT_EQ(Number(&CQMMxfDmxCore::GetProductVersionMinor, Core), Parts[1]);
    EXPECT_EQ(Number(&CQMMxfDmxCore::GetProductVersionPatch, Core), Parts[2]);
    EXPECT_EQ(Number(&CQMMxfDmxCore::GetProductVersionBuild, Core), Parts[3]);
    EXPECT_EQ(Number(&CQMMxfDmxCore::GetProductVersionRelease, Core), Parts[4]);
  }
}

TEST_F(Automation, TextsOutsideAsciiArriveIntact) {
  ConnectedCore Opened = ConnectFixture("identification_utf8");
  ASSERT_EQ(Opened.Result, S_OK);
  BstrHold Company;
  ASSERT_EQ(Opened.Core->GetCompanyName(Company.Out()), S_OK);
  // "Société Ünïcødé 日本" as UTF-16 units.
  const char16_t Expected[] = u"Soci\u00e9t\u00e9 \u00dcn\u00efc\u00f8d\u00e9 \u65e5\u672c";
  // The array's size in units less its terminator: 18 here. It is an ASSERT because the loop below
  // indexes Expected by the BSTR's length.
  ASSERT_EQ(SysStringLen(Company.Get()), sizeof(Expected) / 2 - 1);
  // Compared unit by unit, so this check does not depend on the test's own conversion to UTF-8.
  for (UINT i = 0; i < SysStringLen(Company.Get()); i++) EXPECT_EQ(static_cast<char16_t>(Company.Get()[i]), Expected[i]);
  BstrHold Product;
  ASSERT_EQ(Opened.Core->GetProductName(Product.Out()), S_OK);
  // The literal is split after \xbc because the c of "ct" would otherwise be read as another hex
  // digit. The last four bytes are one character above U+FFFF, which reaches the BSTR as a
  // surrogate pair.
  EXPECT_EQ(Product.Utf8(), "Prod\xc3\xbc" "ct \xe2\x80\x94 \xe2\x88\x91 \xf0\x9f\x8e\xac");
}

TEST_F(Automation, AnEmptyFileStateAnswersEmptyTextsAndZeros) {
  // No file has been connected, so there is no Identification to read; the getters still succeed,
  // with empty texts and zeros.
  CQMMxfDmxCore Core(nullptr);
  EXPECT_EQ(Text(&CQMMxfDmxCore::GetCompanyName, Core), "");
  EXPECT_EQ(Text(&CQMMxfDmxCore::GetProductName, Core), "");
  EXPECT_EQ(Text(&CQMMxfDmxCore::GetProductUID, Core), "");
  for (auto Getter : {&CQMMxfDmxCore::GetProductVersionMajor, &CQMMxfDmxCore::GetProductVersionMinor,
                      &CQMMxfDmxCore::GetProductVersionPatch, &CQMMxfDmxCore::GetProductVersionBuild,
                      &CQMMxfDmxCore::GetProductVersionRelease})
    EXPECT_EQ(Number(Getter, Core), 0);
  // A null out pointer is refused even though there is nothing to report.
  EXPECT_EQ(Core.GetCompanyName(nullptr), E_POINTER);
  EXPECT_EQ(Core.GetProductUID(nullptr), E_POINTER);
  EXPECT_EQ(Core.GetProductVersionRelease(nullptr), E_POINTER);
  EXPECT_EQ(Core.GetProductVersionBuild(nullptr), E_POINTER);
}

// A Preface whose Identifications are the given sets, linked by hand.
struct HandMadeIdentifications {
  // The sets in the order of the Add calls, with the Preface put last by Finish. Declared before
  // Core, so Core is destroyed first.
  std::vector<MDObjectPtr> Kept;
  CQMMxfDmxCore Core{nullptr};
  // Returns the new set for the caller to fill. Add what is needed before Finish, which links the
  // sets that exist at that moment and parses them.
  MDObjectPtr Add() {
    Kept.push_back(new MDObject(Identification_UL));
    return Kept.back();
  }
  // Call once, after the last Add: it puts the Preface into Kept, and a second call would take
  // that Preface for an Identification.
  void Finish() {
    MDObjectPtr Preface = new MDObject(Preface_UL);
    Kept.push_back(Preface);
    MDObjectPtr Batch = Preface->AddChildByUL(Preface_Identifications_UL);
    // Stops one short of the end to leave out the Preface just added: after two Adds Kept holds
    // three objects and units 0 and 1 are linked.
    for (size_t i = 0; i + 1 < Kept.size(); i++) {
      // The batch's class has its element type as first child, and each item is made from that.
      MDObjectPtr Item = new MDObject(Batch->ObjectClass->Children.front());
      // The reference is set directly, with no instance UID to look up as there would be in a
      // file.
      Item->LinkedObject = Kept[i];
      Batch->AppendChild(Item);
    }
    // The core gets its metadata without opening a file; the getters read it from here.
    Core.FileMetadata = Metadata::Parse(Preface);
  }
};

TEST_F(Automation, ReleaseKindsAreMatchedExactly) {
  // The texts of the ProductVersion's Release enumeration and the numbers they give.
  struct Row {
    const char *Release;
    LONG Expected;
  };
  const Row Rows[] = {{"VersionReleased", 1}, {"VersionDebug", 2},         {"VersionPatched", 3},
                      {"VersionBeta", 4},     {"VersionPrivateBuild", 5}, {"VersionUnknown", 0}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Release);
    HandMadeIdentifications Made;
    MDObjectPtr Version = Made.Add()->AddChildByUL(Identification_ProductVersion_UL);
    Version->Value->ChildByName("Release")->SetString(R.Release);
    Version->Value->ChildByName("Major")->SetUInt(7);
    // Makes sure the text was stored as given, so that a wrong number further down is the getter's
    // doing.
    ASSERT_EQ(Version->GetStringByName("Release"), R.Release);
    Made.Finish();
    EXPECT_EQ(Number(&CQMMxfDmxCore::GetProductVersionRelease, Made.Core), R.Expected);
    // Shows that the version item was found. Without this the 0 expected for VersionUnknown could
    // equally come from a core that saw no version at all.
    EXPECT_EQ(Number(&CQMMxfDmxCore::GetProductVersionMajor, Made.Core), 7);
  }
}

// The first set is left empty, so the getter has to pass over it and take "Second"; "Third" shows
// that the search stops there. No set has a product name, which gives an empty text and not an
// error.
TEST_F(Automation, TheFirstIdentificationWithTheItemAnswers) {
  HandMadeIdentifications Made;
  Made.Add();
  MDObjectPtr Second = Made.Add();
  Second->AddChildByUL(Identification_CompanyName_UL)->Value->SetString("Second");
  Made.Add()->AddChildByUL(Identification_CompanyName_UL)->Value->SetString("Third");
  Made.Finish();
  EXPECT_EQ(Text(&CQMMxfDmxCore::GetCompanyName, Made.Core), "Second");
  EXPECT_EQ(Text(&CQMMxfDmxCore::GetProductName, Made.Core), "");
}

// Each item of a collection with its reference, as get_Item gives it.
template <class Collection, class Item> std::vector<Item *> Items(Collection *List) {
  LONG Count = -1;
  EXPECT_EQ(List->get_Count(&Count), S_OK);
  std::vector<Item *> Result;
  for (LONG i = 0; i < Count; i++) {
    Item *One = nullptr;
    // Each successful call hands over a reference, which the caller of Items has to release.
    EXPECT_EQ(List->get_Item(i, &One), S_OK);
    Result.push_back(One);
  }
  return Result;
}

// One segment as plain values. Of the framework it keeps only whether its text is non-empty. The
// comparison operator lets whole segment lists be compared at once.
struct SegmentView {
  std::string Comment;
  bool HasFramework;
  LONG Duration, Start;
  bool operator==(const SegmentView &O) const {
    return Comment == O.Comment && HasFramework == O.HasFramework && Duration == O.Duration && Start == O.Start;
  }
};

struct TrackView {
  LONG Type;
  std::string Name;
  LONG RateNum, RateDen;
  std::vector<SegmentView> Segments;
};

// Copies the tracks and their segments into plain values and releases every interface it was
// given, so the result can be compared without holding on to the objects.
std::vector<TrackView> ViewOf(IQMFMxfSourceMetaTracks *Tracks) {
  std::vector<TrackView> Result;
  for (IQMFMxfSourceMetaTrack *Track : Items<IQMFMxfSourceMetaTracks, IQMFMxfSourceMetaTrack>(Tracks)) {
    TrackView View;
    BstrHold Name;
    Track->get_Type(&View.Type);
    Track->get_Name(Name.Out());
    View.Name = Name.Utf8();
    Track->get_EditRateNum(&View.RateNum);
    Track->get_EditRateDen(&View.RateDen);
    IQMFMxfSourceMetaSegments *Segments = nullptr;
    // This returns a new reference, released after the segments have been read.
    EXPECT_EQ(Track->get_MetaSegments(&Segments), S_OK);
    for (IQMFMxfSourceMetaSegment *Segment : Items<IQMFMxfSourceMetaSegments, IQMFMxfSourceMetaSegment>(Segments)) {
      SegmentView S;
      BstrHold Comment, Framework;
      Segment->get_Comment(Comment.Out());
      Segment->get_Framework(Framework.Out());
      S.Comment = Comment.Utf8();
      S.HasFramework = !Framework.Utf8().empty();
      Segment->get_Duration(&S.Duration);
      Segment->get_Start(&S.Start);
      View.Segments.push_back(S);
      Segment->Release();
    }
    Segments->Release();
    Track->Release();
    Result.push_back(View);
  }
  return Result;
}

TEST_F(Automation, TheDescriptiveMetadataTracksOfTheDmFixture) {
  ConnectedCore Opened = ConnectFixture("dm_tracks");
  ASSERT_EQ(Opened.Result, S_OK);
  // As tools/mxf_add_dm writes them: a static, a timeline and an event track, and a timeline
  // track whose second component is a source clip, not a DM segment.
  const std::vector<TrackView> Expected = {
      {QMFMxfSourceMetaTrack_Type_Static, "Static notes", 0, 0, {{"Shot list: test pattern", true, 0, 0}}},
      {QMFMxfSourceMetaTrack_Type_Timeline,
       "Timeline scenes",
       25,
       1,
       {{"Scene one", true, 15, 0}, {"Sc\xc3\xa8ne deux \xe2\x80\x94 \xe5\xa0\xb4\xe9\x9d\xa2", true, 25, 0}}},
      {QMFMxfSourceMetaTrack_Type_Event, "Events", 25, 1, {{"Cut", true, 1, 5}, {"Flash", true, 2, 30}}},
      {QMFMxfSourceMetaTrack_Type_Timeline, "Mixed components", 25, 1, {{"Opening", true, 10, 0}, {"", false, 30, 0}}},
  };
  // GetMetaTracks is used without a Release here, unlike the collections that get_MetaSegments
  // returns.
  const std::vector<TrackView> Got = ViewOf(Opened.Core->GetMetaTracks());
  // Has to stop the test on a difference, as the loop indexes both lists.
  ASSERT_EQ(Got.size(), Expected.size());
  for (size_t i = 0; i < Got.size(); i++) {
    SCOPED_TRACE(Expected[i].Name);
    EXPECT_EQ(Got[i].Type, Expected[i].Type);
    EXPECT_EQ(Got[i].Name, Expected[i].Name);
    EXPECT_EQ(Got[i].RateNum, Expected[i].RateNum);
    EXPECT_EQ(Got[i].RateDen, Expected[i].RateDen);
    EXPECT_EQ(Got[i].Segments, Expected[i].Segments);
  }
  // The essence tracks are those of the file the tracks were added to.
  size_t Playable = 0;
  // Package tracks with no segments are passed over; two must remain.
  for (const PackageTrackPtr &Track : Opened.Core->PackageTracks) Playable += Track->Segments.empty() ? 0 : 1;
  EXPECT_EQ(Playable, 2u);
  // Releasing the file state empties the collection; a client's track outlives it.
  IQMFMxfSourceMetaTrack *Held = nullptr;
  // Indexes count from 0, so 1 is the "Timeline scenes" track. The reference taken here is held
  // across the disconnect.
  ASSERT_EQ(Opened.Core->GetMetaTracks()->get_Item(1, &Held), S_OK);
  Opened.Core->GetInputPin()->Disconnect();
  LONG Count = -1;
  Opened.Core->GetMetaTracks()->get_Count(&Count);
  EXPECT_EQ(Count, 0);
  BstrHold Name;
  ASSERT_EQ(Held->get_Name(Name.Out()), S_OK);
  EXPECT_EQ(Name.Utf8(), "Timeline scenes");
  // A count of 0 shows that the client's reference was the last, so the collection gave up its own
  // when it was emptied.
  EXPECT_EQ(Held->Release(), 0u);
}

TEST_F(Automation, ItemLabelsDifferingOnlyInTheVersionByteReadTheSame) {
  // primer_version7 is mpeg2_longgop_pcm with byte 7 of every primer label changed.
  ConnectedCore Original = ConnectFixture("mpeg2_longgop_pcm");
  ConnectedCore Changed = ConnectFixture("primer_version7");
  ASSERT_EQ(Original.Result, S_OK);
  ASSERT_EQ(Changed.Result, S_OK);
  const PackageTrackList &A = Original.Core->PackageTracks, &B = Changed.Core->PackageTracks;
  // The size checks come before each loop because both lists are walked with one index.
  ASSERT_EQ(A.size(), B.size());
  for (size_t i = 0; i < A.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(A[i]->TrackStart, B[i]->TrackStart);
    EXPECT_EQ(A[i]->TrackEnd, B[i]->TrackEnd);
    ASSERT_EQ(A[i]->Segments.size(), B[i]->Segments.size());
    for (size_t s = 0; s < A[i]->Segments.size(); s++) {
      EXPECT_EQ(A[i]->Segments[s]->TrackNumber, B[i]->Segments[s]->TrackNumber);
      EXPECT_EQ(A[i]->Segments[s]->SegmentStart, B[i]->Segments[s]->SegmentStart);
      EXPECT_EQ(A[i]->Segments[s]->SegmentEnd, B[i]->Segments[s]->SegmentEnd);
      EXPECT_EQ(A[i]->Segments[s]->SegmentPartitions.size(), B[i]->Segments[s]->SegmentPartitions.size());
    }
    ASSERT_EQ(A[i]->Descriptor.IsNull(), B[i]->Descriptor.IsNull());
    // Both are null at this point, as the check above compared them, so there is nothing more to
    // compare.
    if (A[i]->Descriptor.IsNull()) continue;
    // The media facts: every item of the descriptor with its value.
    const MDObjectChildList &DA = A[i]->Descriptor->Children, &DB = B[i]->Descriptor->Children;
    ASSERT_EQ(DA.size(), DB.size());
    // The two lists are walked in step; the equal sizes keep ItB from running past its end.
    for (auto ItA = DA.begin(), ItB = DB.begin(); ItA != DA.end(); ++ItA, ++ItB) {
      EXPECT_EQ(ItA->second->Name, ItB->second->Name);
      EXPECT_EQ(ItA->second->GetString(), ItB->second->GetString()) << ItA->second->Name;
    }
  }
  // Two empty track lists would pass every comparison above.
  EXPECT_FALSE(B.empty());
  EXPECT_EQ(Text(&CQMMxfDmxCore::GetProductName, *Changed.Core), "OP1a Muxer");
}

TEST(MetaObjects, NewItemsCollectionsAndInterfaces) {
  // A new object starts with no references, so the test takes one at once; the Release at the end
  // then returns 0.
  CQMMxfDmxMetaSegments *Segments = new CQMMxfDmxMetaSegments();
  Segments->AddRef();
  CQMMxfDmxMetaSegment *Segment = nullptr;
  // Add gives the caller a reference beside the list's own. With a null argument it just adds an
  // item, so the list now has two.
  ASSERT_EQ(Segments->Add(&Segment), S_OK);
  ASSERT_EQ(Segments->Add(nullptr), S_OK);
  LONG Value = 0;
  EXPECT_EQ(Segment->get_Duration(&Value), S_OK);
  // A new segment has -1 for duration and start until they are set, which differs from a real 0.
  EXPECT_EQ(Value, -1);
  EXPECT_EQ(Segment->get_Start(&Value), S_OK);
  EXPECT_EQ(Value, -1);
  BstrHold Comment, Framework;
  EXPECT_EQ(Segment->get_Comment(Comment.Out()), S_OK);
  EXPECT_EQ(Segment->get_Framework(Framework.Out()), S_OK);
  // An empty text is an allocated BSTR of length 0, not a null pointer.
  ASSERT_NE(Comment.Get(), nullptr);
  EXPECT_EQ(SysStringLen(Comment.Get()), 0u);
  EXPECT_EQ(SysStringLen(Framework.Get()), 0u);
  EXPECT_EQ(Segment->get_Duration(nullptr), E_POINTER);
  EXPECT_EQ(Segment->get_Comment(nullptr), E_POINTER);

  // get_Item: the index must be inside the list; a null out asks nothing.
  struct Row {
    LONG Index;
    HRESULT Expected;
  };
  // With two items, 2 is the first index past the end.
  for (const Row &R : {Row{0, S_OK}, Row{1, S_OK}, Row{2, E_INVALIDARG}, Row{-1, E_INVALIDARG}}) {
    SCOPED_TRACE(R.Index);
    IQMFMxfSourceMetaSegment *Got = nullptr;
    EXPECT_EQ(Segments->get_Item(R.Index, &Got), R.Expected);
    if (Got) Got->Release();
  }
  // The null pointer is looked at before the index: 2 is out of range, yet the answer is S_OK.
  // get_Count treats a null pointer as an error.
  EXPECT_EQ(Segments->get_Item(2, nullptr), S_OK);
  EXPECT_EQ(Segments->get_Count(nullptr), E_POINTER);

  // QueryInterface: IUnknown, IDispatch and the object's own interface.
  void *Out = reinterpret_cast<void *>(1);
  EXPECT_EQ(Segment->QueryInterface(IID_IQMFMxfSourceMetaTrack, &Out), E_NOINTERFACE);
  EXPECT_EQ(Out, nullptr);
  EXPECT_EQ(Segment->QueryInterface(IID_IQMFMxfSourceMetaSegment, nullptr), E_POINTER);
  for (const GUID &Iid : {IID_IUnknown, IID_IDispatch, IID_IQMFMxfSourceMetaSegment}) {
    ASSERT_EQ(Segment->QueryInterface(Iid, &Out), S_OK);
    // All three identifiers must give the same address. The cast makes it the interface's address,
    // which is what QueryInterface stores.
    EXPECT_EQ(Out, static_cast<IQMFMxfSourceMetaSegment *>(Segment));
    // Gives back the reference that the successful QueryInterface added, or the counts checked
    // below would not reach 0.
    Segment->Release();
  }
  // The caller's reference and the list's: Clear leaves the caller's.
  EXPECT_EQ(Segments->Clear(), S_OK);
  Segments->get_Count(&Value);
  EXPECT_EQ(Value, 0);
  EXPECT_EQ(Segment->Release(), 0u);
  EXPECT_EQ(Segments->Release(), 0u);

  CQMMxfDmxMetaTracks *Tracks = new CQMMxfDmxMetaTracks();
  Tracks->AddRef();
  CQMMxfDmxMetaTrack *Track = nullptr;
  ASSERT_EQ(Tracks->Add(&Track), S_OK);
  EXPECT_EQ(Track->get_Type(&Value), S_OK);
  EXPECT_EQ(Value, QMFMxfSourceMetaTrack_Type_Static);
  IQMFMxfSourceMetaSegments *Own = nullptr;
  ASSERT_EQ(Track->get_MetaSegments(&Own), S_OK);
  Own->get_Count(&Value);
  EXPECT_EQ(Value, 0);
  // One reference is left after this: the track keeps its segment collection for itself.
  EXPECT_EQ(Own->Release(), 1u);
  // Drops the caller's reference; the list still holds the track until its own last Release.
  Track->Release();
  EXPECT_EQ(Tracks->Release(), 0u);
}

} // namespace
