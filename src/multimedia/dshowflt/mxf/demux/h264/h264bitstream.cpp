/*
 * Reads bits most significant first out of a byte buffer and builds the H.264 syntax elements on
 * top of that. ReadBits and the two Map functions keep no state. The Element readers add the
 * Bitstream's position and move it only after a successful read. ReadU, ReadUE and ReadSE drop the
 * failure result, so a caller that must tell a coded 0 from exhausted data calls an Element reader
 * itself.
 */
#include "h264bitstream.h"

#include "h264trace.h"

int32_t ReadBits(const uint8_t *Data, int32_t BitOffset, int32_t ByteCount, int32_t N, uint32_t *Value) {
  if (N < 1 || N > 32 || BitOffset < 0 || ByteCount < 0) return -1;
  // Bit 6 with N = 4 ends at bit 9, in byte 1, so a ByteCount of 1 refuses it before anything is
  // read.
  const int64_t Last = static_cast<int64_t>(BitOffset) + N - 1;
  if (Last / 8 >= ByteCount) return -1;
  uint64_t V = 0;
  for (int64_t Bit = BitOffset; Bit <= Last; Bit++) V = V << 1 | ((Data[Bit / 8] >> (7 - Bit % 8)) & 1);
  *Value = static_cast<uint32_t>(V);
  return N;
}

// Bits 00101 give Z = 2, Info = 1 and length 5, which map to 4 unsigned and -2 signed.
int32_t ReadExpGolombCode(const uint8_t *Data, int32_t BitOffset, int32_t ByteCount, int32_t *Z, uint32_t *Info) {
  int32_t Zeros = 0;
  uint32_t Bit = 0;
  for (;;) {
    if (Zeros > 31 || ReadBits(Data, BitOffset + Zeros, ByteCount, 1, &Bit) < 0) return -1;
    if (Bit != 0) break;
    Zeros++;
  }
  uint32_t Value = 0;
  // The code "1" has no information bits, and ReadBits refuses N = 0, so that case must skip the
  // read.
  if (Zeros > 0 && ReadBits(Data, BitOffset + Zeros + 1, ByteCount, Zeros, &Value) < 0) return -1;
  *Z = Zeros;
  *Info = Value;
  return 2 * Zeros + 1;
}

uint32_t MapUnsignedExpGolomb(int32_t Z, uint32_t Info) {
  return static_cast<uint32_t>((uint64_t{1} << Z) - 1 + Info);
}

int32_t MapSignedExpGolomb(int32_t Z, uint32_t Info) {
  const int64_t K = static_cast<int64_t>((uint64_t{1} << Z) - 1 + Info);
  // Odd K is positive and even K negative: 3 gives 2, 4 gives -2. The largest K, 2^32 - 2, gives
  // -(2^31 - 1), which still fits.
  const int64_t Magnitude = (K + 1) / 2;
  return static_cast<int32_t>(K % 2 == 0 ? -Magnitude : Magnitude);
}

int32_t ReadFixedLengthElement(Bitstream *Stream, int32_t N, uint32_t *Value) {
  if (ReadBits(Stream->StreamBuffer, Stream->BitPosition, Stream->BitstreamLength, N, Value) < 0) {
    *Value = 0;
    return -1;
  }
  Stream->BitPosition += N;
  return N;
}

int32_t ReadExpGolombElement(Bitstream *Stream, int32_t *Z, uint32_t *Info) {
  const int32_t Length = ReadExpGolombCode(Stream->StreamBuffer, Stream->BitPosition, Stream->BitstreamLength, Z, Info);
  if (Length < 0) {
    *Z = 0;
    *Info = 0;
    return -1;
  }
  Stream->BitPosition += Length;
  return Length;
}

uint32_t ReadU(Bitstream *Stream, int32_t N) {
  uint32_t Value = 0;
  ReadFixedLengthElement(Stream, N, &Value);
  return Value;
}

uint32_t ReadFlag(Bitstream *Stream) { return ReadU(Stream, 1); }

uint32_t ReadUE(Bitstream *Stream) {
  int32_t Z = 0;
  uint32_t Info = 0;
  if (ReadExpGolombElement(Stream, &Z, &Info) < 0) return 0;
  return MapUnsignedExpGolomb(Z, Info);
}

int32_t ReadSE(Bitstream *Stream) {
  int32_t Z = 0;
  uint32_t Info = 0;
  if (ReadExpGolombElement(Stream, &Z, &Info) < 0) return 0;
  return MapSignedExpGolomb(Z, Info);
}

bool AtEnd(const Bitstream *Stream) {
  return static_cast<int64_t>(Stream->BitPosition) >= static_cast<int64_t>(Stream->BitstreamLength) * 8;
}

int32_t RemoveEmulationPrevention(uint8_t *Buffer, int32_t Length, int32_t FirstPosition) {
  if (Length < FirstPosition) return Length;
  int32_t Out = FirstPosition;
  int32_t Zeros = 0;
  for (int32_t In = FirstPosition; In < Length; In++) {
    const uint8_t Byte = Buffer[In];
    if (Zeros == 2 && Byte == 0x03) {
      // The count restarts so that 00 00 03 00 00 03 01 loses both 03 bytes and becomes 00 00 00
      // 00 01.
      Zeros = 0;
      continue;
    }
    Zeros = Byte == 0 ? Zeros + 1 : 0;
    Buffer[Out++] = Byte;
  }
  return Out;
}

int32_t RBSPtoSODB(const uint8_t *Buffer, int32_t Length) {
  if (Length <= 0) {
    TracePrintf(" Panic: All zero data sequence in RBSP \n");
    return 0;
  }
  int32_t End = Length;
  while (End > 0 && Buffer[End - 1] == 0) End--;
  if (End == 0) TracePrintf("\nRBSPtoSODB: Panic: All zero data sequence in RBSP (%d bytes)", Length);
  // The last nonzero byte stays whole, with the stop bit in it.
  return End;
}
