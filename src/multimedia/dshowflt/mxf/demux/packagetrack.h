// The records the track builder makes from the material package: one PackageTrack per essence
// track, one TrackSegment per source clip that resolves. Times are 100 ns units.
#pragma once

#include "partitiondata.h"

#include "core/refcount.h"
#include "file/indextable.h"
#include "file/klvobject.h"
#include "file/mdobject.h"

#include <vector>

class TrackSegment : public mxfcore::RefCount<TrackSegment> {
public:
  TrackSegment() {}
  TrackSegment(const TrackSegment &) = delete;
  TrackSegment &operator=(const TrackSegment &) = delete;
  ~TrackSegment() override {}

  // Every partition whose pack carries the clip's BodySID, in file order.
  std::vector<PartitionDataPtr> SegmentPartitions;
  mxfcore::UInt32 BodySID = 0;
  // The GC track number in the keys of the clip's essence elements.
  mxfcore::UInt32 TrackNumber = 0;
  // Null when the clip's essence container has no index table.
  mxfcore::IndexTablePtr SegmentIndex;
  mxfcore::Int64 SegmentStart = 0;
  mxfcore::Int64 SegmentEnd = 0;
  // A clip whose Duration was unknown (-1, written before the length was known): SegmentEnd is
  // taken from the essence the file holds once the track's pin is made, on the source track's
  // timeline (its edit rate and origin).
  bool LengthUnknown = false;
  double SourceEditRate = 1.0;
  mxfcore::Int64 SourceOrigin = 0;
};

typedef mxfcore::SmartPtr<TrackSegment> TrackSegmentPtr;

class PackageTrack : public mxfcore::RefCount<PackageTrack> {
public:
  PackageTrack() {}
  PackageTrack(const PackageTrack &) = delete;
  PackageTrack &operator=(const PackageTrack &) = delete;
  ~PackageTrack() override {}

  std::vector<TrackSegmentPtr> Segments;
  // The material track's TrackID, for messages.
  mxfcore::UInt32 TrackID = 0;
  // Of the first source clip that resolves.
  mxfcore::MDObjectPtr Descriptor;
  // Bytes of each sample's buffer; 0 until the track's output pin is made.
  mxfcore::Int64 BufferSize = 0;
  mxfcore::Int64 TrackStart = 0;
  mxfcore::Int64 TrackEnd = 0;
  // The sequence's Duration was unknown: TrackEnd is TrackStart plus its segments' lengths.
  bool LengthUnknown = false;
};

typedef mxfcore::SmartPtr<PackageTrack> PackageTrackPtr;

// What one walk of a body's essence found of the elements of one track number.
struct TrackEssence {
  double Elements = 0;
  // Of the elements' values, as far as the file holds them.
  double StoredBytes = 0;
  mxfcore::UInt64 Largest = 0;
};

// Calls Visit(Element) for each essence element of the partitions, partition by partition from
// each partition's first element, until Visit returns false; true when every element was
// visited. The partitions' own element cursors move.
template <class Visitor> bool ForEachBodyElement(const std::vector<PartitionDataPtr> &Partitions, Visitor &Visit) {
  for (const PartitionDataPtr &Record : Partitions) {
    const mxfcore::PartitionPtr &Part = Record->ThePartition;
    if (!Part->StartElements()) continue;
    for (mxfcore::KLVObjectPtr Element = Part->NextElement(); Element; Element = Part->NextElement())
      if (!Visit(Element)) return false;
  }
  return true;
}

// ForEachBodyElement over the segment's partitions, for the elements of its track number.
template <class Visitor> bool ForEachSegmentElement(const TrackSegment &Segment, Visitor &Visit) {
  auto Matching = [&](const mxfcore::KLVObjectPtr &Element) {
    return Element->TrackNumber() != Segment.TrackNumber || Visit(Element);
  };
  return ForEachBodyElement(Segment.SegmentPartitions, Matching);
}
