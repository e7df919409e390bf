// What the demultiplexer alone makes of a fixture's pin, to hold a client's samples against.
#pragma once

#include "samplerecorder.h"

#include <mfidl.h>

#include <string>
#include <vector>

namespace qmtest {

// One stream of a fixture that a source opens with (1 to 32 pins), in fixture and pin order.
struct PlayableStream {
  std::string BaseName;
  DWORD Id;
  DWORD Streams;
};
std::vector<PlayableStream> PlayableStreams();

// Every sample of pin PinIndex of BaseName.mxf, filled for a sink that always wants more.
std::vector<RecordedSample> PinSamples(const std::string &BaseName, DWORD PinIndex);
// The pin's sample (of its whole run from the start) that holds Time: the last one whose time
// is at or before it; null when none is timed there.
const RecordedSample *SampleAt(const std::vector<RecordedSample> &Samples, LONGLONG Time);
// Same count, and every sample equal in time, duration, size, clean point, discontinuity and bytes.
void ExpectSameSamples(const std::vector<RecordedSample> &Got, const std::vector<RecordedSample> &Expected);

} // namespace qmtest
