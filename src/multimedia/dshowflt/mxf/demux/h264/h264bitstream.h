// The reading side of the H.264 parameter-set library: a bit reader over one data partition's
// bytes, Exp-Golomb codes, and the removal of emulation prevention and trailing zero bytes.
#pragma once

#include <cstdint>

// The reading state of one data partition. Invariant: BitstreamLength <= the size of
// StreamBuffer, and a read never reaches a byte at or past BitstreamLength.
struct Bitstream {
  uint8_t *StreamBuffer;   // owned, StreamBufferSize bytes
  int32_t BitstreamLength; // bytes of valid data
  int32_t BitPosition;     // next bit, from bit 7 of byte 0
};

// 512 KiB: no parameter set comes near it; a longer NAL unit is refused.
constexpr int32_t StreamBufferSize = 0x80000;

// N bits (1-32), most significant first, from BitOffset: -1 when a byte at or past ByteCount
// would be needed, else N.
int32_t ReadBits(const uint8_t *Data, int32_t BitOffset, int32_t ByteCount, int32_t N, uint32_t *Value);

// An Exp-Golomb code at BitOffset: z zero bits, a one, z information bits. Returns its length
// 2z + 1 with Z and Info, or -1 when the data ends or z is more than 31 (no 32-bit code).
int32_t ReadExpGolombCode(const uint8_t *Data, int32_t BitOffset, int32_t ByteCount, int32_t *Z, uint32_t *Info);

// 2^z - 1 + info.
uint32_t MapUnsignedExpGolomb(int32_t Z, uint32_t Info);
// 0, 1, -1, 2, -2 ... for k = 2^z - 1 + info.
int32_t MapSignedExpGolomb(int32_t Z, uint32_t Info);

// Each read gives 0 and leaves the position when the data ends; otherwise it moves past the bits.
int32_t ReadFixedLengthElement(Bitstream *Stream, int32_t N, uint32_t *Value);
int32_t ReadExpGolombElement(Bitstream *Stream, int32_t *Z, uint32_t *Info);
uint32_t ReadU(Bitstream *Stream, int32_t N);
uint32_t ReadFlag(Bitstream *Stream);
uint32_t ReadUE(Bitstream *Stream);
int32_t ReadSE(Bitstream *Stream);
// True when no bit is left to read.
bool AtEnd(const Bitstream *Stream);

// Drops each 03 that follows two zero bytes, from FirstPosition on; returns the new length.
int32_t RemoveEmulationPrevention(uint8_t *Buffer, int32_t Length, int32_t FirstPosition);
// The length without trailing zero bytes; 0 (with a trace) when every byte is zero.
int32_t RBSPtoSODB(const uint8_t *Buffer, int32_t Length);
