// A media source read to its end by Media Foundation's source reader, as an application reads
// it: every stream the source selects, one sample each in turn.
#pragma once

#include <mfidl.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qmtest {

// One source read to its end; the samples per stream. Failures are kept, not reported, so that
// the reading may run on a thread of its own.
struct ReadJob {
  std::string File;
  IMFMediaSource *Source = nullptr;
  std::map<DWORD, size_t> Samples;
  // Each stream's sample times and sizes, in order (for a failure message).
  std::map<DWORD, std::vector<std::pair<LONGLONG, DWORD>>> Seen;
  // S_OK once every stream has ended; E_UNEXPECTED when one had not after the reads allowed.
  HRESULT Failure = S_OK;
};

// Reads until every selected stream has ended, 100,000 reads at most; Argument is a ReadJob
// (the form of a thread procedure).
DWORD WINAPI ReadToEnd(void *Argument);

} // namespace qmtest
