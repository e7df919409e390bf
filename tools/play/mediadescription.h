// A media type as a user reads it: kind, codec, picture size and rate, or sample rate, channels
// and sample size; and the file extension its elementary stream is dumped under.
#pragma once

#include <mfidl.h>

#include <string>

std::string DescribeMediaType(IMFMediaType *Type);
std::string CodecName(const GUID &Subtype);
// ".m2v", ".h264", ".wav", ... or ".bin" for a subtype with no elementary-stream form of its own.
const char *DumpExtension(const GUID &Major, const GUID &Subtype);
// Whether the stream is PCM-like audio that is dumped in a WAV file.
bool IsWaveAudio(const GUID &Major, const GUID &Subtype);
