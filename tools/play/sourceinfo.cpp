/*
 * Prints to stdout what is known about an opened source before any sample is read, and holds the
 * two text helpers the rest of the client shares. The stream list comes from the presentation
 * descriptor alone; the identification and the metadata come from the source's automation
 * interface, walked from the source to its tracks and from each track to its segments. A value
 * that cannot be read prints as a placeholder or is skipped, so a partly readable file still gives
 * a listing and nothing here reports failure to the caller.
 */
#include "sourceinfo.h"

#include <mfapi.h>
#include <oleauto.h>

#include <cstdio>

#include "ownedcomptr.h"
#include "mediadescription.h"
#include "qmfmxfsource.h"

namespace {

// Takes ownership of Text: the string is copied as UTF-8 and then freed, so the caller must not
// use it again. A null BSTR is a valid empty string and gives "".
std::string TakeText(BSTR Text) {
  std::string Result = Text ? Utf8(Text) : std::string();
  SysFreeString(Text);
  return Result;
}

// Get is a pointer to a getter of the interface, so one helper serves every text property. A
// failed call gives "?", which keeps it apart from a property that is present but empty.
template <class Object> std::string TextProperty(Object *Item, HRESULT (STDMETHODCALLTYPE Object::*Get)(BSTR *)) {
  BSTR Text = nullptr;
  if (FAILED((Item->*Get)(&Text))) return "?";
  return TakeText(Text);
}

// The call's result is not looked at: a getter that fails without writing leaves 0, which as a
// count makes the caller's loop run no times.
template <class Object> long LongProperty(Object *Item, HRESULT (STDMETHODCALLTYPE Object::*Get)(LONG *)) {
  LONG Value = 0;
  (Item->*Get)(&Value);
  return Value;
}

// Release indexes the table directly, so the bound must match the number of names: 3 gives
// "patched", while 6 or -1 falls back to "other".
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
  MFHelpers::ComPtr<IQMFMxfSourceMetaSegments> Segments;
  if (FAILED(Track->get_MetaSegments(Segments.Out())) || !Segments.Get()) return;
  const long Count = LongProperty(Segments.Get(), &IQMFMxfSourceMetaSegments::get_Count);
  for (long i = 0; i < Count; i++) {
    MFHelpers::ComPtr<IQMFMxfSourceMetaSegment> Segment;
    if (FAILED(Segments->get_Item(i, Segment.Out())) || !Segment.Get()) continue;
    // The strings TextProperty returns are temporaries that live until the whole printf call ends,
    // so their c_str() pointers stay valid while it prints.
    printf("      segment %ld: start %ld, duration %ld, framework \"%s\", comment \"%s\"\n", i,
           LongProperty(Segment.Get(), &IQMFMxfSourceMetaSegment::get_Start),
           LongProperty(Segment.Get(), &IQMFMxfSourceMetaSegment::get_Duration),
           TextProperty(Segment.Get(), &IQMFMxfSourceMetaSegment::get_Framework).c_str(),
           TextProperty(Segment.Get(), &IQMFMxfSourceMetaSegment::get_Comment).c_str());
  }
}

} // namespace

// The length -1 makes the API count the terminator too: "é" needs 3 bytes, the buffer is made that
// long, and the resize drops the last one to leave 2. A count of 1 is empty text and 0 a failed
// conversion; both give "".
std::string Utf8(const wchar_t *Text) {
  const int Bytes = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  if (Bytes <= 1) return std::string();
  std::string Result(static_cast<size_t>(Bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, -1, &Result[0], Bytes, nullptr, nullptr);
  Result.resize(static_cast<size_t>(Bytes - 1));
  return Result;
}

// Cuts to whole milliseconds without rounding: 900019999 becomes 90001 ms and prints as
// 00:01:30.001. Hours are not wrapped at 24 and simply take more digits.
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
    // This is the descriptor's own selection, printed before the client applies its options, so a
    // stream without the mark may still be read.
    BOOL Selected = FALSE;
    MFHelpers::ComPtr<IMFStreamDescriptor> Stream;
    if (FAILED(Descriptor->GetStreamDescriptorByIndex(i, &Selected, Stream.Out()))) continue;
    DWORD Id = 0;
    Stream->GetStreamIdentifier(&Id);
    MFHelpers::ComPtr<IMFMediaTypeHandler> Handler;
    MFHelpers::ComPtr<IMFMediaType> Type;
    // Stays "?" when the stream gives no type handler or no current type, so the stream keeps its
    // line and its index.
    std::string Text = "?";
    if (SUCCEEDED(Stream->GetMediaTypeHandler(Handler.Out())) && SUCCEEDED(Handler->GetCurrentMediaType(Type.Out())))
      Text = DescribeMediaType(Type.Get());
    printf("  #%lu (id %lu)  %s%s\n", static_cast<unsigned long>(i), static_cast<unsigned long>(Id), Text.c_str(),
           Selected ? "  [selected]" : "");
  }
}

void PrintAutomation(IMFMediaSource *Source) {
  MFHelpers::ComPtr<IQMFMxfSource> File;
  if (FAILED(Source->QueryInterface(IID_IQMFMxfSource, reinterpret_cast<void **>(File.Out())))) {
    printf("Identification: (the source is not QMMFMxfSource's)\n");
    return;
  }
  printf("Identification: company \"%s\", product \"%s\", version %ld.%ld.%ld.%ld (%s), UID %s\n",
         TextProperty(File.Get(), &IQMFMxfSource::get_CompanyName).c_str(),
         TextProperty(File.Get(), &IQMFMxfSource::get_ProductName).c_str(),
         LongProperty(File.Get(), &IQMFMxfSource::get_ProductVersionMajor),
         LongProperty(File.Get(), &IQMFMxfSource::get_ProductVersionMinor),
         LongProperty(File.Get(), &IQMFMxfSource::get_ProductVersionPatch),
         LongProperty(File.Get(), &IQMFMxfSource::get_ProductVersionBuild),
         ReleaseKind(LongProperty(File.Get(), &IQMFMxfSource::get_ProductVersionRelease)),
         TextProperty(File.Get(), &IQMFMxfSource::get_ProductUID).c_str());
  MFHelpers::ComPtr<IQMFMxfSourceMetaTracks> Tracks;
  // A failed call and a null collection are both reported as no tracks.
  if (FAILED(File->get_MetaTracks(Tracks.Out())) || !Tracks.Get()) {
    printf("Metadata tracks: none\n");
    return;
  }
  const long Count = LongProperty(Tracks.Get(), &IQMFMxfSourceMetaTracks::get_Count);
  printf("Metadata tracks: %ld\n", Count);
  for (long i = 0; i < Count; i++) {
    MFHelpers::ComPtr<IQMFMxfSourceMetaTrack> Track;
    // A track that cannot be fetched is skipped, so the printed numbers may have gaps and the
    // lines may be fewer than the count above.
    if (FAILED(Tracks->get_Item(i, Track.Out())) || !Track.Get()) continue;
    printf("  track %ld: \"%s\", %s, edit rate %ld/%ld\n", i,
           TextProperty(Track.Get(), &IQMFMxfSourceMetaTrack::get_Name).c_str(),
           TrackKind(LongProperty(Track.Get(), &IQMFMxfSourceMetaTrack::get_Type)),
           LongProperty(Track.Get(), &IQMFMxfSourceMetaTrack::get_EditRateNum),
           LongProperty(Track.Get(), &IQMFMxfSourceMetaTrack::get_EditRateDen));
    PrintSegments(Track.Get());
  }
}
