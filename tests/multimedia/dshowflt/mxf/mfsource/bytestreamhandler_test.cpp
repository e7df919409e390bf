// The byte-stream handler inside the built module, driven the way Media Foundation's source
// resolver drives it, on the real work queue and real file byte streams.
#include <gtest/gtest.h>

#include <mferror.h>

#include <vector>

#include "fixtures.h"
#include "handlerclient.h"
#include "mediafoundation.h"
#include "moduleregistration.h"
#include "qmfmxfsource.h"

namespace {

using qmtest::ComPtr;
using qmtest::RecordingCallback;

std::wstring Fixture(const std::string &Name) { return qmtest::WindowsPath(qmtest::FixturePath(Name)); }

class HandlerTest : public qmtest::MediaFoundationTest {
protected:
  void SetUp() override {
    qmtest::MediaFoundationTest::SetUp();
    ASSERT_TRUE(Module.Ok());
    ASSERT_EQ(S_OK, Module.CreateHandler(Handler.Out()));
  }
  void TearDown() override {
    for (RecordingCallback *Each : Callbacks) {
      Each->Forget();
      Each->Release();
    }
    Handler.Reset();
    // Every handler and source the test made is gone again.
    EXPECT_TRUE(Module.WaitUnloadable());
  }

  // A begin over Stream with Url, with a new callback; the callback's result is kept.
  HRESULT Begin(IMFByteStream *Stream, const WCHAR *Url, RecordingCallback **Callback,
                DWORD Flags = MF_RESOLUTION_MEDIASOURCE, IMFByteStreamHandler *EndWith = nullptr) {
    *Callback = new RecordingCallback(EndWith);
    (*Callback)->AddRef();
    Callbacks.push_back(*Callback);
    IUnknown *Cookie = reinterpret_cast<IUnknown *>(1);
    const HRESULT Result = Handler->BeginCreateObject(Stream, Url, Flags, nullptr, &Cookie, *Callback, nullptr);
    EXPECT_EQ(nullptr, Cookie);
    return Result;
  }

  // Opens Path through a file byte stream and ends the request; the media source or null.
  void OpenAndEnd(IMFByteStream *Stream, const WCHAR *Url, IMFMediaSource **Source) {
    ComPtr<RecordingCallback> Callback;
    ASSERT_EQ(S_OK, Begin(Stream, Url, Callback.Out()));
    ASSERT_TRUE(Callback->Wait());
    MF_OBJECT_TYPE Type = MF_OBJECT_INVALID;
    ComPtr<IUnknown> Object;
    ASSERT_EQ(S_OK, Handler->EndCreateObject(Callback->Result(), &Type, Object.Out()));
    ASSERT_EQ(MF_OBJECT_MEDIASOURCE, Type);
    ASSERT_EQ(S_OK, Object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source)));
  }

  static DWORD StreamCount(IMFMediaSource *Source) {
    ComPtr<IMFPresentationDescriptor> Descriptor;
    DWORD Count = 0;
    if (SUCCEEDED(Source->CreatePresentationDescriptor(Descriptor.Out()))) Descriptor->GetStreamDescriptorCount(&Count);
    return Count;
  }

  qmtest::LoadedModule Module;
  ComPtr<IMFByteStreamHandler> Handler;
  // Every callback of the test, told to let its result go at the end.
  std::vector<RecordingCallback *> Callbacks;
};

TEST_F(HandlerTest, RefusesBadArgumentsAndCreatesNothing) {
  ComPtr<IMFByteStream> Stream;
  ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Fixture("mpeg2_longgop_pcm.mxf"), Stream.Out()));
  ComPtr<RecordingCallback> Callback;
  EXPECT_EQ(E_POINTER, Begin(nullptr, L"x.mxf", Callback.Out()));
  Callback.Reset();
  EXPECT_EQ(E_INVALIDARG, Begin(Stream.Get(), L"x.mxf", Callback.Out(), MF_RESOLUTION_BYTESTREAM));
  EXPECT_EQ(E_POINTER, Handler->BeginCreateObject(Stream.Get(), L"x.mxf", MF_RESOLUTION_MEDIASOURCE, nullptr,
                                                  nullptr, nullptr, nullptr));
  // Only the test's two references: no result holds the callback, so none can invoke it later.
  EXPECT_EQ(2, Callback->RefCount());
  EXPECT_EQ(0, Callback->Invocations());
  // Only the handler is alive.
  Handler.Reset();
  EXPECT_EQ(S_OK, Module.CanUnloadNow());

  ASSERT_EQ(S_OK, Module.CreateHandler(Handler.Out()));
  QWORD Bytes = 0;
  EXPECT_EQ(E_NOTIMPL, Handler->GetMaxNumberOfBytesRequiredForResolution(&Bytes));
  EXPECT_EQ(E_NOTIMPL, Handler->CancelObjectCreation(nullptr));
}

TEST_F(HandlerTest, OpensAFixtureAndHandsOutTheSourceOnce) {
  ComPtr<IMFByteStream> Stream;
  ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Fixture("mpeg2_longgop_pcm.mxf"), Stream.Out()));
  ComPtr<RecordingCallback> Callback;
  ASSERT_EQ(S_OK, Begin(Stream.Get(), Fixture("mpeg2_longgop_pcm.mxf").c_str(), Callback.Out()));
  ASSERT_TRUE(Callback->Wait());
  EXPECT_EQ(1, Callback->Invocations());
  EXPECT_EQ(S_OK, Callback->Result()->GetStatus());

  MF_OBJECT_TYPE Type = MF_OBJECT_INVALID;
  ComPtr<IUnknown> Object;
  EXPECT_EQ(E_POINTER, Handler->EndCreateObject(Callback->Result(), nullptr, Object.Out()));
  ASSERT_EQ(S_OK, Handler->EndCreateObject(Callback->Result(), &Type, Object.Out()));
  EXPECT_EQ(MF_OBJECT_MEDIASOURCE, Type);
  ComPtr<IMFMediaSource> Source;
  ASSERT_EQ(S_OK, Object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source.Out())));
  ComPtr<IQMFMxfSource> Automation;
  EXPECT_EQ(S_OK, Object->QueryInterface(IID_IQMFMxfSource, reinterpret_cast<void **>(Automation.Out())));
  EXPECT_EQ(2u, StreamCount(Source.Get()));

  // The handler holds no source any more: a second end of the same request fails cleanly.
  ComPtr<IUnknown> Again;
  Type = MF_OBJECT_MEDIASOURCE;
  EXPECT_EQ(MF_E_UNEXPECTED, Handler->EndCreateObject(Callback->Result(), &Type, Again.Out()));
  EXPECT_EQ(MF_OBJECT_INVALID, Type);
  EXPECT_FALSE(Again);

  EXPECT_EQ(S_OK, Source->Shutdown());
}

TEST_F(HandlerTest, TheCallbackMayEndTheRequestAtOnceOnItsThread) {
  // The callback runs on a work-queue thread, possibly before the begin has returned: what it
  // needs must be in place before it is invoked. Repeated, since the race is one of timing.
  for (int Round = 0; Round < 20; Round++) {
    SCOPED_TRACE(Round);
    ComPtr<IMFByteStream> Stream;
    ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Fixture("opatom_pcm.mxf"), Stream.Out()));
    ComPtr<RecordingCallback> Callback;
    ASSERT_EQ(S_OK, Begin(Stream.Get(), nullptr, Callback.Out(), MF_RESOLUTION_MEDIASOURCE, Handler.Get()));
    ASSERT_TRUE(Callback->Wait());
    ASSERT_EQ(S_OK, Callback->EndStatus());
    EXPECT_EQ(MF_OBJECT_MEDIASOURCE, Callback->EndType());
    ComPtr<IMFMediaSource> Source;
    ASSERT_EQ(S_OK, Callback->EndObject()->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source.Out())));
    EXPECT_EQ(S_OK, Source->Shutdown());
  }
}

// The next event of Generator (polled, bounded), or none.
HRESULT NextEvent(IMFMediaEventGenerator *Generator, IMFMediaEvent **Event) {
  HRESULT Result = MF_E_NO_EVENTS_AVAILABLE;
  qmtest::WaitUntil([&] {
    Result = Generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, Event);
    return Result != MF_E_NO_EVENTS_AVAILABLE;
  });
  return Result;
}

// A source released without Shutdown, opened only, and started with a request waiting and one
// of its streams still held: it goes away (the held stream then answers MF_E_SHUTDOWN) and the
// module can unload once the stream is let go, not before. Source and streams once held each
// other for ever, and DllCanUnloadNow stayed S_FALSE.
TEST_F(HandlerTest, ASourceReleasedWithoutShutdownGoesAway) {
  for (bool Started : {false, true}) {
    SCOPED_TRACE(Started ? "started" : "opened");
    ComPtr<IMFByteStream> Stream;
    ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Fixture("mpeg2_longgop_pcm.mxf"), Stream.Out()));
    ComPtr<IMFMediaSource> Source;
    ASSERT_NO_FATAL_FAILURE(OpenAndEnd(Stream.Get(), nullptr, Source.Out()));
    ComPtr<IMFMediaStream> Held;
    if (Started) {
      ComPtr<IMFPresentationDescriptor> Descriptor;
      ASSERT_EQ(S_OK, Source->CreatePresentationDescriptor(Descriptor.Out()));
      PROPVARIANT Empty;
      PropVariantInit(&Empty);
      ASSERT_EQ(S_OK, Source->Start(Descriptor.Get(), nullptr, &Empty));
      for (MediaEventType Type = MEUnknown; Type != MESourceStarted;) {
        ComPtr<IMFMediaEvent> Event;
        ASSERT_EQ(S_OK, NextEvent(Source.Get(), Event.Out()));
        Event->GetType(&Type);
        PROPVARIANT Value;
        PropVariantInit(&Value);
        if (Type == MENewStream && !Held && SUCCEEDED(Event->GetValue(&Value)) && Value.vt == VT_UNKNOWN)
          Value.punkVal->QueryInterface(IID_IMFMediaStream, reinterpret_cast<void **>(Held.Out()));
        PropVariantClear(&Value);
      }
      ASSERT_TRUE(Held);
      ASSERT_EQ(S_OK, Held->RequestSample(nullptr));
    }
    // The request's result holds the source too.
    for (RecordingCallback *Each : Callbacks) Each->Forget();
    Source.Reset();
    if (Held) {
      EXPECT_TRUE(qmtest::WaitUntil([&] { return Held->RequestSample(nullptr) == MF_E_SHUTDOWN; }));
      IMFMediaSource *Back = nullptr;
      EXPECT_EQ(MF_E_SHUTDOWN, Held->GetMediaSource(&Back));
      // The stream alone keeps the module loaded: its code runs when it is let go.
      Handler.Reset();
      EXPECT_EQ(S_FALSE, Module.CanUnloadNow());
      Held.Reset();
    }
    // The handler, or the stream, is the module's last object.
    Handler.Reset();
    EXPECT_TRUE(Module.WaitUnloadable());
    EXPECT_EQ(S_OK, Module.CanUnloadNow());
    ASSERT_EQ(S_OK, Module.CreateHandler(Handler.Out()));
  }
}

TEST_F(HandlerTest, ASecondBeginReleasesTheFirstSource) {
  ComPtr<IMFByteStream> First, Second;
  ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Fixture("mpeg2_longgop_pcm.mxf"), First.Out()));
  ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Fixture("opatom_pcm.mxf"), Second.Out()));
  ComPtr<RecordingCallback> FirstCallback, SecondCallback;
  ASSERT_EQ(S_OK, Begin(First.Get(), nullptr, FirstCallback.Out()));
  ASSERT_TRUE(FirstCallback->Wait());
  ASSERT_EQ(S_OK, Begin(Second.Get(), nullptr, SecondCallback.Out()));
  ASSERT_TRUE(SecondCallback->Wait());

  // The first request was given up: its end fails and does not take the second's source.
  MF_OBJECT_TYPE Type = MF_OBJECT_INVALID;
  ComPtr<IUnknown> Object;
  EXPECT_EQ(MF_E_UNEXPECTED, Handler->EndCreateObject(FirstCallback->Result(), &Type, Object.Out()));
  ASSERT_EQ(S_OK, Handler->EndCreateObject(SecondCallback->Result(), &Type, Object.Out()));
  ComPtr<IMFMediaSource> Source;
  ASSERT_EQ(S_OK, Object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source.Out())));
  EXPECT_EQ(1u, StreamCount(Source.Get()));
  EXPECT_EQ(S_OK, Source->Shutdown());
  // TearDown checks that the first source is gone too.
}

TEST_F(HandlerTest, EndWithoutABeginFailsCleanly) {
  ComPtr<RecordingCallback> Callback(new RecordingCallback());
  ComPtr<IMFAsyncResult> Result;
  // The result holds the callback; the callback never sees the result.
  ASSERT_EQ(S_OK, MFCreateAsyncResult(Handler.Get(), Callback.Get(), nullptr, Result.Out()));
  MF_OBJECT_TYPE Type = MF_OBJECT_MEDIASOURCE;
  ComPtr<IUnknown> Object;
  EXPECT_EQ(MF_E_UNEXPECTED, Handler->EndCreateObject(Result.Get(), &Type, Object.Out()));
  EXPECT_EQ(MF_OBJECT_INVALID, Type);
  EXPECT_FALSE(Object);
  EXPECT_EQ(E_POINTER, Handler->EndCreateObject(nullptr, &Type, Object.Out()));
  EXPECT_EQ(E_POINTER, Handler->EndCreateObject(Result.Get(), &Type, nullptr));
}

TEST_F(HandlerTest, AFileThatIsNotMxfFailsWithoutACallback) {
  const struct {
    const char *Name;
  } Rows[] = {{"README.md"}, {"SHA256SUMS"}};
  for (const auto &Row : Rows) {
    SCOPED_TRACE(Row.Name);
    ComPtr<IMFByteStream> Stream;
    ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Fixture(Row.Name), Stream.Out()));
    ComPtr<RecordingCallback> Callback;
    EXPECT_TRUE(FAILED(Begin(Stream.Get(), Fixture(Row.Name).c_str(), Callback.Out())));
    EXPECT_EQ(2, Callback->RefCount()); // no result left to invoke it
    EXPECT_EQ(0, Callback->Invocations());
  }
}

// Which file the source reads: the byte stream's origin name, else the URL, else the byte
// stream itself. The byte stream is over mpeg2_longgop_pcm.mxf (2 streams); the names point at
// opatom_pcm.mxf (1 stream), so the stream count shows which was read.
TEST_F(HandlerTest, TheOriginNameThenTheUrlThenTheByteStreamIsRead) {
  const std::wstring Other = Fixture("opatom_pcm.mxf");
  const std::wstring TooLong = L"Z:\\" + std::wstring(1400, L'x') + L".mxf";
  enum class Origin { Other, Missing, TooLong, NoAttributes };
  const struct {
    const char *Case;
    Origin Name;
    const WCHAR *Url;
    DWORD Streams;
  } Rows[] = {
      {"origin name before the URL", Origin::Other, L"Z:\\nowhere\\missing.mxf", 1},
      {"no origin name: the URL", Origin::Missing, Other.c_str(), 1},
      {"no attributes: the URL", Origin::NoAttributes, Other.c_str(), 1},
      {"no name at all: the byte stream", Origin::Missing, nullptr, 2},
      {"a URL that names no file: the byte stream", Origin::Missing, L"Z:\\nowhere\\missing.mxf", 2},
      // Longer than the handler's buffer: not cut to a path, nor replaced by the URL.
      {"an origin name too long: the byte stream", Origin::TooLong, Other.c_str(), 2},
  };
  for (const auto &Row : Rows) {
    SCOPED_TRACE(Row.Case);
    ComPtr<IMFByteStream> File;
    ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Fixture("mpeg2_longgop_pcm.mxf"), File.Out()));
    ComPtr<IMFAttributes> Attributes;
    ASSERT_EQ(S_OK, File->QueryInterface(IID_IMFAttributes, reinterpret_cast<void **>(Attributes.Out())));
    Attributes->DeleteItem(MF_BYTESTREAM_ORIGIN_NAME);
    const std::wstring *OriginName = Row.Name == Origin::Other ? &Other : Row.Name == Origin::TooLong ? &TooLong : nullptr;
    if (OriginName) {
      ASSERT_EQ(S_OK, Attributes->SetString(MF_BYTESTREAM_ORIGIN_NAME, OriginName->c_str()));
    }
    ComPtr<IMFByteStream> Stream(Row.Name == Origin::NoAttributes ? qmtest::WithoutAttributes(File.Get()) : nullptr);
    ComPtr<IMFMediaSource> Source;
    OpenAndEnd(Stream ? Stream.Get() : File.Get(), Row.Url, Source.Out());
    ASSERT_TRUE(Source);
    EXPECT_EQ(Row.Streams, StreamCount(Source.Get()));
    EXPECT_EQ(S_OK, Source->Shutdown());
  }
}

} // namespace
