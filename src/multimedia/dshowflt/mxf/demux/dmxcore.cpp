/*
 * Reads the structure of an MXF file and owns what is found, together with the input and output
 * pins. ReadFileStructure loads the metadata first, then records where each partition's essence
 * lies, and from those records gathers the index tables. It needs the File of the input pin to be
 * set. The Release methods undo this and are also what the destructor relies on.
 */
#include "dmxcore.h"

#include "inputpin.h"
#include "metaobjects.h"
#include "outputpin.h"

#include "core/helper.h"
#include "core/keys.h"
#include "file/rational.h"

#include "builtin_labels.h"

#include <new>

using namespace mxfcore;

namespace {

// The random index and the metadata partition are searched for in the last 1 MiB.
const UInt64 MaxScan = 0x100000;

// A header, body or footer pack whose value was read.
bool IsReadablePack(const PartitionPtr &Part) {
  // The pack's children are filled from its value, so an empty list marks a pack that could not be
  // interpreted even though its key is right.
  if (!Part || !Part->Object || !Part->Object->ObjectUL) return false;
  const UInt8 *Key = Part->Object->ObjectUL->GetValue();
  return IsPartitionPackKey(Key) && !Part->Object->Children.empty();
}

} // namespace

CQMMxfDmxCore::CQMMxfDmxCore(IDemuxSourceSink *Owner) : OwnerSource(Owner) {
  MetaTracks = new CQMMxfDmxMetaTracks();
  if (MetaTracks) MetaTracks->AddRef();
  // A failed allocation leaves InputPin null, which is why the methods that need its File test the
  // pin first.
  InputPin = new (std::nothrow) CQMMxfDmxInputPin(this);
}

CQMMxfDmxCore::~CQMMxfDmxCore() {
  // Pins and file state go before InputPin, through which the file is reached.
  ReleaseOutputPins();
  ReleaseFileState();
  delete InputPin;
  if (MetaTracks) MetaTracks->Release();
}

LONG CQMMxfDmxCore::GetPinCount() { return static_cast<LONG>(OutputPins.size()); }

// Gives the pin without adding a reference; an index out of range gives null.
CQMMxfDmxOutputPin *CQMMxfDmxCore::GetPin(LONG Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= OutputPins.size()) return nullptr;
  return OutputPins[static_cast<size_t>(Index)];
}

HRESULT CQMMxfDmxCore::ReadFileStructure() {
  MXFFilePtr File = InputPin ? InputPin->File : MXFFilePtr();
  if (!File) return E_FAIL;
  // This comes first because ScanPartitions walks the file's random index.
  File->EnsureRIP(MaxScan);
  MetadataPartition = File->ReadMetadataPartition(MaxScan);
  if (!MetadataPartition) {
    // With no metadata partition found near the end, the partition at the start of the file is
    // used instead.
    File->Seek(0);
    MetadataPartition = File->ReadPartition();
  }
  if (MetadataPartition) {
    MetadataPartition->ReadMetadata();
    FileMetadata = MetadataPartition->BuildMetadata();
  }
  if (!FileMetadata) return E_FAIL;
  HRESULT Result = ScanPartitions(Partitions);
  if (FAILED(Result)) return Result;
  return BuildIndexTables(Partitions, IndexTables);
}

// Works in two passes, since the size of a partition's essence depends on where the next readable
// partition starts.
HRESULT CQMMxfDmxCore::ScanPartitions(PartitionList &List) {
  List.clear();
  MXFFilePtr File = InputPin ? InputPin->File : MXFFilePtr();
  if (!File) return S_OK;
  // An entry where no partition pack can be read is passed over: its offset is no partition
  // start, so the essence of the partition before it runs on to the next one that is.
  std::vector<Position> Starts;
  for (const auto &Entry : File->FileRIP) {
    if (File->Seek(Entry.first) != 0) continue;
    PartitionDataPtr Record = new PartitionData();
    Record->ThePartition = ReadPartitionFromFile(File);
    if (!IsReadablePack(Record->ThePartition)) continue;
    // Moves past what precedes the essence, so that Tell gives the offset of its first byte.
    Record->ThePartition->SeekEssence();
    Record->EssenceOffset = File->Tell();
    List.push_back(Record);
    // Starts gets an entry only together with List, so the same index means the same partition in
    // both.
    Starts.push_back(Entry.first);
  }
  Position FileEnd = -1;
  if (!List.empty() && File->SeekEnd() == 0) FileEnd = File->Tell();
  for (size_t i = 0; i < List.size(); i++) {
    // With essence from offset 400 and the next partition at 1000, the size is 600. The last
    // partition runs to the end of the file; if that is unknown (-1) or the difference is not
    // positive, the size is 0.
    const Position End = i + 1 < List.size() ? Starts[i + 1] : FileEnd;
    const Int64 Size = End - List[i]->EssenceOffset;
    List[i]->EssenceSize = End >= 0 && Size > 0 ? Size : 0;
  }
  return S_OK;
}

HRESULT CQMMxfDmxCore::BuildIndexTables(const PartitionList &List, IndexTableMap &Tables) {
  Tables.clear();
  for (const PartitionDataPtr &Record : List) {
    MDObjectListPtr Segments = Record->ThePartition->ReadIndex();
    if (Segments->empty()) continue;
    const MDObjectPtr &First = Segments->front();
    // Tables are told apart by index stream and body stream together, so segments from several
    // partitions with the same pair collect in one table.
    const std::pair<UInt32, UInt32> Key(First->GetUIntByUL(IndexTableSegmentBase_IndexSID_UL),
                                        First->GetUIntByUL(IndexTableSegmentBase_BodySID_UL));
    // A reference into the map: a new key starts as a null entry, and the assignment below fills
    // it in place. The edit rate comes from the first segment that creates the table.
    IndexTablePtr &Table = Tables[Key];
    if (!Table) {
      Table = new IndexTable();
      // The parts as signed, as the table keeps them.
      const Rational Rate = ReadRational(First, IndexTableSegmentBase_IndexEditRate_UL, {0, 0});
      Table->EditRate.Numerator = static_cast<Int32>(Rate.Numerator);
      Table->EditRate.Denominator = static_cast<Int32>(Rate.Denominator);
    }
    // Every segment of the partition goes into the table of its first one.
    for (const MDObjectPtr &Segment : *Segments) Table->AddSegmentFromObject(Segment);
  }
  return S_OK;
}

// Drops everything read from the file but leaves the pins and the MetaTracks object itself, which
// is only emptied.
void CQMMxfDmxCore::ReleaseFileState() {
  PackageTracks.clear();
  BodyEssence.clear();
  IndexTables.clear();
  Partitions.clear();
  FileMetadata = nullptr;
  MetadataPartition = nullptr;
  if (MetaTracks) MetaTracks->Clear();
}

void CQMMxfDmxCore::ReleaseOutputPins() {
  // The lock covers the releases, the clearing of the list and the reset of the times, so a thread
  // holding ProcessLock never sees a released pin in the list.
  ScopedLock Hold(&ProcessLock);
  for (CQMMxfDmxOutputPin *Pin : OutputPins) Pin->Release();
  OutputPins.clear();
  FileStart = FileEnd = FileDuration = CurrentPosition = StopPosition = 0;
}
