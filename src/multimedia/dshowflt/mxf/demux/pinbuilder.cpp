// The output pins of the material package's tracks and the file's times that they span.
#include "dmxcore.h"

#include "outputpin.h"

using namespace mxfcore;

namespace {

// End - Start held at the ends of the Int64 range: track times from the file may span it.
Int64 SpanBetween(Int64 Start, Int64 End) {
  Int64 Span;
  if (__builtin_sub_overflow(End, Start, &Span)) return End > Start ? INT64_MAX : INT64_MIN;
  return Span;
}

} // namespace

HRESULT CQMMxfDmxCore::BuildOutputPins() {
  ReleaseOutputPins();
  PackagePtr Primary = FileMetadata ? FileMetadata->GetPrimaryPackage() : PackagePtr();
  if (!Primary) return E_FAIL;
  HRESULT Result = BuildPackageTracks(Primary, PackageTracks);
  if (FAILED(Result)) return Result;
  {
    ScopedLock Hold(&PositionLock);
    FileStart = FileEnd = 0;
  }
  for (const PackageTrackPtr &Track : PackageTracks) {
    Result = BuildPinForTrack(Track);
    if (FAILED(Result)) return Result;
  }
  ScopedLock Hold(&PositionLock);
  FileDuration = SpanBetween(FileStart, FileEnd);
  CurrentPosition = 0;
  StopPosition = FileDuration;
  return S_OK;
}

HRESULT CQMMxfDmxCore::BuildPinForTrack(const PackageTrackPtr &Track) {
  ScopedLock Hold(&CursorLock);
  // The track's first element decides.
  HRESULT Result = S_FALSE;
  ForEachTrackElement(*Track, [&](const KLVObjectPtr &Element) {
    Track->BufferSize = 0;
    Result = CreatePinFromEssence(Track, Element);
    if (Result == S_OK && Track->BufferSize == 0) Result = ComputeMaxElementSize(Track);
    return false;
  });
  return Result;
}

// No essence kind is mapped to a media type yet: every track is reported as not supported.
HRESULT CQMMxfDmxCore::CreatePinFromEssence(const PackageTrackPtr &, const KLVObjectPtr &) { return S_FALSE; }

void CQMMxfDmxCore::AddOutputPin(CQMMxfDmxOutputPin *Pin) {
  const bool First = OutputPins.empty();
  OutputPins.push_back(Pin);
  const PackageTrackPtr &Track = Pin->PinTrack;
  if (!Track) return;
  ScopedLock Hold(&PositionLock);
  if (First) {
    FileStart = Track->TrackStart;
    FileEnd = Track->TrackEnd;
    return;
  }
  if (Track->TrackStart <= FileStart) FileStart = Track->TrackStart;
  if (Track->TrackEnd >= FileEnd) FileEnd = Track->TrackEnd;
}
