// The two small interfaces through which the demultiplexer reaches its owner: the media source
// (end of data, errors) and the stream bound to each output pin (the samples). The core depends
// only on these; the media source and its streams implement them, and so do the tests.
#pragma once

#include "qmmfsample.h"

struct IDemuxSourceSink {
  // The pin being filled has come to the end of its data: the stream it serves ends (outside a
  // sample request, every active stream does); each sends its end-of-stream event once its
  // queued samples are delivered. The result is not used.
  virtual HRESULT EndAllStreams() = 0;
  // An error event with this status reaches the application, unless the source is shut down.
  virtual void QueueErrorEvent(HRESULT Status) = 0;

protected:
  ~IDemuxSourceSink() = default;
};

struct IDemuxStreamSink {
  // The stream takes its own reference to the sample, queues it and delivers it against the
  // application's requests. A nonzero result ends the pin's filling loop.
  virtual HRESULT AddSample(IMFSample *Sample) = 0;
  // True while the stream is active, not stopped, not ended and holds fewer than two queued
  // samples.
  virtual bool WantsMoreSamples() = 0;

protected:
  ~IDemuxStreamSink() = default;
};
