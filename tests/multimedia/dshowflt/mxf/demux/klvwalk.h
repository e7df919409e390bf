// An independent view of a file's partitions for checking the demultiplexer: a plain walk over
// its KLVs, which knows only keys and BER lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qmtest {

struct WalkedIndexSegment {
  uint32_t IndexSID = 0, BodySID = 0;
  int32_t RateNumerator = 0, RateDenominator = 0;
};

struct WalkedPartition {
  // Positions count from the first byte after the run-in, as the library's do.
  int64_t Offset = 0;
  uint8_t Kind = 0; // byte 13 of the pack key: 2 header, 3 body, 4 footer
  uint32_t BodySID = 0;
  // The first KLV after the pack that is neither fill, primer, header-metadata set nor index
  // segment, or the next partition (or the random index pack, or the file's end) when there is
  // none; the essence runs up to the next pack or the file's end.
  int64_t EssenceStart = 0, EssenceEnd = 0;
  std::vector<WalkedIndexSegment> IndexSegments;
};

struct WalkedFile {
  int64_t RunIn = 0;
  int64_t Size = 0; // after the run-in
  std::vector<WalkedPartition> Partitions;
  // (offset, key) of every KLV, for finding elements.
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> Keys;
};

// Throws std::runtime_error when the KLVs do not tile the file.
WalkedFile WalkFile(const std::vector<uint8_t> &Bytes);

// Every sequence's and source clip's Duration made -1, as a header written before the length
// was known has them; the number of Durations rewritten.
size_t MakeDurationsUnknown(std::vector<uint8_t> &Bytes);

} // namespace qmtest
