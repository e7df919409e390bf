#include "sourceinfo.h"

#include <mfapi.h>
#include <oleauto.h>

#include <cstdio>

#include "held.h"
#include "mediadescription.h"
#include "qmfmxfsource.h"

namespace {

std::string TakeText(BSTR Text) {
  std::string Result = Text ? Utf8(Text) : std::string();
  SysFreeString(Text);
  return Result;
}

template <class Object> std::string TextProperty(Object *Item, HRESULT (STDMETHODCALLTYPE Object::*Get)(BSTR *)) {
  BSTR Text = nullptr;
  if (FAILED((Item->*Get)(&Text))) return "?";
  return TakeText(Text);
}

template <class Object> long LongProperty(Object *Item, HRESULT (STDMETHODCALLTYPE Object::*Get)(LONG *)) {
  LONG Value = 0;
  (Item->*Get)(&Value);
  return Value;
}

const char *ReleaseKind(long Release) {
  static const char *const Names[] = {"other", "released", "debug", "patched", "beta", "private build"};
  return Release >= 0 && Release < 6 ? Names[Release] : "other";
}

const char *TrackKind(long Type) {
  switch (Type) {
  case QMFMxfSourceMetaTrack_Type_Static: return "static";
  case QMFMxfSourceMetaTrack_Type_Timeline: return "timeline";
  case QMFMxfSourceMetaTrack_Type_Event: return "event";
  default: return "unknown";
  }
}

void PrintSegments(IQMFMxfSourceMetaTrack *Track) {
  Held<IQMFMxfSourceMetaSegments> Segments;
  if (FAILED(Track->get_MetaSegments(&Segments.Ptr)) || !Segments.Ptr) return;
  const long Count = LongProperty(Segments.Ptr, &IQMFMxfSourceMetaSegments::get_Count);
  for (long i = 0; i < Count; i++) {
    Held<IQMFMxfSourceMetaSegment> Segment;
    if (FAILED(Segments->get_Item(i, &Segment.Ptr)) || !Segment.Ptr) continue;
    printf("      segment %ld: start %ld, duration %ld, framework \"%s\", comment \"%s\"\n", i,
           LongProperty(Segment.Ptr, &IQMFMxfSourceMetaSegment::get_Start),
           LongProperty(Segment.Ptr, &IQMFMxfSourceMetaSegment::get_Duration),
           TextProperty(Segment.Ptr, &IQMFMxfSourceMetaSegment::get_Framework).c_str(),
           TextProperty(Segment.Ptr, &IQMFMxfSourceMetaSegment::get_Comment).c_str());
  }
}

} // namespace

std::string Utf8(const wchar_t *Text) {
  const int Bytes = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  if (Bytes <= 1) return std::string();
  std::string Result(static_cast<size_t>(Bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, -1, &Result[0], Bytes, nullptr, nullptr);
  Result.resize(static_cast<size_t>(Bytes - 1));
  return Result;
}

std::string TimeText(LONGLONG Time) {
  const bool Negative = Time < 0;
  const unsigned long long Ms = static_cast<unsigned long long>(Negative ? -Time : Time) / 10000;
  char Text[40];
  snprintf(Text, sizeof(Text), "%s%02llu:%02llu:%02llu.%03llu", Negative ? "-" : "", Ms / 3600000, Ms / 60000 % 60,
           Ms / 1000 % 60, Ms % 1000);
  return Text;
}

void PrintStreams(IMFPresentationDescriptor *Descriptor) {
  UINT64 Duration = 0;
  if (SUCCEEDED(Descriptor->GetUINT64(MF_PD_DURATION, &Duration)))
    printf("Duration: %s (%llu x 100 ns)\n", TimeText(static_cast<LONGLONG>(Duration)).c_str(), Duration);
  DWORD Count = 0;
  Descriptor->GetStreamDescriptorCount(&Count);
  printf("Streams: %lu\n", static_cast<unsigned long>(Count));
  for (DWORD i = 0; i < Count; i++) {
    BOOL Selected = FALSE;
    Held<IMFStreamDescriptor> Stream;
    if (FAILED(Descriptor->GetStreamDescriptorByIndex(i, &Selected, &Stream.Ptr))) continue;
    DWORD Id = 0;
    Stream->GetStreamIdentifier(&Id);
    Held<IMFMediaTypeHandler> Handler;
    Held<IMFMediaType> Type;
    std::string Text = "?";
    if (SUCCEEDED(Stream->GetMediaTypeHandler(&Handler.Ptr)) && SUCCEEDED(Handler->GetCurrentMediaType(&Type.Ptr)))
      Text = DescribeMediaType(Type.Ptr);
    printf("  #%lu (id %lu)  %s%s\n", static_cast<unsigned long>(i), static_cast<unsigned long>(Id), Text.c_str(),
           Selected ? "  [selected]" : "");
  }
}

void PrintAutomation(IMFMediaSource *Source) {
  Held<IQMFMxfSource> File;
  if (FAILED(Source->QueryInterface(IID_IQMFMxfSource, reinterpret_cast<void **>(&File.Ptr)))) {
    printf("Identification: (the source is not QMMFMxfSource's)\n");
    return;
  }
  printf("Identification: company \"%s\", product \"%s\", version %ld.%ld.%ld.%ld (%s), UID %s\n",
         TextProperty(File.Ptr, &IQMFMxfSource::get_CompanyName).c_str(),
         TextProperty(File.Ptr, &IQMFMxfSource::get_ProductName).c_str(),
         LongProperty(File.Ptr, &IQMFMxfSource::get_ProductVersionMajor),
         LongProperty(File.Ptr, &IQMFMxfSource::get_ProductVersionMinor),
         LongProperty(File.Ptr, &IQMFMxfSource::get_ProductVersionPatch),
         LongProperty(File.Ptr, &IQMFMxfSource::get_ProductVersionBuild),
         ReleaseKind(LongProperty(File.Ptr, &IQMFMxfSource::get_ProductVersionRelease)),
         TextProperty(File.Ptr, &IQMFMxfSource::get_ProductUID).c_str());
  Held<IQMFMxfSourceMetaTracks> Tracks;
  if (FAILED(File->get_MetaTracks(&Tracks.Ptr)) || !Tracks.Ptr) {
    printf("Metadata tracks: none\n");
    return;
  }
  const long Count = LongProperty(Tracks.Ptr, &IQMFMxfSourceMetaTracks::get_Count);
  printf("Metadata tracks: %ld\n", Count);
  for (long i = 0; i < Count; i++) {
    Held<IQMFMxfSourceMetaTrack> Track;
    if (FAILED(Tracks->get_Item(i, &Track.Ptr)) || !Track.Ptr) continue;
    printf("  track %ld: \"%s\", %s, edit rate %ld/%ld\n", i,
           TextProperty(Track.Ptr, &IQMFMxfSourceMetaTrack::get_Name).c_str(),
           TrackKind(LongProperty(Track.Ptr, &IQMFMxfSourceMetaTrack::get_Type)),
           LongProperty(Track.Ptr, &IQMFMxfSourceMetaTrack::get_EditRateNum),
           LongProperty(Track.Ptr, &IQMFMxfSourceMetaTrack::get_EditRateDen));
    PrintSegments(Track.Ptr);
  }
}
