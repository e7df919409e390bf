// One partition of a file: its pack, the primer and header-metadata sets that follow it, the
// links made between those sets from their references, and its index table segments.
#pragma once

#include "../core/identifier.h"
#include "../core/mxftypes.h"
#include "../core/primer.h"
#include "../core/refcount.h"
#include "klvobject.h"
#include "mdobject.h"
#include "metadata.h"
#include "mxffile.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace mxfcore {

class Partition;
typedef SmartPtr<Partition> PartitionPtr;

// AllMetadata owns every set; the links in reference items do not (MDObject::LinkedObject is a
// back pointer), so cycles of references neither leak nor recurse when the header is released.
class Partition : public ObjectInterface, public RefCount<Partition> {
public:
  explicit Partition(const ULPtr &Key);
  Partition(const Partition &) = delete;
  Partition &operator=(const Partition &) = delete;
  ~Partition() override;

  // Bytes used; 0 when there is nothing to read or no file.
  UInt64 ReadMetadata();
  // Size counts the bytes after a fill that starts at the file's position; the result counts
  // that fill too.
  UInt64 ReadMetadataFrom(const MXFFilePtr &File, UInt64 Size);
  void AddMetadata(const MDObjectPtr &NewObject);
  void LinkChildRefs(const MDObjectPtr &Object);
  // Never null; empty when there is nothing to read.
  MDObjectListPtr ReadIndex();
  MDObjectListPtr ReadIndexFrom(const MXFFilePtr &File, UInt64 Size);
  // The wrapper of the Preface and the package tree under it; null when there is no Preface.
  // The wrappers follow links that this partition's sets own: keep the partition alive.
  MetadataPtr BuildMetadata();

  PrimerPtr HeaderPrimer;
  MDObjectList AllMetadata;

private:
  // Declared before the public view that refers to it.
  MDObjectList TopLevelList;

public:
  // The sets that no strong reference points to, in the order added. Read-only: removals go
  // through an index of list positions, which outside edits would break.
  const MDObjectList &TopLevelMetadata = TopLevelList;
  std::map<UUID, MDObjectPtr> RefTargets;
  // Reference-source items still waiting for their target.
  std::multimap<UUID, MDObjectPtr> UnmatchedRefs;

  // The essence cursor: StartElements, then NextElement until it gives null. Positions are of
  // element keys; 0 means none (the first partition pack sits at 0, so no element can).
  Position CurrentElementPos = 0;
  Position NextElementPos = 0;
  // The next partition of the file's index after this one (0: none known); the walk ends
  // there, so that no byte is walked for two partitions.
  Position ElementLimit = 0;

  // True when the partition has at least one essence element.
  bool StartElements();
  // The next element with its key and length read (value not read); null at the end.
  KLVObjectPtr NextElement();
  // The KLV after the one at Pos, or 0 at a partition-family key, the end or a bad length.
  Position SkipElement(Position Pos);
  // Pos, or the KLV behind one fill there; 0 at a header, body or footer pack or the end.
  Position SkipFiller(Position Pos);
  // Leaves the file at the start of the essence area; false when it cannot be found.
  bool SeekEssence();

  // One step of the walk without a KLV handle, for readers that list a partition's elements
  // once: the element NextElement would hand out at Pos and the position it would go on to
  // (0 at the end). False where NextElement would give null. Each key is read once.
  struct ElementStep {
    UInt8 Key[16];
    Length ValueLength = 0;
    Int32 KLSize = 0;
    Position Next = 0;
  };
  bool StepElement(Position Pos, ElementStep &Out);

private:
  // Where each object stands in TopLevelList, so that removing one costs no scan of the list.
  std::unordered_multimap<const MDObject *, MDObjectList::iterator> TopLevelIndex;
  // Work lists of AddMetadata and LinkChildRefs, kept to spare an allocation per set.
  struct AddFrame {
    MDObjectPtr Object;
    MDObjectChildList::const_iterator Child;
    // Inside the children of a non-reference item (a batch or array).
    bool InInner;
    MDObjectChildList::const_iterator Inner;
    bool StronglyTargeted;
  };
  std::vector<AddFrame> AddStack;
  std::vector<std::pair<const MDObject *, MDObjectChildList::const_iterator>> LinkStack;

  // While header metadata is read, the links of its references are made once all its sets
  // are in, and the sets strong links point to are collected here: the sets that stay top
  // level are then known at once, and no set waits for a target that comes later.
  std::vector<const MDObject *> *StrongLinks = nullptr;

  // AddMetadata; Deferred leaves linking and the top-level list to LinkReadSets.
  void AddSets(const MDObjectPtr &NewObject, bool Deferred);
  // A set just read; FlatTargets are the identities its read found, when it is flat.
  void AddReadSet(const MDObjectPtr &Set, const std::vector<const UInt8 *> &FlatTargets);
  void LinkReadSets();
  void AppendTopLevel(const MDObjectPtr &Object);
  void RemoveTopLevel(const MDObject *Object);
  void ClearHeaderState();
  // Links one reference-source item that has no link yet; Owner names it in the messages.
  void LinkItem(const MDObject &Owner, const MDObjectPtr &Item);
  // Matches the waiting references to a target item's identity; true when one was strong.
  bool TakeTarget(const MDObjectPtr &Object, const MDObjectPtr &Item);
  // The first byte after the pack, or -1 when its length cannot be read.
  Position PackEnd(const MXFFilePtr &File);
};

// The KLV at the file's position as a partition pack; null when no key can be read.
PartitionPtr ReadPartitionFromFile(const MXFFilePtr &File, const PrimerPtr &UsePrimer = PrimerPtr());

} // namespace mxfcore
