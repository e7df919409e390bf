// Reads one file whole in 64 KiB pieces through Win32 ReadFile (the peer), the file reader and
// the byte-stream reader over MFCreateFile, and reports each one's time as a ratio to the peer's.
// Run under Wine: tools/wine-run.sh build/windows/bench/readers_bench.exe FILE
#include "filereader.h"
#include "streamreader.h"

#include <mfapi.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr LONG Piece = 64 * 1024;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

double PlainRead(const wchar_t *Path, std::vector<BYTE> &Buffer, LONGLONG &Total) {
  Clock::time_point Start = Clock::now();
  HANDLE File = CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr);
  if (File == INVALID_HANDLE_VALUE) return -1;
  Total = 0;
  DWORD Got = 0;
  while (ReadFile(File, Buffer.data(), Piece, &Got, nullptr) && Got > 0) Total += Got;
  CloseHandle(File);
  return Seconds(Start);
}

double ReaderRead(IStreamReader *Reader, std::vector<BYTE> &Buffer, LONGLONG Size) {
  Clock::time_point Start = Clock::now();
  for (LONGLONG At = 0; At < Size; At += Piece) {
    LONG Length = static_cast<LONG>(Size - At < Piece ? Size - At : Piece);
    if (Reader->SyncRead(At, Length, Buffer.data()) != S_OK) return -1;
  }
  return Seconds(Start);
}

} // namespace

int wmain(int Count, wchar_t **Arguments) {
  if (Count != 2) {
    std::fprintf(stderr, "usage: readers_bench FILE\n");
    return 2;
  }
  const wchar_t *Path = Arguments[1];
  std::vector<BYTE> Buffer(Piece);
  if (MFStartup(MF_VERSION, MFSTARTUP_FULL) != S_OK) return 1;
  LONGLONG Size = 0;
  // The first pass warms the page cache for all three.
  PlainRead(Path, Buffer, Size);
  const double Plain = PlainRead(Path, Buffer, Size);
  CFileReader *File = CFileReader::Open(Path);
  IMFByteStream *Stream = nullptr;
  if (!File || !File->IsOpen() ||
      MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, Path, &Stream) != S_OK)
    return 1;
  StreamReader *OverStream = StreamReader::Create(Stream);
  Stream->Release();
  const double Ours = ReaderRead(File, Buffer, Size);
  const double Streamed = ReaderRead(OverStream, Buffer, Size);
  std::printf("bytes=%lld readfile_s=%.3f file_reader_s=%.3f (x%.2f) stream_reader_s=%.3f (x%.2f)\n",
              static_cast<long long>(Size), Plain, Ours, Ours / Plain, Streamed, Streamed / Plain);
  File->Release();
  OverStream->Release();
  MFShutdown();
  return Ours < 0 || Streamed < 0 ? 1 : 0;
}
