// One stream's payload written as an elementary-stream file another player opens: the samples'
// bytes one after another, and for PCM-like audio a WAV file whose header comes from the media
// type and whose sizes are filled in when the file is closed.
#pragma once

#include <mfidl.h>

#include <cstdio>
#include <string>

class StreamDump {
public:
  StreamDump() = default;
  ~StreamDump();
  StreamDump(const StreamDump &) = delete;
  StreamDump &operator=(const StreamDump &) = delete;

  // Opens Folder\stream<Index><extension of the type>; the error text on failure.
  bool Open(const std::wstring &Folder, DWORD Index, IMFMediaType *Type, std::string *Error);
  bool Write(IMFSample *Sample);
  void Close();
  const std::wstring &Path() const { return FilePath; }

private:
  FILE *File = nullptr;
  std::wstring FilePath;
  bool Wave = false;
  unsigned long long DataBytes = 0;
  long DataSizeOffset = 0;
};
