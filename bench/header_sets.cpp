// Header metadata of many small sets, built here: a primer and a chain of N MultipleDescriptor
// sets, each naming the next through one SubDescriptorUIDs entry (68 bytes a set). Reads it the way a
// partition's header is read (sets, links, the wrapper of the Preface, which there is none of)
// and prints the time, the heap peak and what the read keeps, against the header's bytes.
#include "core/dictionary.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include "benchheap.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace mxfcore;

namespace {

void Append(std::vector<UInt8> &Out, std::initializer_list<UInt8> Bytes) { Out.insert(Out.end(), Bytes); }

void AppendIdentity(std::vector<UInt8> &Out, UInt32 N) {
  Append(Out, {0x40, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A});
  for (int i = 0; i < 4; i++) Out.push_back(static_cast<UInt8>(N >> (24 - 8 * i)));
}

// A primer of the two tags, then the sets.
std::vector<UInt8> DescriptorChain(UInt32 Count) {
  std::vector<UInt8> Out;
  Out.reserve(static_cast<size_t>(Count) * 70 + 64);
  Append(Out, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00});
  Append(Out, {0x83, 0x00, 0x00, 44, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x12});
  Append(Out, {0x3C, 0x0A, 0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00});
  Append(Out, {0x3F, 0x01, 0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x04, 0x06, 0x01, 0x01, 0x04, 0x06, 0x0B, 0x00, 0x00});
  for (UInt32 i = 0; i < Count; i++) {
    Append(Out, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x44, 0x00});
    Append(Out, {0x83, 0x00, 0x00, 48}); // 4 + 16 + 4 + 8 + 16 bytes of items
    Append(Out, {0x3C, 0x0A, 0x00, 0x10});
    AppendIdentity(Out, i);
    Append(Out, {0x3F, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10});
    AppendIdentity(Out, i + 1);
  }
  return Out;
}

} // namespace

int main(int argc, char **argv) {
  const UInt32 Count = argc > 1 ? static_cast<UInt32>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  InstallDictionaryTables(BuiltInDictionary, DefaultSymbolSpace());
  const std::vector<UInt8> Header = DescriptorChain(Count);
  MXFFilePtr File = new MXFFile();
  if (!File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(Header.size()), Header.data()), 0)) return 1;
  const UInt8 HeaderPack[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};

  using Clock = std::chrono::steady_clock;
  const size_t Before = benchheap::Mark();
  const Clock::time_point Start = Clock::now();
  PartitionPtr Part = new Partition(new UL(HeaderPack));
  const UInt64 Used = Part->ReadMetadataFrom(File, Header.size());
  MetadataPtr Meta = Part->BuildMetadata();
  const Clock::time_point Read = Clock::now();
  const size_t Peak = benchheap::Peak - Before, Kept = benchheap::Now - Before;
  const size_t Sets = Part->AllMetadata.size(), TopLevel = Part->TopLevelMetadata.size();
  Meta = nullptr;
  Part = nullptr;
  const Clock::time_point Released = Clock::now();

  auto Ms = [](Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); };
  std::printf("sets=%zu top_level=%zu header_bytes=%zu used=%llu\n", Sets, TopLevel, Header.size(),
              static_cast<unsigned long long>(Used));
  std::printf("read_ms=%.1f release_ms=%.1f heap_peak=%zu heap_kept=%zu peak_per_byte=%.2f kept_per_set=%.0f\n",
              Ms(Read - Start), Ms(Released - Read), Peak, Kept, static_cast<double>(Peak) / Header.size(),
              static_cast<double>(Kept) / (Sets ? Sets : 1));
  return Used == Header.size() ? 0 : 1;
}
