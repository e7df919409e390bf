// The output pins of the material package's tracks and the file's times that they span.
#include "dmxcore.h"

#include "essencekinds.h"
#include "outputpin.h"

#include "builtin_labels.h"
#include "core/checkedmath.h"
#include "core/diagnostic.h"
#include "file/rational.h"

#include <array>
#include <new>
#include <string>

using namespace mxfcore;

namespace {

// The MPEG-4 Visual decoder configuration of a picture descriptor (its raw value).
const UL Mpeg4ConfigItem(std::array<UInt8, 16>{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0E, 0x06, 0x06,
                                               0x02, 0x02, 0x01, 0x00, 0x00}.data());

// Collects what MapEssence needs from the descriptor alone. A fact the descriptor lacks must stay
// recognizable as absent, since refusal is left to the mapping.
EssenceDescriptorFacts ReadDescriptorFacts(const MDObjectPtr &Descriptor) {
  EssenceDescriptorFacts Facts;
  // The most derived type is tested first: a wave descriptor is also a generic sound descriptor,
  // so the reverse order would class it as Sound.
  if (Descriptor->IsTypeOrDerived(WaveAudioDescriptor_UL)) Facts.Family = DescriptorFamily::Wave;
  else if (Descriptor->IsTypeOrDerived(GenericSoundEssenceDescriptor_UL)) Facts.Family = DescriptorFamily::Sound;
  else if (Descriptor->IsTypeOrDerived(GenericPictureEssenceDescriptor_UL)) Facts.Family = DescriptorFamily::Picture;
  Facts.IsMpeg2VideoDescriptor = Descriptor->IsTypeOrDerived(MPEG2VideoDescriptor_UL);
  MDObjectPtr Label = Descriptor->ChildByUL(FileDescriptor_EssenceContainer_UL);
  if (Label) {
    Facts.ContainerLabel = Label->GetString();
    DataChunkPtr Bytes = Label->GetValueData();
    // Byte 14 is read only from a full 16-byte label; any other size leaves ContainerWrapping at
    // its initial value.
    if (Bytes && Bytes->GetSize() == 16) Facts.ContainerWrapping = Bytes->GetData()[14];
  }
  Facts.ChannelCount = Descriptor->GetUIntByUL(GenericSoundEssenceDescriptor_ChannelCount_UL);
  Facts.QuantizationBits = Descriptor->GetUIntByUL(GenericSoundEssenceDescriptor_QuantizationBits_UL);
  // An absent rate is 0/0, NaN: the mapping refuses what it cannot use.
  Facts.AudioSamplingRate =
      ReadRational(Descriptor, GenericSoundEssenceDescriptor_AudioSamplingRate_UL, {0, 0}).Value();
  Facts.StoredWidth = Descriptor->GetUIntByUL(GenericPictureEssenceDescriptor_StoredWidth_UL);
  Facts.StoredHeight = Descriptor->GetUIntByUL(GenericPictureEssenceDescriptor_StoredHeight_UL);
  Facts.SampleRate = ReadRational(Descriptor, FileDescriptor_SampleRate_UL, {0, 0}).Value();
  MDObjectPtr Config = Descriptor->ChildByUL(Mpeg4ConfigItem);
  if (Config) {
    DataChunkPtr Bytes = Config->GetValueData();
    // Set even when the item has no bytes, so the mapping can tell an empty configuration from
    // none.
    Facts.HasMpeg4Config = true;
    if (Bytes && Bytes->GetSize())
      Facts.Mpeg4Config.assign(reinterpret_cast<const char *>(Bytes->GetData()), Bytes->GetSize());
  }
  return Facts;
}

// A track that gets no stream says why: a file that plays fewer streams than it has tracks is
// otherwise a puzzle.
void ReportNoStream(const PackageTrack &Track, const char *Why, const std::string &Label) {
  const unsigned Id = static_cast<unsigned>(Track.TrackID);
  if (!Why) Why = "its kind has no media type";
  if (Label.empty())
    EmitDiagnostic("Track %u of the material package gets no stream: %s\n", Id, Why);
  else
    EmitDiagnostic("Track %u of the material package gets no stream: %s (essence container %s)\n", Id, Why,
                   Label.c_str());
}

} // namespace

// Rebuilds everything from the primary package: tracks first, then a pin for each, then the file's
// times from the span the pins left in FileStart and FileEnd.
HRESULT CQMMxfDmxCore::BuildOutputPins() {
  ReleaseOutputPins();
  PackagePtr Primary = FileMetadata ? FileMetadata->GetPrimaryPackage() : PackagePtr();
  if (!Primary) return E_FAIL;
  HRESULT Result = BuildPackageTracks(Primary, PackageTracks);
  if (FAILED(Result)) return Result;
  {
    // Held only for this block, because AddOutputPin takes PositionLock itself during the loop
    // below.
    ScopedLock Hold(&PositionLock);
    FileStart = FileEnd = 0;
  }
  for (const PackageTrackPtr &Track : PackageTracks) {
    Result = BuildPinForTrack(Track);
    // S_FALSE, a track without a stream, is not a failure, so the other tracks still get their
    // pins.
    if (FAILED(Result)) return Result;
  }
  ScopedLock Hold(&PositionLock);
  // Tracks of 0 to 50,000,000 and 10,000,000 to 80,000,000 give a duration of 80,000,000 (8 s).
  // With no pins it is 0.
  FileDuration = SaturatingSub(FileEnd, FileStart);
  CurrentPosition = 0;
  StopPosition = FileDuration;
  return S_OK;
}

HRESULT CQMMxfDmxCore::BuildPinForTrack(const PackageTrackPtr &Track) {
  ScopedLock Hold(&CursorLock);
  // The track's first element decides.
  HRESULT Result = S_FALSE;
  // Tells a refused first element from no element at all: both return S_FALSE, but a refusal has
  // its own report.
  bool Decided = false;
  auto Decide = [&](const KLVObjectPtr &Element) {
    Track->BufferSize = 0;
    Result = CreatePinFromEssence(Track, Element);
    // A pin whose first element gave no buffer size gets it from the track's elements instead.
    if (Result == S_OK && Track->BufferSize == 0) Result = ComputeMaxElementSize(Track);
    Decided = true;
    // Returning false stops the walk at the first matching element, so the walk returns true only
    // when the segment held none.
    return false;
  };
  for (const TrackSegmentPtr &Segment : Track->Segments) {
    // Clips by the thousand may name one body: a body walked whole once is known by its
    // track numbers, and is not walked again for one it does not hold.
    if (BodyEssence.count(Segment->BodySID) && MeasuredEssence(*Segment).Elements == 0) continue;
    if (ForEachSegmentElement(*Segment, Decide)) MeasuredEssence(*Segment);
    // A refusal also ends the search; later clips are not tried.
    if (Decided) break;
  }
  if (!Decided)
    ReportNoStream(*Track,
                   Track->Segments.empty() ? "no clip of it refers to essence in the file (a timecode track has none)"
                                           : "the file holds no essence element of its clips",
                   std::string());
  return Result;
}

// S_OK means the pin is in the core's list, S_FALSE that the track gets no stream. Until
// AddOutputPin, this method owns the pin's one reference and must release it on each early return.
HRESULT CQMMxfDmxCore::CreatePinFromEssence(const PackageTrackPtr &Track, const KLVObjectPtr &Element) {
  if (!Track->Descriptor) {
    ReportNoStream(*Track, "it has no essence descriptor", std::string());
    return S_FALSE;
  }
  const EssenceDescriptorFacts Facts = ReadDescriptorFacts(Track->Descriptor);
  const UInt64 Length = static_cast<UInt64>(Element->GetLength());
  const UInt32 Wanted = static_cast<UInt32>(Length < FirstElement::FirstBytesLimit ? Length : FirstElement::FirstBytesLimit);
  FirstElement First;
  First.Count = Wanted ? Element->ReadDataFrom(0, Wanted) : 0;
  First.Bytes = Element->GetData().GetData();
  First.ValueLength = Length;
  // A short read must not let the mapping run past the buffer. ValueLength keeps the element's
  // full length.
  if (First.Count > Element->GetData().GetSize()) First.Count = Element->GetData().GetSize();

  CQMMxfDmxOutputPin *Pin = new (std::nothrow) CQMMxfDmxOutputPin(this, Track);
  if (!Pin) return E_OUTOFMEMORY;
  EssenceMapping Mapping;
  HRESULT Result = MapEssence(Facts, First, &Mapping);
  if (Result == S_FALSE) ReportNoStream(*Track, Mapping.Refusal, Facts.ContainerLabel);
  // Assign runs only after a mapping of S_OK, and its failure replaces Result, so both outcomes
  // share one release.
  if (Result != S_OK || FAILED(Result = Pin->PinMediaType.Assign(Mapping.MediaType))) {
    Pin->Release();
    return Result;
  }
  // A PCM piece size wins even over a longer element. Otherwise the larger value counts: an
  // estimate of 100,000 and a first element of 250,000 bytes give 250,000.
  const UInt64 Size = Mapping.PcmPieceBytes ? Mapping.PcmPieceBytes
                                            : (Mapping.BufferEstimate > Length ? Mapping.BufferEstimate : Length);
  // Every element's length fits in 63 bits (the library reads none longer), and so does a piece.
  Int64 BufferSize = static_cast<Int64>(Size);
  Pin->PinKind = Mapping.Kind;
  Pin->StoredBits = Mapping.StoredBits;
  Pin->PinFacts = Mapping.Facts;
  Pin->EditUnitDuration = Mapping.EditUnitDuration;
  Pin->PcmPieceBytes = Mapping.PcmPieceBytes;
  // Comes after the mapping's facts are stored in the pin, and may replace the buffer size.
  Result = Pin->ShapePictureSamples(Element, &BufferSize);
  if (Result != S_OK) {
    Pin->Release();
    return Result;
  }
  Track->BufferSize = BufferSize;
  // Must precede the ClipIsPart test and AddOutputPin, which depend on the clip and track ends it
  // settles.
  MeasureUnknownLengths(*Track, *Pin);
  Pin->ClipIsPart = Track->Segments.size() == 1 && ClipIsPartOfEssence(*Track->Segments.front(), *Pin, Length);
  Pin->PlaceCursorAtFirstElement();
  AddOutputPin(Pin);
  return S_OK;
}

void CQMMxfDmxCore::AddOutputPin(CQMMxfDmxOutputPin *Pin) {
  // Read before push_back, after which the list is never empty.
  const bool First = OutputPins.empty();
  OutputPins.push_back(Pin);
  const PackageTrackPtr &Track = Pin->PinTrack;
  if (!Track) return;
  ScopedLock Hold(&PositionLock);
  // The first track sets the range outright. Merged with the initial zeros, a track starting at
  // 36,000,000,000 (one hour) would leave FileStart at 0.
  if (First) {
    FileStart = Track->TrackStart;
    FileEnd = Track->TrackEnd;
    return;
  }
  if (Track->TrackStart <= FileStart) FileStart = Track->TrackStart;
  if (Track->TrackEnd >= FileEnd) FileEnd = Track->TrackEnd;
}
