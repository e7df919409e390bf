// One partition of the open file with the byte range of its essence.
#pragma once

#include "elementlist.h"

#include "core/refcount.h"
#include "file/partition.h"

class PartitionData : public mxfcore::RefCount<PartitionData> {
public:
  PartitionData() {}
  PartitionData(const PartitionData &) = delete;
  PartitionData &operator=(const PartitionData &) = delete;
  ~PartitionData() override {}

  mxfcore::PartitionPtr ThePartition;
  // First byte after the pack, its fill, the header metadata and the index segments.
  mxfcore::Int64 EssenceOffset = 0;
  // Up to the next partition's pack, or to the end of the file for the last one.
  mxfcore::Int64 EssenceSize = 0;
  // Its elements as the pins' walks find them, shared by the pins (under the core's CursorLock).
  ElementList Elements;
};

typedef mxfcore::SmartPtr<PartitionData> PartitionDataPtr;
