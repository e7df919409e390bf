// The runtime library's low-level file calls, with the same meaning in both builds:
// binary mode, 64-bit positions and shared access for other openers.
#pragma once

#include <cstdint>

namespace qmplatform {

enum class FileMode { ReadWrite, ReadOnly, Create };

// A descriptor, or -1 when the open fails.
int FileOpen(const char *Name, FileMode Mode);
int FileClose(int Fd);
// Bytes transferred, or -1 on error.
int64_t FileRead(int Fd, void *Buffer, uint32_t Size);
int64_t FileWrite(int Fd, const void *Buffer, uint32_t Size);
// The new position from the start of the file, or -1.
int64_t FileSeek(int Fd, int64_t Position);
int64_t FileSeekEnd(int Fd);
int64_t FileTell(int Fd);
// 1 at the end, 0 before it, -1 on error.
int FileEof(int Fd);
bool FileExists(const char *Name);
// The system's text for the last error number of the runtime library.
const char *LastErrorText();

} // namespace qmplatform
