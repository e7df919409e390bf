// The platform's own client, Media Foundation's source reader, on every stream of every fixture:
// native media types (no decoder is looked for), each stream read to its end alone, every sample
// as the demultiplexer's pin makes it in order, time, duration, size, clean point and
// discontinuity.
#include "pinsamples.h"
#include "sourcefixture.h"

#include "dmxcore.h"
#include "fixtures.h"
#include "opencore.h"
#include "samplerecorder.h"

#include <gtest/gtest.h>

#include <mfapi.h>
#include <mfreadwrite.h>

#include <string>
#include <vector>

namespace {

using namespace qmtest;

class SourceReader : public MediaSourceTest {};

struct ReaderHold {
  IMFSourceReader *Reader = nullptr;
  ~ReaderHold() {
    if (Reader) Reader->Release();
  }
};

// Every sample of stream Id through the reader, with that stream alone selected in its native
// type; Ended tells whether the reader said end of stream.
std::vector<RecordedSample> ReadStream(IMFSourceReader *Reader, DWORD Id, bool &Ended) {
  std::vector<RecordedSample> Samples;
  Ended = false;
  EXPECT_EQ(Reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE), S_OK);
  EXPECT_EQ(Reader->SetStreamSelection(Id, TRUE), S_OK);
  IMFMediaType *Native = nullptr;
  EXPECT_EQ(Reader->GetNativeMediaType(Id, 0, &Native), S_OK);
  if (!Native) return Samples;
  EXPECT_EQ(Reader->SetCurrentMediaType(Id, nullptr, Native), S_OK);
  Native->Release();
  // Bounded: no fixture has this many samples in one stream.
  for (int Read = 0; Read < 100000; Read++) {
    DWORD Actual = 0, Flags = 0;
    LONGLONG Time = 0;
    IMFSample *Sample = nullptr;
    const HRESULT Result = Reader->ReadSample(Id, 0, &Actual, &Flags, &Time, &Sample);
    if (FAILED(Result)) {
      ADD_FAILURE() << "ReadSample: 0x" << std::hex << Result;
      break;
    }
    EXPECT_EQ(Actual, Id);
    if (Sample) {
      RecordingStreamSink Sink;
      Sink.AddSample(Sample);
      Samples.push_back(Sink.Samples().front());
      Sample->Release();
    }
    if (Flags & MF_SOURCE_READERF_ENDOFSTREAM) {
      Ended = true;
      break;
    }
    if (Flags & MF_SOURCE_READERF_ERROR) {
      ADD_FAILURE() << "reader error";
      break;
    }
  }
  return Samples;
}

TEST_F(SourceReader, EveryStreamOfEveryFixture) {
  const std::vector<PlayableStream> All = PlayableStreams();
  ASSERT_FALSE(All.empty());
  for (const PlayableStream &Each : All) {
    const DWORD Id = Each.Id;
    SCOPED_TRACE(testing::Message() << Each.BaseName << " stream " << Id);
    const std::vector<RecordedSample> Expected = PinSamples(Each.BaseName, Id);
    SourceHold Source;
    OpenFixture(Source, Each.BaseName + ".mxf");
    ASSERT_EQ(Source.Result, S_OK);
    ReaderHold Reader;
    ASSERT_EQ(MFCreateSourceReaderFromMediaSource(Source.Source, nullptr, &Reader.Reader), S_OK);
    bool Ended = false;
    const std::vector<RecordedSample> Got = ReadStream(Reader.Reader, Id, Ended);
    EXPECT_TRUE(Ended);
    ExpectSameSamples(Got, Expected);
  }
}

} // namespace
