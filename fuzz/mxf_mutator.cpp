// A structure-aware mutator for the MXF targets: half the time plain byte mutation, otherwise
// one change at the KLV level (a key, a length, a count, a partition offset, a random-index
// entry, a KLV copied or dropped), after which the partition packs' offsets and the random
// index are repaired where the change moved KLVs. Byte mutations rarely build a consistent
// structure; these changes keep the file readable far enough to reach the deep paths.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t *Data, size_t Size, size_t MaxSize);

namespace {

typedef std::vector<uint8_t> Bytes;

struct KLV {
  size_t Pos;       // of the key
  size_t LenWidth;  // bytes of the BER length
  size_t Value;     // bytes of the value
  size_t ValueAt() const { return Pos + 16 + LenWidth; }
  size_t End() const { return ValueAt() + Value; }
};

const uint8_t PackPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};

// Keys a mutation may put in place: partition packs, primer, fill, random index, index
// segment, a few sets and essence elements.
const uint8_t Keys[][16] = {
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x03, 0x04, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x04, 0x04, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2F, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x18, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x36, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x3B, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x44, 0x00},
    {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01},
    {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x01, 0x01, 0x01},
};

bool IsPack(const uint8_t *Key) { return std::memcmp(Key, PackPrefix, 13) == 0 && Key[13] >= 2 && Key[13] <= 4; }
bool IsRIP(const uint8_t *Key) { return std::memcmp(Key, PackPrefix, 13) == 0 && Key[13] == 0x11; }

uint64_t GetBE(const uint8_t *P, size_t N) {
  uint64_t V = 0;
  for (size_t i = 0; i < N; i++) V = (V << 8) | P[i];
  return V;
}

void PutBE(uint8_t *P, uint64_t V, size_t N) {
  for (size_t i = N; i-- > 0; V >>= 8) P[i] = static_cast<uint8_t>(V);
}

// The top-level KLVs, as far as they tile the bytes.
std::vector<KLV> Parse(const uint8_t *Data, size_t Size) {
  std::vector<KLV> Out;
  size_t Pos = 0;
  while (Pos + 17 <= Size && Out.size() < 4096) {
    const uint8_t First = Data[Pos + 16];
    size_t Width = 1, Length = First;
    if (First >= 0x80) {
      Width = 1 + (First & 0x7F);
      if (Width > 9 || Pos + 16 + Width > Size) break;
      const uint64_t Long = GetBE(Data + Pos + 17, Width - 1);
      if (Long > Size) break;
      Length = static_cast<size_t>(Long);
    }
    KLV K{Pos, Width, Length};
    if (K.End() > Size) break;
    Out.push_back(K);
    Pos = K.End();
  }
  return Out;
}

// Partition offsets and random-index entries that named an old KLV position name its new one.
void Repair(Bytes &File, const std::map<uint64_t, uint64_t> &Moved) {
  auto Map = [&](uint64_t Old) {
    auto It = Moved.find(Old);
    return It == Moved.end() ? Old : It->second;
  };
  for (const KLV &K : Parse(File.data(), File.size())) {
    uint8_t *Value = File.data() + K.ValueAt();
    if (IsPack(File.data() + K.Pos) && K.Value >= 32) {
      PutBE(Value + 8, K.Pos, 8);
      for (size_t At : {16, 24}) PutBE(Value + At, Map(GetBE(Value + At, 8)), 8);
    } else if (IsRIP(File.data() + K.Pos) && K.Value >= 4) {
      for (size_t At = 0; At + 12 <= K.Value - 4; At += 12) PutBE(Value + At + 4, Map(GetBE(Value + At + 4, 8)), 8);
      PutBE(Value + K.Value - 4, K.End() - K.Pos, 4);
    }
  }
}

size_t MutateKLV(uint8_t *Data, size_t Size, size_t MaxSize, std::minstd_rand &Rng) {
  std::vector<KLV> List = Parse(Data, Size);
  if (List.empty()) return 0;
  Bytes File(Data, Data + Size);
  const KLV &K = List[Rng() % List.size()];
  const KLV &Other = List[Rng() % List.size()];
  std::map<uint64_t, uint64_t> Moved;
  auto Splice = [&](size_t At, size_t Remove, const Bytes &Insert) {
    File.erase(File.begin() + static_cast<std::ptrdiff_t>(At), File.begin() + static_cast<std::ptrdiff_t>(At + Remove));
    File.insert(File.begin() + static_cast<std::ptrdiff_t>(At), Insert.begin(), Insert.end());
    const int64_t Shift = static_cast<int64_t>(Insert.size()) - static_cast<int64_t>(Remove);
    for (const KLV &Each : List)
      if (Each.Pos > At || (Each.Pos == At && Remove == 0)) Moved[Each.Pos] = static_cast<uint64_t>(Each.Pos + Shift);
    Moved[Size] = static_cast<uint64_t>(static_cast<int64_t>(Size) + Shift);
  };
  const uint64_t Extremes[] = {0, 1, 2, 8, 15, 16, 0x7F, 0xFF, 0xFFFF, 0x10000, 0xFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull};

  switch (Rng() % 8) {
  case 0: // another key
    std::memcpy(File.data() + K.Pos, Keys[Rng() % (sizeof(Keys) / sizeof(Keys[0]))], 16);
    if (Rng() % 4 == 0) File[K.Pos + 7] ^= 0x01; // the version byte
    break;
  case 1: { // another length, in the same width
    const size_t Width = K.LenWidth;
    uint64_t Length = Rng() % 2 ? Extremes[Rng() % 12] : K.Value + (Rng() % 33) - 16;
    if (Width == 1) {
      File[K.Pos + 16] = static_cast<uint8_t>(Length & 0x7F);
    } else {
      if (Width - 1 < 8) Length &= (uint64_t(1) << (8 * (Width - 1))) - 1;
      PutBE(File.data() + K.Pos + 17, Length, Width - 1);
    }
    break;
  }
  case 2: { // a count or size inside a value: a 2- or 4-byte number at an item boundary
    if (K.Value < 8) return 0;
    const size_t At = K.ValueAt() + (Rng() % (K.Value - 4));
    const uint64_t V = Extremes[Rng() % 12];
    if (Rng() % 2)
      PutBE(File.data() + At, V, 4);
    else
      PutBE(File.data() + At, V, 2);
    break;
  }
  case 3: { // a partition pack's offsets or byte counts
    if (!IsPack(Data + K.Pos) || K.Value < 48) return 0;
    const size_t Field = 8 + 8 * (Rng() % 5); // This, Previous, Footer, HeaderByteCount, IndexByteCount
    const uint64_t V = Rng() % 2 ? Other.Pos : Extremes[Rng() % 12];
    PutBE(File.data() + K.ValueAt() + Field, V, 8);
    return File.size() <= MaxSize ? (std::memcpy(Data, File.data(), File.size()), File.size()) : 0;
  }
  case 4: { // a random-index entry at another KLV, or many entries
    const KLV &Last = List.back();
    if (!IsRIP(Data + Last.Pos) || Last.Value < 16) return 0;
    const size_t Entries = (Last.Value - 4) / 12;
    if (Entries && Rng() % 2) {
      PutBE(File.data() + Last.ValueAt() + 12 * (Rng() % Entries) + 4, Other.Pos, 8);
    } else {
      Bytes More(12);
      PutBE(More.data() + 4, Other.Pos, 8);
      Bytes Copy(File.begin() + static_cast<std::ptrdiff_t>(Last.Pos), File.end());
      Copy.insert(Copy.begin() + static_cast<std::ptrdiff_t>(16 + Last.LenWidth + Entries * 12), More.begin(), More.end());
      if (Last.LenWidth == 1) return 0;
      PutBE(Copy.data() + 17, Last.Value + 12, Last.LenWidth - 1);
      File.resize(Last.Pos);
      File.insert(File.end(), Copy.begin(), Copy.end());
      // Nothing moved, but the pack's trailing length must be made again.
      Moved[Size] = Size + 12;
    }
    break;
  }
  case 5: { // a KLV copied after another
    Bytes Copy(Data + K.Pos, Data + K.End());
    Splice(Other.End(), 0, Copy);
    break;
  }
  case 6: // a KLV dropped
    Splice(K.Pos, K.End() - K.Pos, Bytes());
    break;
  default: { // a value cut or grown (its length follows)
    if (K.LenWidth == 1) return 0;
    const size_t NewValue = Rng() % 2 ? K.Value / 2 : K.Value + 1 + Rng() % 64;
    Bytes Value(Data + K.ValueAt(), Data + K.ValueAt() + std::min(NewValue, K.Value));
    Value.resize(NewValue, static_cast<uint8_t>(Rng()));
    Bytes Whole(Data + K.Pos, Data + K.Pos + 16 + K.LenWidth);
    PutBE(Whole.data() + 17, NewValue, K.LenWidth - 1);
    Whole.insert(Whole.end(), Value.begin(), Value.end());
    Splice(K.Pos, K.End() - K.Pos, Whole);
    break;
  }
  }
  if (!Moved.empty()) Repair(File, Moved);
  if (File.size() > MaxSize || File.empty()) return 0;
  std::memcpy(Data, File.data(), File.size());
  return File.size();
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *Data, size_t Size, size_t MaxSize, unsigned int Seed) {
  std::minstd_rand Rng(Seed);
  if (Rng() % 2 == 0) return LLVMFuzzerMutate(Data, Size, MaxSize);
  const size_t Made = MutateKLV(Data, Size, MaxSize, Rng);
  return Made ? Made : LLVMFuzzerMutate(Data, Size, MaxSize);
}
