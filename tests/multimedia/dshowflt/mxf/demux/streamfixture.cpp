/*
 * Loads a raw stream and ffprobe's text views of it into one fixture, and packs hand-made header
 * bits into bytes. A missing field, a malformed ratio or a packet outside the data throws, so a
 * test stops at the bad fixture. The bit writer's calls append to one shared list and return the
 * writer, so chained calls give the stream's order.
 */
#include "streamfixture.h"

#include <cstdlib>
#include <stdexcept>

namespace qmtest {

const std::string &StreamFixture::Field(const std::string &Name) const {
  auto It = View.find(Name);
  if (It == View.end()) throw std::runtime_error("no field " + Name + " in the stream view");
  return It->second;
}

int64_t StreamFixture::Number(const std::string &Name) const { return std::strtoll(Field(Name).c_str(), nullptr, 10); }

double StreamFixture::Ratio(const std::string &Name) const {
  const std::string &Text = Field(Name);
  const size_t Split = Text.find_first_of("/:");
  if (Split == std::string::npos) throw std::runtime_error("not a ratio: " + Text);
  return std::strtod(Text.c_str(), nullptr) / std::strtod(Text.c_str() + Split + 1, nullptr);
}

StreamFixture LoadStream(const std::string &FileName) {
  StreamFixture F;
  // Only the last extension is dropped: "a.b.m2v" has its views under "streams/a.b".
  const std::string Base = "streams/" + FileName.substr(0, FileName.rfind('.'));
  F.Bytes = ReadFixtureBytes("streams/" + FileName);
  const std::string Prefix = "streams.stream.0.";
  for (const auto &Entry : ReadFlatView(Base + ".streams.txt"))
    if (Entry.first.compare(0, Prefix.size(), Prefix) == 0) F.View[Entry.first.substr(Prefix.size())] = Entry.second;
  F.Packets = ReadFfprobePackets(Base);
  for (const FfprobePacket &P : F.Packets)
    if (P.Pos < 0 || P.Size < 0 || static_cast<size_t>(P.Pos + P.Size) > F.Bytes.size())
      throw std::runtime_error("packet outside " + FileName);
  return F;
}

BitWriter &BitWriter::U(int Count, uint64_t Value) {
  for (int i = Count - 1; i >= 0; i--) Bits.push_back(((Value >> i) & 1) != 0);
  return *this;
}

BitWriter &BitWriter::UE(uint32_t Value) {
  // Widened first, so the largest Value plus one does not wrap to zero. Value 3 gives code 4,
  // Length 2 and the bits 00100.
  const uint64_t Code = uint64_t{Value} + 1;
  int Length = 0;
  while ((Code >> Length) > 1) Length++;
  U(Length, 0);
  return U(Length + 1, Code);
}

BitWriter &BitWriter::SE(int32_t Value) {
  // Positive values take odd codes, the others even ones: 1, -1, 2 become 1, 2, 3.
  return UE(Value > 0 ? static_cast<uint32_t>(2 * int64_t{Value} - 1) : static_cast<uint32_t>(-2 * int64_t{Value}));
}

BitWriter &BitWriter::Trailing() {
  // On a byte boundary this adds a whole byte, 0x80.
  Bits.push_back(true);
  while (Bits.size() % 8 != 0) Bits.push_back(false);
  return *this;
}

std::vector<uint8_t> BitWriter::Bytes() const {
  std::vector<uint8_t> Out((Bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < Bits.size(); i++)
    if (Bits[i]) Out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return Out;
}

} // namespace qmtest
