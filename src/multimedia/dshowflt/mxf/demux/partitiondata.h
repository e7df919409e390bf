// One partition of the open file with the byte range of its essence.
#pragma once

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
};

typedef mxfcore::SmartPtr<PartitionData> PartitionDataPtr;
