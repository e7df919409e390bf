/*
 * Drives a media source directly: opening makes the source and its presentation descriptor,
 * selection edits that descriptor, and starting hands it back to the source. The source's events
 * must then be read before any stream can be, since that pass fills the map of streams by
 * identifier in which the stream methods look up their target. The map and the descriptor each
 * hold references that the client gives back at its end.
 */
#include "contractclient.h"

#include <gtest/gtest.h>

namespace qmtest {

ContractClient::~ContractClient() {
  for (auto &Each : Streams) Each.second->Release();
  if (Presentation) Presentation->Release();
}

bool ContractClient::Open(const std::string &FileName) {
  OpenFixture(Hold, FileName);
  if (!Hold.Source || FAILED(Hold.Result)) {
    ADD_FAILURE() << FileName << " does not open: 0x" << std::hex << Hold.Result;
    return false;
  }
  return SUCCEEDED(Hold->CreatePresentationDescriptor(&Presentation));
}

std::vector<DWORD> ContractClient::SelectedIds() const {
  std::vector<DWORD> Ids;
  DWORD Count = 0;
  Presentation->GetStreamDescriptorCount(&Count);
  for (DWORD Index = 0; Index < Count; Index++) {
    BOOL Selected = FALSE;
    IMFStreamDescriptor *Stream = nullptr;
    if (FAILED(Presentation->GetStreamDescriptorByIndex(Index, &Selected, &Stream))) continue;
    DWORD Id = 0;
    Stream->GetStreamIdentifier(&Id);
    Stream->Release();
    if (Selected) Ids.push_back(Id);
  }
  return Ids;
}

void ContractClient::Select(DWORD Id, bool Selected) {
  if (Selected)
    Presentation->SelectStream(Id);
  else
    Presentation->DeselectStream(Id);
}

HRESULT ContractClient::Start(const LONGLONG *Position) {
  const PROPVARIANT Value = StartPosition(Position);
  // The null time format means that the position counts units of 100 nanoseconds.
  return Hold->Start(Presentation, nullptr, &Value);
}

std::vector<SeenEvent> ContractClient::SourceEventsUntil(MediaEventType Type) {
  std::vector<SeenEvent> Events = EventsUntil(Hold.Source, Type);
  for (const SeenEvent &Each : Events) {
    if ((Each.Type != MENewStream && Each.Type != MEUpdatedStream) || !Each.Object) continue;
    IMFMediaStream *Stream = nullptr;
    // A successful query adds a reference, which the map takes over at the end of this pass.
    if (FAILED(Each.Object->QueryInterface(IID_IMFMediaStream, reinterpret_cast<void **>(&Stream)))) continue;
    IMFStreamDescriptor *Descriptor = nullptr;
    DWORD Id = 0;
    if (SUCCEEDED(Stream->GetStreamDescriptor(&Descriptor))) {
      Descriptor->GetStreamIdentifier(&Id);
      Descriptor->Release();
    }
    auto Found = Streams.find(Id);
    if (Found != Streams.end()) {
      EXPECT_EQ(Found->second, Stream) << "stream " << Id << " changed";
      // The stream just queried carries its own reference, so the older one goes and each entry
      // keeps exactly one, even when both are the same object.
      Found->second->Release();
    }
    Streams[Id] = Stream;
  }
  return Events;
}

// The pointer is borrowed: no reference is added, so the caller must not release it.
IMFMediaStream *ContractClient::Stream(DWORD Id) const {
  auto Found = Streams.find(Id);
  return Found == Streams.end() ? nullptr : Found->second;
}

std::vector<SeenEvent> ContractClient::StreamEventsUntil(DWORD Id, MediaEventType Type) {
  IMFMediaStream *Found = Stream(Id);
  if (!Found) {
    ADD_FAILURE() << "no stream " << Id;
    return {};
  }
  return EventsUntil(Found, Type);
}

std::vector<RecordedSample> ContractClient::ReadSamples(DWORD Id, size_t Count, bool *Ended) {
  // All requests go out before any event is read. A refused request ends the asking, but samples
  // of the accepted ones are still collected.
  if (IMFMediaStream *Found = Stream(Id))
    for (size_t Asked = 0; Asked < Count; Asked++)
      if (FAILED(Found->RequestSample(nullptr))) break;
  return TakeSamples(Id, Count, Ended);
}

std::vector<RecordedSample> ContractClient::TakeSamples(DWORD Id, size_t Count, bool *Ended) {
  std::vector<RecordedSample> Samples;
  if (Ended) *Ended = false;
  IMFMediaStream *Found = Stream(Id);
  if (!Found) {
    ADD_FAILURE() << "no stream " << Id;
    return Samples;
  }
  // Events of other types are dropped. The loop stops at Count samples without looking further:
  // with 40 samples left and Count 40, Ended stays false and the end event waits for the next
  // call.
  while (Samples.size() < Count) {
    SeenEvent Seen = NextEvent(Found);
    if (Seen.Type == MEMediaSample) {
      Samples.push_back(Seen.Sample);
    } else if (Seen.Type == MEEndOfStream) {
      if (Ended) *Ended = true;
      break;
    } else if (Seen.Type == MEUnknown) {
      ADD_FAILURE() << "stream " << Id << ": no sample came after " << Samples.size();
      break;
    }
  }
  return Samples;
}

void ContractClient::WaitIdle() {
  for (int Wait = 0; Wait < 20000; Wait++) {
    {
      // The inner scope frees the lock before the sleep; otherwise the operations waited for could
      // not run.
      ScopedLock Guard(Hold->Lock());
      if (Hold->QueuedCount() == 0) return;
    }
    Sleep(1);
  }
  ADD_FAILURE() << "the source's operations did not run";
}

} // namespace qmtest
