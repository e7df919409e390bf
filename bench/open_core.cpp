// The demultiplexer's open: a core connected to the file through a reader (file structure and
// track build), timed once, with the header-metadata and index bytes that bound its memory.
#include "core/dictionary.h"
#include "dmxcore.h"
#include "inputpin.h"

#include "builtin_labels.h"

#include "benchheap.h"
#include "benchreader.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.mxf\n", argv[0]);
    return 2;
  }
  mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
  const int Fd = open(argv[1], O_RDONLY);
  if (Fd < 0) return 1;
  FileReader Reader(Fd);
  // Taken after the dictionary is installed, so its memory is in neither figure. If 5 MB are in
  // use here and the peak reaches 9 MB, Peak becomes 4 MB.
  const size_t Before = benchheap::Mark();

  using Clock = std::chrono::steady_clock;
  const Clock::time_point Start = Clock::now();
  CQMMxfDmxCore *Core = new CQMMxfDmxCore(nullptr);
  const HRESULT Result = Core->GetInputPin()->Connect(&Reader);
  const Clock::time_point Opened = Clock::now();
  // Read before the sums and the printing below, whose own allocations would otherwise count.
  const size_t Peak = benchheap::Peak - Before, Kept = benchheap::Now - Before;

  mxfcore::UInt64 HeaderBytes = 0, IndexBytes = 0;
  // Adds the byte counts each partition states, so header metadata repeated in three partitions
  // counts three times.
  for (const PartitionDataPtr &Record : Core->Partitions) {
    HeaderBytes += static_cast<mxfcore::UInt64>(Record->ThePartition->GetInt64(mxfcore::PartitionMetadata_HeaderByteCount_UL));
    IndexBytes += static_cast<mxfcore::UInt64>(Record->ThePartition->GetInt64(mxfcore::PartitionMetadata_IndexByteCount_UL));
  }
  std::printf("result=0x%08x partitions=%zu index_tables=%zu package_tracks=%zu reads=%ld\n",
              static_cast<unsigned>(Result), Core->Partitions.size(), Core->IndexTables.size(),
              Core->PackageTracks.size(), Reader.Reads);
  std::printf("header_metadata_bytes=%" PRIu64 " index_bytes=%" PRIu64 " open_ms=%.1f heap_peak=%zu heap_kept=%zu "
              "peak_per_byte=%.2f\n",
              HeaderBytes, IndexBytes, std::chrono::duration<double, std::milli>(Opened - Start).count(), Peak, Kept,
              static_cast<double>(Peak) / static_cast<double>(HeaderBytes + IndexBytes));
  // What each part of the file state holds.
  Core->ReleaseOutputPins();
  // Pins and tracks go before the first reading, so that memory freed with them is not put down to
  // the index tables.
  Core->PackageTracks.clear();
  // Three readings give two differences: 900, 600 and 100 bytes in use would mean 300 for index
  // tables and 500 for partitions.
  const size_t All = benchheap::Now;
  Core->IndexTables.clear();
  const size_t WithoutIndex = benchheap::Now;
  Core->Partitions.clear();
  std::printf("heap_index_tables=%zu heap_partitions=%zu\n", All - WithoutIndex, WithoutIndex - benchheap::Now);
  // The reader lives on the stack and its Release only counts, so the core must go first, while
  // the reader and its descriptor are still there.
  delete Core;
  close(Fd);
  return SUCCEEDED(Result) ? 0 : 1;
}
