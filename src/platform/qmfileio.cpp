/*
 * Gives both builds one set of descriptor calls over the C runtime or POSIX. FileOpen yields the
 * descriptor that the other calls take and FileClose ends. The system keeps one position per open
 * file, so reads, writes and seeks through a descriptor move each other's place. Failures come
 * back as -1 or false, and LastErrorText must be asked before another call changes errno.
 */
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
  // Without the binary flag the runtime would translate line ends and change byte counts.
  int Flags = _O_BINARY;
  switch (Mode) {
  case FileMode::ReadWrite: Flags |= _O_RDWR; break;
  case FileMode::ReadOnly: Flags |= _O_RDONLY; break;
  // Create empties an existing file and also allows reading back what was written.
  case FileMode::Create: Flags |= _O_RDWR | _O_CREAT | _O_TRUNC; break;
  }
  // The permission bits count only when the call creates the file.
  return _sopen(Name, Flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
#else
  // Close-on-exec keeps the descriptor out of programs that this process starts.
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

#ifdef _WIN32
namespace {
// The runtime takes a signed count: larger transfers are split. A short step ends the transfer;
// a failed one answers what was done before it, -1 when nothing was.
template <class Byte, class StepFn> int64_t InSteps(Byte *Buffer, uint32_t Size, StepFn Step) {
  int64_t Done = 0;
  while (Size > 0) {
    // Steps of at most 1 GiB keep the count and the result within a signed int: 0xC0000000 bytes
    // go as three steps.
    unsigned int Ask = Size > 0x40000000u ? 0x40000000u : Size;
    int Moved = Step(Buffer + Done, Ask);
    if (Moved < 0) return Done ? Done : -1;
    Done += Moved;
    Size -= static_cast<uint32_t>(Moved);
    // A short step means the end of the file or no more room, so asking again is pointless.
    if (static_cast<unsigned int>(Moved) < Ask) break;
  }
  return Done;
}
} // namespace
#endif

int64_t FileRead(int Fd, void *Buffer, uint32_t Size) {
#ifdef _WIN32
  return InSteps(static_cast<char *>(Buffer), Size,
                 [Fd](char *At, unsigned int Count) { return _read(Fd, At, Count); });
#else
  // One system call, which may transfer less than Size; callers must go by the returned count.
  return read(Fd, Buffer, Size);
#endif
}

int64_t FileWrite(int Fd, const void *Buffer, uint32_t Size) {
#ifdef _WIN32
  return InSteps(static_cast<const char *>(Buffer), Size,
                 [Fd](const char *At, unsigned int Count) { return _write(Fd, At, Count); });
#else
  return write(Fd, Buffer, Size);
#endif
}

namespace {
int64_t SeekFrom(int Fd, int64_t Offset, int Whence) {
#ifdef _WIN32
  return _lseeki64(Fd, Offset, Whence);
#else
  return lseek(Fd, Offset, Whence);
#endif
}
} // namespace

int64_t FileSeek(int Fd, int64_t Position) { return SeekFrom(Fd, Position, SEEK_SET); }

int64_t FileSeekEnd(int Fd) { return SeekFrom(Fd, 0, SEEK_END); }

int64_t FileTell(int Fd) {
#ifdef _WIN32
  return _telli64(Fd);
#else
  // A seek by 0 from the current place reports the position without moving it.
  return lseek(Fd, 0, SEEK_CUR);
#endif
}

int FileEof(int Fd) {
#ifdef _WIN32
  return _eof(Fd);
#else
  // The end is judged from position and current size without reading; a position beyond the size
  // also counts as the end. Descriptors that cannot seek, such as pipes, give -1.
  off_t Here = lseek(Fd, 0, SEEK_CUR);
  struct stat St;
  if (Here < 0 || fstat(Fd, &St) != 0) return -1;
  return Here >= St.st_size ? 1 : 0;
#endif
}

// Directories count as existing too, since only the success of the lookup is tested.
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
