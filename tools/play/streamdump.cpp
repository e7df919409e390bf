/*
 * Writes a stream's sample bytes to a file of its own, either bare or behind a WAV header. The
 * header's two sizes are unknown at the start, so Open writes zeros and remembers where the data
 * size stands, Write appends and counts the payload, and Close goes back to fill both in.
 */
#include "streamdump.h"

#include <mfapi.h>

#include <vector>

#include "mediadescription.h"

namespace {

// Low byte first whatever the host's order: 1038 (0x40E) is written as 0E 04 00 00.
void PutLE32(FILE *File, DWORD Value) {
  const unsigned char Bytes[4] = {static_cast<unsigned char>(Value), static_cast<unsigned char>(Value >> 8),
                                  static_cast<unsigned char>(Value >> 16), static_cast<unsigned char>(Value >> 24)};
  fwrite(Bytes, 1, 4, File);
}

} // namespace

StreamDump::~StreamDump() { Close(); }

bool StreamDump::Open(const std::wstring &Folder, DWORD Index, IMFMediaType *Type, std::string *Error) {
  GUID Major = GUID_NULL, Subtype = GUID_NULL;
  Type->GetGUID(MF_MT_MAJOR_TYPE, &Major);
  Type->GetGUID(MF_MT_SUBTYPE, &Subtype);
  const std::string Extension = DumpExtension(Major, Subtype);
  FilePath = Folder + L"\\stream" + std::to_wstring(Index) + std::wstring(Extension.begin(), Extension.end());
  // Binary mode matters: text mode would put a carriage return before each 0x0A byte of the
  // payload.
  File = _wfopen(FilePath.c_str(), L"wb");
  if (!File) {
    *Error = "cannot write the dump file";
    return false;
  }
  Wave = IsWaveAudio(Major, Subtype);
  if (!Wave) return true;
  WAVEFORMATEX *Format = nullptr;
  UINT32 FormatBytes = 0;
  if (FAILED(MFCreateWaveFormatExFromMFMediaType(Type, &Format, &FormatBytes, MFWaveFormatExConvertFlag_Normal))) {
    // Without a format the payload is still written, as raw audio.
    Wave = false;
    return true;
  }
  fwrite("RIFF", 1, 4, File);
  PutLE32(File, 0);
  fwrite("WAVEfmt ", 1, 8, File);
  PutLE32(File, FormatBytes);
  fwrite(Format, 1, FormatBytes, File);
  CoTaskMemFree(Format);
  fwrite("data", 1, 4, File);
  // With an 18-byte format this is 42: 12 bytes up to WAVE, 8 of chunk header, 18 of format and 4
  // for the data tag. The payload then starts at 46.
  DataSizeOffset = ftell(File);
  PutLE32(File, 0);
  return true;
}

bool StreamDump::Write(IMFSample *Sample) {
  if (!File) return false;
  IMFMediaBuffer *Buffer = nullptr;
  if (FAILED(Sample->ConvertToContiguousBuffer(&Buffer))) return false;
  BYTE *Bytes = nullptr;
  DWORD Length = 0;
  bool Ok = SUCCEEDED(Buffer->Lock(&Bytes, nullptr, &Length));
  if (Ok) {
    Ok = fwrite(Bytes, 1, Length, File) == Length;
    DataBytes += Length;
    Buffer->Unlock();
  }
  Buffer->Release();
  return Ok;
}

void StreamDump::Close() {
  // Nothing is open after a failed Open or an earlier Close, so the destructor may call this
  // again.
  if (!File) return;
  // WAV sizes are 32-bit: a longer dump keeps the largest value.
  if (Wave) {
    const DWORD Data = DataBytes > 0xFFFFFFF0ull ? 0xFFFFFFF0u : static_cast<DWORD>(DataBytes);
    // Taken before the seeks move the position. The RIFF size leaves out its own 8-byte header:
    // 1000 payload bytes after a 46-byte header end at 1046 and give 1038.
    const long End = ftell(File);
    fseek(File, DataSizeOffset, SEEK_SET);
    PutLE32(File, Data);
    fseek(File, 4, SEEK_SET);
    PutLE32(File, static_cast<DWORD>(End - 8));
  }
  fclose(File);
  File = nullptr;
}
