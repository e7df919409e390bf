/*
 * Drains a media source through a source reader, taking the selected streams in turn and leaving
 * counts, times and any failure in the ReadJob.
 */
#include "sourcereading.h"

#include <mfapi.h>
#include <mfreadwrite.h>

namespace qmtest {

DWORD WINAPI ReadToEnd(void *Argument) {
  ReadJob &Job = *static_cast<ReadJob *>(Argument);
  IMFSourceReader *Reader = nullptr;
  Job.Failure = MFCreateSourceReaderFromMediaSource(Job.Source, nullptr, &Reader);
  std::vector<DWORD> Left;
  BOOL Selected = FALSE;
  // The first index past the last stream makes GetStreamSelection fail, which ends the loop and is
  // not kept as a failure.
  for (DWORD Stream = 0; SUCCEEDED(Job.Failure) && SUCCEEDED(Reader->GetStreamSelection(Stream, &Selected)); Stream++)
    if (Selected) Left.push_back(Stream);
  for (int Read = 0; SUCCEEDED(Job.Failure) && !Left.empty() && Read < 100000; Read++) {
    const size_t At = static_cast<size_t>(Read) % Left.size();
    DWORD Index = 0, Flags = 0;
    LONGLONG Time = 0;
    IMFSample *Sample = nullptr;
    Job.Failure = Reader->ReadSample(Left[At], 0, &Index, &Flags, &Time, &Sample);
    if (Sample) {
      Job.Samples[Left[At]]++;
      DWORD Length = 0;
      Sample->GetTotalLength(&Length);
      Job.Seen[Left[At]].push_back({Time, Length});
      Sample->Release();
    }
    if (Flags & MF_SOURCE_READERF_ERROR) Job.Failure = E_FAIL;
    // The stream leaves the rotation: with three left, reads 0, 1, 2 visit each once; after one
    // ends, Read is taken modulo two.
    if (Flags & MF_SOURCE_READERF_ENDOFSTREAM) Left.erase(Left.begin() + static_cast<std::ptrdiff_t>(At));
  }
  if (SUCCEEDED(Job.Failure) && !Left.empty()) Job.Failure = E_UNEXPECTED;
  if (Reader) Reader->Release();
  return 0;
}

} // namespace qmtest
