/*
 * Lets the MXF library read its file through an IStreamReader and drives the connecting of the
 * input. Connect wraps the reader in a handler, opens an MXFFile over it, then has the core read
 * the structure and build the output pins. The handler keeps the read position itself, because
 * each SyncRead names an absolute offset. Disconnect clears the core's state and pins first and
 * closes the file last.
 */
#include "inputpin.h"

#include "dmxcore.h"

#include <algorithm>
#include <new>

using namespace mxfcore;

AsyncFileHandler::AsyncFileHandler(IStreamReader *Source) : Reader(Source) {
  if (!Reader) return;
  Reader->AddRef();
  LONGLONG Total = 0;
  Reader->Length(&Total, nullptr);
  Size = Total > 0 ? Total : 0;
}

AsyncFileHandler::~AsyncFileHandler() {
  if (Reader) Reader->Release();
}

// Takes any position unchecked; Read answers 0 for one that is negative or at or past the end.
int AsyncFileHandler::Seek(mxfcore::Position Pos) {
  Position = Pos;
  return 0;
}

int AsyncFileHandler::SeekEnd() {
  Position = Size;
  return 0;
}

Length AsyncFileHandler::Read(UInt8 *Buffer, UInt64 Count) {
  if (Position < 0 || Position >= Size || !Reader) return 0;
  // One reader call takes a signed 32-bit length.
  const UInt64 Left = static_cast<UInt64>(Size - Position);
  // With Size 100, Position 90 and Count 64, Left is 10 and so is Wanted.
  const UInt64 Wanted = std::min<UInt64>(std::min(Count, Left), 0x7FFFFFFF);
  if (Wanted == 0) return 0;
  // A short read (S_FALSE) counts as nothing read, and Position stays put even though the buffer
  // may have been partly written.
  if (Reader->SyncRead(Position, static_cast<LONG>(Wanted), Buffer) != S_OK) return 0;
  Position += static_cast<Int64>(Wanted);
  return static_cast<Length>(Wanted);
}

Length AsyncFileHandler::Write(const UInt8 *, UInt64) { return 0; }

bool AsyncFileHandler::Eof() { return Position >= Size; }

Position AsyncFileHandler::Tell() { return Position; }

// May drop the last reference and so destroy the handler; the caller must not use it afterwards.
void AsyncFileHandler::Close() { Release(); }

FileHandler *AsyncFileHandler::Open(const char *) { return nullptr; }

FileHandler *AsyncFileHandler::OpenRead(const char *) {
  AddRef();
  return this;
}

FileHandler *AsyncFileHandler::Create(const char *) { return nullptr; }

bool AsyncFileHandler::Exists(const char *) { return true; }

HRESULT CQMMxfDmxInputPin::CheckMediaType(const AM_MEDIA_TYPE *MediaType) {
  if (!MediaType) return E_POINTER;
  if (MediaType->majortype != MEDIATYPE_Stream) return S_FALSE;
  const GUID &SubType = MediaType->subtype;
  return SubType == MEDIASUBTYPE_QMMxfStream || SubType == MEDIASUBTYPE_MxfFourCC ? S_OK : S_FALSE;
}

HRESULT CQMMxfDmxInputPin::Disconnect() {
  Core->ReleaseFileState();
  Core->ReleaseOutputPins();
  if (File) {
    File->Close();
    File = nullptr;
  }
  return S_OK;
}

HRESULT CQMMxfDmxInputPin::Connect(IStreamReader *Reader) {
  HRESULT Result = OpenFile(Reader);
  if (FAILED(Result)) return Result;
  Result = Core->ReadFileStructure();
  if (FAILED(Result)) return Result;
  Result = Core->BuildOutputPins();
  return FAILED(Result) ? Result : S_OK;
}

HRESULT CQMMxfDmxInputPin::OpenFile(IStreamReader *Reader) {
  // Set before anything can fail, so after a failed connection File stays in place until
  // Disconnect or the next OpenFile.
  File = new MXFFile();
  AsyncFileHandler *Handler = new (std::nothrow) AsyncFileHandler(Reader);
  if (!Handler) return E_OUTOFMEMORY;
  // Keeps the handler alive during the open. Once Hold goes, only the reference taken in OpenRead
  // remains, so a handler the file did not open is freed here.
  SmartPtr<AsyncFileHandler> Hold(Handler);
  // The name resolves back to the factory part of this handler; a file that cannot be read
  // fails when its structure is read.
  File->Open(MakeObjectFileName(static_cast<FileHandlerFactory *>(Handler)), true);
  return S_OK;
}
