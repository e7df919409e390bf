// Reads every sample of every stream of a source through a source reader, the streams in
// turn as a player asks for them, each on its native type (no decoder); Visit sees each
// sample. For the source-reader benchmarks, under Wine.
#pragma once

#include <mfapi.h>
#include <mfreadwrite.h>
#include <windows.h>

#include <cstddef>
#include <vector>

template <class Visit> HRESULT ReadAllSamples(IMFSourceReader *Reader, Visit Sample) {
  std::vector<DWORD> Left;
  for (DWORD Stream = 0;; Stream++) {
    IMFMediaType *Native = nullptr;
    if (FAILED(Reader->GetNativeMediaType(Stream, 0, &Native))) break;
    Reader->SetStreamSelection(Stream, TRUE);
    Reader->SetCurrentMediaType(Stream, nullptr, Native);
    Native->Release();
    Left.push_back(Stream);
  }
  HRESULT Result = S_OK;
  for (size_t Turn = 0; SUCCEEDED(Result) && !Left.empty(); Turn++) {
    const size_t At = Turn % Left.size();
    DWORD Index = 0, Flags = 0;
    LONGLONG Time = 0;
    IMFSample *Got = nullptr;
    Result = Reader->ReadSample(Left[At], 0, &Index, &Flags, &Time, &Got);
    if (Got) {
      Sample(Left[At], Time, Got);
      Got->Release();
    }
    if (Flags & MF_SOURCE_READERF_ERROR) Result = E_FAIL;
    if (Flags & MF_SOURCE_READERF_ENDOFSTREAM) Left.erase(Left.begin() + static_cast<std::ptrdiff_t>(At));
  }
  return Result;
}
