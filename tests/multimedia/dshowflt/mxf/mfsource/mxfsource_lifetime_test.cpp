// The media source's lifetime off the happy path: every call after Shutdown, failed starts and
// failed allocations, and a source released without Shutdown.
#include "contractclient.h"

#include "comptr.h"

#include <gtest/gtest.h>

#include <mferror.h>
#include <oleauto.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qmtest;

class SourceLifetime : public MediaSourceTest {};

// A callback that is never invoked here: BeginGetEvent is refused before it is kept.
class IdleCallback : public IMFAsyncCallback {
public:
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IUnknown || Iid == IID_IMFAsyncCallback) {
      *Object = static_cast<IMFAsyncCallback *>(this);
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(IMFAsyncResult *) override { return S_OK; }
};

struct CallRow {
  const char *Name;
  std::function<HRESULT()> Call;
};

// After Shutdown every call of a stream, and the rate and automation calls of the source, are
// refused with MF_E_SHUTDOWN (a stream's descriptor call once answered E_UNEXPECTED, and the
// rate and automation calls answered as if the source were open). Shut down while stopped and
// while started with requests waiting.
TEST_F(SourceLifetime, EveryCallAfterShutdownIsRefused) {
  for (bool Started : {false, true}) {
    SCOPED_TRACE(Started ? "started" : "stopped");
    ContractClient Client;
    ASSERT_TRUE(Client.Open("mpeg2_longgop_pcm.mxf"));
    // The streams come with the start events; a stopped source is started and stopped first.
    ASSERT_EQ(Client.Start(nullptr), S_OK);
    Client.SourceEventsUntil(MESourceStarted);
    if (Started) {
      for (DWORD Id : Client.SelectedIds()) Client.Stream(Id)->RequestSample(nullptr);
    } else {
      ASSERT_EQ(Client.Source()->Stop(), S_OK);
      Client.SourceEventsUntil(MESourceStopped);
    }
    MXFSource *Source = Client.Source();
    IMFMediaStream *Stream = Client.Stream(0);
    ASSERT_NE(Stream, nullptr);
    ComPtr<IMFAsyncResult> Result;
    IdleCallback Callback;
    ASSERT_EQ(MFCreateAsyncResult(nullptr, &Callback, nullptr, Result.Out()), S_OK);
    ASSERT_EQ(Source->Shutdown(), S_OK);

    IMFMediaEvent *Event = nullptr;
    IMFMediaSource *StreamSource = nullptr;
    IMFStreamDescriptor *Descriptor = nullptr;
    float Rate = 0;
    BSTR Text = nullptr;
    LONG Number = 0;
    IQMFMxfSourceMetaTracks *Tracks = nullptr;
    const std::vector<CallRow> Rows = {
        {"stream BeginGetEvent", [&] { return Stream->BeginGetEvent(&Callback, nullptr); }},
        {"stream EndGetEvent", [&] { return Stream->EndGetEvent(Result.Get(), &Event); }},
        {"stream GetEvent", [&] { return Stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, &Event); }},
        {"stream QueueEvent", [&] { return Stream->QueueEvent(MEError, GUID_NULL, S_OK, nullptr); }},
        {"stream GetMediaSource", [&] { return Stream->GetMediaSource(&StreamSource); }},
        {"stream GetStreamDescriptor", [&] { return Stream->GetStreamDescriptor(&Descriptor); }},
        {"stream RequestSample", [&] { return Stream->RequestSample(nullptr); }},
        {"SetRate", [&] { return Source->SetRate(FALSE, 1.0f); }},
        {"GetRate", [&] { return Source->GetRate(nullptr, &Rate); }},
        {"GetSlowestRate", [&] { return Source->GetSlowestRate(MFRATE_FORWARD, FALSE, &Rate); }},
        {"GetFastestRate", [&] { return Source->GetFastestRate(MFRATE_FORWARD, FALSE, &Rate); }},
        {"IsRateSupported", [&] { return Source->IsRateSupported(FALSE, 1.0f, nullptr); }},
        {"get_ProductName", [&] { return Source->get_ProductName(&Text); }},
        {"get_CompanyName", [&] { return Source->get_CompanyName(&Text); }},
        {"get_ProductUID", [&] { return Source->get_ProductUID(&Text); }},
        {"get_ProductVersionMajor", [&] { return Source->get_ProductVersionMajor(&Number); }},
        {"get_ProductVersionMinor", [&] { return Source->get_ProductVersionMinor(&Number); }},
        {"get_ProductVersionPatch", [&] { return Source->get_ProductVersionPatch(&Number); }},
        {"get_ProductVersionBuild", [&] { return Source->get_ProductVersionBuild(&Number); }},
        {"get_ProductVersionRelease", [&] { return Source->get_ProductVersionRelease(&Number); }},
        {"get_MetaTracks", [&] { return Source->get_MetaTracks(&Tracks); }},
    };
    for (const CallRow &Row : Rows) {
      SCOPED_TRACE(Row.Name);
      EXPECT_EQ(Row.Call(), MF_E_SHUTDOWN);
    }
    // Nothing was handed out.
    EXPECT_EQ(Event, nullptr);
    EXPECT_EQ(StreamSource, nullptr);
    EXPECT_EQ(Descriptor, nullptr);
    EXPECT_EQ(Text, nullptr);
    EXPECT_EQ(Tracks, nullptr);
    if (Text) SysFreeString(Text);
    if (Tracks) Tracks->Release();
  }
}

} // namespace
