/*
 * Classifies keys by comparing fixed byte positions with known prefixes. The tests build on each
 * other: the partition pack test narrows what the wider partition test accepts, and both fill
 * tests end in one comparison that skips the version byte.
 */
#include "keys.h"

#include "builtin_labels.h"

#include <cstring>

namespace mxfcore {

namespace {

// Bytes 11 and 12 (01 01) complete the family of the partition packs, the primer and the
// random index pack.
const UInt8 PartitionKeyPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
const UInt32 PackKindByte = 13;

} // namespace

const UInt8 SmpteLabelPrefix[4] = {0x06, 0x0E, 0x2B, 0x34};

bool IsSMPTELabel(const UInt8 *Bytes) { return std::memcmp(Bytes, SmpteLabelPrefix, sizeof(SmpteLabelPrefix)) == 0; }

bool IsSMPTELabel(const UL &Label) { return IsSMPTELabel(Label.GetValue()); }

bool StartsLikeSmpteKey(const UInt8 *TwoBytes) { return std::memcmp(TwoBytes, SmpteLabelPrefix, 2) == 0; }

bool StartsLikePartitionKey(const UInt8 *Bytes) {
  return std::memcmp(Bytes, PartitionKeyPrefix, PartitionKeyStartSize) == 0;
}

// Bytes 0 to 12 must match, the version byte 7 included, while byte 13 may be anything but 0x11;
// the primer's 0x05 therefore passes here.
bool IsPartitionKey(const UInt8 *Key) {
  if (!Key) return false;
  return std::memcmp(Key, PartitionKeyPrefix, sizeof(PartitionKeyPrefix)) == 0 &&
         Key[PackKindByte] != static_cast<UInt8>(PackKind::RandomIndex);
}

// The null test happens inside IsPartitionKey, so byte 13 is read only from a key that is there.
bool IsPartitionPackKey(const UInt8 *Key) {
  if (!IsPartitionKey(Key)) return false;
  const UInt8 Kind = Key[PackKindByte];
  return Kind == static_cast<UInt8>(PackKind::Header) || Kind == static_cast<UInt8>(PackKind::Body) ||
         Kind == static_cast<UInt8>(PackKind::Footer);
}

bool IsFillKey(const UInt8 *Key) { return IsFillKey(UL(Key)); }

bool IsFillKey(const UL &Key) { return Key.EqualIgnoringVersion(KLVFill_UL); }

bool IsGenericContainerKey(const UInt8 *K) {
  return IsSMPTELabel(K) && K[6] == 0x01 && K[8] == 0x0D && K[9] == 0x01 && K[10] == 0x03;
}

} // namespace mxfcore
