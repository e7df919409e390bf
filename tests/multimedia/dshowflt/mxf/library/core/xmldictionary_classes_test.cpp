// The XML dictionary reader's dictionary handlers (types sections, classes sections, class
// elements), driven with event sequences as an XML event parser would send them. They run in both
// builds; the windows build has no XML parser, so only the native build also reads real
// documents (xmldictionary_documents_test.cpp).
#include <gtest/gtest.h>

#include "core/helper.h"
#include "core/mdtype.h"
#include "core/xmldictionary.h"
#include "diagnostics.h"
#include "xmlevents.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace mxfcore;
using qmtest::XmlEvents;

namespace {

std::string Repeat(const std::string &Text, size_t Times) {
  std::string Out;
  for (size_t i = 0; i < Times; i++) Out += Text;
  return Out;
}

// One class element read on its own in a classes section.
ClassRecordPtr ReadOneClass(const qmtest::XmlAttributes &Attributes) {
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents(DictionaryXmlHandlers, &S).Open("MXFDictionary").Open("MXFClasses").Leaf("XmlClass", Attributes);
  return S.ClassRecords.size() == 1 ? S.ClassRecords.front() : ClassRecordPtr();
}

// A types section is resolved when it ends: its types are defined and the list is emptied.
TEST(DictionaryXmlReader, TypesSectionsResolveAsTheyEnd) {
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents E(DictionaryXmlHandlers, &S);
  E.Open("MXFDictionary").Open("MXFTypes").Open("Basic").Leaf("XmlDictByte", {{"size", "1"}}).Close();
  E.Open("Multiple").Leaf("XmlDictBytes", {{"base", "XmlDictByte"}, {"type", "batch"}}).Close();
  EXPECT_EQ(S.State, DictionaryXmlInTypes);
  EXPECT_EQ(S.Types.TypeRecords.size(), 2u);
  EXPECT_FALSE(MDType::FindInDefaultSpace("XmlDictByte"));
  E.Close();
  EXPECT_EQ(S.State, DictionaryXmlInside);
  EXPECT_TRUE(S.Types.TypeRecords.empty());
  MDTypePtr Bytes = MDType::FindInDefaultSpace("XmlDictBytes");
  ASSERT_TRUE(Bytes);
  EXPECT_EQ(Bytes->ArrayKind, 1);
  ASSERT_TRUE(Bytes->Base);
  EXPECT_EQ(Bytes->Base->Name, "XmlDictByte");

  // A labels section is a types section too.
  E.Open("Labels").Leaf("XmlDictLabel", {{"ul", "06.0E.2B.34.04.01.01.01.0D.01.7F.7F.7F.01.01.00"}});
  EXPECT_EQ(S.State, DictionaryXmlInTypes);
  E.Close();
  EXPECT_EQ(S.State, DictionaryXmlInside);
  EXPECT_TRUE(DefaultSymbolSpace()->FindName("XmlDictLabel"));
  E.Close();
  EXPECT_EQ(S.State, DictionaryXmlOutside);
}

// Outside the dictionary, wrapper elements are stepped into and out of; MXFTypes starts at once.
TEST(DictionaryXmlReader, OuterLevels) {
  qmtest::DiagnosticRecorder Recorder;
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents E(DictionaryXmlHandlers, &S);
  E.Open("Wrapper");
  EXPECT_EQ(S.State, DictionaryXmlOutside);
  E.Open("MXFTypes").Open("Basic").Leaf("XmlWrappedByte");
  EXPECT_EQ(S.State, DictionaryXmlInTypes);
  E.Close().Close();
  EXPECT_EQ(S.State, DictionaryXmlInside);
  EXPECT_TRUE(MDType::FindInDefaultSpace("XmlWrappedByte"));
  E.End("MXFDictionary");
  E.Close();
  EXPECT_EQ(Recorder.Messages(), (std::vector<std::string>{"Stepping into outer level <Wrapper>\n",
                                                           "Stepping out of outer level <Wrapper>\n"}));
}

TEST(DictionaryXmlReader, DictionarySpaceAndClassesSpace) {
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents E(DictionaryXmlHandlers, &S);
  E.Open("MXFDictionary", {{"symSpace", "XmlDictSpace"}});
  ASSERT_TRUE(S.CurrentSymSpace);
  EXPECT_EQ(S.CurrentSymSpace->Name, "XmlDictSpace");
  E.Open("MXFClasses", {{"symSpace", "XmlClassesSpace"}}).Leaf("XmlInClasses", {{"type", "UInt8"}});
  EXPECT_EQ(S.ClassRecords.back()->SymSpace->Name, "XmlClassesSpace");
  E.Close();
  EXPECT_EQ(S.State, DictionaryXmlInside);
  EXPECT_EQ(S.CurrentSymSpace, DefaultSymbolSpace()) << "back to the classes base space";
  // A class element straight inside the dictionary starts a classes section of its own.
  E.Leaf("XmlBare", {{"type", "UInt8"}, {"symSpace", "XmlBareSpace"}});
  EXPECT_EQ(S.State, DictionaryXmlInClasses);
  ASSERT_EQ(S.ClassRecords.size(), 2u);
  EXPECT_EQ(S.ClassRecords.back()->Name, "XmlBare");
  EXPECT_EQ(S.ClassRecords.back()->SymSpace->Name, "XmlBareSpace");
  E.Close();
  EXPECT_EQ(S.State, DictionaryXmlOutside);
}

// Nested classes take the outer one's space and extendSubs; only the outermost reaches the list,
// once, when it closes.
TEST(DictionaryXmlReader, NestedClasses) {
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents E(DictionaryXmlHandlers, &S);
  E.Open("MXFDictionary").Open("MXFClasses");
  E.Open("XmlOuter", {{"type", "localSet"}, {"symSpace", "XmlNestSpace"}, {"extendSubs", "no"}});
  E.Open("XmlMiddle", {{"type", "subVector"}});
  E.Leaf("XmlInner", {{"type", "UInt8"}, {"extendSubs", "YES"}});
  E.Leaf("XmlInner2", {{"type", "UInt16"}});
  EXPECT_TRUE(S.ClassRecords.empty());
  E.Close();
  EXPECT_TRUE(S.ClassRecords.empty());
  EXPECT_EQ(S.ClassStack.size(), 1u);
  E.Leaf("XmlSibling", {{"type", "UInt8"}, {"symSpace", "XmlOtherSpace"}});
  E.Close();
  ASSERT_EQ(S.ClassRecords.size(), 1u);
  E.Leaf("XmlSecond", {{"type", "UInt8"}});
  E.CloseAll();
  const std::vector<ClassRecordPtr> Top = qmtest::AsVector(S.ClassRecords);
  ASSERT_EQ(Top.size(), 2u);
  const ClassRecordPtr &Outer = Top[0];
  EXPECT_EQ(Outer->Name, "XmlOuter");
  EXPECT_EQ(Outer->Class, 2);
  EXPECT_FALSE(Outer->ExtendSubs);
  const std::vector<ClassRecordPtr> Children = qmtest::AsVector(Outer->Children);
  ASSERT_EQ(Children.size(), 2u);
  const ClassRecordPtr &Middle = Children[0];
  EXPECT_EQ(Middle->Class, 3);
  EXPECT_EQ(Middle->SymSpace, Outer->SymSpace);
  EXPECT_FALSE(Middle->ExtendSubs) << "inherited";
  const std::vector<ClassRecordPtr> Inner = qmtest::AsVector(Middle->Children);
  ASSERT_EQ(Inner.size(), 2u);
  EXPECT_TRUE(Inner[0]->ExtendSubs) << "its own attribute";
  EXPECT_FALSE(Inner[1]->ExtendSubs);
  EXPECT_EQ(Inner[1]->SymSpace->Name, "XmlNestSpace");
  EXPECT_EQ(Children[1]->SymSpace->Name, "XmlOtherSpace");
  EXPECT_EQ(Top[1]->SymSpace, DefaultSymbolSpace());
  EXPECT_TRUE(Top[1]->ExtendSubs);
}

// Keys: local tags, labels, the global key, and what is reported for each length. Expected
// values from the reading rules: a 2-byte key is a tag, a 16-byte global key a label.
TEST(DictionaryXmlReader, Keys) {
  const char *const Label = "06 0e 2b 34 01 01 01 02 03 01 02 10 01 00 00 00";
  const struct {
    const char *What;
    qmtest::XmlAttributes Attributes;
    UInt16 Tag;
    bool HasUL;
    std::vector<std::string> Messages; // besides the Element and Attribute lines
  } Cases[] = {
      {"a 2-byte key is the tag, and alone it is no global key", {{"key", "3c 0a"}}, 0x3C0A, false,
       {"Global key for XmlClass is not 16 bytes\n"}},
      {"a tag with its global key", {{"key", "3c.0a"}, {"globalKey", Label}}, 0x3C0A, true, {}},
      {"a 16-byte key alone is the label", {{"key", Label}}, 0, true, {}},
      {"a urn key is a label", {{"key", "URN:x-ul:060E2B34.0101.0102.03010210.01000000"}}, 0, true, {}},
      {"a 4-byte key", {{"key", "01 02 03 04"}}, 0, false,
       {"Global key for XmlClass is not 16 bytes\n",
        "Only 2-byte local tags currently supported, tag size for XmlClass is 4\n"}},
      {"a 40-byte key is cut to 32", {{"key", Repeat("a5 ", 40)}}, 0, false,
       {"Global key for XmlClass is not 16 bytes\n",
        "Only 2-byte local tags currently supported, tag size for XmlClass is 32\n"}},
      {"a global key of 17 bytes", {{"globalKey", std::string(Label) + " 11"}}, 0, false,
       {"Global key for XmlClass is not 16 bytes\n"}},
      {"a urn global key", {{"globalKey", "urn:x-ul:060E2B34.0101.0102.03010210.01000000"}}, 0, true, {}},
      {"no key at all", {{"type", "UInt8"}}, 0, false, {}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    qmtest::DiagnosticRecorder Recorder;
    ClassRecordPtr R = ReadOneClass(C.Attributes);
    ASSERT_TRUE(R);
    EXPECT_EQ(R->LocalTag, C.Tag);
    EXPECT_EQ(bool(R->UL), C.HasUL);
    if (C.HasUL) {
      EXPECT_EQ(R->UL->ToText(), "[060e2b34.0101.0102.03010210.01000000]");
    }
    std::vector<std::string> Got;
    for (const std::string &Text : Recorder.Messages())
      if (Text.find("Element : ") != 0 && Text.find("  Attribute : ") != 0) Got.push_back(Text);
    EXPECT_EQ(Got, C.Messages);
  }
}

TEST(DictionaryXmlReader, ClassAttributes) {
  qmtest::DiagnosticRecorder Recorder;
  ClassRecordPtr R = ReadOneClass({{"detail", "an item"},
                                   {"use", "Encoder Required"},
                                   {"ref", "weak"},
                                   {"target", "Preface"},
                                   {"type", "UInt32"},
                                   {"minLength", "4"},
                                   {"maxLength", "8"},
                                   {"default", "7"},
                                   {"dvalue", "0"},
                                   {"doc", "ignored"}});
  ASSERT_TRUE(R);
  EXPECT_EQ(R->Detail, "an item");
  EXPECT_EQ(R->Usage, 3);
  EXPECT_EQ(R->RefType, RefWeak);
  EXPECT_EQ(R->RefTarget, "Preface");
  EXPECT_EQ(R->Class, 5);
  EXPECT_EQ(R->Base, "UInt32");
  EXPECT_EQ(R->MinSize, 4);
  EXPECT_EQ(R->MaxSize, 8);
  EXPECT_TRUE(R->HasDefault);
  EXPECT_EQ(R->Default, "7");
  EXPECT_TRUE(R->HasDValue);
  EXPECT_EQ(R->DValue, "0");
  EXPECT_EQ(R->SymSpace, DefaultSymbolSpace());
  // The Element line, then one Attribute line per attribute, and nothing else.
  ASSERT_EQ(Recorder.Messages().size(), 11u);
  EXPECT_EQ(Recorder.Messages()[0], "Element : XmlClass\n");
  EXPECT_EQ(Recorder.Messages()[5], "  Attribute : type = \"UInt32\"\n");

  ClassRecordPtr Set = ReadOneClass({{"type", "subLocalSet"}, {"base", "InterchangeObject"}, {"keyFormat", "2"},
                                     {"lengthFormat", "ber"}});
  ASSERT_TRUE(Set);
  EXPECT_EQ(Set->Class, 2);
  EXPECT_EQ(Set->Base, "InterchangeObject");
  EXPECT_EQ(Set->MinSize, 2);
  EXPECT_EQ(Set->MaxSize, 3) << "BER lengths";
  EXPECT_FALSE(Set->HasDefault);
  EXPECT_EQ(ReadOneClass({{"lengthFormat", "4"}})->MaxSize, 4);
  EXPECT_EQ(ReadOneClass({{"type", "UInt8"}, {"base", "UInt16"}})->Base, "UInt16") << "the later attribute wins";
}

TEST(DictionaryXmlReader, ContainerTypes) {
  const struct {
    const char *Type;
    Int32 Class;
  } Cases[] = {{"localSet", 2},     {"SUBLOCALSET", 2}, {"fixedPack", 1}, {"subFixedPack", 1}, {"variablePack", 1},
               {"subVariablePack", 1}, {"vector", 3},  {"subVector", 3}, {"Array", 4},       {"subArray", 4}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Type);
    ClassRecordPtr R = ReadOneClass({{"type", C.Type}});
    ASSERT_TRUE(R);
    EXPECT_EQ(R->Class, C.Class);
    EXPECT_EQ(R->Base, "");
  }
}

TEST(DictionaryXmlReader, UnsupportedAndUnknownValues) {
  qmtest::DiagnosticRecorder Recorder;
  ClassRecordPtr R = ReadOneClass({{"type", "localSet"}, {"type", "universalSet"}, {"use", "sometimes"},
                                   {"colour", "red"}, {"use", "Best Effort"}});
  ASSERT_TRUE(R);
  EXPECT_EQ(R->Class, 2) << "keeps the kind it had";
  EXPECT_EQ(R->Usage, 5);
  EXPECT_EQ(qmtest::MessagesContaining(Recorder, "XML ERROR: Class XmlClass is unsupported type universalSet\n\n"), 1u);
  EXPECT_EQ(qmtest::MessagesContaining(Recorder, "XML WARNING: Unknown use value use=\"sometimes\" in <XmlClass/>\n"), 1u);
  EXPECT_EQ(qmtest::MessagesContaining(Recorder, "XML WARNING: Unexpected attribute 'colour' in <XmlClass/>\n"), 1u);

  const struct {
    const char *Use;
    Int32 Usage;
  } Uses[] = {{"required", 4}, {"encoder required", 3}, {"Decoder Required", 2}, {"best effort", 5},
              {"optional", 1}, {"DARK", 7},             {"toxic", 6}};
  for (const auto &U : Uses) {
    SCOPED_TRACE(U.Use);
    EXPECT_EQ(ReadOneClass({{"use", U.Use}})->Usage, U.Usage);
  }
}

// A closing tag that opened nothing in a classes section is ignored.
TEST(DictionaryXmlReader, ClosingTagWithNoOpenClass) {
  qmtest::DiagnosticRecorder Recorder;
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents E(DictionaryXmlHandlers, &S);
  E.Open("MXFDictionary").Open("MXFClasses").End("Nothing").End("Nothing");
  EXPECT_EQ(S.State, DictionaryXmlInClasses);
  E.Leaf("XmlAfter", {{"type", "UInt8"}}).End("Stray");
  EXPECT_EQ(S.ClassRecords.size(), 1u);
  EXPECT_TRUE(S.ClassStack.empty());
  EXPECT_TRUE(Recorder.Messages().size() == 2u) << "only the class's own Element and Attribute lines";
}

// A class nested 100,000 deep: kept to the depth limit, the rest skipped with one message, and
// the end tags of the skipped ones do not close the kept ones.
TEST(DictionaryXmlReader, DeepNestingIsBounded) {
  qmtest::DiagnosticRecorder Recorder;
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents E(DictionaryXmlHandlers, &S);
  E.Open("MXFDictionary").Open("MXFClasses");
  const size_t Levels = 100000;
  for (size_t i = 0; i < Levels; i++) E.Open("XmlDeep", {{"type", "localSet"}});
  EXPECT_EQ(S.ClassStack.size(), MaxXmlClassDepth);
  EXPECT_EQ(S.SkippedDepth, Levels - MaxXmlClassDepth);
  EXPECT_EQ(qmtest::MessagesContaining(Recorder, "XML ERROR: Class XmlDeep is nested more than 64 deep"), 1u);
  for (size_t i = 0; i < Levels; i++) E.Close();
  EXPECT_EQ(S.SkippedDepth, 0u);
  ASSERT_EQ(S.ClassRecords.size(), 1u);
  size_t Depth = 0;
  for (ClassRecordPtr R = S.ClassRecords.front(); R; R = R->Children.empty() ? ClassRecordPtr() : R->Children.front())
    Depth++;
  EXPECT_EQ(Depth, MaxXmlClassDepth);
  E.Close().Close();
  EXPECT_EQ(S.State, DictionaryXmlOutside);
}

// Elements nested 100,000 deep elsewhere keep no stack: wrappers outside the dictionary, members
// inside a compound.
TEST(DictionaryXmlReader, DeepNestingElsewhereKeepsNoStack) {
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents E(DictionaryXmlHandlers, &S);
  for (int i = 0; i < 100000; i++) E.Open("Wrapper");
  E.Open("MXFDictionary").Open("MXFTypes").Open("Compound").Open("XmlDeepCompound");
  for (int i = 0; i < 100000; i++) E.Open("M", {{"type", "UInt8"}});
  EXPECT_EQ(S.Types.TypeRecords.front()->Children.size(), 100000u);
  E.CloseAll();
  EXPECT_EQ(S.State, DictionaryXmlOutside);
}

// The attribute list is read up to its count or its empty entry, whichever comes first; a list
// without the empty entry is not read past its end.
TEST(DictionaryXmlReader, AttributeListBounds) {
  std::vector<XmlAttribute> Unterminated = {{"type", "UInt16"}, {"detail", "counted"}};
  DictionaryXmlState S(DefaultSymbolSpace());
  XmlEvents(DictionaryXmlHandlers, &S).Open("MXFDictionary").Open("MXFClasses");
  // Exactly two entries on the heap: reading a third would be caught by the sanitizer.
  std::unique_ptr<XmlAttribute[]> Exact(new XmlAttribute[2]{Unterminated[0], Unterminated[1]});
  DictionaryXmlStartElement(&S, "XmlCounted", Exact.get(), 2);
  DictionaryXmlEndElement(&S, "XmlCounted");
  const XmlAttribute EarlyEnd[] = {{"type", "UInt8"}, {nullptr, nullptr}, {"detail", "past the end"}};
  DictionaryXmlStartElement(&S, "XmlEarlyEnd", EarlyEnd, 3);
  DictionaryXmlEndElement(&S, "XmlEarlyEnd");
  DictionaryXmlStartElement(&S, "XmlNoList", nullptr, 4);
  DictionaryXmlEndElement(&S, "XmlNoList");
  const std::vector<ClassRecordPtr> R = qmtest::AsVector(S.ClassRecords);
  ASSERT_EQ(R.size(), 3u);
  EXPECT_EQ(R[0]->Base, "UInt16");
  EXPECT_EQ(R[0]->Detail, "counted");
  EXPECT_EQ(R[1]->Base, "UInt8");
  EXPECT_EQ(R[1]->Detail, "");
  EXPECT_EQ(R[2]->Class, 0);
}

// The key readers the class elements use write no byte past their limit, whatever the text holds.
// Expected counts: the bytes the text spells, cut to the limit.
TEST(DictionaryXmlReader, KeyReadersStayInTheirLimits) {
  const struct {
    const char *What;
    std::string Text;
    bool KeyText; // ParseKeyText, else ParseHexBytes
    int Limit;
    int Stored;
  } Cases[] = {
      {"40 spaced bytes, limit 32", Repeat("5a ", 40), false, 32, 32},
      {"40 dotted bytes, limit 16", Repeat("5a.", 40), false, 16, 16},
      {"40 run-together bytes, limit 2", Repeat("5a", 40), false, 2, 2},
      {"limit 0", "01 02", false, 0, 0},
      {"key text of 40 bytes, limit 32", Repeat("5a ", 40), true, 32, 32},
      {"urn key, limit 32", "urn:x-ul:060E2B34.0101.0102.03010210.01000000", true, 32, 16},
      {"urn key, limit 8: read as hex bytes", "urn:x-ul:060E2B34.0101.0102.03010210.01000000", true, 8, 8},
      {"3 bytes, limit 32", "3c 0a 01", true, 32, 3},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    UInt8 Buffer[64];
    std::memset(Buffer, 0xEE, sizeof(Buffer));
    const char *Cursor = C.Text.c_str();
    const int Stored = C.KeyText ? ParseKeyText(C.Text.c_str(), C.Limit, Buffer, " \t.")
                                 : ParseHexBytes(Cursor, C.Limit, Buffer, " \t.");
    EXPECT_EQ(Stored, C.Stored);
    for (int i = C.Limit; i < static_cast<int>(sizeof(Buffer)); i++) ASSERT_EQ(Buffer[i], 0xEE) << "byte " << i;
  }
}

// Message texts longer than the buffers are cut, not overrun.
TEST(XmlMessageHandlers, LongTextsAreCut) {
  qmtest::DiagnosticRecorder Recorder;
  const std::string Long(3 * XmlMessageLimit, 'x');
  XmlWarningHandler(nullptr, "%s", Long.c_str());
  XmlErrorHandler(nullptr, "%s%s", Long.c_str(), Long.c_str());
  XmlFatalErrorHandler(nullptr, "short %d", 7);
  ClassRecordPtr R = ReadOneClass({{Long, Long}});
  ASSERT_EQ(Recorder.Messages().size(), 3u + 3u);
  EXPECT_EQ(Recorder.Messages()[0].compare(0, 19, "XML WARNING: xxxxxx"), 0);
  EXPECT_EQ(Recorder.Messages()[1].compare(0, 17, "XML ERROR: xxxxxx"), 0);
  EXPECT_EQ(Recorder.Messages()[2], "XML FATAL ERROR: short 7\n");
  for (const std::string &Text : Recorder.Messages()) EXPECT_LT(Text.size(), XmlMessageLimit);
  EXPECT_EQ(Recorder.Messages()[5].compare(0, 38, "XML WARNING: Unexpected attribute 'xxx"), 0);
}

TEST(XmlMessageHandlers, TablesInOrder) {
  for (const XmlHandlerTable *Table : {&TypesXmlHandlers, &DictionaryXmlHandlers}) {
    EXPECT_EQ(Table->Warning, &XmlWarningHandler);
    EXPECT_EQ(Table->Error, &XmlErrorHandler);
    EXPECT_EQ(Table->FatalError, &XmlFatalErrorHandler);
  }
  EXPECT_EQ(TypesXmlHandlers.StartElement, &TypesXmlStartElement);
  EXPECT_EQ(TypesXmlHandlers.EndElement, &TypesXmlEndElement);
  EXPECT_EQ(DictionaryXmlHandlers.StartElement, &DictionaryXmlStartElement);
  EXPECT_EQ(DictionaryXmlHandlers.EndElement, &DictionaryXmlEndElement);
}

} // namespace

#if defined(_WIN32)
// Debian's expat is built for the host only: this build drives the handlers with event sequences,
// and real documents are read in the native build (xmldictionary_documents_test.cpp).
TEST(XmlDictionaryDocuments, ReadInTheNativeBuildOnly) {
  GTEST_SKIP() << "no XML parser in the windows build: documents are read in the native build only";
}
#endif
