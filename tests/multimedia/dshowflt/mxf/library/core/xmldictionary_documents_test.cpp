// Real XML dictionary documents read by a real parser (Debian's expat; native build only, the
// windows build has no expat and tests the handlers with event sequences only). The round trip:
// the built-in dictionary written as XML by tools/gen_xml_dictionary.py from its one source,
// loaded into fresh registries, gives the same types, labels and classes as the compiled tables,
// and the real files' header metadata read with it gives the same objects. Each install runs in
// a child process of its own, since the registries are program-wide and cannot be emptied.
#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "core/mdotype.h"
#include "core/mdtype.h"
#include "core/xmldictionary.h"
#include "dictionary.h"
#include "dictionary_census.h"
#include "diagnostics.h"
#include "xmlloader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

std::string XmlDocument(const std::string &Name) {
  return qmtest::ReadTextFile(std::string(QM_XML_DICTIONARY_DIR) + "/" + Name);
}

// Runs Work in a child process with registries of its own and returns what it printed; a child
// that fails gives a text that says so.
std::string InFreshProcess(const std::function<std::string()> &Work) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return "pipe failed";
  fflush(nullptr);
  const pid_t Child = fork();
  if (Child < 0) return "fork failed";
  if (Child == 0) {
    close(Pipe[0]);
    const std::string Out = Work();
    for (size_t Done = 0; Done < Out.size();) {
      const ssize_t n = write(Pipe[1], Out.data() + Done, Out.size() - Done);
      if (n <= 0) _exit(2);
      Done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(Pipe[1]);
  std::string Out;
  char Buffer[65536];
  for (ssize_t n; (n = read(Pipe[0], Buffer, sizeof(Buffer))) > 0;) Out.append(Buffer, static_cast<size_t>(n));
  close(Pipe[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) Out += "\nchild failed with status " + std::to_string(Status);
  return Out;
}

std::vector<std::string> Lines(const std::string &Text) {
  std::vector<std::string> Out;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Out.push_back(Line);
  return Out;
}

// Reports the first lines that differ (a census is thousands of lines long).
void ExpectSameLines(const std::string &Compiled, const std::string &Xml) {
  const std::vector<std::string> A = Lines(Compiled), B = Lines(Xml);
  EXPECT_EQ(A.size(), B.size());
  int Reported = 0;
  for (size_t i = 0; i < std::max(A.size(), B.size()) && Reported < 10; i++) {
    const std::string a = i < A.size() ? A[i] : "(none)", b = i < B.size() ? B[i] : "(none)";
    if (a != b) {
      ADD_FAILURE() << "line " << i + 1 << "\n  compiled: " << a << "\n  XML:      " << b;
      Reported++;
    }
  }
}

size_t LinesStartingWith(const std::string &Text, const std::string &Start) {
  size_t n = 0;
  for (const std::string &Line : Lines(Text)) n += Line.compare(0, Start.size(), Start) == 0;
  return n;
}

std::string Result(const char *What, int32_t Value) { return std::string(What) + " " + std::to_string(Value) + "\n"; }

std::string Census() { return qmtest::TypeCensus() + qmtest::ClassCensus() + qmtest::FixtureCensus(); }

TEST(XmlDictionaryRoundTrip, DictionaryDocumentGivesTheCompiledDictionary) {
  const std::string Compiled = InFreshProcess([] {
    qmtest::UseCountedGuids();
    const std::string Installed = Result("install", qmtest::InstallBuiltInDictionary());
    return Installed + Census();
  });
  const std::string Xml = InFreshProcess([] {
    qmtest::UseCountedGuids();
    const std::string Document = XmlDocument("builtin_dictionary.xml");
    if (Document.empty()) return std::string("no document");
    const std::string Installed = Result("install", qmtest::LoadXmlDictionary(Document, DefaultSymbolSpace()));
    return Installed + Census();
  });
  EXPECT_EQ(Lines(Compiled).at(0), "install 0");
  EXPECT_EQ(Lines(Xml).at(0), "install 0");
  EXPECT_EQ(LinesStartingWith(Compiled, "child failed"), 0u) << Compiled.substr(Compiled.size() > 300 ? Compiled.size() - 300 : 0);
  EXPECT_EQ(LinesStartingWith(Xml, "child failed"), 0u) << Xml.substr(Xml.size() > 300 ? Xml.size() - 300 : 0);
  // Not two empty censuses: the type tables hold 64 + 16 types beside the loader's 2, the class
  // tables 269 + 15 + 2 class records beside Unknown, and the files have their sets.
  EXPECT_EQ(LinesStartingWith(Compiled, "type "), 82u);
  EXPECT_GT(LinesStartingWith(Compiled, "label "), 10u);
  EXPECT_GE(LinesStartingWith(Compiled, "class "), 286u);
  EXPECT_GT(LinesStartingWith(Compiled, "primer "), 100u);
  EXPECT_GT(LinesStartingWith(Compiled, "  Preface"), 0u);
  ExpectSameLines(Compiled, Xml);
}

// The types document: the same types and labels, through the types handlers and the caller's
// resolution.
TEST(XmlDictionaryRoundTrip, TypesDocumentGivesTheCompiledTypes) {
  const std::string Compiled = InFreshProcess([] {
    qmtest::UseCountedGuids();
    const ConstDictionaryTable *Table = BuiltInDictionary;
    int32_t Result = 0;
    for (; Table->Kind == DictionaryTypeTable; Table++)
      Result |= InstallTypeTable(static_cast<const ConstTypeRow *>(Table->Rows), DefaultSymbolSpace());
    const std::string Installed = ::Result("install", Result);
    return Installed + qmtest::TypeCensus();
  });
  const std::string Xml = InFreshProcess([] {
    qmtest::UseCountedGuids();
    const std::string Document = XmlDocument("builtin_types.xml");
    if (Document.empty()) return std::string("no document");
    const std::string Installed = Result("install", qmtest::LoadXmlTypes(Document, DefaultSymbolSpace()));
    return Installed + qmtest::TypeCensus();
  });
  EXPECT_EQ(Lines(Compiled).at(0), "install 0");
  EXPECT_EQ(Lines(Xml).at(0), "install 0");
  EXPECT_EQ(LinesStartingWith(Xml, "child failed"), 0u) << Xml.substr(Xml.size() > 300 ? Xml.size() - 300 : 0);
  EXPECT_GT(LinesStartingWith(Compiled, "type "), 50u);
  ExpectSameLines(Compiled, Xml);
}

// The census sees what differs: one changed attribute in the generated document shows.
TEST(XmlDictionaryRoundTrip, ACensusSeesOneChangedSize) {
  std::string Document = XmlDocument("builtin_dictionary.xml");
  const std::string From = "<Int24 detail=\"24 bit signed integer\" size=\"3\"";
  const size_t At = Document.find(From);
  ASSERT_NE(At, std::string::npos);
  Document.replace(At, From.size(), "<Int24 detail=\"24 bit signed integer\" size=\"5\"");
  const std::string Compiled = InFreshProcess([] {
    qmtest::InstallBuiltInDictionary();
    return qmtest::TypeCensus();
  });
  const std::string Changed = InFreshProcess([&Document] {
    qmtest::LoadXmlDictionary(Document, DefaultSymbolSpace());
    return qmtest::TypeCensus();
  });
  EXPECT_EQ(LinesStartingWith(Compiled, "type Int24 class=0 size=3"), 1u);
  EXPECT_EQ(LinesStartingWith(Changed, "type Int24 class=0 size=5"), 1u);
}

// The messages a reader gives that are not progress lines.
std::vector<std::string> Problems(const qmtest::DiagnosticRecorder &Recorder) {
  std::vector<std::string> Out;
  for (const std::string &Text : Recorder.Messages())
    if (Text.compare(0, 10, "Element : ") != 0 && Text.compare(0, 14, "  Attribute : ") != 0) Out.push_back(Text);
  return Out;
}

// A types document and a dictionary document that between them meet every message case: each
// message comes once. (A closing tag before the outer element cannot come from a well-formed
// document; the event tests cover it.)
TEST(XmlDictionaryDocuments, EveryMessageOnce) {
  const std::string Types = R"(<?xml version="1.0"?>
<Wrapper>
  <Basic><XmlMsgBasic size="1" colour="red" ref="sideways"/></Basic>
  <Compound>
    <XmlMsgCompound colour="red"><M type="UInt8" colour="red"/></XmlMsgCompound>
  </Compound>
  <Enumeration>
    <XmlMsgEnum colour="red"><V value="1" colour="red"/><W/></XmlMsgEnum>
  </Enumeration>
  <Labels><XmlMsgLabel colour="red" ul="06.0E.2B.34.04.01.01.01.0D.01.7E.7E.7E.01.01.00"/></Labels>
  <Strings/>
  <Late/>
</Wrapper>)";
  std::string Deep;
  for (int i = 0; i < 70; i++) Deep += "<XmlMsgDeep type=\"localSet\">";
  for (int i = 0; i < 70; i++) Deep += "</XmlMsgDeep>";
  const std::string Dictionary = R"(<?xml version="1.0"?>
<Outer>
  <MXFDictionary>
    <MXFClasses>
      <XmlMsgSet type="localSet" colour="red" use="sometimes" ref="sideways"
                 key="06 0e 2b 34 02 53 01 01 0d 01 01 01 7e 7e 7e 00">
        <XmlMsgTag type="UInt8" key="3c 0a"/>
        <XmlMsgLong type="UInt8" key="01 02 03 04" globalKey="06 0e 2b 34 01 01 01 01 0d 01 7e 7e 7e 00 00 00"/>
        <XmlMsgUniversal type="universalSet"/>
      </XmlMsgSet>
      )" + Deep + R"(
    </MXFClasses>
  </MXFDictionary>
</Outer>)";

  qmtest::DiagnosticRecorder Recorder;
  TypesXmlState TypesState(DefaultSymbolSpace());
  ASSERT_TRUE(qmtest::ParseXmlWith(Types, TypesXmlHandlers, &TypesState));
  DictionaryXmlState DictionaryState(DefaultSymbolSpace());
  ASSERT_TRUE(qmtest::ParseXmlWith(Dictionary, DictionaryXmlHandlers, &DictionaryState));
  const std::vector<std::string> Expected = {
      "XML FATAL ERROR: Outer tag <MXFTypes> expected - <Wrapper> found\n\n",
      "XML ERROR: Unexpected attribute \"colour\" in basic type \"XmlMsgBasic\"\n\n",
      "XML WARNING: Unknown ref value ref=\"sideways\" in <XmlMsgBasic/>\n\n",
      "XML ERROR: Unexpected attribute \"colour\" in compound type \"XmlMsgCompound\"\n\n",
      "Unexpected attribute \"colour\" in compound item \"M\"\n",
      "XML ERROR: Unexpected attribute \"colour\" in enumeration type \"XmlMsgEnum\"\n\n",
      "No value type specified for enumerated type XmlMsgEnum\n",
      "Unexpected attribute \"colour\" in enumerated value \"V\"\n",
      "No value for enumerated value W\n",
      "XML ERROR: Unexpected attribute \"colour\" in label \"XmlMsgLabel\"\n\n",
      "XML ERROR: Tag <Strings> found when types class expected\n\n",
      "XML ERROR: Tag <Late> found beyond end of dictionary data\n\n",
      "XML ERROR: Closing tag </Late> found when not unexpected\n\n",
      "XML ERROR: Closing tag </Wrapper> found when not unexpected\n\n",
      "Stepping into outer level <Outer>\n",
      "XML WARNING: Unexpected attribute 'colour' in <XmlMsgSet/>\n",
      "XML WARNING: Unknown use value use=\"sometimes\" in <XmlMsgSet/>\n",
      "XML WARNING: Unknown ref value ref=\"sideways\" in <XmlMsgSet/>\n\n",
      "Global key for XmlMsgTag is not 16 bytes\n",
      "Only 2-byte local tags currently supported, tag size for XmlMsgLong is 4\n",
      "XML ERROR: Class XmlMsgUniversal is unsupported type universalSet\n\n",
      "XML ERROR: Class XmlMsgDeep is nested more than 64 deep: skipped with its contents\n\n",
      "Stepping out of outer level <Outer>\n",
  };
  EXPECT_EQ(Problems(Recorder), Expected);
  EXPECT_EQ(DictionaryState.ClassRecords.size(), 2u);
}

// A document that is not well-formed: the parser's fault goes through the fatal error handler,
// the events before it were read, and the loader reports failure.
TEST(XmlDictionaryDocuments, MalformedDocument) {
  qmtest::DiagnosticRecorder Recorder;
  TypesXmlState State(DefaultSymbolSpace());
  EXPECT_FALSE(qmtest::ParseXmlWith("<MXFTypes><Basic><XmlBroken size=\"1\"/></Basic>", TypesXmlHandlers, &State));
  EXPECT_EQ(State.TypeRecords.size(), 1u);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].compare(0, 17, "XML FATAL ERROR: "), 0);
  EXPECT_NE(Recorder.Messages()[0].find("line 1"), std::string::npos);
  EXPECT_EQ(qmtest::LoadXmlTypes("<MXFTypes><Basic>", DefaultSymbolSpace()), -1);
  EXPECT_EQ(qmtest::LoadXmlDictionary("no XML at all", DefaultSymbolSpace()), -1);
}

// A user's document extending the installed dictionary: a new type, and a new set derived from
// a built-in one with an item of that type, found by label and by tag afterwards.
TEST(XmlDictionaryDocuments, ExtendsTheInstalledDictionary) {
  const std::string Out = InFreshProcess([] {
    std::string Text = Result("builtin", qmtest::InstallBuiltInDictionary());
    Text += Result("load", qmtest::LoadXmlDictionary(R"(<?xml version="1.0"?>
<MXFDictionary>
  <MXFTypes><Interpretation><XmlCount base="UInt32" detail="a count"/></Interpretation></MXFTypes>
  <MXFClasses>
    <XmlExtension type="localSet" base="GenerationInterchangeObject" keyFormat="2" lengthFormat="2"
                  key="06 0e 2b 34 02 53 01 01 0d 01 01 01 7f 7f 7f 00" detail="an extension set">
      <XmlHowMany type="XmlCount" key="7f 01" globalKey="06 0e 2b 34 01 01 01 01 0e 7f 7f 7f 01 00 00 00"
                  minLength="4" maxLength="4" use="optional" default="5"/>
    </XmlExtension>
  </MXFClasses>
</MXFDictionary>)",
                                                      DefaultSymbolSpace()));
    MDOTypePtr Set = MDOType::FindInDefaultSpace("XmlExtension");
    if (!Set) return Text + "no set";
    Text += "base " + (Set->Base ? Set->Base->Name : std::string("-")) + "\n";
    Text += "instance uid " + std::to_string(Set->count("InstanceUID")) + "\n";
    MDOTypePtr Item = MDOType::FindByTag(0x7F01);
    Text += "by tag " + (Item ? Item->FullName() + " " + Item->ValueType->Name : std::string("-")) + "\n";
    Text += "by type " + std::string(MDType::FindInDefaultSpace("XmlCount") ? "yes" : "no") + "\n";
    return Text;
  });
  EXPECT_EQ(Out, "builtin 0\nload 0\nbase GenerationInterchangeObject\ninstance uid 1\n"
                 "by tag XmlExtension/XmlHowMany XmlCount\nby type yes\n");
}

} // namespace
