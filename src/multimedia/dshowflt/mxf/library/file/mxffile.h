// An open MXF file or memory buffer. Every position it reports or takes counts from the first
// byte after the run-in.
#pragma once

#include "../core/datachunk.h"
#include "../core/identifier.h"
#include "../core/mxftypes.h"
#include "../core/primer.h"
#include "../core/refcount.h"
#include "filehandler.h"
#include "rip.h"

#include <string>
#include <vector>

namespace mxfcore {

class KLVObject;
class MDObjectPtr;
class Partition;

class MXFFile : public RefCount<MXFFile> {
public:
  MXFFile() {}
  MXFFile(const MXFFile &) = delete;
  MXFFile &operator=(const MXFFile &) = delete;
  ~MXFFile() override;

  virtual bool Open(const std::string &FileName, bool ReadOnly = false);
  virtual bool OpenNewFile(const std::string &FileName);
  virtual bool OpenMemoryBuffer(const DataChunkPtr &Memory, Position Offset = 0);
  virtual bool Close();
  virtual Position Tell();
  virtual int Seek(Position Pos);
  virtual int SeekEnd();
  virtual bool Eof();
  virtual UInt32 ReadBytes(UInt8 *Buffer, UInt32 Size);
  virtual UInt32 WriteBytes(const UInt8 *Buffer, UInt32 Size);
  virtual UInt32 WriteToMemory(const UInt8 *Buffer, UInt32 Size);
  virtual UInt32 ReadFromMemory(UInt8 *Buffer, UInt32 Size);

  // Up to Size bytes from the current position, in a new chunk of the bytes that came. It never
  // allocates more than the file still holds, so a length read from the file cannot make it
  // allocate beyond the file.
  DataChunkPtr ReadChunk(UInt32 Size);
  // The same into a caller's buffer (emptied first); returns the bytes read.
  UInt32 ReadChunkInto(DataChunk &Buffer, UInt32 Size);
  // A BER length, or -1 when it is cut short, longer than 8 bytes or 2^63 and more.
  Length ReadBERLength();
  // The next 16 bytes as a label, or null when fewer came.
  ULPtr ReadKeyUL();
  // The whole KLV at the current position as a metadata object (mdobject.h); null without a key.
  MDObjectPtr ReadObject(const PrimerPtr &UsePrimer = PrimerPtr());
  // The KLV at the current position as a partition pack, read without a primer; null without a
  // key. Defined with Partition.
  SmartPtr<Partition> ReadPartition();
  // A handle on the KLV at the current position with its key and length read, or null when
  // either is cut short. Defined with KLVObject.
  SmartPtr<KLVObject> ReadKLVHeader();

  // Bytes from the current position to the end, or -1 when the end cannot be found.
  Length BytesLeft();

  // The random index (rip.cpp). ScanSize bounds the search for a footer back from the end.
  // The first of: the random index pack, the chain of PreviousPartition links from the footer,
  // a walk over every partition and KLV; true when one of them succeeded.
  bool EnsureRIP(UInt64 ScanSize);
  // Each of these empties FileRIP and fills it in its own way.
  bool ReadRIPAtEnd();
  bool RebuildRIPBackward(UInt64 ScanSize);
  bool RebuildRIPForward();
  // A footer pack key within the last ScanSize bytes, searched in blocks from the end; 0 when
  // there is none.
  Position FindFooterBackward(UInt64 ScanSize);
  // The closed header partition, else a footer with header metadata, else null. Leaves FileRIP
  // as it is.
  SmartPtr<Partition> ReadMetadataPartition(UInt64 ScanSize);

  bool IsOpen = false;
  bool IsMemoryFile = false;
  FileHandler *Handle = nullptr;
  UInt32 RunInSize = 0;
  DataChunkPtr Buffer;
  Position BufferOffset = 0;
  Position MemoryPosition = 0;
  RIP FileRIP;
  DataChunk RunInBytes;
  std::string Name;

protected:
  bool SkipRunIn();

private:
  // Stream files read ahead into two blocks of the handler's bytes, the one used last and the
  // one before it: a walk that looks at the next key before the value of the element it stands
  // on is read finds both. No byte that a block holds is read again. Seeks only move StreamPos,
  // so the many small reads of keys and lengths cost no system call. StreamEnd caches the
  // stream's size (-1: not known yet).
  struct CachedBlock {
    std::vector<UInt8> Bytes;
    Position Start = 0;
    UInt32 Size = 0;
  };
  void ResetStream();
  Position EndOfStream();
  const CachedBlock *BlockHolding(Position Pos) const;
  // The first position after Pos that a block holds; INT64_MAX when none.
  Position NextHeldByte(Position Pos) const;
  // Up to Size bytes at StreamPos from the handler (StreamPos is not moved); 0 on a failure,
  // which also empties the blocks.
  UInt32 ReadFromStream(UInt8 *Dest, UInt32 Size);
  // Fills the block used least recently from StreamPos with at least Need bytes and at most up
  // to Limit; false when nothing came.
  bool Refill(UInt32 Need, Position Limit);
  CachedBlock Blocks[2];
  // The block read from or filled last; a refill takes the other one.
  unsigned LastUsed = 0;
  // The size of the next refill: small after a jump, doubling while reads go on forward.
  UInt32 ReadAhead = 0;
  Position StreamPos = 0;
  Position StreamEnd = -1;
};

typedef SmartPtr<MXFFile> MXFFilePtr;

} // namespace mxfcore
