// Partitions read from real and hand-made files: the header metadata walk, the links made from
// strong, weak and global references, the top-level sets, the index segments, and hostile
// headers (huge byte counts, reference cycles, long chains).
#include "core/helper.h"
#include "core/identifier.h"
#include "core/mdotype.h"
#include "core/mdtype.h"
#include "core/mdvalue.h"
#include "file/mdobject.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "builtin_labels.h"
#include "bytes.h"
#include "diagnostics.h"
#include "dictionary.h"
#include "fixtures.h"
#include "klvbuilder.h"
#include "testtypes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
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

// The tests below look up classes, labels and the program-wide primer by name or tag, so they need
// the dictionary that this base sets up.
class PartitionTest : public qmtest::WithBuiltInDictionary {};

// ---- raw bytes --------------------------------------------------------------------------

const char *const HeaderPackKey = "06 0E 2B 34 02 05 01 01 0D 01 02 01 01 02 04 00";
const char *const FooterPackKey = "06 0E 2B 34 02 05 01 01 0D 01 02 01 01 04 04 00";
const char *const PrimerKey = "06 0E 2B 34 02 05 01 01 0D 01 02 01 01 05 01 00";
const char *const PrefaceKey = "06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 2F 00";
const char *const ContentStorageKey = "06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 18 00";
const char *const MaterialPackageKey = "06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 36 00";
const char *const IndexSegmentKey = "06 0E 2B 34 02 53 01 01 0D 01 02 01 01 10 01 00";
// The primer key starts with these same 11 bytes, so a match alone does not prove a partition
// pack. RunInOf can rely on it because the header pack comes before the primer; LastPartitionOf
// also tests byte 13.
const UInt8 PartitionKeyStart[11] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};

// These four tags are the ones PrimerPack maps to labels. A set built here that uses a further tag
// needs it added to the primer's list and count too.
const Tag InstanceUIDTag = 0x3C0A;
const Tag ContentStorageTag = 0x3B03;
const Tag PrimaryPackageTag = 0x3B08;
const Tag PackagesTag = 0x1901;

// A set identity: 16 bytes ending in N.
Bytes Id(UInt32 N) {
  // Twelve fixed bytes and N in four big-endian bytes: Id(2) ends in 00 00 00 02. Different N
  // therefore give different identities, and equal N is how a reference is made to hit its target.
  Bytes Out{0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18, 0x29, 0x3a, 0x4b, 0x5c};
  AppendBE(Out, N, 4);
  return Out;
}

// The length field has two bytes, so Value must stay below 65536 bytes. An identity item takes 2 +
// 2 + 16 = 20 bytes.
Bytes Local(Tag T, const Bytes &Value) {
  Bytes Out;
  AppendBE(Out, T, 2);
  AppendBE(Out, Value.size(), 2);
  Append(Out, Value);
  return Out;
}

// A batch is the element count, the element size and then the elements: two identities give 8 + 32
// = 40 bytes. An empty list still yields the 8-byte head with a count of 0.
Bytes UUIDBatch(const std::vector<UInt32> &Ids) {
  Bytes Out;
  AppendBE(Out, Ids.size(), 4);
  AppendBE(Out, 16, 4);
  for (UInt32 N : Ids) Append(Out, Id(N));
  return Out;
}

// 0: no such item.
Bytes PrefaceSet(UInt32 Self, UInt32 Storage = 0, UInt32 Primary = 0) {
  // Self is written even when it is 0, while a reference to identity 0 cannot be made with this
  // helper. ChainReadFromFile uses that to leave the first set of its chain without a reference.
  Bytes Items = Local(InstanceUIDTag, Id(Self));
  if (Storage) Append(Items, Local(ContentStorageTag, Id(Storage)));
  if (Primary) Append(Items, Local(PrimaryPackageTag, Id(Primary)));
  return KLV(Key(PrefaceKey), Items);
}

Bytes ContentStorageSet(UInt32 Self, const std::vector<UInt32> &Packages) {
  // The Packages item is present even for an empty list, so ContentStorageSet(2, {}) tests a batch
  // with no elements, not a set without the item.
  return KLV(Key(ContentStorageKey), qmtest::Concat(Local(InstanceUIDTag, Id(Self)), Local(PackagesTag, UUIDBatch(Packages))));
}

Bytes PackageSet(UInt32 Self) { return KLV(Key(MaterialPackageKey), Local(InstanceUIDTag, Id(Self))); }

// A primer for the tags above, from the program-wide one; Trailing follows the entries.
Bytes PrimerPack(const Bytes &Trailing = Bytes()) {
  // The order here is the order of the entries. With nothing trailing, the value is 8 + 4 * 18 =
  // 80 bytes and the KLV 100 bytes.
  const Tag Tags[] = {InstanceUIDTag, ContentStorageTag, PrimaryPackageTag, PackagesTag};
  PrimerPtr Static = MDOType::StaticPrimer();
  Bytes Value;
  // The entry count stays 4 whatever Trailing holds, so trailing bytes make the value longer than
  // its entries account for. An entry is 18 bytes: a 2-byte tag and a 16-byte label.
  AppendBE(Value, 4, 4);
  AppendBE(Value, 18, 4);
  for (Tag T : Tags) {
    AppendBE(Value, T, 2);
    // The result of find is used unchecked, so a tag added to the list must exist in the
    // program-wide primer.
    const UInt8 *Label = Static->find(T)->second.GetValue();
    Value.insert(Value.end(), Label, Label + 16);
  }
  Append(Value, Trailing);
  return KLV(Key(PrimerKey), Value);
}

// Builds the fixed fields of a partition pack in file order. ParseRaw reads previous, footer,
// header byte count and index byte count back at offsets 16, 24, 32 and 40, so a field inserted or
// resized here must be matched there.
Bytes PackValue(UInt64 HeaderBytes, UInt64 IndexBytes, UInt64 Footer = 0) {
  Bytes V;
  AppendBE(V, 1, 2);          // major
  AppendBE(V, 3, 2);          // minor
  AppendBE(V, 1, 4);          // KAG
  AppendBE(V, 0, 8);          // this partition
  AppendBE(V, 0, 8);          // previous
  AppendBE(V, Footer, 8);     // footer
  AppendBE(V, HeaderBytes, 8);
  AppendBE(V, IndexBytes, 8);
  // The index stream gets an ID only when index bytes are claimed, which keeps a pack without an
  // index consistent: both fields are then 0.
  AppendBE(V, IndexBytes ? 1 : 0, 4); // index SID
  AppendBE(V, 0, 8);          // body offset
  AppendBE(V, 1, 4);          // body SID
  Append(V, Key("06 0E 2B 34 04 01 01 01 0D 01 02 01 01 01 09 00"));
  // An empty batch in the layout of UUIDBatch: count 0, element size 16. It brings the value to 88
  // bytes, and the whole pack with its key and 4-byte length to 108.
  AppendBE(V, 0, 4);
  AppendBE(V, 16, 4);
  return V;
}

// A header partition: pack, an optional fill, header bytes, index bytes. A byte count of -1
// is the size of the bytes given.
struct FileLayout {
  Bytes Header;
  Bytes Index;
  Int64 FillAfterPack = -1; // value size of a fill after the pack; -1: none
  // Setting either count makes the pack claim a size that differs from the bytes written, which is
  // how the tests get counts that are too large, end inside a segment or are 0 despite data.
  Int64 HeaderByteCount = -1;
  Int64 IndexByteCount = -1;
};

Bytes MakeFile(const FileLayout &Layout) {
  // The overrides change just the numbers in the pack; Header and Index are still written in full.
  // The fill is not part of HeaderByteCount, although the value ReadMetadata returns includes it.
  const UInt64 HeaderBytes = Layout.HeaderByteCount < 0 ? Layout.Header.size() : Layout.HeaderByteCount;
  const UInt64 IndexBytes = Layout.IndexByteCount < 0 ? Layout.Index.size() : Layout.IndexByteCount;
  Bytes Out = KLV(Key(HeaderPackKey), PackValue(HeaderBytes, IndexBytes));
  // The test is for 0 or more because a fill with an empty value is still a KLV of 20 bytes; only
  // a negative size means no fill.
  if (Layout.FillAfterPack >= 0) Append(Out, Fill(static_cast<UInt32>(Layout.FillAfterPack)));
  Append(Out, Layout.Header);
  Append(Out, Layout.Index);
  return Out;
}

// Keeps the file beside its partition, since a test may go on seeking and reading in it after the
// pack has been read.
struct Opened {
  MXFFilePtr File;
  PartitionPtr Header;
};

Opened OpenBytes(const Bytes &FileBytes) {
  Opened Result;
  Result.File = new MXFFile();
  DataChunkPtr Memory = new DataChunk(static_cast<UInt32>(FileBytes.size()), FileBytes.data());
  // EXPECT is used because ASSERT returns from the function without a value and does not compile
  // in one that returns a result. A failed open or read thus reaches the caller, which must check
  // Header where it matters.
  EXPECT_TRUE(Result.File->OpenMemoryBuffer(Memory));
  // ReadPartition reads at the file's current position, so the position is set to the header pack
  // first.
  Result.File->Seek(0);
  Result.Header = Result.File->ReadPartition();
  EXPECT_TRUE(Result.Header);
  return Result;
}

// ---- views of a partition's state -------------------------------------------------------

std::string Names(const MDObjectList &List) {
  // Names are joined in list order, so comparing the text checks the order of the sets as well as
  // their number. An empty list gives an empty string.
  std::string Out;
  for (const MDObjectPtr &Object : List) Out += (Out.empty() ? "" : " ") + Object->Name;
  return Out;
}

// Every item at any depth, depth first, with the set that holds it.
template <class Visit> void ForEachItem(const MDObject &Set, Visit &&Fn) {
  // An explicit stack replaces recursion. Only children are visited, links are not followed, so
  // the walk ends even when the sets refer to each other in a cycle.
  std::vector<const MDObject *> Stack{&Set};
  while (!Stack.empty()) {
    const MDObject *Top = Stack.back();
    Stack.pop_back();
    // The set itself is the starting point, not an item, so Fn is not called for it.
    if (Top != &Set) Fn(*Top);
    // Children are pushed last to first so that they come off the stack first to last. With
    // children A (holding a1) and B, B and then A are pushed, and the visits are A, a1, B.
    for (auto It = Top->Children.rbegin(); It != Top->Children.rend(); ++It)
      if (It->second) Stack.push_back(It->second.GetPtr());
  }
}

// "0.ContentStorage>1": item ContentStorage of set 0 links to set 1 (indexes in AllMetadata).
std::string Links(const Partition &P) {
  // Sets are numbered in a pass of their own before any link is printed, because a link may point
  // to a set further on in the list, as in "0.ContentStorage>1".
  std::map<const MDObject *, int> Index;
  int N = 0;
  for (const MDObjectPtr &Set : P.AllMetadata) Index.emplace(Set.GetPtr(), N++);
  std::string Out;
  N = 0;
  for (const MDObjectPtr &Set : P.AllMetadata) {
    ForEachItem(*Set, [&](const MDObject &Item) {
      // Items without a link leave no trace in the text, so a reference that failed to resolve
      // shows up as a missing entry. A link to a set outside AllMetadata is printed with "?" in
      // place of a number.
      MDObjectPtr Link = Item.GetLink();
      if (!Link) return;
      auto Found = Index.find(Link.GetPtr());
      Out += (Out.empty() ? "" : " ") + std::to_string(N) + "." + Item.Name + ">" +
             (Found == Index.end() ? std::string("?") : std::to_string(Found->second));
    });
    N++;
  }
  return Out;
}

UInt64 PackItem(const PartitionPtr &P, const UL &Label) {
  // The default of -1 becomes the largest 64-bit number, so a missing item cannot pass for a count
  // of 0 in a comparison.
  return static_cast<UInt64>(P->Object->GetInt64ByUL(Label, -1));
}

// ---- messages ---------------------------------------------------------------------------

struct NamedFormat {
  // The short name is what the case tables expect; the format is the key by which the recorder is
  // asked whether the message was issued.
  const char *Short;
  const char *Format;
};

// The strings must equal the library's formats character for character. Seen reports nothing for a
// format that is absent here, so an expected "" means that none of these messages came, not that
// there was no message at all.
const NamedFormat PartitionFormats[] = {
    {"KLVTooLong", "KLV length is %s but available data size is only %s after reading 0x%s of header metadata at "
                   "0x%s in \"%s\"\n"},
    {"ShortTail", "Less than 16-bytes of header metadata available after reading 0x%s bytes at 0x%s in file \"%s\"\n"},
    {"NoLength", "Incomplete BER length at 0x%s in file \"%s\"\n"},
    {"CutLength", "Incomplete BER length at 0x%s in \"%s\"\n"},
    {"OverLimit", "Current implementation KLV size limit of 0xffffffff bytes exceeded at 0x%s in file \"%s\"\n"},
    {"BerTooLong", "BER length of %u bytes in file \"%s\" at 0x%s is not supported\n"},
    {"PrimerNotWhole", "Primer not an integer number of multiples of 18 bytes!\n"},
    {"ShortRead", "Header Metadata starting at 0x%s should contain 0x%s bytes, but only 0x%s could be read\n"},
    {"TooBig", "Maximum read size on this platform is 4Gbytes - However, requested to read metadata at 0x%s which has "
               "size of 0x%s\n"},
    {"NoFirstKLV", "Error reading first KLV after %s at 0x%s in %s\n"},
    {"MetaNoFile", "Call to Partition::ReadMetadata() on a partition that is not read from a file\n"},
    {"IndexNoFile", "Call to Partition::ReadIndex() on a partition that is not read from a file\n"},
    {"TargetSize", "Metadata Object \"%s/%s\" should be a reference target (a UUID), but has size %u\n"},
    {"SourceNoValue", "Metadata Object \"%s/%s\" should be a reference source (a UUID), but has no valid value\n"},
    {"SourceSize", "Metadata Object \"%s/%s\" should be a reference source (a UUID), but has size %u\n"},
    {"GlobalSize", "Metadata Object \"%s/%s\" should be a global reference (a UL or UUID), but has size %u\n"},
    {"Relinked", "Internal error - Object in UnmatchedRefs but already linked!"},
    {"TooDeep", "Internal error for object %s - Cannot process nesting > 2 in AddMetadata()\n"},
    {"IndexReadError", "Error reading IndexTableSegment at 0x%s in %s\n"},
    {"NotASegment", "Expected to find an IndexTableSegment - found %s at %s\n"},
    {"PackTooBig", "Maximum read size on this platform is 4Gbytes - However, requested to read object %s at 0x%s "
                   "which has size of 0x%s\n"},
    {"PackShort", "Not enough data in file for object %s at 0x%s\n"},
};

// The short names of the partition messages the recorder saw, in table order.
std::string Seen(const qmtest::DiagnosticRecorder &Recorder) {
  // A message issued several times gives its name once, and the order is that of the table, not of
  // time. Where the number of messages matters, the tests use TextsWith.
  std::string Out;
  for (const NamedFormat &F : PartitionFormats)
    if (Recorder.Saw(F.Format)) Out += (Out.empty() ? "" : " ") + std::string(F.Short);
  return Out;
}

// The formatted texts that contain Part.
std::vector<std::string> TextsWith(const qmtest::DiagnosticRecorder &Recorder, const std::string &Part) {
  // One entry is returned per matching message, so comparing with a vector of one text also proves
  // that the message was issued exactly once.
  std::vector<std::string> Out;
  for (const std::string &Text : Recorder.Messages())
    if (Text.find(Part) != std::string::npos) Out.push_back(Text);
  return Out;
}

// ---- sets made in memory ----------------------------------------------------------------

MDObjectPtr NewSet(const char *ClassName) {
  // The new set carries no identity: until a test adds an InstanceUID with a value, it cannot
  // become the target of a reference.
  MDOTypePtr Class = MDOType::FindInDefaultSpace(ClassName);
  EXPECT_TRUE(Class) << ClassName;
  return new MDObject(Class);
}

MDObjectPtr AddItem(const MDObjectPtr &Owner, const UL &Label) {
  // The parent is set by hand here and in AddElement, so that an item can be traced back to the
  // set holding it, as the paths in messages such as "Preface/InstanceUID" require.
  MDObjectPtr Item = Owner->AddChildByUL(Label);
  Item->ParentObject = Owner;
  return Item;
}

// An element of a batch or array, of the container's item class.
MDObjectPtr AddElement(const MDObjectPtr &Container) {
  // The class of the element is the first child of the container's class, so the container's class
  // must have at least one child. For ContentStorage_Packages_UL this gives items named Package.
  MDObjectPtr Element = new MDObject(Container->ObjectClass->Children.front());
  Element->ParentObject = Container;
  Container->AppendChild(Element);
  return Element;
}

void SetBytes(const MDObjectPtr &Item, const Bytes &Value) {
  Item->ReadValue(Value.data(), static_cast<UInt32>(Value.size()));
}

// A value of any size: the identity types would pad or cut it to 16 bytes.
void SetRawBytes(const MDObjectPtr &Item, const Bytes &Value) {
  // The whole value object is replaced by one of the RAW type, so a 4-byte identity stays 4 bytes
  // long and reaches the size checks in the partition.
  Item->Value = new MDValue(MDType::FindInDefaultSpace("RAW"));
  Item->Value->ReadValue(Value.data(), static_cast<UInt32>(Value.size()));
}

Bytes Cat(const std::vector<Bytes> &Parts) {
  Bytes Out;
  for (const Bytes &Part : Parts) Append(Out, Part);
  return Out;
}

// The steady clock does not jump when the system time is changed, which matters for the two tests
// that compare durations.
double MillisecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

// ---- the real files ----------------------------------------------------------------------

struct RawKLV {
  // Both offsets count from the start of the file with the run-in included, unlike the positions
  // the library reports. The next KLV starts at ValueOffset + Length.
  size_t Offset = 0;
  size_t ValueOffset = 0;
  UInt64 Length = 0;
};

// The KLV at At, or false when its key or length is cut short.
bool ReadRaw(const Bytes &File, size_t At, RawKLV &Out) {
  // 17 bytes are the 16-byte key and at least one length byte. The value is not checked against
  // the file size, so a caller that reads the value must know that it is there.
  if (At + 17 > File.size()) return false;
  Out.Offset = At;
  size_t P = At + 16;
  UInt8 First = File[P++];
  UInt64 Length = First;
  // A first byte below 0x80 is the length itself; otherwise its low seven bits say how many
  // big-endian length bytes follow. For 83 00 01 00 the count is 3, the length 256 and ValueOffset
  // is At + 20. More than 8 bytes would not fit the 64-bit result.
  if (First >= 0x80) {
    size_t Count = First & 0x7F;
    if (Count > 8 || P + Count > File.size()) return false;
    Length = 0;
    for (size_t i = 0; i < Count; i++) Length = (Length << 8) | File[P++];
  }
  Out.ValueOffset = P;
  Out.Length = Length;
  return true;
}

bool KeyIs(const Bytes &File, const RawKLV &K, const char *Hex, bool IgnoreVersion = false) {
  // K must come from a successful ReadRaw, which has made sure that 16 key bytes exist at
  // K.Offset. With IgnoreVersion, byte 7 is skipped; the walk uses that for fills, whose version
  // byte varies between files.
  Bytes Wanted = Key(Hex);
  for (size_t i = 0; i < 16; i++)
    if (!(IgnoreVersion && i == 7) && File[K.Offset + i] != Wanted[i]) return false;
  return true;
}

UInt64 RawU64(const Bytes &File, size_t At) {
  UInt64 V = 0;
  for (size_t i = 0; i < 8; i++) V = (V << 8) | File[At + i];
  return V;
}

size_t RunInOf(const Bytes &File) {
  // The run-in is arbitrary data and not KLV coded, so the search goes byte by byte. Returning the
  // file size means that no pack was found, and the fixture test stops on it.
  for (size_t i = 0; i + sizeof(PartitionKeyStart) <= File.size(); i++)
    if (std::memcmp(File.data() + i, PartitionKeyStart, sizeof(PartitionKeyStart)) == 0) return i;
  return File.size();
}

// What the raw bytes of one partition hold, counted without the library.
struct RawPartition {
  // The counts are taken from the pack as they stand; only Sets and Segments are the result of
  // walking the bytes.
  UInt64 HeaderByteCount = 0, IndexByteCount = 0, Footer = 0, Previous = 0;
  UInt64 FillAfterPack = 0; // the whole fill KLV
  size_t Sets = 0;          // header KLVs less primer and fills
  std::vector<RawKLV> Segments;
};

RawPartition ParseRaw(const Bytes &File, size_t PackAt) {
  RawPartition R;
  RawKLV Pack;
  // An unreadable pack gives a result of zeros with no segments, which the fixture test rejects
  // through its check for a nonzero header byte count.
  if (!ReadRaw(File, PackAt, Pack)) return R;
  // The offsets follow from the pack's layout: 2 + 2 + 4 + 8 bytes stand before the previous
  // partition's offset at 16, and the next three fields are 8 bytes each.
  R.Previous = RawU64(File, Pack.ValueOffset + 16);
  R.Footer = RawU64(File, Pack.ValueOffset + 24);
  R.HeaderByteCount = RawU64(File, Pack.ValueOffset + 32);
  R.IndexByteCount = RawU64(File, Pack.ValueOffset + 40);
  size_t At = Pack.ValueOffset + Pack.Length;
  RawKLV K;
  if (ReadRaw(File, At, K) && KeyIs(File, K, "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00", true)) {
    // Measured from the start of the fill, so its key and length are included: a fill with a
    // 10-byte value gives 30. This is the amount ReadMetadata adds to the header byte count in its
    // result.
    R.FillAfterPack = K.ValueOffset + K.Length - At;
    At += R.FillAfterPack;
  }
  // HeaderByteCount starts after the fill, so At must have been moved past the fill before the end
  // is computed.
  const size_t HeaderEnd = At + R.HeaderByteCount;
  for (; At < HeaderEnd && ReadRaw(File, At, K); At = K.ValueOffset + K.Length)
    if (!KeyIs(File, K, PrimerKey) && !KeyIs(File, K, "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00", true))
      R.Sets++;
  // The index bytes follow the header bytes directly. Fills between segments are stepped over
  // because just the segment key is collected.
  const size_t IndexEnd = HeaderEnd + R.IndexByteCount;
  for (At = HeaderEnd; At < IndexEnd && ReadRaw(File, At, K); At = K.ValueOffset + K.Length)
    if (KeyIs(File, K, IndexSegmentKey)) R.Segments.push_back(K);
  return R;
}

// The offset (run-in not counted) of the last partition pack a raw KLV walk finds.
UInt64 LastPartitionOf(const Bytes &File, size_t RunIn) {
  UInt64 Last = 0;
  RawKLV K;
  // Goes from KLV to KLV instead of searching for the key bytes, so essence data that happens to
  // contain them is not taken for a pack. The test of byte 13 for 02 to 04 excludes the primer,
  // whose byte 13 is 05. If no later pack exists, the result is 0, the header.
  for (size_t At = RunIn; At < File.size() && ReadRaw(File, At, K); At = K.ValueOffset + K.Length)
    if (std::memcmp(File.data() + At, PartitionKeyStart, sizeof(PartitionKeyStart)) == 0 && File[At + 13] >= 0x02 &&
        File[At + 13] <= 0x04)
      Last = At - RunIn;
  return Last;
}

bool IsSourceKind(const MDObject &Item, bool WithGlobal) {
  // Targets and plain items are not sources. Global references can be left out because they may
  // hold a label that no set carries, so their staying unlinked is no failure.
  if (!Item.ObjectClass) return false;
  const Int32 Kind = Item.ObjectClass->RefType;
  return Kind == RefStrong || Kind == RefWeak || (WithGlobal && Kind == RefGlobal);
}

// Every fixture: the header metadata against a count made from the raw bytes, the Preface as
// the one top-level set, every strong and weak reference resolved, and the index segments of
// every partition (walked back from the footer) written back byte for byte.
TEST_F(PartitionTest, FixtureHeadersAndIndexes) {
  // The partitions with index segments, by offset after the run-in ("H" header, "F" footer).
  const std::map<std::string, std::string> WithIndex = {
      {"mpeg2_longgop_pcm", "F:1"}, {"mpeg2_intra", "F:1"}, {"dv25", "H:1"},       {"d10_aes3", "H:1"},
      {"opatom_pcm", "F:1"},        {"runin100", "F:1"},    {"runin65535", "F:1"}, {"norip", "F:1"},
      {"dv50", "H:1"},              {"j2k_1080", "F:1"},    {"pcm24", "F:1"},      {"d10_8ch", "H:1"},
      {"mpeg2_interlaced", "F:1"},  {"h264", "F:1"},        {"opatom_mpeg2", "F:1"}, {"identification_utf8", "F:1"},
      // Written to a pipe and cut before the footer: no footer, no index.
      {"openheader", ""},
      {"gst_mpeg1", "F:1"},         {"gst_mpeg4_mp3", "F:1"}, {"gst_mpeg2_ac3", "F:1"}, {"gst_h264_mp2", "F:1"},
      {"gst_j2k_alaw", "F:1"},      {"gst_bwf", "F:1"},       {"gst_dv", "F:1"},
  };
  for (const std::string &Name : qmtest::FixtureNames()) {
    SCOPED_TRACE(Name);
    const Bytes Raw = qmtest::ReadFixtureBytes(Name + ".mxf");
    // The library's positions leave out the run-in and the raw offsets include it. RunIn is
    // therefore added wherever a position from the library or a pack is used on Raw.
    const size_t RunIn = RunInOf(Raw);
    ASSERT_LT(RunIn, Raw.size());
    MXFFilePtr File = new MXFFile();
    ASSERT_TRUE(File->Open(qmtest::FixturePath(Name + ".mxf"), true));

    File->Seek(0);
    PartitionPtr Header = File->ReadPartition();
    ASSERT_TRUE(Header);
    const RawPartition RawHeader = ParseRaw(Raw, RunIn);
    // With a count of 0 the comparisons below would hold without a single set having been read.
    ASSERT_NE(RawHeader.HeaderByteCount, 0u);
    EXPECT_EQ(PackItem(Header, PartitionMetadata_HeaderByteCount_UL), RawHeader.HeaderByteCount);
    EXPECT_EQ(Header->ReadMetadata(), RawHeader.FillAfterPack + RawHeader.HeaderByteCount);
    EXPECT_EQ(Header->AllMetadata.size(), RawHeader.Sets);
    // Sets the built-in dictionary does not define (ffmpeg's AVC sub-descriptor) are read as
    // Unknown items: nothing refers to them, so they stand at the top level.
    size_t Undefined = 0, UnknownSets = 0;
    // Undefined sets are counted in two independent ways, by their label and by the class the
    // library gave them, and the two counts must agree before they are used as the expected number
    // of extra top-level sets.
    for (const MDObjectPtr &Set : Header->AllMetadata) {
      Undefined += qmtest::IsUndefinedFixtureSet(Set->ObjectUL->GetValue());
      UnknownSets += Set->ObjectClass->Name == "Unknown";
    }
    EXPECT_EQ(UnknownSets, Undefined);
    ASSERT_EQ(Header->TopLevelMetadata.size(), 1u + Undefined) << Names(Header->TopLevelMetadata);
    EXPECT_EQ(Header->TopLevelMetadata.front()->Name, "Preface");
    EXPECT_TRUE(Header->TopLevelMetadata.front()->IsTypeOrDerived(Preface_UL));
    ASSERT_TRUE(Header->HeaderPrimer);
    // The wrapper tree of the Preface, whose primary package is the material package.
    MetadataPtr Meta = Header->BuildMetadata();
    ASSERT_TRUE(Meta);
    // The wrapper must stand on the very object in the partition and not on a second tree, hence
    // the comparison of pointers.
    EXPECT_EQ(Meta->Object.GetPtr(), Header->TopLevelMetadata.front().GetPtr());
    PackagePtr Primary = Meta->GetPrimaryPackage();
    ASSERT_TRUE(Primary);
    EXPECT_TRUE(Primary->IsA(MaterialPackage_UL));

    std::vector<std::string> Unresolved;
    size_t Resolved = 0;
    for (const MDObjectPtr &Set : Header->AllMetadata)
      ForEachItem(*Set, [&](const MDObject &Item) {
        // An optional reference without a value refers to nothing, so it counts neither as
        // resolved nor as unresolved.
        if (!IsSourceKind(Item, false) || !Item.Value) return;
        if (Item.GetLink())
          Resolved++;
        else
          Unresolved.push_back(Set->Name + "/" + Item.Name);
      });
    // A floor for the number of links: without it, a walk that found no references at all would
    // also produce an empty list of unresolved ones.
    EXPECT_GT(Resolved, RawHeader.Sets / 2);
    std::string UnresolvedText;
    for (const std::string &Text : Unresolved) UnresolvedText += Text + "; ";
    // The one reference to an undefined set is a picture descriptor's sub-descriptor.
    EXPECT_EQ(UnresolvedText, Undefined ? "CDCIEssenceDescriptor/SubDescriptor; " : "");
    // What still waits is global references only (labels, no sets), and that one.
    for (const auto &Entry : Header->UnmatchedRefs) {
      ASSERT_TRUE(Entry.second);
      // The path here runs through the batch item, so it has one part more than the set and item
      // names put together above.
      if (Undefined && Entry.second->PathName() == "CDCIEssenceDescriptor/SubDescriptors/SubDescriptor") continue;
      EXPECT_EQ(Entry.second->ObjectClass->RefType, RefGlobal) << Entry.second->PathName();
    }

    // From the footer back to the header; a file without a footer from its last partition.
    std::string Indexed;
    // A footer offset of 0 in the header pack means that the footer's place is not recorded, so
    // the starting point is taken from the raw walk.
    UInt64 Offset = RawHeader.Footer != 0 ? RawHeader.Footer : LastPartitionOf(Raw, RunIn);
    // The walk follows offsets stored in the file; the guard ends it after 100 partitions even if
    // they never lead back to 0.
    for (int Guard = 0; Guard < 100; Guard++) {
      File->Seek(static_cast<Position>(Offset));
      PartitionPtr Part = File->ReadPartition();
      ASSERT_TRUE(Part);
      const RawPartition RawPart = ParseRaw(Raw, RunIn + Offset);
      EXPECT_EQ(PackItem(Part, PartitionMetadata_IndexByteCount_UL), RawPart.IndexByteCount);
      MDObjectListPtr Segments = Part->ReadIndex();
      ASSERT_TRUE(Segments);
      EXPECT_EQ(Segments->size(), RawPart.Segments.size()) << "partition at " << Offset;
      // Only partitions that claim index bytes enter the text. A file with its one index segment
      // in the footer gives "F:1", and a partition that is neither header nor footer would appear
      // under its offset.
      if (RawPart.IndexByteCount > 0)
        Indexed += std::string(Indexed.empty() ? "" : " ") +
                   (Offset == 0 ? "H" : Offset == RawHeader.Footer ? "F" : std::to_string(Offset)) + ":" +
                   std::to_string(Segments->size());
      size_t i = 0;
      for (const MDObjectPtr &Segment : *Segments) {
        EXPECT_EQ(Segment->Name, "IndexTableSegment");
        // The sizes were compared with EXPECT, which does not stop the test, so the raw list may
        // be shorter than the library's.
        if (i >= RawPart.Segments.size()) break;
        const RawKLV &K = RawPart.Segments[i++];
        EXPECT_EQ(static_cast<size_t>(Segment->Location) + RunIn, K.Offset);
        // KeyLengthSize covers the key and the length field together, so 20 means a length field
        // of 4 bytes. Without that width the written bytes could differ from the file though the
        // value is the same.
        DataChunkPtr Written = new DataChunk();
        // With the length field as wide as the file's (GStreamer's is shorter than ffmpeg's).
        Segment->WriteKLV(Written, MDObjectPtr(), PrimerPtr(), Segment->KeyLengthSize - 16);
        const Bytes Expected(Raw.begin() + K.Offset, Raw.begin() + K.ValueOffset + K.Length);
        EXPECT_EQ(qmtest::Hex(Written->GetData(), static_cast<int>(Written->GetSize())), qmtest::Hex(Expected))
            << "segment at " << K.Offset;
      }
      // Offset 0 is the header partition, which has nothing before it. The test must come after
      // its segments were checked, since some fixtures keep their index there.
      if (Offset == 0) break;
      Offset = RawPart.Previous;
    }
    // The method at throws for a name that is not in the table, so a new fixture fails here until
    // its partitions with an index are entered.
    EXPECT_EQ(Indexed, WithIndex.at(Name));
  }
}


TEST(ULTest, EqualIgnoringVersion) {
  // Bytes are counted from 0 and byte 7 is the version. Bytes 6 and 8 are its neighbours, so a
  // comparison that skips the wrong byte or one byte too many fails; the first and last byte check
  // the ends of the range.
  struct Case {
    const char *Name;
    const char *A;
    const char *B;
    bool Equal;
  } Cases[] = {
      {"same", "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00", "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00",
       true},
      {"version byte differs", "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00",
       "06 0E 2B 34 01 01 01 FF 03 01 02 10 01 00 00 00", true},
      {"byte 6 differs", "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00",
       "06 0E 2B 34 01 01 02 02 03 01 02 10 01 00 00 00", false},
      {"byte 8 differs", "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00",
       "06 0E 2B 34 01 01 01 02 04 01 02 10 01 00 00 00", false},
      {"last byte differs", "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00",
       "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 01", false},
      {"first byte differs", "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00",
       "86 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00", false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ULPtr A = new UL(Key(C.A).data());
    ULPtr B = new UL(Key(C.B).data());
    // Asked both ways round, because the result must not depend on which label is the receiver.
    EXPECT_EQ(A->EqualIgnoringVersion(*B), C.Equal);
    EXPECT_EQ(B->EqualIgnoringVersion(*A), C.Equal);
  }
}

TEST_F(PartitionTest, ReadPartitionFromFile) {
  // The three numbers differ, so a value read from the wrong field is noticed.
  const Bytes Pack = KLV(Key(HeaderPackKey), PackValue(0x1234, 0x56, 0x789));
  // The byte 88 announces eight length bytes, here with the value 2^40, and no value follows. The
  // pack must be refused by its length alone.
  Bytes Huge = Key(HeaderPackKey);
  Append(Huge, qmtest::FromHex("88 00 00 01 00 00 00 00 00"));
  // The pack cut at 60 bytes keeps 40 bytes of its value after the 20 of key and length. The
  // header byte count occupies value bytes 32 to 39, so it is still read although the pack is
  // reported as incomplete.
  struct Case {
    const char *Name;
    Bytes File;
    bool Made;
    const char *PackName;
    bool FromFile;
    UInt64 HeaderByteCount; // -1: no item read
    const char *Messages;
  } Cases[] = {
      {"a whole pack", Pack, true, "ClosedCompleteHeader", true, 0x1234, ""},
      {"footer pack", KLV(Key(FooterPackKey), PackValue(0, 0x56)), true, "CompleteFooter", true, 0, ""},
      {"cut short", Bytes(Pack.begin(), Pack.begin() + 60), true, "ClosedCompleteHeader", true, 0x1234, "PackShort"},
      {"length of 2^32 or more", Huge, true, "ClosedCompleteHeader", false, 0, "PackTooBig"},
      {"key without length", Key(HeaderPackKey), true, "ClosedCompleteHeader", false, 0, ""},
      {"no key", Bytes(Pack.begin(), Pack.begin() + 10), false, "", false, 0, ""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    MXFFilePtr File = new MXFFile();
    ASSERT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(C.File.size()), C.File.data())));
    qmtest::DiagnosticRecorder Recorder;
    PartitionPtr Part = ReadPartitionFromFile(File);
    EXPECT_EQ(Seen(Recorder), C.Messages);
    // A partition is made as soon as there is a whole key, even if nothing after it can be read.
    // Only fewer than 16 bytes give none.
    ASSERT_EQ(static_cast<bool>(Part), C.Made);
    if (!Part) continue;
    ASSERT_TRUE(Part->Object);
    EXPECT_EQ(Part->Object->Name, C.PackName);
    // The pack object is tied to the file only if a value was read from it; with a missing or
    // refused length it stays unattached.
    EXPECT_EQ(Part->Object->File.GetPtr() == File.GetPtr(), C.FromFile);
    EXPECT_EQ(static_cast<UInt64>(Part->Object->GetInt64ByUL(PartitionMetadata_HeaderByteCount_UL)),
              C.HeaderByteCount);
    // Reading the pack reads neither sets nor primer: those wait for ReadMetadata.
    EXPECT_TRUE(Part->AllMetadata.empty());
    EXPECT_TRUE(Part->TopLevelMetadata.empty());
    EXPECT_FALSE(Part->HeaderPrimer);
    EXPECT_EQ(Part->CurrentElementPos, 0);
    EXPECT_EQ(Part->NextElementPos, 0);
  }
  // MXFFile::ReadPartition reads at the file's position.
  Bytes Two = Cat({Fill(4), Pack});
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(Two.size()), Two.data())));
  // Fill(4) takes 16 + 4 + 4 = 24 bytes, so the pack starts at 24.
  File->Seek(24);
  PartitionPtr Part = File->ReadPartition();
  ASSERT_TRUE(Part);
  EXPECT_EQ(Part->Object->Location, 24);
  EXPECT_EQ(Part->Object->GetInt64ByUL(PartitionMetadata_FooterPartition_UL), 0x789);
}

// The header metadata walk over small hand-made headers: what is added, what is top-level,
// what links to what, and which faults are reported.
TEST_F(PartitionTest, HeaderWalk) {
  // The standard header: Preface 1 refers to storage 2 and, weakly, to package 3, and storage 2
  // holds package 3 in its batch. Package 3 is thus linked twice, but leaves the top level because
  // of the strong reference in the batch.
  const Bytes P = PrimerPack();
  const Bytes Pre = PrefaceSet(1, 2, 3);
  const Bytes CS = ContentStorageSet(2, {3});
  const Bytes Pkg = PackageSet(3);
  const Bytes Plain = Cat({P, Pre, CS, Pkg});
  const char *const PlainNames = "Preface ContentStorage MaterialPackage";
  const char *const PlainLinks = "0.ContentStorage>1 0.PrimaryPackage>2 1.Package>2";
  Bytes LongPkg = Pkg; // its length claims 10 bytes more than there are
  // Byte 19 is the lowest byte of the 4-byte length field that follows the 16-byte key. The
  // package's value is 20 bytes, so the sum of 30 fits without a carry.
  LongPkg[19] = static_cast<UInt8>(LongPkg[19] + 10);
  const Bytes Tail5 = qmtest::FromHex("01 02 03 04 05");
  const UInt64 FillKLV = 16 + 4 + 10;
  struct Case {
    const char *Name;
    Bytes Header;
    Int64 FillAfterPack;
    // The return value counts the fill after the pack and what was stepped over up to the fault.
    // An unfinished length counts as the key and its first byte, 17 bytes, while a complete one
    // over the limit counts 16 + 9 = 25. The three fills between sets add 3 * 20 bytes of keys and
    // lengths and 3 + 0 + 5 bytes of values.
    UInt64 Consumed;
    const char *All;
    // A set leaves the top level when a strong reference links to it. Of two sets with one
    // identity, the first keeps it and receives the links, so the second stays at the top.
    const char *Top;
    const char *Links;
    // References still waiting for a target when the walk ends. They are not reported as a fault,
    // as the case with identity 7 shows.
    size_t Unmatched;
    const char *Messages;
  } Cases[] = {
      {"references before their targets", Plain, -1, Plain.size(), PlainNames, "Preface", PlainLinks, 0, ""},
      {"references after their targets", Cat({P, Pkg, CS, Pre}), -1, Plain.size(),
       "MaterialPackage ContentStorage Preface", "Preface", "1.Package>0 2.ContentStorage>1 2.PrimaryPackage>0", 0,
       ""},
      {"fill after the pack", Plain, 10, FillKLV + Plain.size(), PlainNames, "Preface", PlainLinks, 0, ""},
      {"fills between sets, any version byte", Cat({P, Fill(3, 0x01), Pre, Fill(0, 0x02), CS, Fill(5, 0x7F), Pkg}),
       -1, Plain.size() + 3 * 20 + 8, PlainNames, "Preface", PlainLinks, 0, ""},
      {"a second primer is a set", Cat({P, Pre, P, CS, Pkg}), -1, Plain.size() + P.size(),
       "Preface Primer ContentStorage MaterialPackage", "Preface Primer",
       "0.ContentStorage>2 0.PrimaryPackage>3 2.Package>3", 0, ""},
      // The walk goes on at the end of the primer's KLV, not where its entries end.
      {"primer with trailing bytes", Cat({PrimerPack(Tail5), Pre, CS, Pkg}), -1, Plain.size() + 5, PlainNames,
       "Preface", PlainLinks, 0, "PrimerNotWhole"},
      {"KLV longer than the bytes left", Cat({P, Pre, CS, LongPkg}), -1, Plain.size(), PlainNames, "Preface",
       PlainLinks, 0, "KLVTooLong"},
      {"two sets with one identity",
       Cat({P, PrefaceSet(1, 2), ContentStorageSet(2, {}), ContentStorageSet(2, {}), PrefaceSet(9, 0, 2)}), -1,
       P.size() + PrefaceSet(1, 2).size() + 2 * ContentStorageSet(2, {}).size() + PrefaceSet(9, 0, 2).size(),
       "Preface ContentStorage ContentStorage Preface", "Preface ContentStorage Preface",
       "0.ContentStorage>1 3.PrimaryPackage>1", 0, ""},
      {"a target that never comes", Cat({P, PrefaceSet(1, 7)}), -1, P.size() + PrefaceSet(1, 7).size(), "Preface",
       "Preface", "", 1, ""},
      {"weak reference leaves its target top-level", Cat({P, PrefaceSet(1, 0, 3), Pkg}), -1,
       P.size() + PrefaceSet(1, 0, 3).size() + Pkg.size(), "Preface MaterialPackage", "Preface MaterialPackage",
       "0.PrimaryPackage>1", 0, ""},
      {"batch of strong references, targets before and after",
       Cat({P, PackageSet(3), ContentStorageSet(2, {3, 4}), PackageSet(4), PrefaceSet(1, 2)}), -1,
       P.size() + 2 * Pkg.size() + ContentStorageSet(2, {3, 4}).size() + PrefaceSet(1, 2).size(),
       "MaterialPackage ContentStorage MaterialPackage Preface", "Preface",
       "1.Package>0 1.Package>2 3.ContentStorage>1", 0, ""},
      {"set without value", Cat({P, KLV(Key(PrefaceKey), Bytes())}), -1, P.size() + 20, "Preface", "Preface", "", 0,
       ""},
      {"fewer than 16 bytes at the end", Cat({P, PrefaceSet(1), Tail5}), -1, P.size() + PrefaceSet(1).size(),
       "Preface", "Preface", "", 0, "ShortTail"},
      {"key without length", Cat({P, PrefaceSet(1), Key(PrefaceKey)}), -1, P.size() + PrefaceSet(1).size() + 16,
       "Preface", "Preface", "", 0, "NoLength"},
      {"length cut short", Cat({P, PrefaceSet(1), Key(PrefaceKey), qmtest::FromHex("84 00")}), -1,
       P.size() + PrefaceSet(1).size() + 17, "Preface", "Preface", "", 0, "CutLength"},
      {"length over 32 bits", Cat({P, PrefaceSet(1), Key(PrefaceKey), qmtest::FromHex("88 00 00 00 01 00 00 00 00"),
                                   Tail5}),
       -1, P.size() + PrefaceSet(1).size() + 25, "Preface", "Preface", "", 0, "OverLimit"},
      // More than 8 length bytes are refused, as MXFFile::ReadBERLength refuses them.
      {"127 length bytes", Cat({P, PrefaceSet(1), Key(PrefaceKey), Bytes{0xFF}, Bytes(127, 0x01)}), -1,
       P.size() + PrefaceSet(1).size() + 17, "Preface", "Preface", "", 0, "BerTooLong"},
      {"9 length bytes", Cat({P, PrefaceSet(1), Key(PrefaceKey), Bytes{0x89}, Bytes(8, 0x00), Bytes{0x05}, Tail5}), -1,
       P.size() + PrefaceSet(1).size() + 17, "Preface", "Preface", "", 0, "BerTooLong"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    FileLayout Layout;
    Layout.Header = C.Header;
    Layout.FillAfterPack = C.FillAfterPack;
    Opened O = OpenBytes(MakeFile(Layout));
    ASSERT_TRUE(O.Header);
    // The recorder starts after the pack has been read, so it holds messages from the metadata
    // walk alone.
    qmtest::DiagnosticRecorder Recorder;
    EXPECT_EQ(O.Header->ReadMetadata(), C.Consumed);
    EXPECT_EQ(Names(O.Header->AllMetadata), C.All);
    EXPECT_EQ(Names(O.Header->TopLevelMetadata), C.Top);
    EXPECT_EQ(Links(*O.Header), C.Links);
    EXPECT_EQ(O.Header->UnmatchedRefs.size(), C.Unmatched);
    EXPECT_EQ(Seen(Recorder), C.Messages);
    ASSERT_TRUE(O.Header->HeaderPrimer);
    // Four entries remain in each case: trailing bytes add none, and a second primer is kept as a
    // set without replacing the first.
    EXPECT_EQ(O.Header->HeaderPrimer->size(), 4u);
  }
}

// Sets read from the file know where they came from; a set without value has no source.
TEST_F(PartitionTest, SetSources) {
  const Bytes P = PrimerPack();
  const Bytes Pre = PrefaceSet(1, 2, 3);
  FileLayout Layout;
  Layout.Header = Cat({P, Pre, KLV(Key(ContentStorageKey), Bytes())});
  Layout.FillAfterPack = 6;
  Opened O = OpenBytes(MakeFile(Layout));
  // The fill of 6 bytes counts with its key and length, 26 bytes in all, on top of the header
  // bytes.
  ASSERT_EQ(O.Header->ReadMetadata(), 16 + 4 + 6 + Layout.Header.size());
  ASSERT_EQ(O.Header->AllMetadata.size(), 2u);
  const MDObjectPtr &Preface = O.Header->AllMetadata.front();
  // The pack's size does not depend on the numbers in it, so PackValue(0, 0) serves to measure it:
  // 20 + 88 = 108 bytes.
  const Int64 PackSize = 16 + 4 + PackValue(0, 0).size();
  // Location is that of the set's key: 108 for the pack, 26 for the fill and 100 for the primer
  // give 234.
  EXPECT_EQ(Preface->Location, PackSize + 26 + static_cast<Int64>(P.size()));
  EXPECT_EQ(Preface->KeyLengthSize, 20u);
  EXPECT_EQ(Preface->File.GetPtr(), O.File.GetPtr());
  EXPECT_FALSE(Preface->BuiltInMemory);
  EXPECT_EQ(qmtest::Hex(Preface->ChildByUL(Preface_ContentStorage_UL)->GetValueData()->GetData(), 16),
            qmtest::Hex(Id(2)));
  const MDObjectPtr &Empty = O.Header->AllMetadata.back();
  EXPECT_EQ(Empty->Name, "ContentStorage");
  EXPECT_FALSE(Empty->File);
  EXPECT_TRUE(Empty->BuiltInMemory);
}

// A byte count of 0 reads nothing and keeps what was read; every other read starts again.
TEST_F(PartitionTest, RereadingAndEmptyCounts) {
  FileLayout Layout;
  Layout.Header = Cat({PrimerPack(), PrefaceSet(1, 2, 3), ContentStorageSet(2, {3}), PackageSet(3)});
  Opened O = OpenBytes(MakeFile(Layout));
  ASSERT_EQ(O.Header->ReadMetadata(), Layout.Header.size());
  // A second read gives the same total and the counts below do not double, so the earlier sets,
  // links and targets were dropped before reading.
  ASSERT_EQ(O.Header->ReadMetadata(), Layout.Header.size());
  EXPECT_EQ(O.Header->AllMetadata.size(), 3u);
  EXPECT_EQ(O.Header->TopLevelMetadata.size(), 1u);
  EXPECT_EQ(O.Header->RefTargets.size(), 3u);

  // The count is changed in the pack object, not in the file. ReadMetadata takes it from there and
  // returns before it clears anything.
  O.Header->Object->SetChildInt64(PartitionMetadata_HeaderByteCount_UL, 0);
  {
    qmtest::DiagnosticRecorder Recorder;
    EXPECT_EQ(O.Header->ReadMetadata(), 0u);
    EXPECT_EQ(Seen(Recorder), "");
  }
  EXPECT_EQ(O.Header->AllMetadata.size(), 3u);
  EXPECT_TRUE(O.Header->HeaderPrimer);

  // Moves to the first byte after the pack, where the header metadata starts, as ReadMetadataFrom
  // reads at the file's position.
  O.File->Seek(16 + 4 + static_cast<Position>(PackValue(0, 0).size()));
  // Unlike ReadMetadata with a count of 0, this call clears the old state before it finds that
  // there is nothing to read.
  EXPECT_EQ(O.Header->ReadMetadataFrom(O.File, 0), 0u);
  EXPECT_TRUE(O.Header->AllMetadata.empty());
  EXPECT_TRUE(O.Header->TopLevelMetadata.empty());
  EXPECT_TRUE(O.Header->RefTargets.empty());
  EXPECT_FALSE(O.Header->HeaderPrimer);
  // Without a Preface there is no package tree.
  EXPECT_FALSE(O.Header->BuildMetadata());

  // A partition made in memory has no file to read from.
  PartitionPtr Loose = new Partition(new UL(Key(HeaderPackKey).data()));
  EXPECT_EQ(Loose->Object->Name, "ClosedCompleteHeader");
  // The counts must not be 0, or both calls would return early and the missing file would go
  // unreported.
  Loose->Object->SetChildInt64(PartitionMetadata_HeaderByteCount_UL, 100);
  Loose->Object->SetChildInt64(PartitionMetadata_IndexByteCount_UL, 100);
  qmtest::DiagnosticRecorder Recorder;
  EXPECT_EQ(Loose->ReadMetadata(), 0u);
  MDObjectListPtr Segments = Loose->ReadIndex();
  // The failure is reported by a message and an empty list; the caller does not get a null
  // pointer.
  ASSERT_TRUE(Segments);
  EXPECT_TRUE(Segments->empty());
  EXPECT_EQ(Seen(Recorder), "MetaNoFile IndexNoFile");
}

// Byte counts far beyond the file: a count under 4 GiB reads what the file holds (never
// allocating the count), one of 4 GiB or more is refused, both at once.
TEST_F(PartitionTest, HostileHeaderByteCounts) {
  const Bytes Header = Cat({PrimerPack(), PrefaceSet(1, 2, 3), ContentStorageSet(2, {3}), PackageSet(3)});
  struct Case {
    const char *Name;
    UInt64 HeaderByteCount;
    bool OnDisk;
    UInt64 Consumed;
    size_t Sets;
    const char *Messages;
  } Cases[] = {
      {"2^32-1 in memory", 0xFFFFFFFFull, false, Header.size(), 3, "ShortRead"},
      {"2^32-1 on disk", 0xFFFFFFFFull, true, Header.size(), 3, "ShortRead"},
      {"2^40 in memory", 1ull << 40, false, 0, 0, "TooBig"},
      {"2^40 on disk", 1ull << 40, true, 0, 0, "TooBig"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    FileLayout Layout;
    Layout.Header = Header;
    // 2^32 - 1 stays positive as a 64-bit number, so MakeFile does not take it for the -1 that
    // means the real size.
    Layout.HeaderByteCount = static_cast<Int64>(C.HeaderByteCount);
    const Bytes FileBytes = MakeFile(Layout);
    MXFFilePtr File = new MXFFile();
    // Files on disk and in memory are tried separately, since both must stop at the end of the
    // data in the same way.
    if (C.OnDisk) {
      const std::string Path = qmtest::ScratchPath("hostile_count.mxf");
      qmtest::WriteFile(Path, FileBytes);
      ASSERT_TRUE(File->Open(Path, true));
    } else {
      ASSERT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(FileBytes.size()), FileBytes.data())));
    }
    PartitionPtr Part = File->ReadPartition();
    ASSERT_TRUE(Part);
    qmtest::DiagnosticRecorder Recorder;
    EXPECT_EQ(Part->ReadMetadata(), C.Consumed);
    EXPECT_EQ(Part->AllMetadata.size(), C.Sets);
    EXPECT_EQ(Seen(Recorder), C.Messages);
    // The layout has no fill and no index, so the header bytes are the last ones and their start
    // is the file size less their size.
    const Int64 HeaderStart = static_cast<Int64>(FileBytes.size() - Header.size());
    const std::string Expected =
        C.HeaderByteCount < (1ull << 32)
            ? "Header Metadata starting at 0x" + Int64ToHexText(HeaderStart, 8) + " should contain 0xffffffff bytes, "
                  "but only 0x" + Int64ToHexText(static_cast<Int64>(Header.size()), 8) + " could be read\n"
            : "Maximum read size on this platform is 4Gbytes - However, requested to read metadata at 0x" +
                  Int64ToHexText(HeaderStart, 8) + " which has size of 0x10000000000\n";
    // The start offset occurs in the expected text of both faults, so this picks out the message
    // and also shows that it came only once.
    EXPECT_EQ(TextsWith(Recorder, "0x" + Int64ToHexText(HeaderStart, 8)), std::vector<std::string>{Expected});
    // The next case on disk writes to the same path, so the file is closed first.
    File->Close();
  }
}

// Faults of single reference items in sets assembled in memory.
TEST_F(PartitionTest, ReferenceItemFaults) {
  // The kinds differ in what they tolerate: a global reference without a value is passed over in
  // silence, while a weak or strong one is reported. A wrong size is reported for sources and
  // targets alike, and a reported reference does not wait for a target.
  struct Case {
    const char *Name;
    const char *SetClass;
    const UL *Item;
    int Value; // 0: none, 4: four raw bytes, 16: an identity nothing carries
    const char *Messages;
    const char *Text; // the formatted message, when one is expected
    bool Waits;       // in UnmatchedRefs afterwards
  } Cases[] = {
      {"global without value", "Sequence", &StructuralComponent_DataDefinition_UL, 0, "", "", false},
      {"global of 4 bytes", "Sequence", &StructuralComponent_DataDefinition_UL, 4, "GlobalSize",
       "Metadata Object \"Sequence/DataDefinition\" should be a global reference (a UL or UUID), but has size 4\n",
       false},
      {"global label with no set", "Sequence", &StructuralComponent_DataDefinition_UL, 16, "", "", true},
      {"weak without value", "Preface", &Preface_PrimaryPackage_UL, 0, "SourceNoValue",
       "Metadata Object \"Preface/PrimaryPackage\" should be a reference source (a UUID), but has no valid value\n",
       false},
      {"strong without value", "Preface", &Preface_ContentStorage_UL, 0, "SourceNoValue",
       "Metadata Object \"Preface/ContentStorage\" should be a reference source (a UUID), but has no valid value\n",
       false},
      {"strong of 4 bytes", "Preface", &Preface_ContentStorage_UL, 4, "SourceSize",
       "Metadata Object \"Preface/ContentStorage\" should be a reference source (a UUID), but has size 4\n", false},
      {"target of 4 bytes", "Preface", &InterchangeObject_InstanceUID_UL, 4, "TargetSize",
       "Metadata Object \"Preface/InstanceUID\" should be a reference target (a UUID), but has size 4\n", false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new partition for each case, so that the sizes checked below start from 0.
    PartitionPtr Part = new Partition(new UL(Key(HeaderPackKey).data()));
    MDObjectPtr Set = NewSet(C.SetClass);
    MDObjectPtr Item = AddItem(Set, *C.Item);
    if (C.Value == 0) Item->Value = nullptr;
    if (C.Value == 4) SetRawBytes(Item, Bytes{1, 2, 3, 4});
    if (C.Value == 16) SetBytes(Item, Id(77));
    qmtest::DiagnosticRecorder Recorder;
    // Adding the set is what examines its items, so the item must have its faulty value before
    // this call.
    Part->AddMetadata(Set);
    EXPECT_EQ(Seen(Recorder), C.Messages);
    if (*C.Text) {
      EXPECT_EQ(TextsWith(Recorder, "Metadata Object"), std::vector<std::string>{C.Text});
    }
    EXPECT_FALSE(Item->GetLink());
    EXPECT_EQ(Part->UnmatchedRefs.size(), C.Waits ? 1u : 0u);
    // Holds for the InstanceUID of 4 bytes too: an identity of the wrong size is reported and not
    // registered, so nothing can link to it.
    EXPECT_EQ(Part->RefTargets.size(), 0u);
    // A faulty item does not keep its set out of the partition.
    EXPECT_EQ(Names(Part->TopLevelMetadata), C.SetClass);
  }
}

// A source that waits twice (its set linked twice) is linked by the first match; the second
// finds it linked, reports it and links it again.
TEST_F(PartitionTest, WaitingReferenceLinkedTwice) {
  PartitionPtr Part = new Partition(new UL(Key(HeaderPackKey).data()));
  MDObjectPtr Source = NewSet("Preface");
  MDObjectPtr Ref = AddItem(Source, Preface_ContentStorage_UL);
  SetBytes(Ref, Id(5));
  Part->AddMetadata(Source);
  // AddMetadata has already put the reference in the waiting list; linking the same set again puts
  // it there a second time.
  Part->LinkChildRefs(Source);
  ASSERT_EQ(Part->UnmatchedRefs.size(), 2u);
  MDObjectPtr Target = NewSet("ContentStorage");
  // The identity has to be in place before the target is added, because adding is when waiting
  // references are matched against it.
  SetBytes(AddItem(Target, InterchangeObject_InstanceUID_UL), Id(5));
  qmtest::DiagnosticRecorder Recorder;
  Part->AddMetadata(Target);
  EXPECT_EQ(Seen(Recorder), "Relinked");
  EXPECT_EQ(Ref->GetLink().GetPtr(), Target.GetPtr());
  // Both entries are taken out, the one that was already linked as well, so no stale reference is
  // left to match a later set.
  EXPECT_TRUE(Part->UnmatchedRefs.empty());
  EXPECT_EQ(Names(Part->TopLevelMetadata), "Preface");
}

// Sets linked in memory before they are added: the strong links are followed (a set reached
// twice is added once), the weak ones are not, and references nested deeper than a batch in a
// set are reported and not followed.
TEST_F(PartitionTest, SetsLinkedInMemory) {
  PartitionPtr Part = new Partition(new UL(Key(HeaderPackKey).data()));
  MDObjectPtr Preface = NewSet("Preface");
  MDObjectPtr Storage = NewSet("ContentStorage");
  MDObjectPtr First = NewSet("MaterialPackage");
  MDObjectPtr Second = NewSet("SourcePackage");
  MDObjectPtr Hidden = NewSet("Identification");
  // The link is set directly and no identity is stored. AddMetadata must accept such items as
  // resolved and not report them for having no value.
  AddItem(Preface, Preface_ContentStorage_UL)->LinkedObject = Storage;
  // The primary package is a weak reference. Second gets into the partition through the batch
  // below and not through this link, which is why it comes after First in AllMetadata.
  AddItem(Preface, Preface_PrimaryPackage_UL)->LinkedObject = Second;
  MDObjectPtr Packages = AddItem(Storage, ContentStorage_Packages_UL);
  // First is linked twice on purpose: it must be added once, while both links remain.
  AddElement(Packages)->LinkedObject = First;
  AddElement(Packages)->LinkedObject = Second;
  AddElement(Packages)->LinkedObject = First;
  // Preface/Identifications/Version/ContentStorage: one level too deep.
  MDObjectPtr Version = new MDObject(Preface_Version_UL);
  MDObjectPtr Identifications = AddItem(Preface, Preface_Identifications_UL);
  Version->ParentObject = Identifications;
  Identifications->AppendChild(Version);
  MDObjectPtr Deep = new MDObject(MDOType::FindByUL(Preface_ContentStorage_UL));
  Deep->ParentObject = Version;
  Version->AppendChild(Deep);
  // Hidden hangs below the level at which AddMetadata stops, so it is not added to the partition.
  Deep->LinkedObject = Hidden;

  qmtest::DiagnosticRecorder Recorder;
  Part->AddMetadata(Preface);
  EXPECT_EQ(Names(Part->AllMetadata), "Preface ContentStorage MaterialPackage SourcePackage");
  EXPECT_EQ(Names(Part->TopLevelMetadata), "Preface");
  EXPECT_EQ(Seen(Recorder), "TooDeep");
  EXPECT_EQ(TextsWith(Recorder, "nesting"),
            std::vector<std::string>{"Internal error for object Preface/Identifications/Version - Cannot process "
                                     "nesting > 2 in AddMetadata()\n"});
  // The "?" is the link to Hidden: Links looks at items of any depth and finds it, but its target
  // is not in AllMetadata. Set 1 shows 1.Package>2 twice because First stands twice in the batch.
  EXPECT_EQ(Links(*Part), "0.ContentStorage>1 0.PrimaryPackage>3 0.ContentStorage>? 1.Package>2 1.Package>3 "
                          "1.Package>2");
}

// A watcher does not keep its set alive and turns false once the set is freed: "101" means that
// the second of three sets is gone.
std::string Watch(const std::vector<MDObjectParent> &Watchers) {
  std::string Out;
  for (const MDObjectParent &W : Watchers) Out += W ? "1" : "0";
  return Out;
}

// A set that references itself and a cycle of three, read from a file and assembled in
// memory: the walk ends, every link is made, and releasing the partition frees every set.
TEST_F(PartitionTest, ReferenceCycles) {
  struct Case {
    const char *Name;
    std::vector<UInt32> Next; // set i strongly references set Next[i]
    const char *ReadTop;
    const char *ReadLinks;
    const char *BuiltTop;
    const char *BuiltAll;
  } Cases[] = {
      {"set referencing itself", {0}, "", "0.ContentStorage>0", "Preface", "Preface"},
      {"cycle of three", {1, 2, 0}, "", "0.ContentStorage>1 1.ContentStorage>2 2.ContentStorage>0", "Preface",
       "Preface Preface Preface"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Declared outside the inner blocks, so the watchers outlive the partition and can be read
    // after it has been released.
    std::vector<MDObjectParent> Watchers;
    {
      // Identities are the index plus 1, because PrefaceSet treats a reference to 0 as none. For
      // Next = {1, 2, 0}, set 1 refers to 2, set 2 to 3 and set 3 back to 1.
      std::vector<Bytes> Sets{PrimerPack()};
      for (size_t i = 0; i < C.Next.size(); i++)
        Sets.push_back(PrefaceSet(static_cast<UInt32>(i + 1), C.Next[i] + 1));
      FileLayout Layout;
      Layout.Header = Cat(Sets);
      Opened O = OpenBytes(MakeFile(Layout));
      EXPECT_EQ(O.Header->ReadMetadata(), Layout.Header.size());
      EXPECT_EQ(O.Header->AllMetadata.size(), C.Next.size());
      // In a cycle each set is the target of a strong reference, so none is left at the top level.
      // Sets assembled in memory differ: the one passed to AddMetadata stays there.
      EXPECT_EQ(Names(O.Header->TopLevelMetadata), C.ReadTop);
      EXPECT_EQ(Links(*O.Header), C.ReadLinks);
      for (const MDObjectPtr &Set : O.Header->AllMetadata) Watchers.emplace_back(Set);
      EXPECT_EQ(Watch(Watchers), std::string(C.Next.size(), '1'));
    }
    // The strong links in the cycle must not keep the sets alive among themselves once the
    // partition is gone.
    EXPECT_EQ(Watch(Watchers), std::string(C.Next.size(), '0'));

    Watchers.clear();
    {
      PartitionPtr Part = new Partition(new UL(Key(HeaderPackKey).data()));
      std::vector<MDObjectPtr> Sets;
      // All sets are made before the first link, since a cycle needs links to sets with a higher
      // index as well as back to the first.
      for (size_t i = 0; i < C.Next.size(); i++) Sets.push_back(NewSet("Preface"));
      for (size_t i = 0; i < C.Next.size(); i++)
        AddItem(Sets[i], Preface_ContentStorage_UL)->LinkedObject = Sets[C.Next[i]];
      // Just the first set is added; the others are reached through the links.
      Part->AddMetadata(Sets.front());
      EXPECT_EQ(Names(Part->AllMetadata), C.BuiltAll);
      EXPECT_EQ(Names(Part->TopLevelMetadata), C.BuiltTop);
      for (const MDObjectPtr &Set : Sets) Watchers.emplace_back(Set);
    }
    EXPECT_EQ(Watch(Watchers), std::string(C.Next.size(), '0'));
  }
}

// Reference items of classes made here, with a plain 16-byte value: a hundred thousand of the
// dictionary's identity items cost more to make than the partition spends on them.
MDObjectPtr CheapItem(Int32 Kind) {
  // The type and the classes are static, so they are made once and shared by all items. A class
  // per kind is enough, because items differ only in their values and links.
  static MDTypePtr Identity = qmtest::MakeBasic("PartitionTestIdentity", 16);
  static std::map<Int32, MDOTypePtr> Classes;
  // A reference to the map's entry, so the class made below is stored in it and found by the next
  // call.
  MDOTypePtr &Class = Classes[Kind];
  if (!Class) {
    Class = new MDOType(ContainerItem, "", Kind == RefTarget ? "Self" : "Next", "", Identity, FormatNone, FormatNone,
                        16, 16, 0);
    Class->TypeUL = qmtest::NewTestLabel();
    // This field decides how the partition treats the item: as an identity to register, or as a
    // reference to follow.
    Class->RefType = Kind;
  }
  return new MDObject(Class);
}

MDObjectPtr AddCheapItem(const MDObjectPtr &Owner, Int32 Kind, UInt32 Identity) {
  MDObjectPtr Item = CheapItem(Kind);
  Item->ParentObject = Owner;
  Owner->AppendChild(Item);
  // The value is set last, on an item that is already in its set. Id gives the same 16 bytes for a
  // target and for a reference with the same number.
  SetBytes(Item, Id(Identity));
  return Item;
}

// A hundred thousand sets, each strongly referencing the next, added through the first one:
// no recursion on the call stack while adding or while releasing, and no scan of the
// top-level list for each set taken out of it. Ten times the sets cost about ten times as much
// (a scan per removal would cost a hundred times), whatever the machine's speed.
TEST_F(PartitionTest, LongChainInMemory) {
  auto Chain = [&](size_t Count) {
    // Watches the far end of the chain, the set that is reached last, to see that the release gets
    // all the way down.
    MDObjectParent Last;
    PartitionPtr Part = new Partition(new UL(Key(HeaderPackKey).data()));
    std::chrono::steady_clock::time_point Start;
    {
      std::vector<MDObjectPtr> Sets;
      Sets.reserve(Count);
      for (size_t i = 0; i < Count; i++) Sets.push_back(NewSet("Sequence"));
      // The last set gets no reference, so the chain has Count - 1 links and ends.
      for (size_t i = 0; i + 1 < Count; i++) {
        MDObjectPtr Next = CheapItem(RefStrong);
        Sets[i]->AppendChild(Next);
        Next->LinkedObject = Sets[i + 1];
      }
      Last = Sets.back();
      // Timing starts after the sets have been made and runs until the partition has been
      // released. The cost of building the chain would hide what is being measured.
      Start = std::chrono::steady_clock::now();
      Part->AddMetadata(Sets.front());
      EXPECT_EQ(Part->AllMetadata.size(), Count);
      EXPECT_EQ(Part->TopLevelMetadata.size(), 1u);
      EXPECT_EQ(Part->TopLevelMetadata.front().GetPtr(), Sets.front().GetPtr());
      EXPECT_EQ(Part->AllMetadata.back().GetPtr(), Sets.back().GetPtr());
    }
    // The vector of sets is gone here, so the last set lives through the partition alone.
    EXPECT_TRUE(Last);
    Part = nullptr;
    EXPECT_FALSE(Last);
    return MillisecondsSince(Start);
  };
  const double Small = Chain(10000);
  const double Large = Chain(100000);
  // Linear cost gives a factor of 10 and a scan per set about 100; 30 lies between them, and the
  // 200 ms cover noise in short runs. If Small is 20 ms the limit is 800 ms: linear cost takes
  // about 200 ms, quadratic about 2000.
  EXPECT_LT(Large, 30 * Small + 200.0) << Small << " ms, then " << Large << " ms";
}

// A hundred thousand top-level sets, then references to all but each tenth of them, from the
// last back: every link takes its target out of the top-level list in constant time, and the
// sets that stay keep the order they came in. Ten times the sets cost about ten times as much
// (a scan per removal would cost a hundred times), whatever the machine's speed.
TEST_F(PartitionTest, ManyTopLevelRemovals) {
  auto Removals = [&](UInt32 Count) {
    PartitionPtr Part = new Partition(new UL(Key(HeaderPackKey).data()));
    std::vector<MDObjectPtr> Packages;
    for (UInt32 i = 0; i < Count; i++) {
      Packages.push_back(NewSet("MaterialPackage"));
      AddCheapItem(Packages.back(), RefTarget, i);
    }
    MDObjectPtr Storage = NewSet("ContentStorage");
    MDObjectPtr Batch = AddItem(Storage, ContentStorage_Packages_UL);
    // Testing before the decrement lets an unsigned index run down to 0 without wrapping: for
    // Count = 10 it takes the values 9 to 0. Those divisible by 10 get no reference and stay at
    // the top level.
    for (UInt32 i = Count; i-- > 0;)
      if (i % 10 != 0) AddCheapItem(Batch, RefStrong, i);

    const auto Start = std::chrono::steady_clock::now();
    // The packages are added first, so they all enter the top-level list. Adding Storage then
    // resolves the whole batch and takes out nine tenths of them.
    for (const MDObjectPtr &Package : Packages) Part->AddMetadata(Package);
    EXPECT_EQ(Part->TopLevelMetadata.size(), Count);
    Part->AddMetadata(Storage);
    const double Elapsed = MillisecondsSince(Start);

    // For 10000 packages, 1000 remain, and Storage itself makes 1001.
    EXPECT_EQ(Part->TopLevelMetadata.size(), Count / 10 + 1);
    UInt32 Expected = 0;
    for (const MDObjectPtr &Set : Part->TopLevelMetadata) {
      // Storage was added last and is no package, so the comparison ends when it is reached.
      if (Set == Storage) break;
      EXPECT_EQ(Set.GetPtr(), Packages[Expected].GetPtr());
      Expected += 10;
    }
    // The loop steps by 10 for each package that stayed, so arriving at Count shows that none was
    // missing at the end.
    EXPECT_EQ(Expected, Count);
    EXPECT_EQ(Part->TopLevelMetadata.back().GetPtr(), Storage.GetPtr());
    EXPECT_EQ(Part->AllMetadata.size(), Count + 1);
    EXPECT_TRUE(Part->UnmatchedRefs.empty());
    // The batch was filled downwards, so its last element refers to package 1, the lowest number
    // not divisible by 10.
    EXPECT_EQ(Batch->Children.back().second->GetLink().GetPtr(), Packages[1].GetPtr());
    return Elapsed;
  };
  const double Small = Removals(10000);
  const double Large = Removals(100000);
  EXPECT_LT(Large, 30 * Small + 200.0) << Small << " ms, then " << Large << " ms";
}

// A chain read from a file, each set referencing the one before it: each link is made at once
// and takes its target out of the top-level list; the whole chain is freed with the partition.
TEST_F(PartitionTest, ChainReadFromFile) {
  const UInt32 Count = 2000;
  Bytes Header = PrimerPack();
  // Set i + 1 refers to set i. For i = 0 the reference is 0 and PrefaceSet leaves it out, so the
  // first set starts the chain without one.
  for (UInt32 i = 0; i < Count; i++) Append(Header, PrefaceSet(i + 1, i));
  FileLayout Layout;
  Layout.Header = Header;
  MDObjectParent First;
  {
    Opened O = OpenBytes(MakeFile(Layout));
    EXPECT_EQ(O.Header->ReadMetadata(), Header.size());
    ASSERT_EQ(O.Header->AllMetadata.size(), Count);
    // Each set takes the one before it off the top level when it is read, which leaves the last
    // set there.
    ASSERT_EQ(O.Header->TopLevelMetadata.size(), 1u);
    EXPECT_EQ(O.Header->TopLevelMetadata.front().GetPtr(), O.Header->AllMetadata.back().GetPtr());
    EXPECT_TRUE(O.Header->UnmatchedRefs.empty());
    MDObjectPtr Second = *std::next(O.Header->AllMetadata.begin());
    EXPECT_EQ(Second->ChildByUL(Preface_ContentStorage_UL)->GetLink().GetPtr(),
              O.Header->AllMetadata.front().GetPtr());
    First = O.Header->AllMetadata.front();
  }
  // First is a watcher like those in ReferenceCycles. The first set is the deepest in the chain,
  // so its release shows that the whole chain was let go.
  EXPECT_FALSE(First);
}

Bytes Segment(UInt64 StartPosition) {
  Bytes Rate, Pos, Dur, Unit, Index, Body;
  AppendBE(Rate, 25, 4);
  AppendBE(Rate, 1, 4);
  AppendBE(Pos, StartPosition, 8);
  // The duration of 10 makes Segment(0) and Segment(10) follow each other without a gap. A segment
  // takes 20 + 6 * 4 + 36 = 80 bytes.
  AppendBE(Dur, 10, 8);
  AppendBE(Unit, 0, 4);
  AppendBE(Index, 1, 4);
  AppendBE(Body, 1, 4);
  return KLV(Key(IndexSegmentKey), Cat({Local(0x3F0B, Rate), Local(0x3F0C, Pos), Local(0x3F0D, Dur),
                                        Local(0x3F05, Unit), Local(0x3F06, Index), Local(0x3F07, Body)}));
}

TEST_F(PartitionTest, IndexSegments) {
  // The header has a set of its own, so that ReadIndex has something to pass over before it
  // reaches the segments.
  const Bytes Header = Cat({PrimerPack(), PrefaceSet(1)});
  const Bytes Two = Cat({Segment(0), Segment(10)});
  struct Case {
    const char *Name;
    Bytes Header;
    Bytes Index;
    Int64 FillAfterPack;
    // The count decides where a segment may start, not where it must end: with 80 + 5 bytes the
    // second segment starts at 80 and is read whole. A count of 0 reads nothing even though
    // segments are there. A count 100 bytes too long yields both segments and then a read error.
    Int64 IndexByteCount; // -1: the index bytes
    const char *Starts;   // IndexStartPosition of each segment read
    const char *Messages;
  } Cases[] = {
      {"after the header", Header, Two, -1, -1, "0 10", ""},
      {"fill after the pack", Header, Two, 7, -1, "0 10", ""},
      {"no header metadata", Bytes(), Two, -1, -1, "0 10", ""},
      {"fill between segments", Header, Cat({Segment(0), Fill(4, 0x02), Segment(10)}), -1, -1, "0 10", ""},
      {"IndexByteCount 0", Header, Two, -1, 0, "", ""},
      {"a set among the segments", Header, Cat({Segment(0), PrefaceSet(2), Segment(10)}), -1, -1, "0", "NotASegment"},
      {"count ends inside a segment", Header, Two, -1, static_cast<Int64>(Segment(0).size() + 5), "0 10", ""},
      {"count beyond the file", Header, Two, -1, static_cast<Int64>(Two.size() + 100), "0 10", "IndexReadError"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    FileLayout Layout;
    Layout.Header = C.Header;
    Layout.Index = C.Index;
    Layout.FillAfterPack = C.FillAfterPack;
    Layout.IndexByteCount = C.IndexByteCount;
    Opened O = OpenBytes(MakeFile(Layout));
    qmtest::DiagnosticRecorder Recorder;
    // ReadMetadata has not been called, so ReadIndex must find the index bytes from the counts in
    // the pack and the size of the fill. A set that is no segment ends the reading, so in that
    // case the second segment is not returned.
    MDObjectListPtr Segments = O.Header->ReadIndex();
    ASSERT_TRUE(Segments);
    std::string Starts;
    for (const MDObjectPtr &S : *Segments)
      Starts += (Starts.empty() ? "" : " ") +
                std::to_string(S->GetInt64ByUL(IndexTableSegmentBase_IndexStartPosition_UL, -1));
    EXPECT_EQ(Starts, C.Starts);
    EXPECT_EQ(Seen(Recorder), C.Messages);
    // The partition keeps no index state.
    EXPECT_TRUE(O.Header->AllMetadata.empty());
    // A second call reads again and returns another list; a caller may change the first without
    // affecting it.
    EXPECT_NE(O.Header->ReadIndex().GetPtr(), Segments.GetPtr());
  }
}

} // namespace
