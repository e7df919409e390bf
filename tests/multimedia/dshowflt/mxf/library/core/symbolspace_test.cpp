// Symbol spaces: registration by unique name, inserting names, and finding a name in one space
// or, with search-all, in the registered spaces in name order.
#include <gtest/gtest.h>

#include "core/symbolspace.h"
#include "diagnostics.h"
#include "testtypes.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

struct Spaces {
  SymbolSpacePtr Zeta, Alpha, Mid;
  ULPtr ZetaShared, ZetaOnly, AlphaShared, AlphaOnly, MidOwn;
};

// Registered program-wide, so made once. Zeta is made before Alpha: the registry order is by
// name, not by creation.
const Spaces &TheSpaces() {
  static const Spaces S = [] {
    Spaces N;
    N.Zeta = new SymbolSpace("symbolspace_test.Zeta");
    N.Alpha = new SymbolSpace("symbolspace_test.Alpha");
    N.Mid = new SymbolSpace("symbolspace_test.Mid");
    N.ZetaShared = qmtest::NewTestLabel();
    N.ZetaOnly = qmtest::NewTestLabel();
    N.AlphaShared = qmtest::NewTestLabel();
    N.AlphaOnly = qmtest::NewTestLabel();
    N.MidOwn = qmtest::NewTestLabel();
    N.Zeta->InsertName("SymbolSpaceTest.Shared", N.ZetaShared);
    N.Zeta->InsertName("SymbolSpaceTest.OnlyZeta", N.ZetaOnly);
    N.Alpha->InsertName("SymbolSpaceTest.Shared", N.AlphaShared);
    N.Alpha->InsertName("SymbolSpaceTest.OnlyAlpha", N.AlphaOnly);
    N.Mid->InsertName("SymbolSpaceTest.Own", N.MidOwn);
    return N;
  }();
  return S;
}

std::string Text(const ULPtr &Label) { return Label ? Label->ToText() : std::string("(null)"); }

} // namespace

// A default space made on first use instead of at start-up is missing from the registry here.
// That shows only while nothing earlier in the process has asked for the default space: so in the
// native run (this file's tests come before those of the types) and whenever these tests run
// alone; the Windows build runs the files in the other order.
TEST(SymbolSpaceRegistry, DefaultSpaceIsRegisteredFromTheStart) {
  std::vector<const SymbolSpace *> Registered;
  for (const auto &Entry : SymbolSpaceRegistry()) Registered.push_back(Entry.second.GetPtr());
  const SymbolSpace *Default = DefaultSymbolSpace().GetPtr();
  EXPECT_TRUE(std::find(Registered.begin(), Registered.end(), Default) != Registered.end());
  EXPECT_TRUE(SymbolSpace::FindSpace(DefaultSymbolSpace()->Name) == DefaultSymbolSpace());
}

TEST(SymbolSpaceFindName, OwnSpaceFirstThenRegisteredSpacesInNameOrder) {
  const Spaces &S = TheSpaces();
  struct Row {
    SymbolSpacePtr Space;
    const char *Name;
    bool SearchAll;
    ULPtr Expected;
  };
  const Row Rows[] = {
      {S.Mid, "SymbolSpaceTest.Own", false, S.MidOwn},
      {S.Mid, "SymbolSpaceTest.Shared", false, nullptr},
      {S.Mid, "SymbolSpaceTest.Shared", true, S.AlphaShared},
      {S.Zeta, "SymbolSpaceTest.Shared", false, S.ZetaShared},
      {S.Zeta, "SymbolSpaceTest.Shared", true, S.ZetaShared},
      {S.Alpha, "SymbolSpaceTest.OnlyZeta", false, nullptr},
      {S.Alpha, "SymbolSpaceTest.OnlyZeta", true, S.ZetaOnly},
      {DefaultSymbolSpace(), "SymbolSpaceTest.OnlyAlpha", true, S.AlphaOnly},
      {DefaultSymbolSpace(), "SymbolSpaceTest.OnlyAlpha", false, nullptr},
      {S.Mid, "SymbolSpaceTest.Nowhere", true, nullptr},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Space->Name + " / " + R.Name + (R.SearchAll ? " / search all" : ""));
    ULPtr Found = R.Space->FindName(R.Name, R.SearchAll);
    EXPECT_EQ(Text(Found), Text(R.Expected));
    EXPECT_TRUE(Found == R.Expected); // the stored label object itself
  }
}

TEST(SymbolSpaceRegistry, FirstSpaceKeepsItsNameAndADuplicateIsNotSearched) {
  const Spaces &S = TheSpaces();
  EXPECT_EQ(S.Alpha->Name, "symbolspace_test.Alpha");
  EXPECT_TRUE(SymbolSpace::FindSpace("symbolspace_test.Alpha") == S.Alpha);
  EXPECT_TRUE(SymbolSpace::FindSpace("symbolspace_test.NoSuchSpace") == nullptr);

  qmtest::DiagnosticRecorder Recorder;
  SymbolSpacePtr Duplicate = new SymbolSpace("symbolspace_test.Alpha");
  EXPECT_TRUE(Recorder.Saw("Duplicate symbol space name \"%s\"\n"));
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0], "Duplicate symbol space name \"symbolspace_test.Alpha\"\n");
  EXPECT_TRUE(SymbolSpace::FindSpace("symbolspace_test.Alpha") == S.Alpha);

  // The duplicate works on its own but no search reaches it.
  ULPtr Hidden = qmtest::NewTestLabel();
  EXPECT_TRUE(Duplicate->InsertName("SymbolSpaceTest.InDuplicate", Hidden));
  EXPECT_TRUE(Duplicate->FindName("SymbolSpaceTest.InDuplicate") == Hidden);
  EXPECT_TRUE(S.Mid->FindName("SymbolSpaceTest.InDuplicate", true) == nullptr);

  // Nor does a space under the default space's name take it over.
  Recorder.Clear();
  SymbolSpacePtr Impostor = new SymbolSpace(DefaultSymbolSpace()->Name);
  EXPECT_TRUE(Recorder.Saw("Duplicate symbol space name \"%s\"\n"));
  EXPECT_TRUE(SymbolSpace::FindSpace(DefaultSymbolSpace()->Name) == DefaultSymbolSpace());
}

TEST(SymbolSpaceInsertName, ExistingNameKeepsItsFirstLabel) {
  static const SymbolSpacePtr Space = new SymbolSpace("symbolspace_test.Insert");
  ULPtr First = qmtest::NewTestLabel();
  ULPtr Second = qmtest::NewTestLabel();
  EXPECT_TRUE(Space->InsertName("SymbolSpaceTest.Name", First));
  EXPECT_FALSE(Space->InsertName("SymbolSpaceTest.Name", Second));
  EXPECT_TRUE(Space->FindName("SymbolSpaceTest.Name") == First);
  EXPECT_TRUE(Space->InsertName("SymbolSpaceTest.name", Second)); // names are case-sensitive
  EXPECT_TRUE(Space->FindName("SymbolSpaceTest.name") == Second);

  // A null label is stored like any other and still takes the name.
  EXPECT_TRUE(Space->InsertName("SymbolSpaceTest.Null", nullptr));
  EXPECT_EQ(Space->count("SymbolSpaceTest.Null"), 1u);
  EXPECT_TRUE(Space->FindName("SymbolSpaceTest.Null") == nullptr);
  EXPECT_FALSE(Space->InsertName("SymbolSpaceTest.Null", First));
  EXPECT_TRUE(Space->FindName("SymbolSpaceTest.Null") == nullptr);
}
