// Test sinks for the demultiplexer: a stream sink that records every sample handed to it, and a
// source sink that counts the end and error reports and ends its streams as the media source does.
#pragma once

#include "demuxsink.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qmtest {

// What a stream saw of one sample.
struct RecordedSample {
  bool HasTime = false;
  int64_t Time = 0; // 100 ns
  bool HasDuration = false;
  int64_t Duration = 0;
  uint32_t Size = 0;        // the sample's total length
  uint32_t BufferBytes = 0; // the size its buffer was made with
  int CleanPoint = -1;    // the attribute's value, -1 when absent
  int Discontinuity = -1; // likewise
  uint64_t Hash = 0;      // HashBytes of the sample's bytes

  // One line for failure messages.
  std::string Describe() const;
};

// FNV-1a (64-bit): a cheap check that two byte runs are the same.
uint64_t HashBytes(const uint8_t *Bytes, size_t Count);

class RecordingStreamSink : public IDemuxStreamSink {
public:
  static constexpr size_t Unlimited = std::numeric_limits<size_t>::max();

  // Wants samples until Count more have been taken (Unlimited at first), or until it has ended.
  void Want(size_t Count) { Wanted = Count; }
  // The next AddSample records nothing and returns Status.
  void RefuseNext(HRESULT Status) { Refusal = Status; }
  void End() { Ended = true; }

  HRESULT AddSample(IMFSample *Sample) override;
  bool WantsMoreSamples() override;

  const std::vector<RecordedSample> &Samples() const { return Recorded; }
  bool HasEnded() const { return Ended; }
  // A sample whose bytes or attributes could not be read is recorded with what was read, and the
  // first such failure is kept here.
  HRESULT ReadFailure() const { return FirstFailure; }

private:
  std::vector<RecordedSample> Recorded;
  size_t Wanted = Unlimited;
  HRESULT Refusal = S_OK;
  HRESULT FirstFailure = S_OK;
  bool Ended = false;
};

class RecordingSourceSink : public IDemuxSourceSink {
public:
  // A stream that EndAllStreams ends (not owned).
  void AddStream(RecordingStreamSink *Stream) { Streams.push_back(Stream); }

  HRESULT EndAllStreams() override;
  void QueueErrorEvent(HRESULT Status) override { Errors.push_back(Status); }

  int EndCalls() const { return Ends; }
  const std::vector<HRESULT> &ErrorEvents() const { return Errors; }

private:
  std::vector<RecordingStreamSink *> Streams;
  std::vector<HRESULT> Errors;
  int Ends = 0;
};

} // namespace qmtest
