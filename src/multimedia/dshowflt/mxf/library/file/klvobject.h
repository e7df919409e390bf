// A light-weight handle on one KLV in a file (used for essence elements): where it is read from
// and written to, its key and length, and its value read on demand. Also the functions on the
// essence element keys of the generic container.
#pragma once

#include "../core/datachunk.h"
#include "../core/identifier.h"
#include "../core/mxftypes.h"
#include "../core/refcount.h"
#include "mxffile.h"

#include <string>

namespace mxfcore {

class KLVObject;
typedef SmartPtr<KLVObject> KLVObjectPtr;

// Where a KLV lives in a file.
struct KLVPlacement {
  MXFFilePtr File;
  // Of the first key byte, run-in excluded; -1 while undefined.
  Position Offset = -1;
  Int64 Length = 0;
  // Bytes of key and length field; -1 until known.
  Int32 KeyLengthSize = -1;
  bool IsSet = false;
};

// A source of value bytes that takes the place of the source file.
class KLVReadHandler_Base : public RefCount<KLVReadHandler_Base> {
public:
  ~KLVReadHandler_Base() override {}
  // Fills Buffer with up to Size bytes of the value of Source from Offset into the value.
  virtual UInt32 ReadData(DataChunk &Buffer, const KLVObjectPtr &Source, Int64 Offset, UInt32 Size) = 0;
};

typedef SmartPtr<KLVReadHandler_Base> KLVReadHandlerPtr;

// The generic container fields of an essence element key; all 0 when not IsValid.
struct GCElementKind {
  bool IsValid = false;
  UInt8 ItemType = 0;
  UInt8 Count = 0;
  UInt8 ElementType = 0;
  UInt8 Number = 0;
};

GCElementKind ElementKindOfKey(const ULPtr &Key);
GCElementKind ElementKindOfKeyBytes(const UInt8 *Key);
// Key bytes 12-15, most significant first, of an essence element key; 0 for any other key.
UInt32 TrackNumberOfKey(const ULPtr &Key);
UInt32 TrackNumberOfKeyBytes(const UInt8 *Key);
bool IsSystemItemKey(const ULPtr &Key);

// KLV handles made on this thread so far: a walk over a file's KLVs makes one a KLV, so this
// counts what a reader visits.
UInt64 KLVObjectsMadeOnThisThread();

class KLVObject : public RefCount<KLVObject> {
public:
  explicit KLVObject(const ULPtr &Key = nullptr);
  KLVObject(const KLVObject &) = delete;
  KLVObject &operator=(const KLVObject &) = delete;
  ~KLVObject() override;

  virtual void Init();
  // A negative offset takes the file's current position.
  virtual void SetSource(const MXFFilePtr &File, Position Offset = -1);
  virtual void SetDestination(const MXFFilePtr &File, Position Offset = -1);
  virtual ULPtr GetUL() { return KeyUL; }
  virtual void SetUL(const ULPtr &Key) { KeyUL = Key; }
  virtual Position GetLocation() { return Source.Offset; }
  virtual std::string SourceText();
  virtual Int32 GetKLSize();
  virtual void SetKLSize(Int32 Size) { Destination.KeyLengthSize = Size; }
  virtual GCElementKind ElementKind() { return ElementKindOfKey(KeyUL); }
  virtual bool IsSystemItem() { return IsSystemItemKey(KeyUL); }
  virtual UInt32 TrackNumber() { return TrackNumberOfKey(KeyUL); }
  virtual Int64 GetDataBase() { return DataBase; }
  virtual void SetDataBase(Int64 Base) { DataBase = Base; }
  virtual Int32 ReadKL() { return Base_ReadKL(); }
  // Size 0 reads the whole value (at most what the file holds).
  virtual UInt32 ReadData(UInt32 Size = 0) { return Base_ReadDataFrom(Data, 0, Size); }
  virtual UInt32 ReadDataFrom(Int64 Offset, UInt32 Size = 0) { return Base_ReadDataFrom(Data, Offset, Size); }
  virtual Int32 WriteKL(Int32 LenSize = 0) { return Base_WriteKL(LenSize, ValueLength); }
  virtual UInt32 WriteData(UInt32 Size = 0) { return WriteDataFrom(0, 0, Size); }
  virtual UInt32 WriteDataSpan(Int64 Start, UInt32 Size = 0) { return WriteDataFrom(0, Start, Size); }
  virtual UInt32 WriteDataTo(const UInt8 *Buffer, Int64 Offset, UInt32 Size) {
    return Base_WriteDataTo(Buffer, Offset, Size);
  }
  virtual UInt32 WriteDataAt(Int64 Offset, UInt32 Size = 0) { return WriteDataFrom(Offset, 0, Size); }
  // Bytes of Data from Start (all to its end when Size is 0) to Offset into the value.
  virtual UInt32 WriteDataFrom(Int64 Offset, Int64 Start, UInt32 Size = 0);
  virtual void SetReadHandler(const KLVReadHandlerPtr &Handler) { ReadHandler = Handler; }
  virtual Length GetLength() { return ValueLength; }
  virtual void SetLength(Length NewLength);
  virtual DataChunk &GetData() { return Data; }

  Int32 Base_ReadKL();
  UInt32 Base_ReadDataFrom(DataChunk &Buffer, Int64 Offset, UInt32 Size = 0);
  // A negative NewLength writes the stored destination length.
  Int32 Base_WriteKL(Int32 LenSize, Length NewLength = -1);
  UInt32 Base_WriteDataTo(const UInt8 *Buffer, Int64 Offset, UInt32 Size);

  KLVPlacement Source;
  KLVPlacement Destination;
  ULPtr KeyUL;
  Length ValueLength = 0;
  DataChunk Data;

protected:
  Int64 DataBase = 0;
  KLVReadHandlerPtr ReadHandler;
};

} // namespace mxfcore
