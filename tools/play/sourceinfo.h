// What the play client prints about an opened file before reading it: the streams with their
// media types and selection, the duration, and through the source's automation interface the
// Identification and the descriptive-metadata tracks with their segments.
#pragma once

#include <mfidl.h>

#include <string>

std::string Utf8(const wchar_t *Text);
// "hh:mm:ss.mmm" of a media time in 100 ns.
std::string TimeText(LONGLONG Time);

void PrintStreams(IMFPresentationDescriptor *Descriptor);
// Nothing but a note when the source is not ours (it has no IQMFMxfSource).
void PrintAutomation(IMFMediaSource *Source);
