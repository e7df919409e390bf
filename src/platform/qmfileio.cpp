#include "qmfileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

namespace qmplatform {

int FileOpen(const char *Name, FileMode Mode) {
  if (!Name) return -1;
#ifdef _WIN32
  int Flags = _O_BINARY;
  switch (Mode) {
  case FileMode::ReadWrite: Flags |= _O_RDWR; break;
  case FileMode::ReadOnly: Flags |= _O_RDONLY; break;
  case FileMode::Create: Flags |= _O_RDWR | _O_CREAT | _O_TRUNC; break;
  }
  return _sopen(Name, Flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
#else
  int Flags = O_CLOEXEC;
  switch (Mode) {
  case FileMode::ReadWrite: Flags |= O_RDWR; break;
  case FileMode::ReadOnly: Flags |= O_RDONLY; break;
  case FileMode::Create: Flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  return open(Name, Flags, S_IRUSR | S_IWUSR);
#endif
}

int FileClose(int Fd) {
#ifdef _WIN32
  return _close(Fd);
#else
  return close(Fd);
#endif
}

int64_t FileRead(int Fd, void *Buffer, uint32_t Size) {
#ifdef _WIN32
  // The runtime takes a signed count; larger reads are split.
  int64_t Done = 0;
  while (Size > 0) {
    unsigned int Step = Size > 0x40000000u ? 0x40000000u : Size;
    int Got = _read(Fd, static_cast<char *>(Buffer) + Done, Step);
    if (Got < 0) return Done ? Done : -1;
    Done += Got;
    Size -= static_cast<uint32_t>(Got);
    if (static_cast<unsigned int>(Got) < Step) break;
  }
  return Done;
#else
  return read(Fd, Buffer, Size);
#endif
}

int64_t FileWrite(int Fd, const void *Buffer, uint32_t Size) {
#ifdef _WIN32
  int64_t Done = 0;
  while (Size > 0) {
    unsigned int Step = Size > 0x40000000u ? 0x40000000u : Size;
    int Put = _write(Fd, static_cast<const char *>(Buffer) + Done, Step);
    if (Put < 0) return Done ? Done : -1;
    Done += Put;
    Size -= static_cast<uint32_t>(Put);
    if (static_cast<unsigned int>(Put) < Step) break;
  }
  return Done;
#else
  return write(Fd, Buffer, Size);
#endif
}

int64_t FileSeek(int Fd, int64_t Position) {
#ifdef _WIN32
  return _lseeki64(Fd, Position, SEEK_SET);
#else
  return lseek(Fd, Position, SEEK_SET);
#endif
}

int64_t FileSeekEnd(int Fd) {
#ifdef _WIN32
  return _lseeki64(Fd, 0, SEEK_END);
#else
  return lseek(Fd, 0, SEEK_END);
#endif
}

int64_t FileTell(int Fd) {
#ifdef _WIN32
  return _telli64(Fd);
#else
  return lseek(Fd, 0, SEEK_CUR);
#endif
}

int FileEof(int Fd) {
#ifdef _WIN32
  return _eof(Fd);
#else
  off_t Here = lseek(Fd, 0, SEEK_CUR);
  struct stat St;
  if (Here < 0 || fstat(Fd, &St) != 0) return -1;
  return Here >= St.st_size ? 1 : 0;
#endif
}

bool FileExists(const char *Name) {
  if (!Name) return false;
#ifdef _WIN32
  struct _stat64 St;
  return _stat64(Name, &St) == 0;
#else
  struct stat St;
  return stat(Name, &St) == 0;
#endif
}

const char *LastErrorText() { return std::strerror(errno); }

} // namespace qmplatform
