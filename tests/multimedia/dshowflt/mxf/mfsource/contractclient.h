// A client of ours that drives a media source and its streams directly, as a player would:
// it starts with the source's own descriptor, keeps the streams the start events hand out and
// reads the events of the source and of every stream.
#pragma once

#include "sourceevents.h"
#include "sourcefixture.h"

#include <map>
#include <string>
#include <vector>

namespace qmtest {

class ContractClient {
public:
  ContractClient() = default;
  ContractClient(const ContractClient &) = delete;
  ContractClient &operator=(const ContractClient &) = delete;
  ~ContractClient();

  // Opens FileName; false (with a failure) when it does not.
  bool Open(const std::string &FileName);
  MXFSource *Source() const { return Hold.Source; }
  // The source with the client's reference, which the client then neither shuts down nor
  // releases.
  MXFSource *TakeSource() {
    MXFSource *Taken = Hold.Source;
    Hold.Source = nullptr;
    return Taken;
  }
  IMFPresentationDescriptor *Descriptor() const { return Presentation; }
  // Ids of the streams the descriptor selects, in descriptor order.
  std::vector<DWORD> SelectedIds() const;
  void Select(DWORD Id, bool Selected);

  // Start with VT_EMPTY (Position null) or VT_I8; the result of the call.
  HRESULT Start(const LONGLONG *Position);
  // The source's events up to and including the next of Type; the streams that MENewStream and
  // MEUpdatedStream carry are kept.
  std::vector<SeenEvent> SourceEventsUntil(MediaEventType Type);
  IMFMediaStream *Stream(DWORD Id) const;
  std::vector<SeenEvent> StreamEventsUntil(DWORD Id, MediaEventType Type);
  // Requests Count samples of stream Id and takes its events until as many samples came, or
  // until the end of the stream; the samples in order.
  std::vector<RecordedSample> ReadSamples(DWORD Id, size_t Count, bool *Ended = nullptr);
  // The same without new requests: the samples of requests made earlier.
  std::vector<RecordedSample> TakeSamples(DWORD Id, size_t Count, bool *Ended = nullptr);
  // Waits until the source has run every operation queued so far (checked under its lock, which
  // a running operation holds).
  void WaitIdle();

private:
  SourceHold Hold;
  IMFPresentationDescriptor *Presentation = nullptr;
  std::map<DWORD, IMFMediaStream *> Streams;
};

} // namespace qmtest
