#include "mxffile.h"

#include "../core/checkedmath.h"
#include "../core/diagnostic.h"
#include "../core/helper.h"
#include "../core/keys.h"
#include "qmfileio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mxfcore {

namespace {

// A run-in is at most this long.
const UInt32 MaxRunIn = 65536;

// Stream files read ahead in blocks that start small after a jump, so that visiting one pack
// per partition does not read much at each, and double while reads go on forward up to the
// size at which copying the bytes, not the call, is most of a read's cost.
const UInt32 FirstReadAhead = 0x2000;
const UInt32 MaxReadAhead = 0x100000;
// Reads of at least this many bytes that no block holds go straight to the caller's buffer (a
// sample's value into the sample's buffer): a copy through a block costs more than the call.
const UInt32 DirectRead = 0x10000;

// Reads of unknown reach grow in steps of this size.
const UInt32 ReadStep = 0x100000;

} // namespace

MXFFile::~MXFFile() {
  if (IsOpen) Close();
}

bool MXFFile::Open(const std::string &FileName, bool ReadOnly) {
  if (IsOpen) Close();
  IsMemoryFile = false;
  Name = FileName;
  ResetStream();
  Handle = ReadOnly ? FileHandleOpenRead(FileName.c_str()) : FileHandleOpen(FileName.c_str());
  if (!FileHandleValid(Handle)) {
    Handle = nullptr;
    return false;
  }
  IsOpen = true;
  return SkipRunIn();
}

bool MXFFile::OpenNewFile(const std::string &FileName) {
  if (IsOpen) Close();
  IsMemoryFile = false;
  Name = FileName;
  ResetStream();
  Handle = FileHandleCreate(FileName.c_str());
  if (!FileHandleValid(Handle)) {
    Handle = nullptr;
    return false;
  }
  IsOpen = true;
  RunInSize = 0;
  return true;
}

bool MXFFile::OpenMemoryBuffer(const DataChunkPtr &Memory, Position Offset) {
  if (IsOpen) Close();
  IsMemoryFile = true;
  Name = "Memory File";
  RunInSize = 0;
  Buffer = Memory ? Memory : DataChunkPtr(new DataChunk());
  if (Buffer->GetGranularity() == 0) Buffer->SetGranularity(0x10000);
  BufferOffset = Offset;
  MemoryPosition = 0;
  IsOpen = true;
  return true;
}

bool MXFFile::Close() {
  if (IsMemoryFile) {
    Buffer = nullptr;
  } else if (Handle) {
    FileHandleClose(Handle);
    Handle = nullptr;
  }
  IsOpen = false;
  return true;
}

Position MXFFile::Tell() {
  if (!IsOpen) return 0;
  if (IsMemoryFile) return MemoryPosition - RunInSize;
  return StreamPos - RunInSize;
}

int MXFFile::Seek(Position Pos) {
  if (!IsOpen) return 0;
  // Positions come from lengths in files: one beyond the stream's range is no position.
  Position Stored;
  if (Pos < 0 || !CheckedAdd(Pos, RunInSize, &Stored)) return -1;
  if (IsMemoryFile) {
    MemoryPosition = Stored;
    return 0;
  }
  StreamPos = Stored;
  return 0;
}

int MXFFile::SeekEnd() {
  if (!IsOpen) return 0;
  if (IsMemoryFile) {
    EmitDiagnostic("MXFFile::SeekEnd() not supported on memory files\n");
    MemoryPosition = BufferOffset + Buffer->GetSize();
    return 0;
  }
  Position End = EndOfStream();
  if (End < 0) return -1;
  StreamPos = End;
  return 0;
}

bool MXFFile::Eof() {
  if (!IsOpen) return true;
  if (IsMemoryFile) {
    EmitDiagnostic("MXFFile::Eof() not supported on memory files\n");
    return MemoryPosition - BufferOffset >= static_cast<Position>(Buffer->GetSize());
  }
  Position End = EndOfStream();
  if (End >= 0) return StreamPos >= End;
  FileHandleSeek(Handle, StreamPos);
  return FileHandleEof(Handle);
}

UInt32 MXFFile::ReadBytes(UInt8 *Dest, UInt32 Size) {
  if (Size == 0) return 0;
  if (IsMemoryFile) return ReadFromMemory(Dest, Size);
  if (!Handle) return 0;
  // Most reads are keys and lengths inside the block used last.
  const CachedBlock &Last = Blocks[LastUsed];
  if (Last.Size && StreamPos >= Last.Start && StreamPos - Last.Start <= static_cast<Position>(Last.Size) - Size) {
    std::memcpy(Dest, Last.Bytes.data() + (StreamPos - Last.Start), Size);
    StreamPos += Size;
    return Size;
  }
  UInt32 Done = 0;
  while (Done < Size) {
    const UInt32 Want = Size - Done;
    if (const CachedBlock *Held = BlockHolding(StreamPos)) {
      LastUsed = static_cast<unsigned>(Held - Blocks);
      const Position Left = Held->Start + Held->Size - StreamPos;
      const UInt32 Count = Left < Want ? static_cast<UInt32>(Left) : Want;
      std::memcpy(Dest + Done, Held->Bytes.data() + (StreamPos - Held->Start), Count);
      StreamPos += Count;
      Done += Count;
      continue;
    }
    // No byte that a block holds is read again: the part up to the next held byte is read here.
    const Position Limit = NextHeldByte(StreamPos);
    const UInt32 Gap = Limit - StreamPos < Want ? static_cast<UInt32>(Limit - StreamPos) : Want;
    // Nothing lies beyond the last position of the range (where a crafted offset may lead).
    if (Gap == 0) break;
    if (Gap >= DirectRead || Limit - StreamPos <= static_cast<Position>(Want)) {
      // Large reads, and reads that run up to bytes already held (the value of an element whose
      // next key the walk has read), go straight to the caller's buffer.
      const UInt32 Got = ReadFromStream(Dest + Done, Gap);
      StreamPos += Got;
      Done += Got;
      // A handler may give fewer bytes than asked before the end: only nothing ends the read.
      if (Got == 0) break;
    } else if (!Refill(Gap, Limit)) {
      break;
    }
  }
  return Done;
}

const MXFFile::CachedBlock *MXFFile::BlockHolding(Position Pos) const {
  for (const CachedBlock &Block : Blocks)
    if (Block.Size && Pos >= Block.Start && Pos - Block.Start < static_cast<Position>(Block.Size)) return &Block;
  return nullptr;
}

Position MXFFile::NextHeldByte(Position Pos) const {
  Position Next = INT64_MAX;
  for (const CachedBlock &Block : Blocks)
    if (Block.Size && Block.Start > Pos && Block.Start < Next) Next = Block.Start;
  return Next;
}

UInt32 MXFFile::ReadFromStream(UInt8 *Dest, UInt32 Size) {
  Length Got = -1;
  if (FileHandleSeek(Handle, StreamPos) == 0) Got = FileHandleRead(Handle, Dest, Size);
  if (Got < 0) {
    Blocks[0].Size = Blocks[1].Size = 0;
    EmitDiagnostic("Error reading file \"%s\" at 0x%s - %s\n", Name.c_str(),
                   Hex8(Tell()).c_str(), qmplatform::LastErrorText());
    return 0;
  }
  return Got > Size ? Size : static_cast<UInt32>(Got);
}

bool MXFFile::Refill(UInt32 Need, Position Limit) {
  UInt32 Count;
  if (Limit - StreamPos < DirectRead) {
    // Between held blocks: the gap, and the pace of the reads going on forward is kept.
    Count = std::max(FirstReadAhead, Need);
  } else {
    bool Onward = false;
    for (const CachedBlock &Block : Blocks)
      if (Block.Size && StreamPos >= Block.Start &&
          StreamPos - Block.Start <= static_cast<Position>(Block.Size) + ReadAhead)
        Onward = true;
    ReadAhead = Onward ? std::min(2 * ReadAhead, MaxReadAhead) : FirstReadAhead;
    Count = std::max(ReadAhead, Need);
  }
  if (Limit - StreamPos < Count) Count = static_cast<UInt32>(Limit - StreamPos);
  // The block used least recently makes room.
  const unsigned Into = 1 - LastUsed;
  CachedBlock &Block = Blocks[Into];
  // A block grows with the read-ahead only: a file that is only opened keeps small ones.
  if (Block.Bytes.size() < Count) Block.Bytes.resize(Count);
  Block.Size = 0;
  const UInt32 Got = ReadFromStream(Block.Bytes.data(), Count);
  if (Got == 0) return false;
  Block.Start = StreamPos;
  Block.Size = Got;
  LastUsed = Into;
  return true;
}

void MXFFile::ResetStream() {
  Blocks[0].Size = Blocks[1].Size = 0;
  LastUsed = 0;
  ReadAhead = 0;
  StreamPos = 0;
  StreamEnd = -1;
}

Position MXFFile::EndOfStream() {
  if (StreamEnd < 0 && Handle && FileHandleSeekEnd(Handle) == 0) StreamEnd = FileHandleTell(Handle);
  return StreamEnd;
}

UInt32 MXFFile::WriteBytes(const UInt8 *Source, UInt32 Size) {
  if (IsMemoryFile) return WriteToMemory(Source, Size);
  if (!Handle) return 0;
  Blocks[0].Size = Blocks[1].Size = 0;
  StreamEnd = -1;
  if (FileHandleSeek(Handle, StreamPos) != 0) return 0;
  Length Put = FileHandleWrite(Handle, Source, Size);
  if (Put <= 0) return 0;
  StreamPos += Put;
  return static_cast<UInt32>(Put);
}

UInt32 MXFFile::ReadFromMemory(UInt8 *Dest, UInt32 Size) {
  if (!Buffer) return 0;
  if (MemoryPosition < BufferOffset) {
    EmitDiagnostic("Cannot currently read from a memory file before the buffer start\n");
    return 0;
  }
  Position Start = MemoryPosition - BufferOffset;
  Position Available = static_cast<Position>(Buffer->GetSize());
  if (Start >= Available) {
    EmitDiagnostic("Cannot currently read beyond the end of a memory file buffer\n");
    return 0;
  }
  Position Left = Available - Start;
  UInt32 Count = Left < Size ? static_cast<UInt32>(Left) : Size;
  std::memcpy(Dest, Buffer->GetData() + Start, Count);
  MemoryPosition += Count;
  return Count;
}

UInt32 MXFFile::WriteToMemory(const UInt8 *Source, UInt32 Size) {
  if (!Buffer) return 0;
  if (MemoryPosition < BufferOffset) {
    EmitDiagnostic("Cannot currently write to a memory file before the buffer start\n");
    return 0;
  }
  Position Start = MemoryPosition - BufferOffset;
  if (Start > 0xFFFFFFFFll || !Buffer->SetBytes(Size, Source, static_cast<UInt32>(Start))) return 0;
  MemoryPosition += Size;
  return Size;
}

Length MXFFile::BytesLeft() {
  if (!IsOpen) return 0;
  if (IsMemoryFile) {
    if (!Buffer) return 0;
    Position Start = MemoryPosition - BufferOffset;
    Position Available = static_cast<Position>(Buffer->GetSize());
    return Start < 0 || Start >= Available ? 0 : Available - Start;
  }
  Position End = EndOfStream();
  if (End < 0) return -1;
  return End > StreamPos ? End - StreamPos : 0;
}

DataChunkPtr MXFFile::ReadChunk(UInt32 Size) {
  DataChunkPtr Chunk = new DataChunk();
  ReadChunkInto(*Chunk, Size);
  return Chunk;
}

UInt32 MXFFile::ReadChunkInto(DataChunk &Chunk, UInt32 Size) {
  Chunk.Resize(0);
  if (Size == 0) return 0;
  Length Left = BytesLeft();
  if (Left >= 0) {
    UInt32 Want = Left < Size ? static_cast<UInt32>(Left) : Size;
    if (Want == 0) return 0;
    if (!Chunk.Resize(Want, false)) {
      EmitDiagnostic("Cannot allocate %u bytes reading file \"%s\"\n", static_cast<unsigned>(Want), Name.c_str());
      return 0;
    }
    UInt32 Got = ReadBytes(Chunk.GetData(), Want);
    Chunk.Resize(Got);
    return Got;
  }
  // The end is unknown: grow with the bytes that actually come.
  UInt32 Done = 0;
  while (Done < Size) {
    UInt32 Step = Size - Done < ReadStep ? Size - Done : ReadStep;
    if (!Chunk.Resize(Done + Step)) {
      EmitDiagnostic("Cannot allocate %u bytes reading file \"%s\"\n", static_cast<unsigned>(Done + Step),
                     Name.c_str());
      break;
    }
    UInt32 Got = ReadBytes(Chunk.GetData() + Done, Step);
    Done += Got;
    if (Got < Step) break;
  }
  Chunk.Resize(Done);
  return Done;
}

Length MXFFile::ReadBERLength() {
  UInt8 First;
  if (ReadBytes(&First, 1) != 1) {
    EmitDiagnostic("Incomplete BER length in file \"%s\" at 0x%s\n", Name.c_str(),
                   Hex8(Tell()).c_str());
    return -1;
  }
  if (First < 0x80) return First;
  int Count = First & 0x7F;
  if (Count > 8) {
    EmitDiagnostic("BER length of %d bytes in file \"%s\" at 0x%s is not supported\n", Count,
                   Name.c_str(), Hex8(Tell()).c_str());
    return -1;
  }
  UInt8 Bytes[8];
  if (Count && ReadBytes(Bytes, static_cast<UInt32>(Count)) != static_cast<UInt32>(Count)) {
    EmitDiagnostic("Incomplete BER length in file \"%s\" at 0x%s\n", Name.c_str(),
                   Hex8(Tell()).c_str());
    return -1;
  }
  UInt64 Value = GetBigEndian(Bytes, static_cast<UInt32>(Count));
  if (Value >> 63) {
    EmitDiagnostic("BER length 0x%s in file \"%s\" at 0x%s is out of range\n",
                   Int64ToHexText(static_cast<Int64>(Value), 0).c_str(), Name.c_str(),
                   Hex8(Tell()).c_str());
    return -1;
  }
  return static_cast<Length>(Value);
}

ULPtr MXFFile::ReadKeyUL() {
  UInt8 Key[16];
  if (ReadBytes(Key, 16) != 16) return nullptr;
  return new UL(Key);
}

bool MXFFile::SkipRunIn() {
  RunInSize = 0;
  RunInBytes.Resize(0);
  Seek(0);
  UInt8 Key[16];
  if (ReadBytes(Key, 16) != 16) return false;
  if (StartsLikePartitionKey(Key)) {
    Seek(0);
    return true;
  }
  Seek(0);
  DataChunkPtr Head = ReadChunk(MaxRunIn + PartitionKeyStartSize);
  const UInt8 *Bytes = Head->GetData();
  UInt32 Count = Head->GetSize();
  for (UInt32 i = 0; i + 12 <= Count; i++) {
    if (StartsLikePartitionKey(Bytes + i)) {
      RunInSize = i;
      RunInBytes.SetBytes(i, Bytes);
      Seek(0);
      return true;
    }
  }
  EmitDiagnostic("Cannot find valid key in first 65536 bytes of file \"%s\"\n", Name.c_str());
  return false;
}

} // namespace mxfcore
