// The dictionary loader on tiny hand-made tables (the built-in dictionary is not installed in
// this program): passes over forward references, failures, labels, generated labels, symbol
// spaces, class table reading and the static primer rebuild.
#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "core/label.h"
#include "core/mdotype.h"
#include "core/mdtraits.h"
#include "core/mdtype.h"
#include "core/primer.h"
#include "diagnostics.h"

#include "qmplatform.h"

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

using namespace mxfcore;

namespace {

// Row makers; every test uses names of its own, since all of them share the registries.
ConstTypeRow TypeRow(UInt32 Kind, const char *Name, const char *Base, const char *Label = nullptr,
                     UInt32 Size = 0) {
  return ConstTypeRow{Kind, Name, "", Base, Label, nullptr, Size, 0, 0, -1, nullptr, nullptr};
}
ConstTypeRow Basic(const char *Name, UInt32 Size, const char *Label = nullptr) {
  return TypeRow(1, Name, "", Label, Size);
}
ConstTypeRow Interpretation(const char *Name, const char *Base, const char *Label = nullptr) {
  return TypeRow(2, Name, Base, Label);
}
ConstTypeRow Multiple(const char *Name, const char *Base) { return TypeRow(3, Name, Base); }
ConstTypeRow Compound(const char *Name) { return TypeRow(4, Name, ""); }
ConstTypeRow Member(const char *Name, const char *Base, const char *Label = nullptr) {
  return TypeRow(5, Name, Base, Label);
}
ConstTypeRow Enumeration(const char *Name, const char *Base) { return TypeRow(6, Name, Base); }
ConstTypeRow EnumValue(const char *Name, const char *Value) {
  return ConstTypeRow{5, Name, "", "", nullptr, Value, 0, 0, 0, -1, nullptr, nullptr};
}
ConstTypeRow LabelRow(const char *Name, const char *Label, const char *Mask) {
  return ConstTypeRow{7, Name, "detail of label", "", Label, Mask, 0, 0, 0, -1, nullptr, nullptr};
}
ConstTypeRow SpaceRow(const char *Space) {
  return ConstTypeRow{8, "", "", "", nullptr, nullptr, 0, 0, 0, -1, nullptr, Space};
}
const ConstTypeRow EndTypes = {0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, -1, nullptr, nullptr};

ConstClassRow ClassRow(UInt32 Kind, const char *Name, const char *Base, UInt16 Tag = 0, const char *Key = "") {
  // Sets use 2-byte tags and lengths; items take any length.
  Int32 Min = Kind == 2 ? 2 : 0, Max = Kind == 2 || Kind == 1 ? 2 : 0;
  return ConstClassRow{Kind, Min, Max, Name, "", 1, Base, Tag, Key, nullptr, nullptr, -1, "", nullptr, 1};
}
ConstClassRow Item(const char *Name, const char *Type, UInt16 Tag = 0, const char *Key = "") {
  return ClassRow(5, Name, Type, Tag, Key);
}
ConstClassRow Set(const char *Name, const char *Base = "", const char *Key = "") {
  return ClassRow(2, Name, Base, 0, Key);
}
const ConstClassRow EndClasses = {0, 0, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, -1, nullptr,
                                  nullptr, 0};

// Tables built at run time: row texts live as long as the builder.
struct TypeTable {
  std::deque<std::string> Texts;
  std::vector<ConstTypeRow> Rows;
  const char *Keep(const std::string &Text) {
    Texts.push_back(Text);
    return Texts.back().c_str();
  }
  const ConstTypeRow *Done() {
    Rows.push_back(EndTypes);
    return Rows.data();
  }
};

size_t Count(const qmtest::DiagnosticRecorder &Recorder, const std::string &Text) {
  size_t n = 0;
  for (const std::string &Message : Recorder.Messages()) n += Message == Text;
  return n;
}

std::string Hex(const UInt8 *Bytes, int Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  for (int i = 0; i < Size; i++) {
    if (i) Out += ' ';
    Out += Digits[Bytes[i] >> 4];
    Out += Digits[Bytes[i] & 15];
  }
  return Out;
}

MDTypePtr Type(const std::string &Name) { return MDType::FindInDefaultSpace(Name); }

} // namespace

// A chain of n rows each naming the next one as its base (or member type) is defined in n + 1
// passes: pass p defers the n - p records still waiting, so the deferral messages add up to
// n(n+1)/2, one per record and pass that it had to wait.
TEST(DictionaryLoader, ForwardReferencesResolveOnePassAtATime) {
  struct Case {
    UInt32 Kind;
    int Chain;
    const char *Message;
  };
  const Case Cases[] = {
      {2, 0, "Interpretation \"%s\" is based on (as yet) undefined base \"%s\"\n"},
      {2, 1, "Interpretation \"%s\" is based on (as yet) undefined base \"%s\"\n"},
      {2, 4, "Interpretation \"%s\" is based on (as yet) undefined base \"%s\"\n"},
      {3, 3, "Multiple \"%s\" is based on (as yet) undefined base \"%s\"\n"},
      {6, 2, "Enumeration \"%s\" is based on (as yet) undefined base \"%s\"\n"},
      {4, 3, "Compound item \"%s\" in \"%s\" is based on (as yet) undefined base \"%s\"\n"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE("kind " + std::to_string(C.Kind) + ", chain of " + std::to_string(C.Chain));
    TypeTable T;
    auto Name = [&](int i) {
      return "LdrChain" + std::to_string(C.Kind) + "x" + std::to_string(C.Chain) + "_" + std::to_string(i);
    };
    for (int i = 0; i < C.Chain; i++) {
      const char *Own = T.Keep(Name(i)), *Next = T.Keep(Name(i + 1));
      if (C.Kind == 4) {
        T.Rows.push_back(Compound(Own));
        T.Rows.push_back(Member("Inner", Next));
      } else {
        T.Rows.push_back(TypeRow(C.Kind, Own, Next));
      }
    }
    T.Rows.push_back(Basic(T.Keep(Name(C.Chain)), 2));
    qmtest::DiagnosticRecorder Recorder;
    EXPECT_EQ(InstallTypeTable(T.Done(), DefaultSymbolSpace()), 0);
    size_t Deferred = 0;
    for (const std::string &Message : Recorder.Messages())
      Deferred += Message.find("(as yet) undefined base") != std::string::npos;
    EXPECT_EQ(Deferred, static_cast<size_t>(C.Chain * (C.Chain + 1) / 2));
    EXPECT_EQ(C.Chain > 0, Recorder.Saw(C.Message));
    for (int i = 0; i < C.Chain; i++) {
      MDTypePtr Own = Type(Name(i)), Next = Type(Name(i + 1));
      ASSERT_TRUE(Own) << Name(i);
      ASSERT_TRUE(Next) << Name(i + 1);
      MDTypePtr Linked = C.Kind == 4 ? (*Own)["Inner"] : MDTypePtr(Own->Base);
      EXPECT_EQ(Linked, Next) << Name(i);
    }
  }
}

// Records that never resolve are reported (the first one twice: as the first unresolvable and in
// the list) and dropped; the table fails, and what resolved before stays.
TEST(DictionaryLoader, TypesNamingEachOtherFailAndTheRestStays) {
  const ConstTypeRow Rows[] = {
      Basic("LdrCycleGood", 4),
      Interpretation("LdrCycleA", "LdrCycleB"),
      Multiple("LdrCycleB", "LdrCycleA"),
      EndTypes,
  };
  qmtest::DiagnosticRecorder Recorder;
  EXPECT_EQ(InstallTypeTable(Rows, DefaultSymbolSpace()), -1);
  EXPECT_TRUE(Type("LdrCycleGood"));
  EXPECT_FALSE(Type("LdrCycleA"));
  EXPECT_FALSE(Type("LdrCycleB"));
  const std::vector<std::string> &M = Recorder.Messages();
  ASSERT_GE(M.size(), 3u);
  const std::vector<std::string> Tail(M.end() - 3, M.end());
  const std::vector<std::string> Expected = {
      "Undefined base type or circular reference in types definitions (first unresolvable = LdrCycleA)\n",
      "Unresolved Type: LdrCycleA\n",
      "Unresolved Type: LdrCycleB\n",
  };
  EXPECT_EQ(Tail, Expected);
  EXPECT_TRUE(Recorder.Saw("Unresolved Type: %s\n"));
}

// Label rows: a mask is any hex text that yields a byte; without one the label is exact, and a
// second exact label of the same bytes is refused and gets no symbol.
TEST(DictionaryLoader, LabelRowsDefineExactAndMaskedLabels) {
  struct Case {
    const char *Name;
    const char *Label;
    const char *Mask;
    bool Masked;
    const char *MaskHex; // as stored
    bool Symbol;
  };
  const char *Zero = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  const Case Cases[] = {
      {"LdrLabelExact", "06 0E 2B 34 04 01 01 01 7F 01 01 00 00 00 00 00", nullptr, false, Zero, true},
      {"LdrLabelEmptyMask", "06 0E 2B 34 04 01 01 01 7F 01 02 00 00 00 00 00", "", false, Zero, true},
      {"LdrLabelNoHexMask", "06 0E 2B 34 04 01 01 01 7F 01 03 00 00 00 00 00", "none", false, Zero, true},
      {"LdrLabelMasked", "06 0E 2B 34 04 01 01 01 7F 02 01 00 00 00 00 00",
       "00 00 00 00 00 00 00 FF 00 00 00 00 00 FF FF FF", true, "00 00 00 00 00 00 00 ff 00 00 00 00 00 ff ff ff",
       true},
      // Dots separate too; a short mask is filled up with zeros.
      {"LdrLabelShortMask", "06 0E 2B 34 04 01 01 01 7F 02 02 00 00 00 00 00", "00.00.00.00.00.00.00.0F", true,
       "00 00 00 00 00 00 00 0f 00 00 00 00 00 00 00 00", true},
      {"LdrLabelDuplicate", "06 0E 2B 34 04 01 01 01 7F 01 01 00 00 00 00 00", nullptr, false, Zero, false},
  };
  std::vector<ConstTypeRow> Rows;
  for (const Case &C : Cases) Rows.push_back(LabelRow(C.Name, C.Label, C.Mask));
  Rows.push_back(EndTypes);
  qmtest::DiagnosticRecorder Recorder;
  EXPECT_EQ(InstallTypeTable(Rows.data(), DefaultSymbolSpace()), 0);
  EXPECT_EQ(Count(Recorder, "Failed to add label LdrLabelDuplicate - this probably means that it matches an "
                            "existing label definition"),
            1u);
  EXPECT_TRUE(Recorder.Saw("Failed to add label %s - this probably means that it matches an existing label "
                           "definition"));

  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ULPtr Value = ULFromText(C.Label);
    bool Found = false;
    if (C.Masked) {
      auto Range = MaskedLabels().equal_range(*Value);
      for (auto It = Range.first; It != Range.second; ++It) {
        if (It->second->Name != C.Name) continue;
        Found = true;
        EXPECT_TRUE(It->second->HasMask);
        EXPECT_EQ(Hex(It->second->Mask, 16), C.MaskHex);
      }
    } else {
      auto It = ExactLabels().find(*Value);
      ASSERT_NE(It, ExactLabels().end());
      Found = It->second->Name == C.Name;
      if (Found) {
        EXPECT_FALSE(It->second->HasMask);
        EXPECT_EQ(It->second->Detail, "detail of label");
      }
    }
    EXPECT_EQ(Found, C.Symbol) << "the duplicate must not replace the first";
    ULPtr Symbol = DefaultSymbolSpace()->FindName(C.Name);
    EXPECT_EQ(bool(Symbol), C.Symbol);
    if (Symbol) {
      EXPECT_EQ(*Symbol, *Value);
    }
  }
  // The masked label matches what its mask leaves free.
  ULPtr Variant = ULFromText("06 0E 2B 34 04 01 01 05 7F 02 01 00 00 12 34 56");
  LabelPtr Match = Label::FindByUL(*Variant);
  ASSERT_TRUE(Match);
  EXPECT_EQ(Match->Name, "LdrLabelMasked");
}

// Every kind of type row, its coder, its symbols and the columns that apply to it.
TEST(DictionaryLoader, TypeRowsBecomeTypesWithCodersAndSymbols) {
  RegisterBuiltInTraitsNames();
  MDType::MapTraitsName("LdrKindsNamedCoder", "mxfcore::MDTraits_UInt16");
  ConstTypeRow Strong = TypeRow(2, "LdrKindsStrong", "LdrKindsBasic");
  Strong.RefType = RefStrong;
  Strong.RefTarget = "SomeClass";
  ConstTypeRow Batch = Multiple("LdrKindsBatch", "LdrKindsBasic");
  Batch.IsBatch = 1;
  Batch.Size = 3;
  ConstTypeRow Pair = Compound("LdrKindsPair");
  Pair.RefType = RefWeak; // not read for compounds
  const ConstTypeRow Rows[] = {
      Basic("LdrKindsBasic", 2, "urn:x-ul:060e2b34.7f7e7d02.01000000.00000000"),
      Basic("LdrKindsNamedCoder", 2),
      Strong,
      Batch,
      Pair,
      Member("Second", "LdrKindsBasic", "06 0E 2B 34 7F 7E 7D 02 02 01 00 00 00 00 00 00"),
      Member("First", "LdrKindsStrong"),
      Enumeration("LdrKindsEnum", "LdrKindsNamedCoder"),
      EnumValue("Zero", "0"),
      EnumValue("Seven", "7"),
      EnumValue("AlsoSeven", "7"), // refused by the type, not by the loader
      EndTypes,
  };
  qmtest::DiagnosticRecorder Recorder;
  ASSERT_EQ(InstallTypeTable(Rows, DefaultSymbolSpace()), 0);

  struct Case {
    const char *Name;
    MDTypeClass Class;
    const char *Coder;
  };
  const Case Cases[] = {
      {"LdrKindsBasic", MDTypeClass::Basic, "mxfcore::MDTraits_Raw"},
      {"LdrKindsNamedCoder", MDTypeClass::Basic, "mxfcore::MDTraits_UInt16"},
      {"LdrKindsStrong", MDTypeClass::Interpretation, "mxfcore::MDTraits_Raw"}, // its base's
      {"LdrKindsBatch", MDTypeClass::Multiple, "mxfcore::MDTraits_BasicArray"},
      {"LdrKindsPair", MDTypeClass::Compound, "mxfcore::MDTraits_BasicCompound"},
      {"LdrKindsEnum", MDTypeClass::Enumeration, "mxfcore::MDTraits_BasicEnum"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    MDTypePtr T = Type(C.Name);
    ASSERT_TRUE(T);
    EXPECT_EQ(T->Class, C.Class);
    ASSERT_TRUE(T->Traits);
    EXPECT_EQ(T->Traits->Name(), C.Coder);
    ULPtr Symbol = DefaultSymbolSpace()->FindName(C.Name);
    ASSERT_TRUE(Symbol);
    EXPECT_EQ(*Symbol, *T->TypeUL);
  }
  MDTypePtr Basic = Type("LdrKindsBasic");
  EXPECT_EQ(Basic->TypeUL->ToText(), "[060e2b34.7f7e.7d02.01000000.00000000]");
  EXPECT_EQ(Basic->RefType, RefAsBase);

  MDTypePtr StrongType = Type("LdrKindsStrong");
  EXPECT_EQ(StrongType->RefType, RefStrong);
  EXPECT_EQ(StrongType->RefTargetName, "SomeClass");
  EXPECT_EQ(StrongType->Size, 2u);

  MDTypePtr BatchType = Type("LdrKindsBatch");
  EXPECT_EQ(BatchType->ArrayKind, 1);
  EXPECT_EQ(BatchType->Size, 3u);

  // Members in the map by name, in MemberOrder by row; "Compound/Member" symbols, with the
  // member's own label or none.
  MDTypePtr PairType = Type("LdrKindsPair");
  EXPECT_EQ(PairType->RefType, RefAsBase);
  EXPECT_EQ(PairType->size(), 2u);
  EXPECT_EQ((*PairType)["First"], StrongType);
  EXPECT_EQ((*PairType)["Second"], Basic);
  EXPECT_EQ(PairType->MemberOrder, (std::list<std::string>{"Second", "First"}));
  ULPtr SecondLabel = DefaultSymbolSpace()->FindName("LdrKindsPair/Second");
  ASSERT_TRUE(SecondLabel);
  EXPECT_EQ(SecondLabel->ToText(), "[060e2b34.7f7e.7d02.02010000.00000000]");
  EXPECT_EQ(DefaultSymbolSpace()->count("LdrKindsPair/First"), 1u);
  EXPECT_FALSE(DefaultSymbolSpace()->FindName("LdrKindsPair/First"));

  MDTypePtr EnumType = Type("LdrKindsEnum");
  EXPECT_EQ(EnumType->Size, 2u);
  ASSERT_EQ(EnumType->EnumValues.size(), 2u);
  EXPECT_EQ(EnumType->EnumValues.front().first, "Zero");
  EXPECT_EQ(EnumType->EnumValues.back().first, "Seven");
  EXPECT_EQ(EnumType->EnumValues.back().second->GetUInt(), 7u);
  EXPECT_TRUE(Recorder.Saw("Attempted to add enumerated value of %s to type %s, which already has this value\n"));
}

// A base may be given as a label text; byte 7 of a SMPTE label does not matter.
TEST(DictionaryLoader, BaseGivenAsLabelText) {
  const ConstTypeRow Rows[] = {
      Interpretation("LdrByLabelForward", "urn:x-ul:060E2B34.7F7E7D03.01010100.00000000"),
      Basic("LdrByLabelByte", 1, "urn:x-ul:060E2B34.7F7E7D03.01010100.00000000"),
      Interpretation("LdrByLabelFlag", "urn:x-ul:060E2B34.7F7E7D03.01010100.00000000"),
      Interpretation("LdrByLabelVersion", "06.0e.2b.34.7f.7e.7d.0a.01.01.01.00.00.00.00.00"),
      Compound("LdrByLabelPair"),
      Member("Only", "urn:x-ul:060E2B34.7F7E7D03.01010100.00000000"),
      EndTypes,
  };
  ASSERT_EQ(InstallTypeTable(Rows, DefaultSymbolSpace()), 0);
  MDTypePtr Byte = Type("LdrByLabelByte");
  ASSERT_TRUE(Byte);
  for (const char *Name : {"LdrByLabelForward", "LdrByLabelFlag", "LdrByLabelVersion"}) {
    MDTypePtr T = Type(Name);
    ASSERT_TRUE(T) << Name;
    EXPECT_EQ(MDTypePtr(T->Base), Byte) << Name;
  }
  EXPECT_EQ((*Type("LdrByLabelPair"))["Only"], Byte);
}

namespace {
UInt8 SourceCounter = 0;
// GUID bytes 0x10*n + 0..15 for the n-th call.
bool CountingSource(UInt8 Bytes[16]) {
  SourceCounter++;
  for (int i = 0; i < 16; i++) Bytes[i] = static_cast<UInt8>(SourceCounter * 0x10 + i);
  return true;
}
bool FailingSource(UInt8[16]) { return false; }
} // namespace

// A label made up for a row without one: GUID bytes 8..15 then 0..7, so its first byte is the
// GUID's variant byte and it is never a SMPTE label.
TEST(DictionaryLoader, RowsWithoutLabelGetGeneratedLabels) {
  std::set<UL> Seen;
  for (int i = 0; i < 200; i++) {
    ULPtr L = GeneratedLabel();
    ASSERT_TRUE(L);
    const UInt8 *B = L->GetValue();
    EXPECT_EQ(B[0] & 0xC0, 0x80) << L->ToText();  // RFC 4122 variant
    EXPECT_EQ(B[15] >> 4, 4) << L->ToText();      // version 4, top of the GUID's Data3
    EXPECT_EQ(L->ToText()[0], '{');
    Seen.insert(*L);
  }
  EXPECT_EQ(Seen.size(), 200u);
  GUID Guid;
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
  EXPECT_EQ(CoCreateGuid(&Guid), S_OK);

  // The byte order, seen through a replaced source; a failing source falls back to the platform.
  SourceCounter = 0;
  SetGuidSource(CountingSource);
  ULPtr Swapped = GeneratedLabel();
  SetGuidSource(FailingSource);
  ULPtr Fallback = GeneratedLabel();
  SetGuidSource(nullptr);
  ULPtr Restored = GeneratedLabel();
  EXPECT_EQ(Hex(Swapped->GetValue(), 16), "18 19 1a 1b 1c 1d 1e 1f 10 11 12 13 14 15 16 17");
  EXPECT_EQ(Fallback->GetValue()[0] & 0xC0, 0x80);
  EXPECT_EQ(Restored->GetValue()[0] & 0xC0, 0x80);
  EXPECT_EQ(SourceCounter, 1);

  // A type row without label: the type has the label made for it, and so has its symbol.
  SourceCounter = 0;
  SetGuidSource(CountingSource);
  const ConstTypeRow Rows[] = {Basic("LdrNoLabel", 1), LabelRow("LdrNoLabelLabel", "", nullptr), EndTypes};
  Int32 Result = InstallTypeTable(Rows, DefaultSymbolSpace());
  SetGuidSource(nullptr);
  ASSERT_EQ(Result, 0);
  EXPECT_EQ(SourceCounter, 2);
  MDTypePtr T = Type("LdrNoLabel");
  ASSERT_TRUE(T);
  EXPECT_EQ(Hex(T->TypeUL->GetValue(), 16), "18 19 1a 1b 1c 1d 1e 1f 10 11 12 13 14 15 16 17");
  ULPtr Symbol = DefaultSymbolSpace()->FindName("LdrNoLabel");
  ASSERT_TRUE(Symbol);
  EXPECT_EQ(*Symbol, *T->TypeUL);
  EXPECT_EQ(MDType::FindByUL(*Symbol), T);
  ULPtr LabelSymbol = DefaultSymbolSpace()->FindName("LdrNoLabelLabel");
  ASSERT_TRUE(LabelSymbol);
  EXPECT_EQ(Hex(LabelSymbol->GetValue(), 16), "28 29 2a 2b 2c 2d 2e 2f 20 21 22 23 24 25 26 27");
  ASSERT_TRUE(Label::FindByUL(*LabelSymbol));
  EXPECT_EQ(Label::FindByUL(*LabelSymbol)->Name, "LdrNoLabelLabel");
}

// A symbol-space row selects the space for the rows after it; a row naming its own space goes
// there; bases are still looked up by name in the default space only.
TEST(DictionaryLoader, TypeTableSymbolSpaceRows) {
  ConstTypeRow Own = Basic("LdrSpaceOwn", 2);
  Own.SymSpace = "LdrTypeSpaceB";
  const ConstTypeRow Rows[] = {
      Basic("LdrSpaceBefore", 1), SpaceRow("LdrTypeSpaceA"), Basic("LdrSpaceAfter", 4),
      Own,                        Interpretation("LdrSpaceQualified", "LdrTypeSpaceA::LdrSpaceAfter"),
      EndTypes,
  };
  ASSERT_EQ(InstallTypeTable(Rows, DefaultSymbolSpace()), 0);
  SymbolSpacePtr A = SymbolSpace::FindSpace("LdrTypeSpaceA"), B = SymbolSpace::FindSpace("LdrTypeSpaceB");
  ASSERT_TRUE(A);
  ASSERT_TRUE(B);
  EXPECT_TRUE(Type("LdrSpaceBefore"));
  EXPECT_FALSE(Type("LdrSpaceAfter"));
  EXPECT_TRUE(MDType::FindByName("LdrSpaceAfter", A));
  EXPECT_TRUE(MDType::FindByName("LdrSpaceOwn", B));
  EXPECT_FALSE(MDType::FindByName("LdrSpaceOwn", A));
  MDTypePtr Qualified = MDType::FindByName("LdrSpaceQualified", A);
  ASSERT_TRUE(Qualified);
  EXPECT_EQ(MDTypePtr(Qualified->Base), MDType::FindByName("LdrSpaceAfter", A));
}

// The loader's own type and class are there once any table was installed.
TEST(DictionaryLoader, BuiltInTypesAndClassComeFirst) {
  const ConstTypeRow Types[] = {EndTypes};
  const ConstClassRow Classes[] = {EndClasses};
  EXPECT_EQ(InstallTypeTable(Types, DefaultSymbolSpace()), 0);
  EXPECT_EQ(InstallClassTable(Classes, DefaultSymbolSpace()), 0);
  MDTypePtr Byte = Type("Internal-UInt8"), Bytes = Type("UnknownType");
  ASSERT_TRUE(Byte);
  ASSERT_TRUE(Bytes);
  EXPECT_EQ(Byte->Size, 1u);
  EXPECT_EQ(Byte->TypeUL->ToText(), "{8c4e5791-cd68-6ce3-8f64-359bfe753689}");
  EXPECT_EQ(Byte->Traits->Name(), "mxfcore::MDTraits_UInt8");
  EXPECT_EQ(Bytes->Class, MDTypeClass::Multiple);
  EXPECT_EQ(MDTypePtr(Bytes->Base), Byte);
  EXPECT_EQ(Bytes->Traits->Name(), "mxfcore::MDTraits_Raw");
  MDOTypePtr Unknown = MDOType::FindInDefaultSpace("Unknown");
  ASSERT_TRUE(Unknown);
  EXPECT_EQ(Unknown->ContainerType, ContainerItem);
  EXPECT_EQ(Unknown->ValueType, Bytes);
  EXPECT_EQ(Unknown->Detail, "Unknown Set");
  EXPECT_EQ(Unknown->Use, 1);
  EXPECT_EQ(Unknown->TypeUL->ToText(), "{9b9ee1a8-83b6-4b3c-e072-d217ef1efb6e}");
}

namespace {
const ConstTypeRow ClassTestTypes[] = {
    Basic("LdrClassU16", 2), Basic("LdrClassU32", 4), Multiple("LdrClassU32Array", "LdrClassU32"), EndTypes,
};
void InstallClassTestTypes() { ASSERT_EQ(InstallTypeTable(ClassTestTypes, DefaultSymbolSpace()), 0); }
} // namespace

// A container row, its children (items and nested containers) and its closing row become one
// record tree; the cursor ends behind the closing row.
TEST(DictionaryLoader, ClassTableEntriesReadWithTheirChildren) {
  ConstClassRow Full = Item("LdrReadFull", "LdrClassU16", 0x1234, "06 0e 2b 34 01 01 01 02  7f 7e 7d 04 01 00 00 00");
  Full.MinSize = 2;
  Full.MaxSize = 2;
  Full.Detail = "full item";
  Full.Usage = 4;
  Full.Default = "5";
  Full.DValue = "";
  Full.RefType = RefWeak;
  Full.RefTarget = "LdrReadSet";
  Full.SymSpace = "LdrReadSpace";
  Full.ExtendSubs = 0;
  ConstClassRow Vector = ClassRow(3, "LdrReadVector", "", 0x1235, "urn:x-ul:060e2b34.01010102.7f7e7d04.02000000");
  const ConstClassRow Rows[] = {
      Set("LdrReadSet", "", "06 0E 2B 34 02 53 01 01 7F 7E 7D 04 00 00 00 00"),
      Full,
      Vector,
      Item("LdrReadEntry", "LdrClassU32"),
      EndClasses,
      Item("LdrReadShortKey", "LdrClassU32", 0, "06 0e 2b 34"),
      EndClasses,
      Item("LdrReadAfter", "LdrClassU32"),
      EndClasses,
  };
  SymbolSpacePtr Passed = new SymbolSpace("LdrReadPassed");
  const ConstClassRow *Cursor = Rows;
  ClassRecordPtr Set = ReadClassTableEntry(Cursor, Passed);
  ASSERT_TRUE(Set);
  EXPECT_EQ(Cursor, Rows + 7);
  EXPECT_EQ(Set->Class, 2);
  EXPECT_EQ(Set->MinSize, 2);
  EXPECT_EQ(Set->MaxSize, 2);
  EXPECT_EQ(Set->SymSpace, Passed);
  ASSERT_TRUE(Set->UL);
  EXPECT_EQ(Set->UL->ToText(), "[060e2b34.0253.0101.7f7e7d04.00000000]");
  ASSERT_EQ(Set->Children.size(), 3u);

  auto Child = Set->Children.begin();
  const ClassRecordPtr &F = *Child++;
  EXPECT_EQ(F->Class, 5);
  EXPECT_EQ(F->Name, "LdrReadFull");
  EXPECT_EQ(F->Detail, "full item");
  EXPECT_EQ(F->MinSize, 2);
  EXPECT_EQ(F->MaxSize, 2);
  EXPECT_EQ(F->Usage, 4);
  EXPECT_EQ(F->Base, "LdrClassU16");
  EXPECT_EQ(F->LocalTag, 0x1234);
  ASSERT_TRUE(F->UL);
  EXPECT_EQ(F->UL->ToText(), "[060e2b34.0101.0102.7f7e7d04.01000000]");
  EXPECT_TRUE(F->HasDefault);
  EXPECT_EQ(F->Default, "5");
  EXPECT_TRUE(F->HasDValue); // an empty text is still a value
  EXPECT_EQ(F->DValue, "");
  EXPECT_EQ(F->RefType, RefWeak);
  EXPECT_EQ(F->RefTarget, "LdrReadSet");
  EXPECT_EQ(F->SymSpace, SymbolSpace::FindSpace("LdrReadSpace"));
  EXPECT_TRUE(F->SymSpace);
  EXPECT_FALSE(F->ExtendSubs);

  const ClassRecordPtr &V = *Child++;
  EXPECT_EQ(V->Class, 3);
  EXPECT_FALSE(V->HasDefault);
  EXPECT_FALSE(V->HasDValue);
  EXPECT_TRUE(V->ExtendSubs);
  EXPECT_EQ(V->RefType, -1);
  ASSERT_TRUE(V->UL);
  EXPECT_EQ(V->UL->ToText(), "[060e2b34.0101.0102.7f7e7d04.02000000]");
  ASSERT_EQ(V->Children.size(), 1u);
  EXPECT_EQ(V->Children.front()->Name, "LdrReadEntry");
  EXPECT_EQ(V->Children.front()->SymSpace, Passed);

  const ClassRecordPtr &S = *Child++;
  EXPECT_EQ(S->Name, "LdrReadShortKey");
  EXPECT_FALSE(S->UL) << "a key of fewer than 16 bytes gives no label";

  ClassRecordPtr After = ReadClassTableEntry(Cursor, Passed);
  ASSERT_TRUE(After);
  EXPECT_EQ(After->Name, "LdrReadAfter");
  EXPECT_EQ(Cursor, Rows + 8);
}

// A row that is no class (a kind the loader does not know, or a space row among children) gives
// a null record; in a table it stops the reading, and nothing read before it is installed.
TEST(DictionaryLoader, NullRecordStopsTheTable) {
  InstallClassTestTypes();
  ConstClassRow Odd = Item("LdrStopOdd", "LdrClassU16");
  Odd.Kind = 6;
  ConstClassRow Space = Item("LdrStopSpaceRow", "");
  Space.Kind = 7;
  Space.SymSpace = "LdrStopSpace";
  struct Case {
    const char *What;
    std::vector<ConstClassRow> Rows;
    const char *Defined; // read before the bad row
  };
  const Case Cases[] = {
      {"unknown kind", {Item("LdrStopFirstA", "LdrClassU16"), Odd, Item("LdrStopLaterA", "LdrClassU16"), EndClasses},
       "LdrStopFirstA"},
      {"space row inside a set",
       {Item("LdrStopFirstB", "LdrClassU16"), Set("LdrStopSet"), Item("LdrStopChild", "LdrClassU16"), Space,
        EndClasses, EndClasses},
       "LdrStopFirstB"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    qmtest::DiagnosticRecorder Recorder;
    EXPECT_EQ(InstallClassTable(C.Rows.data(), DefaultSymbolSpace()), -1);
    EXPECT_TRUE(Recorder.Saw("Class table row \"%s\" has the unknown kind %u\n"));
    EXPECT_FALSE(MDOType::FindInDefaultSpace(C.Defined));
  }
  const ConstClassRow *Cursor = Cases[0].Rows.data() + 1;
  EXPECT_FALSE(ReadClassTableEntry(Cursor, DefaultSymbolSpace()));
}

// A symbol-space row of a class table selects the space of the rows after it (whose value types
// are then named with "::" for the default space).
TEST(DictionaryLoader, ClassTableSymbolSpaceRows) {
  InstallClassTestTypes();
  ConstClassRow Select = Item("", "");
  Select.Kind = 7;
  Select.SymSpace = "LdrClassSpace";
  const ConstClassRow Rows[] = {
      Item("LdrSpaceItemBefore", "LdrClassU16"), Select, Item("LdrSpaceItemAfter", "::LdrClassU16"), EndClasses,
  };
  ASSERT_EQ(InstallClassTable(Rows, DefaultSymbolSpace()), 0);
  SymbolSpacePtr Space = SymbolSpace::FindSpace("LdrClassSpace");
  ASSERT_TRUE(Space);
  EXPECT_TRUE(MDOType::FindInDefaultSpace("LdrSpaceItemBefore"));
  EXPECT_FALSE(MDOType::FindInDefaultSpace("LdrSpaceItemAfter"));
  EXPECT_TRUE(MDOType::FindByName("LdrSpaceItemAfter", Space));
  EXPECT_TRUE(MDOType::FindByName("LdrClassSpace::LdrSpaceItemAfter", DefaultSymbolSpace()));
}

namespace {
// A class with a tag but no label: every rebuild of the static primer reports it once, which
// counts the rebuilds. It is taken out of the class list again at the end.
class PrimerRebuilds : public ::testing::Test {
protected:
  void SetUp() override {
    InstallClassTestTypes();
    ResolveClassRecords(ClassRecordList(), DefaultSymbolSpace()); // the built-in class first
    Marker = new MDOType();
    Marker->Name = "LdrPrimerMarker";
    const UInt8 Tag[2] = {0x7E, 0x01};
    Marker->Key.SetBytes(2, Tag);
    AllClasses().push_back(Marker);
  }
  void TearDown() override { AllClasses().remove(Marker); }
  MDOTypePtr Marker;
};
} // namespace

// StaticPrimer is rebuilt once per ResolveClassRecords call that makes progress: once for a
// table that resolves at once, once more for each retry pass; never by a call that resolves
// nothing.
TEST_F(PrimerRebuilds, OncePerResolvingCall) {
  struct Case {
    const char *What;
    std::vector<ConstClassRow> Rows;
    Int32 Result;
    size_t Rebuilds;
    UInt16 Tag; // an item tag that the new primer holds, 0 for none
  };
  const Case Cases[] = {
      {"all at once",
       {Item("LdrPrimerA", "LdrClassU16", 0x7E10, "06 0E 2B 34 01 01 01 01 7F 7E 7D 05 01 00 00 00"), EndClasses},
       0,
       1,
       0x7E10},
      {"one retry",
       {Set("LdrPrimerDerived", "LdrPrimerBase"), EndClasses, Set("LdrPrimerBase"),
        Item("LdrPrimerB", "LdrClassU16", 0x7E11, "06 0E 2B 34 01 01 01 01 7F 7E 7D 05 02 00 00 00"), EndClasses,
        EndClasses},
       0, 2, 0x7E11},
      {"two retries",
       {Set("LdrPrimerC2", "LdrPrimerC1"), EndClasses, Set("LdrPrimerC1", "LdrPrimerC0"), EndClasses,
        Set("LdrPrimerC0"), EndClasses, EndClasses},
       0, 3, 0},
      {"nothing resolves", {Set("LdrPrimerOrphan", "LdrPrimerNoSuchBase"), EndClasses, EndClasses}, -1, 0, 0},
      {"the rest resolves",
       {Set("LdrPrimerOrphan2", "LdrPrimerNoSuchBase"), EndClasses,
        Item("LdrPrimerD", "LdrClassU16", 0x7E12, "06 0E 2B 34 01 01 01 01 7F 7E 7D 05 03 00 00 00"), EndClasses},
       -1, 1, 0x7E12},
  };
  const std::string Report =
      "Dictionary entry for \"LdrPrimerMarker\" has a 2-byte tag, but doesn't have a 16-byte UL\n";
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    PrimerPtr Before = MDOType::StaticPrimer();
    qmtest::DiagnosticRecorder Recorder;
    EXPECT_EQ(InstallClassTable(C.Rows.data(), DefaultSymbolSpace()), C.Result);
    EXPECT_EQ(Count(Recorder, Report), C.Rebuilds);
    PrimerPtr After = MDOType::StaticPrimer();
    EXPECT_EQ(After == Before, C.Rebuilds == 0);
    if (C.Tag) {
      ASSERT_EQ(After->count(C.Tag), 1u);
      MDOTypePtr Tagged = MDOType::FindByTag(C.Tag);
      ASSERT_TRUE(Tagged);
      EXPECT_EQ(Tagged->Key.GetSize(), 2u);
    }
    if (C.Result != 0) {
      EXPECT_TRUE(Recorder.Saw(
          "Undefined base class or circular reference in class definitions (first unresolvable = %s)\n"));
      EXPECT_TRUE(Recorder.Saw("Unresolved Class: %s\n"));
    }
  }
}

// The table list: type tables go to the default space whatever space is passed, class tables
// to the passed one; a failing table makes the result -1; fastFail stops at it and binds no
// reference targets.
TEST(DictionaryLoader, TableListAndFastFail) {
  InstallClassTestTypes();
  SymbolSpacePtr Space = new SymbolSpace("LdrListSpace");
  ConstClassRow Pointing = Item("LdrListPointing", "::LdrClassU16");
  Pointing.RefType = RefWeak;
  Pointing.RefTarget = "LdrListTarget";
  const ConstClassRow Failing[] = {
      Set("LdrListTarget"), EndClasses, Pointing, Set("LdrListOrphan", "LdrListNoBase"), EndClasses, EndClasses,
  };
  const ConstTypeRow Types[] = {Basic("LdrListType", 2), EndTypes};
  const ConstClassRow Later[] = {Item("LdrListLater", "::LdrListType"), EndClasses};
  const ConstDictionaryTable List[] = {
      {DictionaryClassTable, Failing}, {DictionaryTypeTable, Types}, {DictionaryClassTable, Later}, {0, nullptr}};

  EXPECT_EQ(InstallDictionaryTables(List, Space, true), -1);
  MDOTypePtr Pointer = MDOType::FindByName("LdrListPointing", Space);
  ASSERT_TRUE(Pointer);
  EXPECT_EQ(Pointer->RefTargetName, "LdrListTarget");
  EXPECT_FALSE(Pointer->RefTarget) << "fastFail binds no targets";
  EXPECT_FALSE(Type("LdrListType"));
  EXPECT_FALSE(MDOType::FindByName("LdrListLater", Space));

  EXPECT_EQ(InstallDictionaryTables(List + 1, Space, true), 0);
  EXPECT_TRUE(Type("LdrListType"));
  EXPECT_FALSE(MDType::FindByName("LdrListType", Space));
  EXPECT_TRUE(MDOType::FindByName("LdrListLater", Space));
  EXPECT_FALSE(MDOType::FindInDefaultSpace("LdrListLater"));
  EXPECT_EQ(MDOTypePtr(Pointer->RefTarget), MDOType::FindByName("LdrListTarget", Space));

  const ConstClassRow Broken[] = {Set("LdrListOrphan2", "LdrListNoBase"), EndClasses, EndClasses};
  const ConstClassRow Good[] = {Item("LdrListGood", "::LdrClassU16"), EndClasses};
  const ConstDictionaryTable Second[] = {{DictionaryClassTable, Broken}, {DictionaryClassTable, Good}, {0, nullptr}};
  EXPECT_EQ(InstallDictionaryTables(Second, Space, false), -1);
  EXPECT_TRUE(MDOType::FindByName("LdrListGood", Space)) << "without fastFail the next table still installs";
}
