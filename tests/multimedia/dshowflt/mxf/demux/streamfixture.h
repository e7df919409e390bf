// The raw elementary streams under tests/fixtures/streams with ffprobe's views of them, and a
// bit writer for hand-made headers.
#pragma once

#include "fixtures.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qmtest {

struct StreamFixture {
  std::vector<uint8_t> Bytes;
  std::map<std::string, std::string> View; // streams.stream.0.* without the prefix
  std::vector<FfprobePacket> Packets;

  // A field of ffprobe's stream view; throws when absent.
  const std::string &Field(const std::string &Name) const;
  int64_t Number(const std::string &Name) const;
  // "30000/1001" -> 29.97...; "4:3" the same way.
  double Ratio(const std::string &Name) const;
  // The bytes of packet I.
  const uint8_t *PacketBytes(size_t I) const { return Bytes.data() + Packets[I].Pos; }
};

// FileName: a file of tests/fixtures/streams, with its extension.
StreamFixture LoadStream(const std::string &FileName);

// Most significant bit first, with the Exp-Golomb codes of H.264.
class BitWriter {
public:
  BitWriter &U(int Bits, uint64_t Value);
  BitWriter &UE(uint32_t Value);
  BitWriter &SE(int32_t Value);
  // A one bit and zero bits up to the next byte (rbsp_trailing_bits).
  BitWriter &Trailing();
  std::vector<uint8_t> Bytes() const; // the last byte padded with zeros

private:
  std::vector<bool> Bits;
};

} // namespace qmtest
