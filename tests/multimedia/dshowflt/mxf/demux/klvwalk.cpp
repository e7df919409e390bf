/*
 * Splits a file's bytes into KLVs and sorts them by key alone into partitions, index segments and
 * essence. WalkFile makes one forward pass in which each KLV must end where the next begins, and a
 * flag tells whether the current partition's essence start is already set. MakeDurationsUnknown
 * walks first and then edits the same bytes through the recorded offsets, which leave out the
 * run-in.
 */
#include "klvwalk.h"

#include <cstring>
#include <stdexcept>

namespace qmtest {

namespace {

// The two prefixes differ only in byte 5. Byte 13, the first one after them, tells the packs and
// sets apart.
const uint8_t PackPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
const uint8_t SetPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};

// The first byte is the highest: 01 02 gives 258. Count may be at most 8, or the top bytes are
// shifted out; a Count of 0 gives 0.
uint64_t BigEndian(const uint8_t *Bytes, int Count) {
  uint64_t Value = 0;
  for (int i = 0; i < Count; i++) Value = (Value << 8) | Bytes[i];
  return Value;
}

// Byte 7, the version number of the label, is passed over so that fill keys of different versions
// match.
bool IsFill(const uint8_t *Key) {
  static const uint8_t Fill[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01};
  return std::memcmp(Key, Fill, 7) == 0 && Key[8] == 0x03 && Key[9] == 0x01 && Key[10] == 0x02 && Key[11] == 0x10;
}

// Reads items of a 2-byte tag, a 2-byte size and a value: 3F 06 00 04 00 00 00 01 sets IndexSID to
// 1 and moves on 8 bytes. Items that are absent or of another size leave the zeros.
WalkedIndexSegment ReadSegment(const uint8_t *Value, uint64_t Length) {
  WalkedIndexSegment Segment;
  for (uint64_t i = 0; i + 4 <= Length;) {
    const unsigned Tag = static_cast<unsigned>(BigEndian(Value + i, 2));
    const uint64_t Size = BigEndian(Value + i + 2, 2);
    const uint8_t *Item = Value + i + 4;
    if (i + 4 + Size > Length) break;
    if (Tag == 0x3F06 && Size == 4) Segment.IndexSID = static_cast<uint32_t>(BigEndian(Item, 4));
    if (Tag == 0x3F07 && Size == 4) Segment.BodySID = static_cast<uint32_t>(BigEndian(Item, 4));
    if (Tag == 0x3F0B && Size == 8) {
      Segment.RateNumerator = static_cast<int32_t>(BigEndian(Item, 4));
      Segment.RateDenominator = static_cast<int32_t>(BigEndian(Item + 4, 4));
    }
    i += 4 + Size;
  }
  return Segment;
}

} // namespace

WalkedFile WalkFile(const std::vector<uint8_t> &Bytes) {
  WalkedFile File;
  const uint8_t *Data = Bytes.data();
  const int64_t Total = static_cast<int64_t>(Bytes.size());
  int64_t Here = 0;
  while (Here + 16 <= Total && std::memcmp(Data + Here, PackPrefix, 13) != 0) Here++;
  // Without a pack key the search stops 15 bytes before the end, and the check below then throws.
  // Empty input gives an empty result.
  File.RunIn = Here;
  File.Size = Total - Here;
  bool InEssence = false;
  while (Here < Total) {
    // A KLV needs its 16-byte key and at least one length byte.
    if (Total - Here < 17) throw std::runtime_error("KLV cut short");
    const uint8_t *Key = Data + Here;
    int64_t Cursor = Here + 16;
    uint64_t Length = Data[Cursor++];
    // A first byte below 0x80 is the length itself; otherwise its low bits count the bytes that
    // follow, so 83 00 01 00 is 256.
    if (Length & 0x80) {
      const int Count = static_cast<int>(Length & 0x7F);
      if (Count > 8 || Cursor + Count > Total) throw std::runtime_error("bad BER length");
      Length = BigEndian(Data + Cursor, Count);
      Cursor += Count;
    }
    // Compared with what is left, because adding an 8-byte length to Cursor could overflow.
    if (Length > static_cast<uint64_t>(Total - Cursor)) throw std::runtime_error("KLV beyond the end");
    const int64_t Position = Here - File.RunIn;
    File.Keys.emplace_back(Position, std::vector<uint8_t>(Key, Key + 16));
    const bool IsPack = std::memcmp(Key, PackPrefix, 13) == 0 && Key[13] >= 2 && Key[13] <= 4;
    const bool IsRIP = std::memcmp(Key, PackPrefix, 13) == 0 && Key[13] == 0x11;
    const bool IsPrimer = std::memcmp(Key, PackPrefix, 13) == 0 && Key[13] == 0x05;
    const bool IsIndex = std::memcmp(Key, SetPrefix, 13) == 0 && Key[13] == 0x10;
    const bool IsHeaderSet = Key[4] == 0x02 && Key[5] == 0x53 && !IsIndex;
    // InEssence: the current partition's essence start is known.
    if ((IsPack || IsRIP) && !File.Partitions.empty()) {
      WalkedPartition &Last = File.Partitions.back();
      // No essence was met, so the start falls on this KLV; if it is a pack, the end does too and
      // the range is empty.
      if (!InEssence) Last.EssenceStart = Position;
      InEssence = true;
      if (IsPack) Last.EssenceEnd = Position;
    }
    if (IsPack) {
      WalkedPartition Part;
      Part.Offset = Position;
      Part.Kind = Key[13];
      // BodySID takes bytes 60 to 63 of the value, hence the 64.
      if (Length >= 64) Part.BodySID = static_cast<uint32_t>(BigEndian(Data + Cursor + 60, 4));
      File.Partitions.push_back(Part);
      InEssence = false;
    } else if (IsIndex && !InEssence && !File.Partitions.empty()) {
      File.Partitions.back().IndexSegments.push_back(ReadSegment(Data + Cursor, Length));
    } else if (!IsRIP && !IsFill(Key) && !IsPrimer && !IsHeaderSet && !InEssence && !File.Partitions.empty()) {
      File.Partitions.back().EssenceStart = Position;
      InEssence = true;
    }
    Here = Cursor + static_cast<int64_t>(Length);
  }
  if (!File.Partitions.empty()) {
    WalkedPartition &Last = File.Partitions.back();
    if (!InEssence) Last.EssenceStart = File.Size;
    Last.EssenceEnd = File.Size;
  }
  return File;
}

size_t MakeDurationsUnknown(std::vector<uint8_t> &Bytes) {
  const WalkedFile File = WalkFile(Bytes);
  size_t Rewritten = 0;
  for (const auto &Entry : File.Keys) {
    const std::vector<uint8_t> &Key = Entry.second;
    // Sequences (...01.01.0f.00) and source clips (...01.01.11.00), local sets of 2-byte tags and
    // lengths.
    if (Key[4] != 0x02 || Key[5] != 0x53 || Key[13] != 0x01 || (Key[14] != 0x0F && Key[14] != 0x11)) continue;
    // Entry offsets count from after the run-in, so it is added back. The length needs no new
    // checks, as WalkFile has thrown on a bad one.
    uint8_t *At = Bytes.data() + File.RunIn + Entry.first + 16;
    uint64_t Length = *At++;
    if (Length & 0x80) {
      const int Count = static_cast<int>(Length & 0x7F);
      Length = BigEndian(At, Count);
      At += Count;
    }
    for (uint64_t Item = 0; Item + 4 <= Length;) {
      const uint64_t Size = BigEndian(At + Item + 2, 2);
      if (BigEndian(At + Item, 2) == 0x0202 && Size == 8 && Item + 4 + Size <= Length) {
        // Eight FF bytes are -1 in two's complement. The size stays the same, so the offsets still
        // to be visited remain right.
        std::memset(At + Item + 4, 0xFF, 8);
        Rewritten++;
      }
      Item += 4 + Size;
    }
  }
  return Rewritten;
}

} // namespace qmtest
