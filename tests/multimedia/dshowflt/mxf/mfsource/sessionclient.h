// A player of ours on Media Foundation's media session: a topology of one branch per selected
// stream, from the stream's source node to a sample-grabber sink on the stream's own media type
// (the clock ignored, so samples come as fast as they are made), optionally through a
// pass-through transform of ours; the session driven by its commands and events.
#pragma once

#include "samplerecorder.h"
#include "sourcefixture.h"

#include <mfidl.h>

#include <map>
#include <string>
#include <vector>

namespace qmtest {

class GrabberRecorder;

class SessionClient {
public:
  SessionClient() = default;
  SessionClient(const SessionClient &) = delete;
  SessionClient &operator=(const SessionClient &) = delete;
  ~SessionClient();

  // Opens FileName and sets the topology of its selected streams (a pass-through transform in
  // front of each grabber when Transforms); false, with a failure, when any step fails.
  bool Open(const std::string &FileName, bool Transforms = false);

  // Session commands; each waits for its event (a failure when an error comes first or the event
  // does not come). A null position starts where the session stands.
  void Start(const LONGLONG *Position);
  void Pause();
  // Starts from the beginning and pauses once stream Id has its first sample: the grabbers hold
  // each sample a moment until the session has paused (a small file plays to its end before a
  // pause reaches it).
  void StartAndPause(DWORD Id);
  void Stop();
  // Waits for MESessionEnded (after MESessionStarted: the presentation played to its end).
  void WaitForEnd();

  // The streams of the topology, by stream id, and what each grabber took, in order.
  std::vector<DWORD> StreamIds() const;
  std::vector<RecordedSample> Samples(DWORD Id) const;
  // The samples of stream Id that its pass-through transform stamped (they came without a time).
  LONG Carried(DWORD Id) const;
  // The samples each grabber takes from now on are counted anew.
  void ClearSamples();
  // Every event the session sent, and whether any was MEError or failed.
  const std::vector<MediaEventType> &Events() const { return Seen; }
  bool HadError() const { return Failed; }

private:
  // The session's events up to Type; false when an error or the wait's end came first.
  bool WaitFor(MediaEventType Type);
  bool AddBranch(IMFTopology *Topology, DWORD Index, bool Transform);

  SourceHold Hold;
  IMFPresentationDescriptor *Presentation = nullptr;
  IMFMediaSession *Session = nullptr;
  std::map<DWORD, GrabberRecorder *> Grabbers;
  std::map<DWORD, LONG> CarriedCounts;
  std::vector<MediaEventType> Seen;
  bool Failed = false;
};

} // namespace qmtest
