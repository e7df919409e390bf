/*
 * Turns the dictionary registries and the metadata of the fixture files into plain text, so that
 * two installs can be compared as strings. The block helpers each print one type, label, class or
 * object, with "-" standing for an absent reference or empty bytes. The type and class censuses
 * gather such blocks and sort them, which hides the order of registration. The fixture census
 * keeps the order of the files and their objects. UseCountedGuids has to run before the dictionary
 * is installed, since labels made earlier keep the bytes of the previous source.
 */
#include "dictionary_census.h"

#include "core/dictionary.h"
#include "core/helper.h"
#include "core/label.h"
#include "core/mdotype.h"
#include "core/mdtraits.h"
#include "core/mdtype.h"
#include "core/mdvalue.h"
#include "file/mdobject.h"
#include "file/mxffile.h"
#include "file/partition.h"
#include "fixtures.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace mxfcore;

namespace qmtest {

namespace {

// GUID bytes 8 to 15 lead a generated label: this marks the counted ones.
const UInt8 Marker[8] = {0xFE, 'C', 'E', 'N', 'S', 'U', 'S', 0};

bool CountedGuid(UInt8 Bytes[16]) {
  // The counter is not reset between installs, so labels stay distinct within the process. The
  // third call gives 00 00 00 00 00 00 00 03 and then the marker; the label made from it swaps the
  // halves, which puts the marker where Hex looks for it.
  static UInt64 Count = 0;
  PutBigEndian(Bytes, ++Count, 8);
  std::memcpy(Bytes + 8, Marker, 8);
  return true;
}

std::string Hex(const UInt8 *Bytes, size_t Size) {
  // The size test comes first because chunks can be shorter than the marker, and memcmp would read
  // past their end.
  if (Size >= 8 && std::memcmp(Bytes, Marker, 8) == 0) return "generated";
  std::string Out;
  for (size_t i = 0; i < Size; i++) Out += Int64ToHexText(Bytes[i], 2);
  return Out.empty() ? "-" : Out;
}

std::string Text(const ULPtr &Label) { return Label ? Hex(Label->GetValue(), 16) : "-"; }
std::string Text(const UL &Label) { return Hex(Label.GetValue(), 16); }
std::string Text(const DataChunk &Chunk) { return Hex(Chunk.GetData(), Chunk.GetSize()); }

// A block with several lines is one string here, so sorting moves it whole and its member lines
// stay under their heading.
std::string Sorted(std::vector<std::string> Lines) {
  std::sort(Lines.begin(), Lines.end());
  std::string Out;
  for (const std::string &Line : Lines) Out += Line + "\n";
  return Out;
}

std::string TypeBlock(const MDTypePtr &T) {
  std::string B = "type " + T->Name + " class=" + std::to_string(static_cast<int>(T->Class)) +
                  " size=" + std::to_string(T->Size) + " array=" + std::to_string(T->ArrayKind) +
                  " ref=" + std::to_string(T->RefType) + " target=" + T->RefTargetName +
                  " base=" + (T->Base ? T->Base->Name : "-") + " ul=" + Text(T->TypeUL) +
                  " traits=" + (T->Traits ? T->Traits->Name() : "-");
  // Follows MemberOrder instead of the map, so a change in the row order of a compound shows up. A
  // name listed there without a type in the map prints "?".
  for (const std::string &Member : T->MemberOrder) {
    auto It = T->find(Member);
    B += "\n  member " + Member + " " + (It != T->end() && It->second ? It->second->Name : "?");
  }
  for (const auto &Value : T->EnumValues) B += "\n  value " + Value.first + "=" + (Value.second ? Value.second->GetString() : "?");
  return B;
}

std::string LabelLine(const LabelPtr &L) {
  return "label " + L->Name + " detail=" + L->Detail + " ul=" + Text(L->Value) +
         " mask=" + (L->HasMask ? Hex(L->Mask, 16) : "-");
}

std::string ClassBlock(const std::string &Path, const MDOTypePtr &C) {
  std::string B = "class " + Path + " name=" + C->Name + " container=" + std::to_string(C->ContainerType) +
                  " ul=" + Text(C->TypeUL) + " key=" + Text(C->Key) + " globalkey=" + Text(C->GlobalKey) +
                  " formats=" + std::to_string(C->KeyFormat) + "/" + std::to_string(C->LenFormat) +
                  " length=" + std::to_string(C->MinLength) + ".." + std::to_string(C->MaxLength) +
                  " use=" + std::to_string(C->Use) + " type=" + (C->ValueType ? C->ValueType->Name : "-") +
                  " typename=" + C->TypeName + " base=" + (C->Base ? C->Base->FullName() : "-") +
                  " parent=" + (C->Parent ? C->Parent->FullName() : "-") + " default=" + Text(C->Default) +
                  " dvalue=" + Text(C->DValue) + " ref=" + std::to_string(C->RefType) +
                  " target=" + (C->RefTarget ? C->RefTarget->FullName() : "-") + " targetname=" + C->RefTargetName +
                  " detail=" + C->Detail;
  B += "\n  children";
  // Children keep their stored order, so a reordering counts as a difference.
  for (const MDOTypePtr &Child : C->Children) B += " " + Child->Name;
  return B;
}

std::string ObjectBlock(const MDObjectPtr &O, const std::string &Indent) {
  std::string B = Indent + O->Name + " class=" + (O->ObjectClass ? O->ObjectClass->FullName() : "-") +
                  " ul=" + Text(O->ObjectUL) + " tag=" + TagToText(O->LocalTag);
  if (O->Value) B += " value=" + O->Value->GetString();
  // A link is printed as a path and not descended into; the recursion follows Children alone.
  if (MDObjectPtr Link = O->GetLink()) B += " link=" + Link->PathName();
  B += "\n";
  for (const auto &Child : O->Children) B += ObjectBlock(Child.second, Indent + "  ");
  return B;
}

} // namespace

void UseCountedGuids() { SetGuidSource(CountedGuid); }

std::string TypeCensus() {
  std::vector<std::string> Lines;
  for (const MDTypePtr &T : AllTypes()) Lines.push_back(TypeBlock(T));
  for (const auto &Entry : TypesByUL()) Lines.push_back("typeul " + Text(Entry.first) + " " + Entry.second->Name);
  for (const auto &Entry : ExactLabels()) Lines.push_back(LabelLine(Entry.second));
  for (const auto &Entry : MaskedLabels()) Lines.push_back("masked " + LabelLine(Entry.second));
  // A symbol can exist without a label, as for a compound member whose row gives none, and then
  // prints "-".
  for (const auto &Space : SymbolSpaceRegistry())
    for (const auto &Symbol : *Space.second)
      Lines.push_back("symbol " + Space.first + ":" + Symbol.first + " " + Text(Symbol.second));
  return Sorted(Lines);
}

std::string ClassCensus() {
  std::vector<std::string> Lines;
  for (const auto &Entry : ClassesByPath()) Lines.push_back(ClassBlock(Entry.first, Entry.second));
  for (const auto &Entry : ClassesByUL()) Lines.push_back("classul " + Text(Entry.first) + " " + Entry.second->FullName());
  // The total also covers a class that is in the list but has no entry by path or by label.
  Lines.push_back("classes " + std::to_string(AllClasses().size()));
  if (PrimerPtr Static = MDOType::StaticPrimer())
    for (const auto &Entry : *Static) Lines.push_back("primer " + TagToText(Entry.first) + " " + Text(Entry.second));
  return Sorted(Lines);
}

std::string FixtureCensus() {
  std::string Out;
  for (const std::string &Name : FixtureNames()) {
    Out += "fixture " + Name + "\n";
    MXFFilePtr File = new MXFFile();
    if (!File->Open(FixturePath(Name + ".mxf"), true)) {
      // A failure becomes part of the text and the loop goes on, so one unreadable file doesn't
      // hide the others.
      Out += "  cannot open\n";
      continue;
    }
    PartitionPtr Header = File->ReadPartition();
    if (!Header) {
      Out += "  no header partition\n";
      continue;
    }
    // ReadMetadata has to run before the loop below, which lists what AllMetadata holds by then.
    Out += "  metadata bytes " + std::to_string(Header->ReadMetadata()) + "\n";
    for (const MDObjectPtr &Set : Header->AllMetadata) Out += ObjectBlock(Set, "  ");
    File->Close();
  }
  return Out;
}

} // namespace qmtest
