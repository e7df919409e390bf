#include "rip.h"

#include "../core/diagnostic.h"

namespace mxfcore {

PartitionInfoPtr RIP::AddPartition(const SmartPtr<Partition> &Object, Position Offset, UInt32 SID) {
  EmitDiagnostic("Adding a partition to a RIP\n");
  EmitDiagnostic("Generating new PartitionInfo\n");
  PartitionInfoPtr Info = new PartitionInfo(Object, Offset, SID);
  (*this)[Offset] = Info;
  return Info;
}

} // namespace mxfcore
