// The random index of an open file: byte offset of every partition with its BodySID.
#pragma once

#include "../core/mxftypes.h"
#include "../core/refcount.h"

#include <map>

namespace mxfcore {

class Partition;

class PartitionInfo : public RefCount<PartitionInfo> {
public:
  PartitionInfo(const SmartPtr<Partition> &Object, Position Offset, UInt32 SID)
      : PartitionObject(Object), ByteOffset(Offset), BodySID(SID) {}
  ~PartitionInfo() override {}

  // The partition as read, or null when only its position is known.
  SmartPtr<Partition> PartitionObject;
  Position ByteOffset;
  UInt32 BodySID;
};

typedef SmartPtr<PartitionInfo> PartitionInfoPtr;

class RIP : public std::map<Position, PartitionInfoPtr> {
public:
  // Replaces any entry at that offset.
  PartitionInfoPtr AddPartition(const SmartPtr<Partition> &Object, Position Offset, UInt32 SID);

  // True when the index was built by scanning the file, false when read from a random index pack.
  bool BuiltByScanning = true;
};

} // namespace mxfcore
