// Index tables: where each edit unit of one essence container starts in its stream, and where
// its key frame is. Constant-size essence (CBR) has one byte count per edit unit; variable
// essence (VBR) has segments of index entries.
#pragma once

#include "../core/datachunk.h"
#include "../core/mxftypes.h"
#include "../core/refcount.h"
#include "mdobject.h"

#include <map>
#include <vector>

namespace mxfcore {

class IndexTable;
class IndexSegment;
class IndexPos;
typedef SmartPtr<IndexTable> IndexTablePtr;
typedef SmartPtr<IndexSegment> IndexSegmentPtr;
typedef SmartPtr<IndexPos> IndexPosPtr;

// One element of an edit unit: its slice, its offset from the slice's start, and whether it is
// reordered (PosTableIndex < 0) or has a position-table correction (> 0).
struct IndexDelta {
  Int8 PosTableIndex = 0;
  UInt8 Slice = 0;
  UInt32 ElementDelta = 0;
};
typedef std::vector<IndexDelta> IndexDeltaArray;

struct IndexRational {
  Int32 Numerator = 0;
  Int32 Denominator = 0;
};

// The bytes of one index entry, all big-endian: TemporalOffset, AnchorOffset, Flags,
// StreamOffset (8), SliceCount slice offsets (4 each), PosTableCount rationals (8 each).
const UInt32 IndexEntryFixedSize = 11;
// One segment never holds more entry bytes than this.
const UInt32 IndexSegmentMaxBytes = 0xFFFF;

class IndexSegment : public RefCount<IndexSegment> {
public:
  IndexSegment(const IndexSegment &) = delete;
  IndexSegment &operator=(const IndexSegment &) = delete;
  ~IndexSegment() override {}

  // A segment of the table with no entries and a copy of the table's base deltas and entry
  // layout; it is not entered in the table.
  static IndexSegmentPtr Create(const IndexTablePtr &Owner, Int64 Start);

  // Appends Count entries of Size bytes from Bytes, which holds ByteCount bytes; a count that
  // the bytes do not hold is cut to the entries that are there.
  bool AddIndexEntries(Int32 Count, Int32 Size, const UInt8 *Bytes, UInt32 ByteCount);

  // The entry's bytes (IndexEntrySize of them), or null outside 0 .. EntryCount-1.
  const UInt8 *EntryAt(Int64 Index) const;
  // The delta entry, or null outside the array.
  const IndexDelta *DeltaAt(Int64 Index) const;

  ParentPtr<IndexTable> Table;
  Int64 StartPosition = 0;
  UInt32 DeltaCount = 0;
  IndexDeltaArray DeltaArray;
  Int32 EntryCount = 0;
  DataChunkPtr EntryBytes;
  // The entry layout of this segment's own object: segments of one table may differ.
  UInt32 SliceCount = 0;
  UInt32 PosTableCount = 0;
  UInt32 IndexEntrySize = IndexEntryFixedSize;

private:
  friend class IndexTable;
  IndexSegment(IndexTable *Owner, Int64 Start);
  void SetDeltas(const IndexDeltaArray &Deltas);
  void SetLayout(UInt32 Slices, UInt32 PosTables);
};

class IndexPos : public RefCount<IndexPos> {
public:
  IndexPos() {}
  ~IndexPos() override {}

  Int64 EditUnit = 0;
  Int64 Location = 0;
  IndexRational PosTableOffset;
  bool IsExact = false;
  bool IsOtherEditUnit = false;
  bool HasPosTableOffset = false;
  Int8 AnchorOffset = 0;
  Int64 AnchorLocation = 0;
  UInt8 Flags = 0;
};

class IndexTable : public RefCount<IndexTable> {
public:
  IndexTable() {}
  IndexTable(const IndexTable &) = delete;
  IndexTable &operator=(const IndexTable &) = delete;
  ~IndexTable() override;

  // Takes one IndexTableSegment object in; the new segment for VBR, null for CBR (and for no
  // object).
  IndexSegmentPtr AddSegmentFromObject(const MDObjectPtr &Segment);
  // A new segment at Start, entered in Segments unless one with that start is there already
  // (that one stays; the new one is still returned).
  IndexSegmentPtr AddSegment(Int64 Start);
  // Where edit unit EditUnit (its SubItem-th element) lies; never null. A table without a
  // usable edit rate is no index: every lookup gives the not-found result.
  IndexPosPtr Lookup(Int64 EditUnit, Int32 SubItem = 0, bool Reorder = false);

  // Both parts of the edit rate above 0.
  bool HasEditRate() const { return EditRate.Numerator > 0 && EditRate.Denominator > 0; }
  void SetBaseDeltas(const IndexDeltaArray &Deltas);
  const IndexDelta *BaseDeltaAt(Int64 Index) const;

  UInt32 IndexSID = 0;
  UInt32 BodySID = 0;
  IndexRational EditRate;
  UInt32 EditUnitByteCount = 0;
  UInt32 BaseDeltaCount = 0;
  IndexDeltaArray BaseDeltaArray;
  std::map<Int64, IndexSegmentPtr> Segments;
  // The layout of the segment object taken in last; each segment keeps its own.
  UInt32 SliceCount = 0;
  UInt32 PosTableCount = 0;
  UInt32 IndexEntrySize = IndexEntryFixedSize;

private:
  IndexSegmentPtr NewSegment(Int64 Start);
  IndexPosPtr LookupCBR(Int64 EditUnit, Int32 SubItem) const;
  IndexPosPtr LookupVBR(Int64 EditUnit, Int32 SubItem, bool Reorder);
};

// The entry size that SliceCount slices and PosTableCount position tables make; counts too
// large for 32 bits give 0xFFFFFFFF, which no segment can hold.
UInt32 IndexEntrySizeFor(UInt64 SliceCount, UInt64 PosTableCount);

} // namespace mxfcore
