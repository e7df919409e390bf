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
};

typedef SmartPtr<MXFFile> MXFFilePtr;

} // namespace mxfcore
