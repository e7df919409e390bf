// Opens a byte buffer the way the media source does, through the demultiplexer's input side,
// then asks what a client asks of an open file: the largest element of each track, the
// Identification, the metadata tracks and their segments.
#include "demuxinput.h"

#include "metaobjects.h"

#include <cstdint>

namespace {

void Ask(CQMMxfDmxCore &Core) {
  for (const PackageTrackPtr &Track : Core.PackageTracks) Core.ComputeMaxElementSize(Track);
  BSTR Text = nullptr;
  for (auto Getter : {&CQMMxfDmxCore::GetCompanyName, &CQMMxfDmxCore::GetProductName, &CQMMxfDmxCore::GetProductUID})
    if ((Core.*Getter)(&Text) == S_OK) SysFreeString(Text);
  LONG Number = 0;
  Core.GetProductVersionRelease(&Number);
  Core.GetProductVersionMajor(&Number);
  LONG Tracks = 0;
  Core.GetMetaTracks()->get_Count(&Tracks);
  for (LONG i = 0; i < Tracks; i++) {
    IQMFMxfSourceMetaTrack *Track = nullptr;
    if (Core.GetMetaTracks()->get_Item(i, &Track) != S_OK) continue;
    if (Track->get_Name(&Text) == S_OK) SysFreeString(Text);
    IQMFMxfSourceMetaSegments *Segments = nullptr;
    if (Track->get_MetaSegments(&Segments) == S_OK) {
      LONG Count = 0;
      Segments->get_Count(&Count);
      for (LONG s = 0; s < Count; s++) {
        IQMFMxfSourceMetaSegment *Segment = nullptr;
        if (Segments->get_Item(s, &Segment) != S_OK) continue;
        if (Segment->get_Comment(&Text) == S_OK) SysFreeString(Text);
        if (Segment->get_Framework(&Text) == S_OK) SysFreeString(Text);
        Segment->Release();
      }
      Segments->Release();
    }
    Track->Release();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) { return OpenThroughCore(Data, Size, Ask); }
