// The XML dictionary reader's types handlers, driven with event sequences as an XML event parser
// would send them. These run in both builds; the windows build has no XML parser, so only the
// native build also reads real documents (xmldictionary_documents_test.cpp).
#include <gtest/gtest.h>

#include "core/xmldictionary.h"
#include "diagnostics.h"
#include "xmlevents.h"

#include <functional>
#include <string>
#include <vector>

using namespace mxfcore;
using qmtest::XmlEvents;

namespace {

// One row of the state table: the events to send into a fresh reader, and what the reader must
// hold afterwards. Events takes the sender by reference, so a row can stop at any point, with
// elements still open.
struct StateCase {
  const char *What;
  std::function<void(XmlEvents &)> Events;
  // Compared with the state after the last event sent, which need not be the end of a document. A
  // row that leaves MXFTypes open expects TypesXmlBetweenSections, one that closes it expects
  // TypesXmlAfterOuter.
  Int32 FinalState;
  // Counts the top-level records. Members of compounds and values of enumerations hang in their
  // parent's Children and do not add to it.
  size_t RecordCount;
  std::vector<std::string> Messages; // all of them, in order
};

// Expected states and messages: the reader's state table, row by row.
TEST(TypesXmlReader, StateTable) {
  const StateCase Cases[] = {
      {"a Labels document reads each child as a label and ends at its closing tag",
       [](XmlEvents &E) {
         // Open sends a start tag and leaves the element open, while Leaf sends a start tag and
         // its end tag. The Close after LabelB therefore closes Labels itself, which is the outer
         // element here, and the document is over.
         E.Open("Labels").Leaf("LabelA", {{"ul", "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.01.01"}});
         E.Leaf("LabelB", {{"ul", "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.02.01"}}).Close();
       },
       TypesXmlAfterOuter, 2, {}},
      {"an MXFLabels document likewise",
       [](XmlEvents &E) { E.Open("MXFLabels").Leaf("LabelC").Close(); }, TypesXmlAfterOuter, 1, {}},
      {"a Labels section inside MXFTypes returns between sections",
       [](XmlEvents &E) { E.Open("MXFTypes").Open("Labels").Leaf("LabelD").Close(); }, TypesXmlBetweenSections, 1,
       {}},
      {"and MXFTypes closing ends the document",
       [](XmlEvents &E) { E.Open("MXFTypes").Open("MXFLabels").Leaf("LabelE").Close().Close(); }, TypesXmlAfterOuter,
       1, {}},
      {"another outer element is fatal and reading goes on between sections",
       [](XmlEvents &E) { E.Open("Types", {{"symSpace", "NotRead"}}); }, TypesXmlBetweenSections, 0,
       {"XML FATAL ERROR: Outer tag <MXFTypes> expected - <Types> found\n\n"}},
      {"an unknown section is an error and changes nothing",
       [](XmlEvents &E) { E.Open("MXFTypes").Open("Strings"); }, TypesXmlBetweenSections, 0,
       {"XML ERROR: Tag <Strings> found when types class expected\n\n"}},
      {"elements after the outer element are reported and ignored",
       [](XmlEvents &E) { E.Open("MXFTypes").Close().Leaf("Late"); }, TypesXmlAfterOuter, 0,
       {"XML ERROR: Tag <Late> found beyond end of dictionary data\n\n",
        "XML ERROR: Closing tag </Late> found when not unexpected\n\n"}},
      {"a closing tag before the outer element",
       [](XmlEvents &E) { E.End("Basic"); }, TypesXmlBeforeOuter, 0,
       {"XML ERROR: Closing tag </Basic> found when not unexpected\n\n"}},
      {"a closing tag after the outer element",
       [](XmlEvents &E) { E.Open("MXFTypes").Close().End("MXFTypes"); }, TypesXmlAfterOuter, 0,
       {"XML ERROR: Closing tag </MXFTypes> found when not unexpected\n\n"}},
      {"a stray closing tag inside a section is ignored",
       [](XmlEvents &E) { E.Open("MXFTypes").Open("Basic").End("Multiple"); }, TypesXmlInBasic, 0, {}},
      {"each section returns between sections",
       [](XmlEvents &E) {
         E.Open("MXFTypes");
         // Checking the state once after the loop is enough. If a section failed to return, the
         // next section's name would be read as a type inside it, and the record count or the
         // final state would no longer match.
         for (const char *Section : {"Basic", "Interpretation", "Multiple", "Compound", "Enumeration"})
           E.Open(Section).Close();
       },
       TypesXmlBetweenSections, 0, {}},
  };
  for (const StateCase &C : Cases) {
    SCOPED_TRACE(C.What);
    // Made anew for each row, and before the reader, so the messages compared below come from this
    // row alone.
    qmtest::DiagnosticRecorder Recorder;
    TypesXmlState S(DefaultSymbolSpace());
    // The sender gets the address of S as the handlers' state, so S has to be declared first and
    // outlive it.
    XmlEvents E(TypesXmlHandlers, &S);
    C.Events(E);
    EXPECT_EQ(S.State, C.FinalState);
    EXPECT_EQ(S.TypeRecords.size(), C.RecordCount);
    // The whole list is compared, so a row with an empty list also requires that the reader says
    // nothing.
    EXPECT_EQ(Recorder.Messages(), C.Messages);
  }
}

TEST(TypesXmlReader, OuterElementSetsTheSpace) {
  TypesXmlState S(DefaultSymbolSpace());
  XmlEvents E(TypesXmlHandlers, &S);
  // The sections are left open on purpose: the record and the space can be checked as soon as the
  // element has been read, without the end of the document.
  E.Open("MXFTypes", {{"symSpace", "XmlOuterSpace"}, {"doc", "ignored"}}).Open("Basic").Leaf("XmlOuterInt");
  ASSERT_EQ(S.TypeRecords.size(), 1u);
  ASSERT_TRUE(S.SymSpace);
  EXPECT_EQ(S.SymSpace->Name, "XmlOuterSpace");
  // The element gives no symSpace of its own, so its record takes the space the outer element put
  // into the state.
  EXPECT_EQ(S.TypeRecords.front()->SymSpace, S.SymSpace);
  EXPECT_EQ(SymbolSpace::FindSpace("XmlOuterSpace"), S.SymSpace) << "a new space is registered";
}

// Every field each element kind sets, and the defaults of the ones it is not given.
TEST(TypesXmlReader, SingleTypesTakeTheirAttributes) {
  qmtest::DiagnosticRecorder Recorder;
  TypesXmlState S(DefaultSymbolSpace());
  XmlEvents E(TypesXmlHandlers, &S);
  E.Open("MXFTypes").Open("Basic");
  // Sets every attribute looked at for a basic type in one element. The mixed case of YES and Weak
  // shows that these words are matched without regard to case, and doc must be passed over without
  // a message.
  E.Leaf("XmlInt16", {{"detail", "sixteen"}, {"size", "2"}, {"endian", "YES"},
                      {"ul", "urn:x-ul:060E2B34.0104.0101.01010600.00000000"}, {"ref", "Weak"},
                      {"target", "Preface"}, {"doc", "anything"}});
  // Leaves out size, ul and ref so the defaults can be checked, and gives a space of its own that
  // must win over the state's space.
  E.Leaf("XmlByte", {{"endian", "no"}, {"symSpace", "XmlOwnSpace"}});
  E.Close().Open("Interpretation");
  E.Leaf("XmlFlag", {{"base", "XmlByte"}, {"ul", "{0102030405060708090A0B0C0D0E0F10}"}, {"ref", "none"}});
  E.Close().Open("Multiple");
  // The third way of writing a UL in this test: bytes parted by blanks, after the urn form of
  // XmlInt16 and the braced form of XmlFlag.
  E.Leaf("XmlBytes", {{"base", "XmlByte"}, {"size", "4"}, {"type", "Array"}, {"ul", "06 0e 2b 34 01 04 01 01 04 01 01 00 00 00 00 00"}});
  E.Close().Close();
  EXPECT_TRUE(Recorder.Messages().empty());
  ASSERT_EQ(S.State, TypesXmlAfterOuter);
  const std::vector<TypeRecordPtr> R = qmtest::AsVector(S.TypeRecords);
  // An ASSERT, because the checks below index R[0] to R[3] and would read past the end of a
  // shorter list.
  ASSERT_EQ(R.size(), 4u);

  // Class tells the kinds apart by number. The tests here pin 1 for basic, 2 for interpretation, 3
  // for multiple, 4 for compound, 5 for members and enumerated values, 6 for enumeration and 7 for
  // labels.
  EXPECT_EQ(R[0]->Class, 1);
  EXPECT_EQ(R[0]->Name, "XmlInt16");
  EXPECT_EQ(R[0]->Detail, "sixteen");
  EXPECT_EQ(R[0]->Size, 2u);
  EXPECT_TRUE(R[0]->Endian);
  ASSERT_TRUE(R[0]->UL);
  EXPECT_EQ(R[0]->UL->ToText(), "[060e2b34.0104.0101.01010600.00000000]");
  EXPECT_EQ(R[0]->RefType, RefWeak);
  EXPECT_EQ(R[0]->RefTarget, "Preface");
  EXPECT_EQ(R[0]->SymSpace, DefaultSymbolSpace());

  EXPECT_EQ(R[1]->Size, 1u) << "a basic type is one byte unless told";
  EXPECT_FALSE(R[1]->Endian);
  EXPECT_FALSE(R[1]->UL);
  // -1 means that no ref was given. It differs from RefNone, which R[2] gets from an explicit
  // ref="none".
  EXPECT_EQ(R[1]->RefType, -1);
  ASSERT_TRUE(R[1]->SymSpace);
  EXPECT_EQ(R[1]->SymSpace->Name, "XmlOwnSpace");

  EXPECT_EQ(R[2]->Class, 2);
  EXPECT_EQ(R[2]->Base, "XmlByte");
  // The default of one byte belongs to basic types; an interpretation given no size keeps 0.
  EXPECT_EQ(R[2]->Size, 0u);
  EXPECT_EQ(R[2]->RefType, RefNone);
  ASSERT_TRUE(R[2]->UL);
  // The braced form is a GUID's: its halves are exchanged.
  EXPECT_EQ(R[2]->UL->ToText(), "[090a0b0c.0d0e.0f10.01020304.05060708]");

  EXPECT_EQ(R[3]->Class, 3);
  EXPECT_EQ(R[3]->Size, 4u);
  EXPECT_FALSE(R[3]->IsBatch);
  ASSERT_TRUE(R[3]->UL);
  // Index 8 is the ninth byte, the first of the second half. It is still 04 as written, so this
  // form, unlike the braced one, is not exchanged.
  EXPECT_EQ(R[3]->UL->GetValue()[8], 0x04);
}

TEST(TypesXmlReader, BatchInAnyCase) {
  const struct {
    const char *Type;
    // True for the whole word in any case. "Batches" is false, so a matching beginning is not
    // enough.
    bool Batch;
  } Cases[] = {{"Batch", true}, {"BATCH", true}, {"bAtCh", true}, {"Array", false}, {"Batches", false}, {"", false}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Type);
    TypesXmlState S(DefaultSymbolSpace());
    XmlEvents(TypesXmlHandlers, &S).Open("MXFTypes").Open("Multiple").Leaf("XmlList", {{"base", "UInt8"}, {"type", C.Type}});
    ASSERT_EQ(S.TypeRecords.size(), 1u);
    EXPECT_EQ(S.TypeRecords.front()->IsBatch, C.Batch);
  }
}

// Sizes read as the integer coders read decimal text; a negative size is 0.
TEST(TypesXmlReader, SizeText) {
  const struct {
    const char *Text;
    // Reading skips a leading blank and stops at the first character that is no digit, so "12abc"
    // gives 12. "99999999999" is too large for 32 bits and is held at 0x7FFFFFFF, or 2147483647.
    // Text without a number gives 0, not the one byte a basic type has when size is absent.
    UInt32 Size;
  } Cases[] = {{"16", 16}, {" 8", 8}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-5", 0}, {"99999999999", 0x7FFFFFFF}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Text);
    TypesXmlState S(DefaultSymbolSpace());
    XmlEvents(TypesXmlHandlers, &S).Open("MXFTypes").Open("Basic").Leaf("XmlSized", {{"size", C.Text}});
    ASSERT_EQ(S.TypeRecords.size(), 1u);
    EXPECT_EQ(S.TypeRecords.front()->Size, C.Size);
  }
}

TEST(TypesXmlReader, CompoundMembersInDocumentOrder) {
  qmtest::DiagnosticRecorder Recorder;
  TypesXmlState S(DefaultSymbolSpace());
  XmlEvents E(TypesXmlHandlers, &S);
  E.Open("MXFTypes").Open("Compound").Open("XmlPair", {{"detail", "a pair"}, {"ul", "06 0e 2b 34 01 04 01 01 03 01 01 00 00 00 00 00"}});
  E.Leaf("Second", {{"type", "Int32"}, {"detail", "comes first"}, {"size", "4"}, {"target", "Preface"}});
  E.Leaf("First", {{"type", "urn:x-ul:060E2B34.0104.0101.01010700.00000000"}, {"ul", "06 0e 2b 34 01 04 01 01 03 01 01 02 00 00 00 00"}});
  // The end tags of both members have gone by, and the compound is still open because neither
  // bears the name XmlPair.
  EXPECT_EQ(S.State, TypesXmlInCompound);
  E.Close();
  EXPECT_EQ(S.State, TypesXmlInCompounds);
  // Closing the compound must also let go of the current record, or later elements could be added
  // to a finished compound.
  EXPECT_FALSE(S.CurrentRecord);
  E.CloseAll();
  EXPECT_TRUE(Recorder.Messages().empty());

  ASSERT_EQ(S.TypeRecords.size(), 1u);
  const TypeRecordPtr &Pair = S.TypeRecords.front();
  EXPECT_EQ(Pair->Class, 4);
  EXPECT_EQ(Pair->Detail, "a pair");
  const std::vector<TypeRecordPtr> M = qmtest::AsVector(Pair->Children);
  ASSERT_EQ(M.size(), 2u);
  EXPECT_EQ(M[0]->Class, 5);
  EXPECT_EQ(M[0]->Name, "Second");
  // A member's type attribute is stored in Base, the field that base fills for interpretation and
  // multiple types.
  EXPECT_EQ(M[0]->Base, "Int32");
  EXPECT_EQ(M[0]->Size, 4u);
  EXPECT_EQ(M[0]->RefTarget, "Preface");
  EXPECT_EQ(M[0]->RefType, -1);
  EXPECT_FALSE(M[0]->SymSpace) << "members carry no space";
  EXPECT_EQ(M[1]->Name, "First");
  // A type given as a UL stays the text it was written as; the reader does not look it up.
  EXPECT_EQ(M[1]->Base, "urn:x-ul:060E2B34.0104.0101.01010700.00000000");
  ASSERT_TRUE(M[1]->UL);
}

// A member's closing tag ends the compound only when the member bears the compound's name.
TEST(TypesXmlReader, MemberNamedLikeItsCompound) {
  TypesXmlState S(DefaultSymbolSpace());
  XmlEvents E(TypesXmlHandlers, &S);
  E.Open("MXFTypes").Open("Compound").Open("XmlSame");
  E.Leaf("Other", {{"type", "UInt8"}});
  EXPECT_EQ(S.State, TypesXmlInCompound);
  E.Leaf("XmlSame", {{"type", "UInt8"}});
  EXPECT_EQ(S.State, TypesXmlInCompounds) << "the member's own end tag ended the compound";
  E.Leaf("Third", {{"type", "UInt8"}});
  ASSERT_EQ(S.TypeRecords.size(), 2u) << "what follows is read as a new compound";
  // The member XmlSame was added at its start tag, before its end tag closed the compound, so both
  // members are present.
  EXPECT_EQ(S.TypeRecords.front()->Children.size(), 2u);
  EXPECT_EQ(S.TypeRecords.back()->Name, "Third");
}

TEST(TypesXmlReader, EnumerationValues) {
  qmtest::DiagnosticRecorder Recorder;
  TypesXmlState S(DefaultSymbolSpace());
  XmlEvents E(TypesXmlHandlers, &S);
  E.Open("MXFTypes").Open("Enumeration").Open("XmlKind", {{"type", "UInt8"}, {"detail", "kinds"}});
  E.Leaf("Plain", {{"value", "0"}, {"detail", "plain one"}});
  // The name attribute replaces the element's name, and it works although it comes last, after
  // detail and value.
  E.Leaf("V1", {{"detail", "renamed"}, {"value", "1"}, {"name", "Named"}});
  E.Leaf("NoValue", {{"detail", "left out"}});
  E.Close();
  // Without a type the enumeration is reported but still made, and its value is read as usual.
  E.Open("XmlUntyped").Leaf("Only", {{"value", "3"}}).Close();
  E.CloseAll();

  ASSERT_EQ(S.TypeRecords.size(), 2u);
  const TypeRecordPtr &Kind = S.TypeRecords.front();
  EXPECT_EQ(Kind->Class, 6);
  EXPECT_EQ(Kind->Base, "UInt8");
  const std::vector<TypeRecordPtr> V = qmtest::AsVector(Kind->Children);
  ASSERT_EQ(V.size(), 2u) << "the value without a value is left out";
  EXPECT_EQ(V[0]->Class, 5);
  EXPECT_EQ(V[0]->Name, "Plain");
  EXPECT_EQ(V[0]->Value, "0");
  EXPECT_EQ(V[1]->Name, "Named");
  EXPECT_EQ(V[1]->Value, "1");
  EXPECT_EQ(V[1]->Detail, "renamed");
  EXPECT_EQ(S.TypeRecords.back()->Name, "XmlUntyped") << "made without a value type";
  EXPECT_EQ(S.TypeRecords.back()->Children.size(), 1u);
  // In document order: the value left out of XmlKind comes before the untyped XmlUntyped. The
  // first message uses the element's own name, as no name attribute was given.
  EXPECT_EQ(Recorder.Messages(), (std::vector<std::string>{"No value for enumerated value NoValue\n",
                                                           "No value type specified for enumerated type XmlUntyped\n"}));
}

TEST(TypesXmlReader, LabelsTakeUlMaskAndSpace) {
  TypesXmlState S(DefaultSymbolSpace());
  XmlEvents(TypesXmlHandlers, &S)
      .Open("MXFLabels")
      .Leaf("XmlOP", {{"detail", "any OP"}, {"ul", "06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.01.00"},
                      {"mask", "00 00 00 00 00 00 00 00 00 00 00 00 00 0f ff 00"}, {"symSpace", "XmlLabelSpace"}})
      .Close();
  ASSERT_EQ(S.TypeRecords.size(), 1u);
  const TypeRecordPtr &L = S.TypeRecords.front();
  EXPECT_EQ(L->Class, 7);
  EXPECT_EQ(L->Detail, "any OP");
  ASSERT_TRUE(L->UL);
  EXPECT_EQ(L->UL->GetValue()[13], 0x01);
  // The mask is kept as text in Value, the field that holds the number of an enumerated value. It
  // is not applied to the UL, whose bytes stay as written.
  EXPECT_EQ(L->Value, "00 00 00 00 00 00 00 00 00 00 00 00 00 0f ff 00");
  EXPECT_EQ(L->SymSpace->Name, "XmlLabelSpace");
}

// Which attributes each element kind refuses, and how it says so; the element is still read.
TEST(TypesXmlReader, UnexpectedAttributes) {
  const struct {
    const char *Section;
    bool InType; // the element is a member or value of a type "XmlT" opened first
    qmtest::XmlAttributes Attributes;
    // The full text expected. In the enumerated value row, ul stands before name and yet the
    // message says "Named", so the report uses the name the value ends up with.
    const char *Message;
  } Cases[] = {
      {"Basic", false, {{"base", "x"}}, "XML ERROR: Unexpected attribute \"base\" in basic type \"XmlT\"\n\n"},
      {"Interpretation", false, {{"base", "UInt8"}, {"endian", "yes"}},
       "XML ERROR: Unexpected attribute \"endian\" in basic type \"XmlT\"\n\n"},
      {"Multiple", false, {{"base", "UInt8"}, {"mask", "x"}},
       "XML ERROR: Unexpected attribute \"mask\" in basic type \"XmlT\"\n\n"},
      {"Compound", false, {{"size", "2"}}, "XML ERROR: Unexpected attribute \"size\" in compound type \"XmlT\"\n\n"},
      {"Compound", true, {{"type", "UInt8"}, {"ref", "strong"}}, "Unexpected attribute \"ref\" in compound item \"M\"\n"},
      {"Enumeration", false, {{"type", "UInt8"}, {"ref", "strong"}},
       "XML ERROR: Unexpected attribute \"ref\" in enumeration type \"XmlT\"\n\n"},
      {"Enumeration", true, {{"value", "1"}, {"ul", "x"}, {"name", "Named"}},
       "Unexpected attribute \"ul\" in enumerated value \"Named\"\n"},
      {"Labels", false, {{"size", "2"}}, "XML ERROR: Unexpected attribute \"size\" in label \"XmlT\"\n\n"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Message);
    qmtest::DiagnosticRecorder Recorder;
    TypesXmlState S(DefaultSymbolSpace());
    XmlEvents E(TypesXmlHandlers, &S);
    E.Open("MXFTypes").Open(C.Section);
    if (C.InType)
    {
      // Comparing with a std::string compares the characters; two const char pointers would
      // compare addresses.
      const bool Compound = C.Section == std::string("Compound");
      // The enumeration gets a type because leaving it out brings a message of its own, which
      // would break the exact comparison below.
      E.Open("XmlT", Compound ? qmtest::XmlAttributes() : qmtest::XmlAttributes{{"type", "UInt8"}});
      E.Leaf(Compound ? "M" : "V", C.Attributes);
    }
    else
      E.Leaf("XmlT", C.Attributes);
    // Exactly one message: the accepted attributes in the same row, such as base or value, must
    // pass without one.
    EXPECT_EQ(Recorder.Messages(), std::vector<std::string>{C.Message});
    ASSERT_EQ(S.TypeRecords.size(), 1u);
    if (C.InType) {
      EXPECT_EQ(S.TypeRecords.front()->Children.size(), 1u);
    }
  }
}

TEST(TypesXmlReader, UnknownReferenceKindKeepsTheKind) {
  qmtest::DiagnosticRecorder Recorder;
  TypesXmlState S(DefaultSymbolSpace());
  XmlEvents(TypesXmlHandlers, &S)
      .Open("MXFTypes")
      .Open("Basic")
      .Leaf("XmlRefA", {{"ref", "sideways"}})
      .Leaf("XmlRefB", {{"ref", "STRONG"}, {"ref", "sideways"}});
  const std::vector<TypeRecordPtr> R = qmtest::AsVector(S.TypeRecords);
  ASSERT_EQ(R.size(), 2u);
  EXPECT_EQ(R[0]->RefType, -1);
  EXPECT_EQ(R[1]->RefType, RefStrong) << "an earlier ref stands";
  EXPECT_EQ(qmtest::MessagesContaining(Recorder, "XML WARNING: Unknown ref value ref=\"sideways\" in <XmlRefA/>\n\n"), 1u);
  EXPECT_EQ(qmtest::MessagesContaining(Recorder, "XML WARNING: Unknown ref value ref=\"sideways\" in <XmlRefB/>\n\n"), 1u);
}

TEST(TypesXmlReader, ReferenceKinds) {
  const struct {
    const char *Text;
    // Written as numbers, not as the Ref constants, so a change in the constants' values fails
    // here.
    Int32 Kind;
  } Cases[] = {{"strong", 1}, {"Weak", 2}, {"TARGET", 3}, {"none", 0}, {"global", 4}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Text);
    TypesXmlState S(DefaultSymbolSpace());
    XmlEvents(TypesXmlHandlers, &S).Open("MXFTypes").Open("Basic").Leaf("XmlRef", {{"ref", C.Text}});
    ASSERT_EQ(S.TypeRecords.size(), 1u);
    EXPECT_EQ(S.TypeRecords.front()->RefType, C.Kind);
  }
}

// Handlers reached with no state, no name or no attributes do nothing harmful.
TEST(TypesXmlReader, NullArguments) {
  TypesXmlStartElement(nullptr, "MXFTypes", nullptr, 0);
  TypesXmlEndElement(nullptr, "MXFTypes");
  TypesXmlState S(DefaultSymbolSpace());
  // A count of 3 with no array behind it: the handler must check the pointer before it walks the
  // attributes. The element itself still opens the document, as the next calls rely on.
  TypesXmlStartElement(&S, "MXFTypes", nullptr, 3);
  TypesXmlStartElement(&S, "Basic", nullptr, 0);
  // Inside Basic a start tag alone makes the record, so a missing name gives a record with an
  // empty name, and no end tag is needed before the next element.
  TypesXmlStartElement(&S, nullptr, nullptr, 0);
  EXPECT_EQ(S.TypeRecords.size(), 1u);
  EXPECT_EQ(S.TypeRecords.front()->Name, "");
  // The first entry has a name but no value, the second has neither, and the count of 2 passed
  // below makes the handler meet both.
  const XmlAttribute NullValue[] = {{"detail", {}}, {nullptr, nullptr}};
  TypesXmlStartElement(&S, "XmlNullValue", NullValue, 2);
  EXPECT_EQ(S.TypeRecords.back()->Detail, "");
}

} // namespace
