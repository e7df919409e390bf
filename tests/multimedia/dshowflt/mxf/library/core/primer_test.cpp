// The primer: reading a primer pack value (the length, not the header, decides), first entries
// winning in both maps, the tag chosen for a label when writing, and the primer built from the
// classes' local tags.
#include <gtest/gtest.h>

#include "bytes.h"
#include "core/mdotype.h"
#include "core/primer.h"
#include "diagnostics.h"
#include "testtypes.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

// These are the unformatted texts: Saw is given the format as it stands, with %u still in it,
// while HasMessage is given the finished line. A change of wording in the primer code has to be
// repeated here, or the checks that a message is absent would pass without testing anything.
const char *TooSmall = "Primer too small, must be at least 8 bytes!\n";
const char *NotMultiple = "Primer not an integer number of multiples of 18 bytes!\n";
const char *BadSize = "Malformed vector header in Primer - each entry is 18 bytes, size in vector header is %u\n";
const char *BadCount = "Malformed vector header in Primer - number of entries is %u, vector header claims %u\n";
const char *NoDynamic = "Run out of dynamic tags!\n";

// Writes the most significant byte first, as the vector header needs: 18 becomes 00 00 00 12.
void PutU32(qmtest::Bytes &Out, UInt32 Value) {
  for (int Shift = 24; Shift >= 0; Shift -= 8) Out.push_back(static_cast<UInt8>(Value >> Shift));
}

// One entry is 2 tag bytes, high byte first, and then the 16 label bytes, which gives the 18 bytes
// the reader steps by. Tag 0x3C00 starts with 3C 00.
void PutEntry(qmtest::Bytes &Out, Tag LocalTag, const ULPtr &Label) {
  Out.push_back(static_cast<UInt8>(LocalTag >> 8));
  Out.push_back(static_cast<UInt8>(LocalTag));
  Out.insert(Out.end(), Label->GetValue(), Label->GetValue() + 16);
}

// Compares the whole formatted line, including its newline, so it also proves the numbers printed
// in it; Saw only tells which format was used.
bool HasMessage(const qmtest::DiagnosticRecorder &Log, const std::string &Text) {
  const std::vector<std::string> &All = Log.Messages();
  return std::find(All.begin(), All.end(), Text) != All.end();
}

// A class that stands in for a dictionary item, entered where the primer looks for it.
MDOTypePtr DictionaryClass(const std::string &Name, const ULPtr &Label, int LocalTag) {
  MDOTypePtr Class = new MDOType(ContainerItem, "PrimerTest/", Name, "", nullptr, 0, 0, 0, 0, 0);
  Class->TypeUL = Label;
  Class->GlobalKey.SetBytes(16, Label->GetValue());
  // LocalTag is an int so that -1 can mean "no local tag" and still differ from every 16-bit tag.
  // The key length then tells the two kinds of class apart: 2 bytes for a tag, 16 for a label.
  if (LocalTag >= 0) {
    UInt8 Bytes[2] = {static_cast<UInt8>(LocalTag >> 8), static_cast<UInt8>(LocalTag)};
    Class->Key.SetBytes(2, Bytes);
  } else {
    Class->Key.SetBytes(16, Label->GetValue());
  }
  // Entered under both the exact and the normalised label, because one case below asks with a
  // different version byte and still expects this class. The helper leaves AllClasses alone; a
  // test that needs the class there must add it itself.
  ClassesByUL()[*Label] = Class;
  ClassesByNormalisedUL()[NormalisedLabel(*Label)] = Class;
  return Class;
}

ULPtr WithVersion(const ULPtr &Label, UInt8 Version) {
  UInt8 Bytes[16];
  std::copy(Label->GetValue(), Label->GetValue() + 16, Bytes);
  // The version is the eighth byte of the label. The change is made in a local copy, so the label
  // passed in, which may already be a dictionary key, stays as it was.
  Bytes[7] = Version;
  return new UL(Bytes);
}

// Tags that no class in AllClasses uses, so the built primer's entries for them are this test's.
std::vector<Tag> UnusedTags(size_t Count) {
  std::set<Tag> Used;
  for (const MDOTypePtr &Class : AllClasses())
    if (Class && Class->Key.GetSize() == 2)
      Used.insert(static_cast<Tag>((Class->Key.GetData()[0] << 8) | Class->Key.GetData()[1]));
  std::vector<Tag> Free;
  // The search starts below 0x8000, so the tags found stay clear of the dynamic range. If 0x7A00
  // were in use and two tags were wanted, the result would be 0x7A01 and 0x7A02.
  for (Tag Candidate = 0x7A00; Free.size() < Count; Candidate++)
    if (!Used.count(Candidate)) Free.push_back(Candidate);
  return Free;
}

} // namespace

TEST(PrimerReadValue, TheLengthDecidesHowManyEntriesAreReadWhateverTheHeaderSays) {
  struct Case {
    const char *Name;
    UInt32 ClaimedCount, ClaimedSize;
    int Entries;          // whole entries present in the bytes
    int Extra;            // stray bytes after them; negative: the value is cut to 8 + Extra bytes
    bool NullBuffer;
    // The number of bytes ReadValue reports as used: 8 for the header plus 18 for each whole
    // entry, or 0 when the value is refused.
    UInt32 Expected;
    std::vector<const char *> Seen, NotSeen;
    const char *HeaderText; // the formatted header message, when one is expected
  };
  // Two entries give 8 + 2 * 18 = 44, and 5 stray bytes after them are reported but not counted.
  // In the row with item size 16 the count is wrong too, yet only the size message may appear. The
  // row without a buffer passes a length of 44, so there it is the null pointer and not the length
  // that causes the refusal.
  const Case Cases[] = {
      {"no bytes", 0, 18, 0, -8, false, 0, {TooSmall}, {BadCount, BadSize}, nullptr},
      {"seven bytes", 0, 18, 0, -1, false, 0, {TooSmall}, {BadCount, BadSize}, nullptr},
      {"no buffer", 2, 18, 2, 0, true, 0, {TooSmall}, {}, nullptr},
      {"header only", 0, 18, 0, 0, false, 8, {}, {TooSmall, NotMultiple, BadCount, BadSize}, nullptr},
      {"header only claiming 3", 3, 18, 0, 0, false, 8, {BadCount}, {NotMultiple, BadSize},
       "Malformed vector header in Primer - number of entries is 0, vector header claims 3\n"},
      {"two entries and 5 stray bytes", 2, 18, 2, 5, false, 44, {NotMultiple}, {BadCount, BadSize}, nullptr},
      {"item size 16 (count also wrong)", 7, 16, 2, 0, false, 44, {BadSize}, {BadCount},
       "Malformed vector header in Primer - each entry is 18 bytes, size in vector header is 16\n"},
      {"count far beyond the bytes", 0xFFFFFFFFu, 18, 1, 0, false, 26, {BadCount}, {BadSize}, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<ULPtr> Labels;
    qmtest::Bytes Value;
    PutU32(Value, C.ClaimedCount);
    PutU32(Value, C.ClaimedSize);
    for (int i = 0; i < C.Entries; i++) {
      Labels.push_back(qmtest::NewTestLabel());
      PutEntry(Value, static_cast<Tag>(0x3C00 + i), Labels.back());
    }
    if (C.Extra > 0) Value.insert(Value.end(), static_cast<size_t>(C.Extra), 0xEE);
    // The rows with a negative Extra have no entries, so Value is just the 8-byte header here: -1
    // leaves 7 bytes and -8 leaves none.
    if (C.Extra < 0) Value.resize(static_cast<size_t>(8 + C.Extra));

    qmtest::DiagnosticRecorder Log;
    PrimerPtr P = new Primer;
    P->AddEntry(0x0101, *qmtest::NewTestLabel()); // earlier contents are dropped by a read
    UInt32 Used = P->ReadValue(C.NullBuffer ? nullptr : Value.data(), static_cast<UInt32>(Value.size()));

    EXPECT_EQ(C.Expected, Used);
    EXPECT_TRUE(Log.Saw("Reading Primer\n"));
    for (const char *Format : C.Seen) EXPECT_TRUE(Log.Saw(Format)) << Format;
    for (const char *Format : C.NotSeen) EXPECT_FALSE(Log.Saw(Format)) << Format;
    if (C.HeaderText) {
      EXPECT_TRUE(HasMessage(Log, C.HeaderText));
    }

    // A refused read must leave the primer empty, so the entry added before the call has to be
    // gone in that case as well. The row without a buffer has two labels prepared but still
    // expects none.
    size_t Read = Used ? Labels.size() : 0;
    EXPECT_EQ(Read, P->size());
    EXPECT_EQ(Read, P->TagLookup.size());
    for (size_t i = 0; i < Read; i++) {
      Tag LocalTag = static_cast<Tag>(0x3C00 + i);
      ASSERT_EQ(1u, P->count(LocalTag));
      EXPECT_TRUE(P->at(LocalTag) == *Labels[i]);
      EXPECT_EQ(LocalTag, P->TagLookup.at(*Labels[i]));
    }
    if (Read) {
      EXPECT_TRUE(HasMessage(Log, "  3c.00 -> " + Labels[0]->ToText() + "\n"));
    }
  }
}

TEST(PrimerEntries, TheFirstEntryForATagAndTheFirstForALabelWinWhetherAddedOrRead) {
  // A and B share tag 1; C has tags 2 and 3.
  ULPtr A = qmtest::NewTestLabel(), B = qmtest::NewTestLabel(), C = qmtest::NewTestLabel();
  const std::vector<std::pair<Tag, ULPtr>> Entries = {{0x0001, A}, {0x0001, B}, {0x0002, C}, {0x0003, C}};
  struct Filler {
    const char *Name;
    std::function<void(Primer &)> Fill;
  };
  const Filler Fillers[] = {
      {"AddEntry",
       [&](Primer &P) {
         for (const auto &E : Entries) P.AddEntry(E.first, *E.second);
       }},
      {"ReadValue",
       [&](Primer &P) {
         qmtest::Bytes Value;
         PutU32(Value, static_cast<UInt32>(Entries.size()));
         PutU32(Value, 18);
         for (const auto &E : Entries) PutEntry(Value, E.first, E.second);
         // The four entries make 8 + 4 * 18 = 80 bytes, and all are consumed even though one of
         // them loses its place in the tag map.
         EXPECT_EQ(Value.size(), P.ReadValue(Value.data(), static_cast<UInt32>(Value.size())));
       }},
  };
  for (const Filler &F : Fillers) {
    SCOPED_TRACE(F.Name);
    PrimerPtr P = new Primer;
    F.Fill(*P);
    // Each map applies the rule on its own, so they are not mirror images. The pair 1, B is
    // refused by the tag map but still gives B its lookup tag 1; the pair 3, C enters the tag map
    // while C keeps lookup tag 2. That leaves three entries in each.
    ASSERT_EQ(3u, P->size());
    EXPECT_TRUE(P->at(0x0001) == *A);
    EXPECT_TRUE(P->at(0x0002) == *C);
    EXPECT_TRUE(P->at(0x0003) == *C);
    ASSERT_EQ(3u, P->TagLookup.size());
    EXPECT_EQ(0x0001, P->TagLookup.at(*A));
    EXPECT_EQ(0x0001, P->TagLookup.at(*B));
    EXPECT_EQ(0x0002, P->TagLookup.at(*C));
    // Neither way of filling the primer hands out a dynamic tag, so the counter is still at its
    // starting value.
    EXPECT_EQ(0xFFFF, P->NextDynamic);
  }
}

TEST(PrimerTagForUL, TheTryTagThenThePrimerThenTheDictionaryThenADynamicTag) {
  ULPtr A = qmtest::NewTestLabel(), B = qmtest::NewTestLabel(), Unknown = qmtest::NewTestLabel();
  ULPtr Tagged = qmtest::NewTestLabel(), Keyed = qmtest::NewTestLabel();
  DictionaryClass("Tagged", Tagged, 0x4A01);
  DictionaryClass("Keyed", Keyed, -1); // a set or pack: its key is the 16-byte label

  struct Case {
    const char *Name;
    std::function<void(Primer &)> Prepare;
    ULPtr Label;
    Tag TryTag, Expected;
    bool Adds; // a new entry, Expected <-> Label, in both maps
  };
  // Shared set-up: tag map 1000 -> A, 2000 -> A, 3000 -> B; TagLookup A -> 1000, B -> 3000.
  auto Known = [&](Primer &P) {
    P.AddEntry(0x1000, *A);
    P.AddEntry(0x2000, *A);
    P.AddEntry(0x3000, *B);
  };
  auto Nothing = [](Primer &) {};
  // A try-tag counts only if the primer already maps it to the same label: 0x2000 names A and is
  // returned, while 0x3000 names B, so A falls back to its lookup tag 0x1000. A try-tag of 0 means
  // none was offered, and a result of 0 means no tag was given.
  const Case Cases[] = {
      {"try-tag naming the label", Known, A, 0x2000, 0x2000, false},
      {"no try-tag: the label's own tag", Known, A, 0, 0x1000, false},
      {"try-tag of another label", Known, A, 0x3000, 0x1000, false},
      {"try-tag not in the primer", Known, A, 0x4000, 0x1000, false},
      {"dictionary tag", Nothing, Tagged, 0, 0x4A01, true},
      {"dictionary tag, version byte differs", Nothing, WithVersion(Tagged, 0x02), 0, 0x4A01, true},
      // Two labels must not share a tag in a written primer.
      {"dictionary tag taken by another label", [&](Primer &P) { P.AddEntry(0x4A01, *B); }, Tagged, 0, 0xFFFF,
       true},
      {"dictionary class with a 16-byte key", Nothing, Keyed, 0, 0xFFFF, true},
      {"unknown label", Nothing, Unknown, 0, 0xFFFF, true},
      {"dynamic tags in use are skipped",
       [&](Primer &P) {
         // The first two dynamic tags are occupied by hand, so the search has to step past both to
         // 0xFFFD instead of replacing an entry.
         P.AddEntry(0xFFFF, *A);
         P.AddEntry(0xFFFE, *B);
       },
       Unknown, 0, 0xFFFD, true},
      {"no label", Nothing, ULPtr(), 0, 0, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    PrimerPtr P = new Primer;
    C.Prepare(*P);
    // These must be copies, since the call under test may change the primer. Taking it as a plain
    // map also leaves just the tag entries to compare.
    const std::map<Tag, UL> BeforeTags = *P;
    const std::map<UL, Tag> BeforeLookup = P->TagLookup;
    const Tag BeforeNext = P->NextDynamic;
    EXPECT_EQ(C.Expected, P->TagForUL(C.Label, C.TryTag));
    if (C.Adds) {
      EXPECT_EQ(BeforeTags.size() + 1, P->size());
      EXPECT_TRUE(P->at(C.Expected) == *C.Label);
      EXPECT_EQ(C.Expected, P->TagLookup.at(*C.Label));
    } else {
      const std::map<Tag, UL> &AfterTags = *P;
      EXPECT_TRUE(BeforeTags == AfterTags);
      EXPECT_TRUE(BeforeLookup == P->TagLookup);
      EXPECT_EQ(BeforeNext, P->NextDynamic);
    }
    // Asked again, the label keeps its tag and nothing more is added.
    size_t After = P->size();
    EXPECT_EQ(C.Expected, P->TagForUL(C.Label, C.TryTag));
    EXPECT_EQ(After, P->size());
  }
}

TEST(PrimerTagForUL, DynamicTagsRunFromFFFFDownTo8000AndThenFail) {
  qmtest::DiagnosticRecorder Log;
  PrimerPtr P = new Primer;
  std::set<Tag> Given;
  Tag Expected = 0xFFFF;
  // The range 0xFFFF down to 0x8000 holds 0x7FFF + 1 = 32768 tags, so this loop uses up every one.
  for (int i = 0; i < 32768; i++, Expected--) {
    Tag Got = P->TagForUL(qmtest::NewTestLabel());
    if (Got != Expected) {
      ADD_FAILURE() << "request " << i << " got " << Got;
      // Stops at the first mismatch, since every later request would probably be off as well and
      // flood the output.
      break;
    }
    Given.insert(Got);
  }
  EXPECT_EQ(32768u, Given.size());
  EXPECT_EQ(0x8000, *Given.begin());
  EXPECT_FALSE(Log.Saw(NoDynamic));

  ULPtr Late = qmtest::NewTestLabel();
  // With the range used up the answer is 0, and the label must not be left in the lookup map with
  // a tag it never received.
  EXPECT_EQ(0, P->TagForUL(Late));
  EXPECT_TRUE(Log.Saw(NoDynamic));
  EXPECT_EQ(0u, P->TagLookup.count(*Late));
  // A label that has its tag still gets it.
  EXPECT_EQ(0xFFFF, P->TagForUL(ULPtr(new UL(P->at(0xFFFF)))));
}

TEST(MDOTypeBuildPrimer, TwoByteKeysOfAllClassesInOrderWithTheFirstEntriesWinning) {
  std::vector<Tag> Tags = UnusedTags(2);
  ULPtr A = qmtest::NewTestLabel(), B = qmtest::NewTestLabel(), D = qmtest::NewTestLabel();
  MDOTypePtr First = DictionaryClass("First", A, Tags[0]);
  MDOTypePtr Second = DictionaryClass("Second", B, Tags[0]); // same tag, other label
  MDOTypePtr NoLabel = DictionaryClass("NoLabel", qmtest::NewTestLabel(), Tags[1]);
  // The class keeps its 2-byte key but loses its 16-byte label, which is the combination that must
  // be reported and left out.
  NoLabel->GlobalKey.Resize(0);
  MDOTypePtr Keyed = DictionaryClass("Keyed", D, -1);
  std::list<MDOTypePtr> &All = AllClasses();
  size_t Mark = All.size();
  // The order matters: First comes before Second, so A takes the shared tag and B gets only a
  // lookup entry. Mark was taken before this, so cutting the list back to it removes exactly these
  // four.
  for (const MDOTypePtr &Class : {First, Second, NoLabel, Keyed}) All.push_back(Class);

  qmtest::DiagnosticRecorder Log;
  PrimerPtr Static = MDOType::StaticPrimer();
  PrimerPtr Built = MDOType::BuildPrimer(false);
  // Building with false returns a separate primer and leaves the static one in place; building
  // with true, further down, replaces it.
  EXPECT_TRUE(MDOType::StaticPrimer() == Static);
  ASSERT_TRUE(Built);
  ASSERT_EQ(1u, Built->count(Tags[0]));
  EXPECT_TRUE(Built->at(Tags[0]) == *A);
  EXPECT_EQ(Tags[0], Built->TagLookup.at(*A));
  EXPECT_EQ(Tags[0], Built->TagLookup.at(*B));
  EXPECT_EQ(0u, Built->count(Tags[1]));
  EXPECT_EQ(0u, Built->TagLookup.count(*D));
  EXPECT_TRUE(
      HasMessage(Log, "Dictionary entry for \"PrimerTest/NoLabel\" has a 2-byte tag, but doesn't have a 16-byte UL\n"));

  PrimerPtr Made = MDOType::BuildPrimer(true);
  EXPECT_TRUE(MDOType::StaticPrimer() == Made);
  EXPECT_FALSE(Made == Built);
  EXPECT_TRUE(Made->at(Tags[0]) == *A);

  // Leave AllClasses as the other tests expect it.
  All.resize(Mark);
  // Run after the list is cut back, so that the static primer is rebuilt without this test's
  // classes.
  MDOType::BuildPrimer(true);
}
