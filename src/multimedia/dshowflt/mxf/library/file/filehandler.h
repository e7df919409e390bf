// Byte streams with a position (FileHandler), the factories that open them by name, and the file
// layer through which the library reaches them, including "object:" names.
#pragma once

#include "../core/mxftypes.h"

#include <string>

namespace mxfcore {

class FileHandler {
public:
  virtual int Seek(Position Pos) = 0;
  virtual int SeekEnd() = 0;
  virtual Length Read(UInt8 *Buffer, UInt64 Size) = 0;
  virtual Length Write(const UInt8 *Buffer, UInt64 Size) = 0;
  // The next byte, or -1 unless exactly one byte came.
  virtual int ReadByte();
  virtual bool Eof() = 0;
  virtual Position Tell() = 0;
  // Closes the stream and disposes of the handler.
  virtual void Close() = 0;

protected:
  ~FileHandler() {}
};

class FileHandlerFactory {
public:
  virtual FileHandler *Open(const char *Name) = 0;
  virtual FileHandler *OpenRead(const char *Name) = 0;
  virtual FileHandler *Create(const char *Name) = 0;
  virtual bool Exists(const char *Name) = 0;

protected:
  ~FileHandlerFactory() {}
};

// Over the runtime library's low-level file calls.
class CStdFileHandler : public FileHandler {
public:
  explicit CStdFileHandler(int Descriptor) : Fd(Descriptor) {}
  int Seek(Position Pos) override;
  int SeekEnd() override;
  Length Read(UInt8 *Buffer, UInt64 Size) override;
  Length Write(const UInt8 *Buffer, UInt64 Size) override;
  bool Eof() override;
  Position Tell() override;
  void Close() override;
  virtual ~CStdFileHandler() {}

private:
  int Fd;
};

class CStdFileHandlerFactory : public FileHandlerFactory {
public:
  FileHandler *Open(const char *Name) override;
  FileHandler *OpenRead(const char *Name) override;
  FileHandler *Create(const char *Name) override;
  bool Exists(const char *Name) override;
};

// "object:0x..." naming a factory of this process; the same text in both builds.
std::string MakeObjectFileName(FileHandlerFactory *Factory);

FileHandler *FileHandleOpen(const char *Name);
FileHandler *FileHandleOpenRead(const char *Name);
FileHandler *FileHandleCreate(const char *Name);
Length FileHandleRead(FileHandler *Handler, UInt8 *Buffer, UInt64 Size);
Length FileHandleWrite(FileHandler *Handler, const UInt8 *Buffer, UInt64 Size);
int FileHandleSeek(FileHandler *Handler, Position Pos);
int FileHandleSeekEnd(FileHandler *Handler);
Position FileHandleTell(FileHandler *Handler);
bool FileHandleEof(FileHandler *Handler);
int FileHandleClose(FileHandler *Handler);
bool FileHandleValid(FileHandler *Handler);

} // namespace mxfcore
