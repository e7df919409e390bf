// Opens an MXF file the way the demultiplexer does and walks every essence element: partitions,
// header metadata and its package tree, index tables, then the cursor of every partition.
// Prints the time of the open alone, of the whole open-and-walk, and the peak memory.
#include "core/dictionary.h"
#include "file/indextable.h"
#include "file/klvobject.h"
#include "file/metadata.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "builtin_labels.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <vector>

#include <sys/resource.h>

using namespace mxfcore;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.mxf\n", argv[0]);
    return 2;
  }
  InstallDictionaryTables(BuiltInDictionary, DefaultSymbolSpace());
  using Clock = std::chrono::steady_clock;
  // The clock starts after the dictionary is installed, so that cost is in neither printed time.
  const Clock::time_point Start = Clock::now();

  MXFFilePtr File = new MXFFile();
  if (!File->Open(argv[1], true)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  // Has to come before the loop over FileRIP below, which finds the partitions through its
  // entries.
  File->EnsureRIP(0x100000);
  PartitionPtr Header = File->ReadMetadataPartition(0x100000);
  // Both stay 0 and Meta stays null if no header partition is found; the program still goes on and
  // prints primary_package=no.
  UInt64 MetadataBytes = 0, IndexBytes = 0;
  MetadataPtr Meta;
  if (Header) {
    MetadataBytes = Header->ReadMetadata();
    Meta = Header->BuildMetadata();
  }
  std::vector<PartitionPtr> Partitions;
  std::map<UInt32, IndexTablePtr> Tables;
  for (auto &Entry : File->FileRIP) {
    File->Seek(Entry.first);
    PartitionPtr Part = File->ReadPartition();
    if (!Part) continue;
    // The size the partition states for its index, added before ReadIndex and whatever that finds.
    IndexBytes += static_cast<UInt64>(Part->GetInt64(PartitionMetadata_IndexByteCount_UL));
    MDObjectListPtr Segments = Part->ReadIndex();
    for (const MDObjectPtr &Segment : *Segments) {
      UInt32 IndexSID = Segment->GetUIntByUL(IndexTableSegmentBase_IndexSID_UL);
      // A reference to the map's slot, so the new table assigned below is stored in the map.
      // Segments with the same IndexSID share a table even across partitions: the values 1, 1 and
      // 2 make two tables.
      IndexTablePtr &Table = Tables[IndexSID];
      if (!Table) Table = new IndexTable();
      Table->AddSegmentFromObject(Segment);
    }
    // Kept so that the walk can use the partitions already read; an entry that gave no partition
    // was skipped above.
    Partitions.push_back(Part);
  }
  const Clock::time_point Opened = Clock::now();

  UInt64 Elements = 0, EssenceBytes = 0;
  for (const PartitionPtr &Part : Partitions) {
    if (!Part->StartElements()) continue;
    // A null element ends the partition's walk, and the outer loop goes on to the next partition.
    for (KLVObjectPtr Element = Part->NextElement(); Element; Element = Part->NextElement()) {
      Elements++;
      EssenceBytes += static_cast<UInt64>(Element->GetLength());
    }
  }
  const Clock::time_point Walked = Clock::now();

  // The peak covers the whole process up to here, including the dictionary and the walk, not the
  // open alone. Linux gives ru_maxrss in KiB.
  struct rusage Usage;
  getrusage(RUSAGE_SELF, &Usage);
  auto Ms = [](Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); };
  std::printf("partitions=%zu elements=%" PRIu64 " essence_bytes=%" PRIu64 " primary_package=%s\n",
              Partitions.size(), Elements, EssenceBytes, Meta && Meta->GetPrimaryPackage() ? "yes" : "no");
  std::printf("header_metadata_bytes=%" PRIu64 " index_bytes=%" PRIu64 "\n", MetadataBytes, IndexBytes);
  // Both times count from Start, so the second contains the first: an open of 120 ms and a walk of
  // 80 ms print 120.0 and 200.0.
  std::printf("open_ms=%.1f open_and_walk_ms=%.1f peak_rss_kib=%ld\n", Ms(Opened - Start), Ms(Walked - Start),
              static_cast<long>(Usage.ru_maxrss));
  return 0;
}
