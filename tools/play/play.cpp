// qmplay: plays an MXF file through Media Foundation as an application would. The source
// resolver opens the file (reaching QMMFMxfSource's byte-stream handler through the ".MXF"
// registration), the streams and the file's Identification and metadata tracks are printed, and
// the source reader reads every selected stream to its end, native types, no decoders.
//
//   qmplay FILE.mxf [--samples OUT.csv] [--seek SECONDS] [--all-streams] [--dump DIR] [--verbose]
#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "core/checkedmath.h"
#include "core/keys.h"
#include "ownedcomptr.h"
#include "opendiagnostics.h"
#include "sourceinfo.h"
#include "streamdump.h"

namespace {

struct Options {
  std::wstring File;
  std::wstring SamplesCsv;
  std::wstring DumpFolder;
  std::wstring SeekText;
  double SeekSeconds = -1;
  bool AllStreams = false;
  bool Verbose = false;
};

const char Usage[] = "usage: qmplay FILE.mxf [--samples OUT.csv] [--seek SECONDS] [--all-streams] [--dump DIR] "
                     "[--verbose]\n";
const char OptionHelp[] =
    "  --samples OUT.csv  one line per sample: stream,time,duration,size,clean_point,discontinuity\n"
    "  --seek SECONDS     start there (before the file's end)\n"
    "  --all-streams      select every stream, not only those the source selects\n"
    "  --dump DIR         write each stream's payload as an elementary-stream file\n"
    "  --verbose          print the MXF library's messages about the file (failed checks, tracks\n"
    "                     that get no stream)\n"
    "  -h, --help         this text\n";

struct StreamTotals {
  bool Selected = false;
  bool Ended = false;
  unsigned long long Samples = 0, KeyFrames = 0, Bytes = 0;
  // Over the samples that carry a time (pictures between key frames may carry none).
  unsigned long long Timed = 0;
  LONGLONG First = 0, Last = 0;
  // The samples' durations since the last discontinuity (a seek, or the reader starting the
  // source again); a sample without one lasts a frame (video) or its bytes (audio).
  LONGLONG Span = 0;
  UINT32 FrameNumerator = 0, FrameDenominator = 0, AvgBytesPerSecond = 0;
  std::unique_ptr<StreamDump> Dump;
};

int Fail(const std::string &What) {
  fflush(stdout);
  fprintf(stderr, "play: %s\n", What.c_str());
  return 1;
}

std::string HresultText(HRESULT Result) {
  char Text[16];
  snprintf(Text, sizeof(Text), "0x%08lX", static_cast<unsigned long>(Result));
  return Text;
}

enum class Parsed { Run, Help, BadUsage, Error };

// BadUsage (an unknown option or one without its value) is answered with the usage and status 2,
// Error with its one line and status 1.
Parsed ParseOptions(int Count, wchar_t **Args, Options *Out, std::string *Error) {
  for (int i = 1; i < Count; i++) {
    const std::wstring Arg = Args[i];
    const bool HasValue = i + 1 < Count;
    if (Arg == L"-h" || Arg == L"--help") {
      return Parsed::Help;
    } else if (Arg == L"--all-streams") {
      Out->AllStreams = true;
    } else if (Arg == L"--verbose") {
      Out->Verbose = true;
    } else if (Arg == L"--samples" && HasValue) {
      Out->SamplesCsv = Args[++i];
    } else if (Arg == L"--dump" && HasValue) {
      Out->DumpFolder = Args[++i];
    } else if (Arg == L"--seek" && HasValue) {
      wchar_t *End = nullptr;
      Out->SeekText = Args[++i];
      Out->SeekSeconds = wcstod(Out->SeekText.c_str(), &End);
      if (!End || *End || !(Out->SeekSeconds >= 0)) {
        *Error = "--seek wants a number of seconds, 0 or more";
        return Parsed::Error;
      }
    } else if (Arg.size() > 1 && Arg[0] == L'-') {
      const bool Known = Arg == L"--samples" || Arg == L"--dump" || Arg == L"--seek";
      *Error = (Known ? "a value is missing after " : "unknown option ") + Utf8(Arg.c_str());
      return Parsed::BadUsage;
    } else if (Out->File.empty()) {
      Out->File = Arg;
    } else {
      *Error = "more than one file given";
      return Parsed::Error;
    }
  }
  if (Out->File.empty()) {
    *Error = "no file given (qmplay --help lists the options)";
    return Parsed::Error;
  }
  return Parsed::Run;
}

// Whether the file begins (within the longest run-in there may be) with a header partition pack.
bool LooksLikeMxf(const std::wstring &Path) {
  FILE *File = _wfopen(Path.c_str(), L"rb");
  if (!File) return false;
  std::vector<unsigned char> Head(65536 + 16);
  const size_t Got = fread(Head.data(), 1, Head.size(), File);
  fclose(File);
  for (size_t i = 0; i + 14 <= Got; i++)
    if (mxfcore::IsPartitionKey(&Head[i]) && Head[i + 13] == static_cast<unsigned char>(mxfcore::PackKind::Header))
      return true;
  return false;
}

HRESULT OpenSource(const std::wstring &Path, IMFMediaSource **Source) {
  MFHelpers::ComPtr<IMFSourceResolver> Resolver;
  HRESULT Result = MFCreateSourceResolver(Resolver.Out());
  if (FAILED(Result)) return Result;
  MF_OBJECT_TYPE Type = MF_OBJECT_INVALID;
  MFHelpers::ComPtr<IUnknown> Object;
  Result = Resolver->CreateObjectFromURL(Path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &Type, Object.Out());
  if (FAILED(Result)) return Result;
  return Object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source));
}

// A sound type's bytes a second. Wine's type of A-law or mu-law (wave format tags 6 and 7) has
// only the rate and channels; those are a byte a sample.
UINT32 AvgBytesPerSecond(IMFMediaType *Type) {
  const UINT32 Average = MFGetAttributeUINT32(Type, MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0);
  GUID Major = GUID_NULL, Subtype = GUID_NULL;
  Type->GetGUID(MF_MT_MAJOR_TYPE, &Major);
  Type->GetGUID(MF_MT_SUBTYPE, &Subtype);
  const bool G711 = IsEqualGUID(Major, MFMediaType_Audio) && (Subtype.Data1 == 6 || Subtype.Data1 == 7);
  if (Average || !G711) return Average;
  return MFGetAttributeUINT32(Type, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0) *
         MFGetAttributeUINT32(Type, MF_MT_AUDIO_NUM_CHANNELS, 0);
}

// Selects the streams, sets each selected one's current type to its native type (so that no
// decoder is looked for) and opens the dump files.
HRESULT PrepareStreams(IMFSourceReader *Reader, IMFPresentationDescriptor *Descriptor, const Options &Opts,
                       std::vector<StreamTotals> *Streams) {
  DWORD Count = 0;
  Descriptor->GetStreamDescriptorCount(&Count);
  Streams->resize(Count);
  for (DWORD i = 0; i < Count; i++) {
    BOOL Selected = FALSE;
    MFHelpers::ComPtr<IMFStreamDescriptor> Stream;
    HRESULT Result = Descriptor->GetStreamDescriptorByIndex(i, &Selected, Stream.Out());
    if (FAILED(Result)) return Result;
    StreamTotals &Totals = (*Streams)[i];
    Totals.Selected = Opts.AllStreams || Selected;
    Result = Reader->SetStreamSelection(i, Totals.Selected);
    if (FAILED(Result) || !Totals.Selected) {
      if (FAILED(Result)) return Result;
      continue;
    }
    MFHelpers::ComPtr<IMFMediaType> Native;
    Result = Reader->GetNativeMediaType(i, 0, Native.Out());
    if (SUCCEEDED(Result)) Result = Reader->SetCurrentMediaType(i, nullptr, Native.Get());
    if (SUCCEEDED(Result)) {
      MFGetAttributeRatio(Native.Get(), MF_MT_FRAME_RATE, &Totals.FrameNumerator, &Totals.FrameDenominator);
      Totals.AvgBytesPerSecond = AvgBytesPerSecond(Native.Get());
    }
    if (FAILED(Result)) {
      fprintf(stderr, "play: stream %lu: the source reader refuses its native type (%s)\n",
              static_cast<unsigned long>(i), HresultText(Result).c_str());
      return Result;
    }
    if (!Opts.DumpFolder.empty()) {
      Totals.Dump.reset(new StreamDump());
      std::string Error;
      if (!Totals.Dump->Open(Opts.DumpFolder, i, Native.Get(), &Error)) {
        fprintf(stderr, "play: stream %lu: %s\n", static_cast<unsigned long>(i), Error.c_str());
        return E_FAIL;
      }
    }
  }
  return S_OK;
}

bool AllEnded(const std::vector<StreamTotals> &Streams) {
  for (const StreamTotals &Each : Streams)
    if (Each.Selected && !Each.Ended) return false;
  return true;
}

// How long a sample without a duration lasts: a frame of a video stream, its bytes of a sound
// stream; 0 when the media type gives neither.
LONGLONG UntimedDuration(const StreamTotals &Totals, DWORD Size) {
  if (Totals.FrameNumerator && Totals.FrameDenominator)
    return mxfcore::ScaleTime(mxfcore::UnitsPerSecond, Totals.FrameDenominator, Totals.FrameNumerator);
  if (Totals.AvgBytesPerSecond) return mxfcore::ScaleTime(Size, mxfcore::UnitsPerSecond, Totals.AvgBytesPerSecond);
  return 0;
}

// A CSV field: the value, or nothing when the sample carries none.
std::string FieldText(bool Has, LONGLONG Value) { return Has ? std::to_string(Value) : std::string(); }

void Record(StreamTotals &Totals, DWORD Index, IMFSample *Sample, FILE *Csv) {
  LONGLONG Time = 0, Duration = 0;
  DWORD Size = 0;
  const bool HasTime = SUCCEEDED(Sample->GetSampleTime(&Time));
  const bool HasDuration = SUCCEEDED(Sample->GetSampleDuration(&Duration));
  if (!HasDuration) Duration = 0;
  Sample->GetTotalLength(&Size);
  const UINT32 Clean = MFGetAttributeUINT32(Sample, MFSampleExtension_CleanPoint, 0);
  const UINT32 Discontinuity = MFGetAttributeUINT32(Sample, MFSampleExtension_Discontinuity, 0);
  // Samples come in decoding order: the first and last times are the extremes, not the ends.
  if (HasTime) {
    if (Totals.Timed == 0 || Time < Totals.First) Totals.First = Time;
    if (Totals.Timed == 0 || Time > Totals.Last) Totals.Last = Time;
    Totals.Timed++;
  }
  if (Discontinuity) Totals.Span = 0;
  Totals.Span += HasDuration ? Duration : UntimedDuration(Totals, Size);
  Totals.Samples++;
  Totals.KeyFrames += Clean ? 1 : 0;
  Totals.Bytes += Size;
  if (Csv)
    fprintf(Csv, "%lu,%s,%s,%lu,%u,%u\n", static_cast<unsigned long>(Index), FieldText(HasTime, Time).c_str(),
            FieldText(HasDuration, Duration).c_str(), static_cast<unsigned long>(Size), Clean ? 1u : 0u,
            Discontinuity ? 1u : 0u);
  if (Totals.Dump) Totals.Dump->Write(Sample);
}

// Reads after which a stream that gives neither samples nor its end is given up.
constexpr unsigned EmptyReadLimit = 10000;

// Each stream that has not ended is asked in turn, so that every stream's requests reach the
// source however the others go.
HRESULT ReadAll(IMFSourceReader *Reader, std::vector<StreamTotals> &Streams, FILE *Csv) {
  unsigned long long Delivered = 0;
  ULONGLONG LastProgress = 0;
  LONGLONG Time = 0;
  std::vector<unsigned> EmptyReads(Streams.size(), 0);
  while (!AllEnded(Streams)) {
    for (DWORD Index = 0; Index < Streams.size(); Index++) {
      StreamTotals &Totals = Streams[Index];
      if (!Totals.Selected || Totals.Ended) continue;
      if (EmptyReads[Index] > EmptyReadLimit) {
        fprintf(stderr, "\nplay: stream %lu gives no more samples and does not end\n", static_cast<unsigned long>(Index));
        return MF_E_END_OF_STREAM;
      }
      DWORD Actual = 0, Flags = 0;
      MFHelpers::ComPtr<IMFSample> Sample;
      HRESULT Result = Reader->ReadSample(Index, 0, &Actual, &Flags, &Time, Sample.Out());
      if (FAILED(Result)) return Result;
      if (Flags & MF_SOURCE_READERF_ERROR) return E_FAIL;
      if (Sample.Get()) {
        Record(Totals, Index, Sample.Get(), Csv);
        Delivered++;
      }
      EmptyReads[Index] = Sample.Get() ? 0 : EmptyReads[Index] + 1;
      if (Flags & MF_SOURCE_READERF_ENDOFSTREAM) Totals.Ended = true;
    }
    const ULONGLONG Now = GetTickCount64();
    if (Now - LastProgress >= 250) {
      LastProgress = Now;
      fprintf(stderr, "\rreading: %llu samples, at %s ", Delivered, TimeText(Time).c_str());
    }
  }
  fprintf(stderr, "\rreading: %llu samples, done.            \n", Delivered);
  return S_OK;
}

void PrintTotals(const std::vector<StreamTotals> &Streams) {
  for (size_t i = 0; i < Streams.size(); i++) {
    const StreamTotals &Each = Streams[i];
    if (!Each.Selected) continue;
    printf("Stream #%u: %llu samples, %llu key frames, %llu bytes, first %s, last %s, duration %s\n",
           static_cast<unsigned>(i), Each.Samples, Each.KeyFrames, Each.Bytes, TimeText(Each.First).c_str(),
           TimeText(Each.Last).c_str(), TimeText(Each.Span).c_str());
    if (Each.Dump) printf("  dumped to %s\n", Utf8(Each.Dump->Path().c_str()).c_str());
  }
}

int Play(const Options &Opts) {
  const DWORD Attributes = GetFileAttributesW(Opts.File.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) return Fail(Utf8(Opts.File.c_str()) + ": no such file");
  if (Attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(Utf8(Opts.File.c_str()) + ": is a folder, not a file");
  if (!LooksLikeMxf(Opts.File)) return Fail(Utf8(Opts.File.c_str()) + ": not an MXF file (no header partition)");

  if (Opts.Verbose) PrintOpenDiagnostics(Opts.File);
  MFHelpers::ComPtr<IMFMediaSource> Source;
  HRESULT Result = OpenSource(Opts.File, Source.Out());
  if (FAILED(Result))
    return Fail(Utf8(Opts.File.c_str()) + ": cannot be opened as MXF through Media Foundation (" +
                HresultText(Result) + ")");
  MFHelpers::ComPtr<IMFPresentationDescriptor> Descriptor;
  Result = Source->CreatePresentationDescriptor(Descriptor.Out());
  if (FAILED(Result)) return Fail("no presentation descriptor (" + HresultText(Result) + ")");
  // A start at or past the end would play nothing, or Media Foundation's idea of the last pictures.
  UINT64 Duration = 0;
  const double SeekTicks = Opts.SeekSeconds * mxfcore::UnitsPerSecond;
  if (Opts.SeekSeconds >= 0 && SUCCEEDED(Descriptor->GetUINT64(MF_PD_DURATION, &Duration)) &&
      SeekTicks >= static_cast<double>(Duration))
    return Fail("--seek " + Utf8(Opts.SeekText.c_str()) + " is at or past the end of the file (" +
                TimeText(static_cast<LONGLONG>(Duration)) + ")");
  if (SeekTicks >= 9.2e18) return Fail("--seek " + Utf8(Opts.SeekText.c_str()) + " is past any file's end");
  printf("File: %s\n", Utf8(Opts.File.c_str()).c_str());
  PrintStreams(Descriptor.Get());
  PrintAutomation(Source.Get());
  fflush(stdout);

  MFHelpers::ComPtr<IMFSourceReader> Reader;
  Result = MFCreateSourceReaderFromMediaSource(Source.Get(), nullptr, Reader.Out());
  if (FAILED(Result)) return Fail("the source reader cannot be made (" + HresultText(Result) + ")");
  std::vector<StreamTotals> Streams;
  Result = PrepareStreams(Reader.Get(), Descriptor.Get(), Opts, &Streams);
  if (FAILED(Result)) return Fail("the streams cannot be set up (" + HresultText(Result) + ")");
  if (Opts.SeekSeconds >= 0) {
    PROPVARIANT Position;
    PropVariantInit(&Position);
    Position.vt = VT_I8;
    Position.hVal.QuadPart = static_cast<LONGLONG>(Opts.SeekSeconds * mxfcore::UnitsPerSecond + 0.5);
    Result = Reader->SetCurrentPosition(GUID_NULL, Position);
    if (FAILED(Result)) return Fail("cannot seek there (" + HresultText(Result) + ")");
  }

  FILE *Csv = nullptr;
  if (!Opts.SamplesCsv.empty()) {
    Csv = _wfopen(Opts.SamplesCsv.c_str(), L"w");
    if (!Csv) return Fail(Utf8(Opts.SamplesCsv.c_str()) + ": cannot be written");
    fprintf(Csv, "stream,time,duration,size,clean_point,discontinuity\n");
  }
  Result = ReadAll(Reader.Get(), Streams, Csv);
  if (Csv) fclose(Csv);
  for (StreamTotals &Each : Streams)
    if (Each.Dump) Each.Dump->Close();
  PrintTotals(Streams);
  if (FAILED(Result)) return Fail("reading stopped with an error (" + HresultText(Result) + ")");
  // The reader shuts the source down when it goes.
  return 0;
}

} // namespace

int main() {
  int Count = 0;
  wchar_t **Args = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Args) return Fail("bad command line");
  Options Opts;
  std::string Error;
  const Parsed How = ParseOptions(Count, Args, &Opts, &Error);
  LocalFree(Args);
  switch (How) {
  case Parsed::Help:
    printf("%s%s", Usage, OptionHelp);
    return 0;
  case Parsed::BadUsage:
    fprintf(stderr, "play: %s\n%s", Error.c_str(), Usage);
    return 2;
  case Parsed::Error:
    return Fail(Error);
  case Parsed::Run:
    break;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("COM does not start");
  if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) return Fail("Media Foundation does not start");
  const int Status = Play(Opts);
  MFShutdown();
  CoUninitialize();
  return Status;
}
