#include "filehandler.h"

#include "../core/helper.h"
#include "qmfileio.h"

#include <cinttypes>
#include <cstdio>

namespace mxfcore {

int FileHandler::ReadByte() {
  UInt8 Byte;
  return Read(&Byte, 1) == 1 ? Byte : -1;
}

int CStdFileHandler::Seek(Position Pos) { return qmplatform::FileSeek(Fd, Pos) == -1 ? -1 : 0; }

int CStdFileHandler::SeekEnd() { return qmplatform::FileSeekEnd(Fd) == -1 ? -1 : 0; }

Length CStdFileHandler::Read(UInt8 *Buffer, UInt64 Size) {
  return qmplatform::FileRead(Fd, Buffer, static_cast<UInt32>(Size));
}

Length CStdFileHandler::Write(const UInt8 *Buffer, UInt64 Size) {
  return qmplatform::FileWrite(Fd, Buffer, static_cast<UInt32>(Size));
}

bool CStdFileHandler::Eof() { return qmplatform::FileEof(Fd) != 0; }

Position CStdFileHandler::Tell() { return qmplatform::FileTell(Fd); }

void CStdFileHandler::Close() {
  qmplatform::FileClose(Fd);
  delete this;
}

namespace {

FileHandler *NewHandler(int Fd) { return Fd == -1 ? nullptr : new CStdFileHandler(Fd); }

CStdFileHandlerFactory DefaultFactory;

// Splits an "object:" name into its factory and the rest of the name. Any other name, or an
// address of 0, goes to the default factory whole.
FileHandlerFactory *ResolveName(const char *Name, const char *&Rest) {
  Rest = Name;
  if (!Name) return &DefaultFactory;
  if (!StartsWithNoCase(Name, "object:")) return &DefaultFactory;
  const char *p = Name + 7;
  while (*p == ' ' || *p == '\t') p++;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uintptr_t Address = 0;
  for (int Digit; (Digit = HexDigitValue(*p)) >= 0; p++) {
    // An address wider than a pointer cannot name an object here.
    if (Address > (UINTPTR_MAX >> 4)) return &DefaultFactory;
    Address = (Address << 4) | static_cast<uintptr_t>(Digit);
  }
  if (Address == 0) return &DefaultFactory;
  Rest = p;
  return reinterpret_cast<FileHandlerFactory *>(Address);
}

} // namespace

FileHandler *CStdFileHandlerFactory::Open(const char *Name) {
  return NewHandler(qmplatform::FileOpen(Name, qmplatform::FileMode::ReadWrite));
}

FileHandler *CStdFileHandlerFactory::OpenRead(const char *Name) {
  return NewHandler(qmplatform::FileOpen(Name, qmplatform::FileMode::ReadOnly));
}

FileHandler *CStdFileHandlerFactory::Create(const char *Name) {
  return NewHandler(qmplatform::FileOpen(Name, qmplatform::FileMode::Create));
}

bool CStdFileHandlerFactory::Exists(const char *Name) { return qmplatform::FileExists(Name); }

std::string MakeObjectFileName(FileHandlerFactory *Factory) {
  char Buffer[40];
  std::snprintf(Buffer, sizeof(Buffer), "object:0x%08" PRIxPTR, reinterpret_cast<uintptr_t>(Factory));
  return Buffer;
}

FileHandler *FileHandleOpen(const char *Name) {
  const char *Rest;
  FileHandlerFactory *Factory = ResolveName(Name, Rest);
  return Factory->Open(Rest);
}

FileHandler *FileHandleOpenRead(const char *Name) {
  const char *Rest;
  FileHandlerFactory *Factory = ResolveName(Name, Rest);
  return Factory->OpenRead(Rest);
}

FileHandler *FileHandleCreate(const char *Name) {
  const char *Rest;
  FileHandlerFactory *Factory = ResolveName(Name, Rest);
  return Factory->Create(Rest);
}

Length FileHandleRead(FileHandler *Handler, UInt8 *Buffer, UInt64 Size) {
  return Handler ? Handler->Read(Buffer, Size) : 0;
}

Length FileHandleWrite(FileHandler *Handler, const UInt8 *Buffer, UInt64 Size) {
  return Handler ? Handler->Write(Buffer, Size) : 0;
}

int FileHandleSeek(FileHandler *Handler, Position Pos) { return Handler ? Handler->Seek(Pos) : -1; }

int FileHandleSeekEnd(FileHandler *Handler) { return Handler ? Handler->SeekEnd() : -1; }

Position FileHandleTell(FileHandler *Handler) { return Handler ? Handler->Tell() : -1; }

bool FileHandleEof(FileHandler *Handler) { return Handler ? Handler->Eof() : false; }

int FileHandleClose(FileHandler *Handler) {
  if (Handler) Handler->Close();
  return 0;
}

bool FileHandleValid(FileHandler *Handler) { return Handler != nullptr; }

} // namespace mxfcore
