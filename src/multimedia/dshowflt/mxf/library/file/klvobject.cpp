/*
 * Reads and writes one KLV at a time through two placements, a source and a destination, that may
 * name different files. Reading the key and length comes first: it stores the key, the value
 * length and the size of both fields, and value reads are placed and bounded by these. In the same
 * way a value can be written only once the destination's key and length size is known, from a
 * write or from an earlier read. Refused calls return 0, many with a diagnostic. The key functions
 * work on the bare 16 bytes and need no file.
 */
#include "klvobject.h"

#include "../core/checkedmath.h"
#include "../core/diagnostic.h"
#include "../core/helper.h"
#include "../core/keys.h"

#include <cstring>

namespace mxfcore {

namespace {

// One counter a thread, so no lock is needed; it counts handles made, and the destructor does not
// lower it.
thread_local UInt64 KLVObjectsMade = 0;

} // namespace

GCElementKind ElementKindOfKey(const ULPtr &Key) { return Key ? ElementKindOfKeyBytes(Key->GetValue()) : GCElementKind(); }

GCElementKind ElementKindOfKeyBytes(const UInt8 *K) {
  GCElementKind Kind;
  // Bytes 4 and 5 tell essence elements from other generic container keys; system items, with 0x02
  // in byte 4, end here as not valid.
  if (!IsGenericContainerKey(K) || K[4] != 0x01 || K[5] != 0x02) return Kind;
  Kind.IsValid = true;
  Kind.ItemType = K[12];
  Kind.Count = K[13];
  Kind.ElementType = K[14];
  Kind.Number = K[15];
  return Kind;
}

UInt32 TrackNumberOfKey(const ULPtr &Key) { return Key ? TrackNumberOfKeyBytes(Key->GetValue()) : 0; }

UInt32 TrackNumberOfKeyBytes(const UInt8 *Key) {
  if (!ElementKindOfKeyBytes(Key).IsValid) return 0;
  // Bytes 12-15 of 15 01 05 02 give 0x15010502.
  return GetU32BE(Key + 12);
}

bool IsSystemItemKey(const ULPtr &Key) {
  if (!Key) return false;
  const UInt8 *K = Key->GetValue();
  return IsGenericContainerKey(K) && K[4] == 0x02;
}

UInt64 KLVObjectsMadeOnThisThread() { return KLVObjectsMade; }

KLVObject::KLVObject(const ULPtr &Key) : KeyUL(Key) { KLVObjectsMade++; }

KLVObject::~KLVObject() {}

void KLVObject::Init() {
  ValueLength = 0;
  DataBase = 0;
}

void KLVObject::SetSource(const MXFFilePtr &File, Position Offset) {
  Source.IsSet = true;
  Source.File = File;
  Source.Offset = Offset >= 0 ? Offset : (File ? File->Tell() : -1);
  // The first source also becomes the destination, so a KLV that is read and written again goes
  // back to its place. A destination set before stays.
  if (!Destination.IsSet) Destination = Source;
}

void KLVObject::SetDestination(const MXFFilePtr &File, Position Offset) {
  Destination.IsSet = true;
  Destination.File = File;
  Destination.Offset = Offset >= 0 ? Offset : (File ? File->Tell() : -1);
}

std::string KLVObject::SourceText() {
  if (Source.File) return Source.File->Name;
  return "memory buffer";
}

// The source's size wins; -1 when neither placement knows one.
Int32 KLVObject::GetKLSize() {
  return Source.KeyLengthSize >= 0 ? Source.KeyLengthSize : Destination.KeyLengthSize;
}

// Three copies are kept equal because each has its own reader: value reads are bounded by
// Source.Length, Base_WriteKL falls back on Destination.Length, and WriteKL passes ValueLength.
void KLVObject::SetLength(Length NewLength) {
  Source.Length = NewLength;
  Destination.Length = NewLength;
  ValueLength = NewLength;
}

Int32 KLVObject::Base_ReadKL() {
  if (!Source.File) {
    EmitDiagnostic("KLVObject::Base_ReadKL() called with no SourceFile defined\n");
    return 0;
  }
  MXFFile &File = *Source.File;
  File.Seek(Source.Offset);
  KeyUL = File.ReadKeyUL();
  if (!KeyUL) return 0;
  SetLength(File.ReadBERLength());
  // Measured from the file position, since the length field varies in width: a 16-byte key with a
  // 4-byte length field gives 20.
  Int32 Size = static_cast<Int32>(File.Tell() - Source.Offset);
  Source.KeyLengthSize = Size;
  Destination.KeyLengthSize = Size;
  return Size;
}

UInt32 KLVObject::Base_ReadDataFrom(DataChunk &Buffer, Int64 Offset, UInt32 Size) {
  // A handler replaces the file altogether, so none of the placement checks below apply to it.
  if (ReadHandler) return ReadHandler->ReadData(Buffer, KLVObjectPtr(this), Offset, Size);
  if (Source.Offset < 0) {
    EmitDiagnostic("Call to KLVObject::Base_ReadDataFrom() with no read handler defined and DataBase undefined\n");
    return 0;
  }
  if (!Source.File) {
    EmitDiagnostic(
        "Call to KLVObject::Base_ReadDataFrom() with no read handler defined and source file not set\n");
    return 0;
  }
  // Nothing lies before the value or at and beyond its end (also for an unknown length).
  if (Offset < 0 || Offset >= Source.Length) {
    Buffer.Resize(0);
    return 0;
  }
  Int64 Bytes = Source.Length - Offset;
  // With a length of 100 and Offset 90, 10 bytes are left: Size 20 or 0 reads 10, Size 4 reads 4.
  if (Size != 0 && Size < Bytes) Bytes = Size;
  // Tested after the cut to Size, so that a small part of a huge value can still be read; the cast
  // below would drop the high bits.
  if (Bytes > 0xFFFFFFFFll) {
    EmitDiagnostic("Tried to read > 4GBytes, but this platform can only handle <= 4GByte chunks\n");
    Buffer.Resize(0);
    return 0;
  }
  // Without its key and length read there is no value position.
  if (Source.KeyLengthSize < 0) {
    Buffer.Resize(0);
    return 0;
  }
  // Positions come from lengths in the file: a sum that does not fit is no position.
  Int64 Start;
  // The value starts behind key and length: a KLV at 1000 with a KeyLengthSize of 20 has value
  // byte 5 at 1025.
  if (!CheckedAdd(Source.Offset, Source.KeyLengthSize, &Start) || !CheckedAdd(Start, Offset, &Start)) {
    Buffer.Resize(0);
    return 0;
  }
  Source.File->Seek(Start);
  return Source.File->ReadChunkInto(Buffer, static_cast<UInt32>(Bytes));
}

namespace {

// A write needs a destination file and a place in it; the message names the write (of the value,
// else of the key and length).
bool DestinationSet(const KLVPlacement &Destination, bool OfValue) {
  if (Destination.File && Destination.Offset >= 0) return true;
  if (!Destination.File)
    EmitDiagnostic(OfValue ? "Call to KLVObject::Base_WriteDataTo() with destination file not set\n"
                           : "Call to KLVObject::Base_WriteKL() with destination file not set\n");
  else
    EmitDiagnostic(OfValue ? "Call to KLVObject::Base_WriteDataTo() with destination file location undefined\n"
                           : "Call to KLVObject::Base_WriteKL() with destination file location undefined\n");
  return false;
}

} // namespace

Int32 KLVObject::Base_WriteKL(Int32 LenSize, Length NewLength) {
  if (!DestinationSet(Destination, false)) return 0;
  if (!KeyUL) {
    EmitDiagnostic("Call to KLVObject::Base_WriteKL() with no key defined\n");
    return 0;
  }
  // Rewriting a key and length keeps the width of the length field.
  if (LenSize == 0 && Destination.KeyLengthSize - 16 > 0) LenSize = Destination.KeyLengthSize - 16;
  if (NewLength < 0) NewLength = Destination.Length;
  if (NewLength < 0) {
    EmitDiagnostic("Call to KLVObject::Base_WriteKL() with length undefined\n");
    return 0;
  }
  MXFFile &File = *Destination.File;
  File.Seek(Destination.Offset);
  File.WriteBytes(KeyUL->GetValue(), 16);
  // Room for the longest form: one byte for the count and eight for a 64-bit length.
  UInt8 Ber[9];
  UInt32 BerSize = MakeBER(Ber, sizeof(Ber), static_cast<UInt64>(NewLength), static_cast<UInt32>(LenSize));
  File.WriteBytes(Ber, BerSize);
  // Base_WriteDataTo finds the value by this size, so it must follow the width really written.
  Destination.KeyLengthSize = static_cast<Int32>(File.Tell() - Destination.Offset);
  return Destination.KeyLengthSize;
}

UInt32 KLVObject::Base_WriteDataTo(const UInt8 *Buffer, Int64 Offset, UInt32 Size) {
  // Zero means no bytes here; only the callers above this level take it as "to the end".
  if (Size == 0) return 0;
  if (!DestinationSet(Destination, true)) return 0;
  if (Destination.KeyLengthSize < 0) {
    EmitDiagnostic("Call to KLVObject::Base_WriteDataTo() before call to KLVObject::Base_WriteKL()\n");
    return 0;
  }
  Int64 Start;
  if (!Buffer || !CheckedAdd(Destination.Offset, Destination.KeyLengthSize, &Start) ||
      !CheckedAdd(Start, Offset, &Start))
    return 0;
  Destination.File->Seek(Start);
  return Destination.File->WriteBytes(Buffer, Size);
}

UInt32 KLVObject::WriteDataFrom(Int64 Offset, Int64 Start, UInt32 Size) {
  // Start counts within Data, while Offset counts within the value in the file. Empty Data ends
  // here too, as even Start 0 is at its end.
  if (Start < 0 || Start >= static_cast<Int64>(Data.GetSize())) return 0;
  Int64 Bytes = static_cast<Int64>(Data.GetSize()) - Start;
  if (Size != 0 && Size < Bytes) Bytes = Size;
  if (Bytes > 0xFFFFFFFFll) {
    EmitDiagnostic("Tried to write > 4GBytes, but this platform can only handle <= 4GByte chunks\n");
    return 0;
  }
  return Base_WriteDataTo(Data.GetData() + Start, Offset, static_cast<UInt32>(Bytes));
}

// Starts at the file's current position and, on success, leaves the file at the first value byte;
// the value itself is not read.
KLVObjectPtr MXFFile::ReadKLVHeader() {
  KLVObjectPtr Object = new KLVObject();
  Object->SetSource(MXFFilePtr(this), -1);
  Int32 Size = Object->ReadKL();
  // A length cut short (or out of range) must not hand out an element of length -1.
  if (Size <= 16 || Object->GetLength() < 0) return nullptr;
  return Object;
}

} // namespace mxfcore
