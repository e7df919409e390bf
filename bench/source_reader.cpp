// Every sample of every stream of a file through Media Foundation's source reader over our
// media source (native types, no decoder), timed once: samples, bytes, seconds and the time per
// sample. Run under Wine by source_reader.sh beside the demultiplexer alone and ffmpeg.
#include "mxfsource.h"

#include "core/dictionary.h"

#include "readall.h"

#include <mfapi.h>
#include <mfreadwrite.h>
#include <windows.h>

#include <cstdio>

int wmain(int Count, wchar_t **Arguments) {
  if (Count != 2) {
    std::fprintf(stderr, "usage: source_reader_bench FILE.mxf\n");
    return 2;
  }
  mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  MFStartup(MF_VERSION, MFSTARTUP_FULL);
  LARGE_INTEGER Frequency, Begin, End;
  QueryPerformanceFrequency(&Frequency);
  QueryPerformanceCounter(&Begin);
  MXFSource *Source = nullptr;
  HRESULT Result = MXFSource::Create(&Source);
  if (SUCCEEDED(Result)) Result = Source->Open(nullptr, Arguments[1]);
  IMFSourceReader *Reader = nullptr;
  if (SUCCEEDED(Result)) Result = MFCreateSourceReaderFromMediaSource(Source, nullptr, &Reader);
  unsigned long long Samples = 0, Bytes = 0;
  if (SUCCEEDED(Result)) Result = ReadAllSamples(Reader, [&](DWORD, LONGLONG, IMFSample *Sample) {
      DWORD Length = 0;
      Sample->GetTotalLength(&Length);
      Bytes += Length;
      Samples++;
    });
  QueryPerformanceCounter(&End);
  if (Reader) Reader->Release();
  if (Source) {
    Source->Shutdown();
    Source->Release();
  }
  MFShutdown();
  const double Seconds = static_cast<double>(End.QuadPart - Begin.QuadPart) / static_cast<double>(Frequency.QuadPart);
  std::printf("source_reader samples=%llu bytes=%llu seconds=%.3f us_per_sample=%.2f result=0x%08lX\n", Samples, Bytes,
              Seconds, Samples ? Seconds * 1e6 / static_cast<double>(Samples) : 0.0, static_cast<unsigned long>(Result));
  return FAILED(Result) ? 1 : 0;
}
