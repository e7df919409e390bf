// The recording sinks on real samples (mfplat under Wine): what the pin stamps is what they record.
#include "samplerecorder.h"

#include "comptr.h"
#include "mediafoundation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using qmtest::ComPtr;
using qmtest::RecordedSample;
using qmtest::RecordingSourceSink;
using qmtest::RecordingStreamSink;

class SampleRecorder : public qmtest::MediaFoundationTest {
protected:
  // A sample as the pin makes one: a buffer larger than the bytes, the bytes, the stamps.
  static void MakeSample(const std::string &Bytes, ComPtr<IMFSample> &Sample) {
    ComPtr<IMFMediaBuffer> Buffer;
    // A failed ASSERT returns from this helper only, so the calling test goes on with a sample
    // that may be null or half made.
    ASSERT_EQ(MFCreateMemoryBuffer(static_cast<DWORD>(Bytes.size() + 100), Buffer.Out()), S_OK);
    ASSERT_EQ(MFCreateSample(Sample.Out()), S_OK);
    ASSERT_EQ(Sample->AddBuffer(Buffer.Get()), S_OK);
    BYTE *Data = nullptr;
    ASSERT_EQ(Buffer->Lock(&Data, nullptr, nullptr), S_OK);
    std::memcpy(Data, Bytes.data(), Bytes.size());
    std::memset(Data + Bytes.size(), 0xEE, 100); // beyond the current length: not recorded
    ASSERT_EQ(Buffer->Unlock(), S_OK);
    // A new memory buffer has a current length of 0, and writing through the locked pointer does
    // not change it. Without this call the sample's total length would be 0 and none of the copied
    // bytes would be hashed.
    ASSERT_EQ(Buffer->SetCurrentLength(static_cast<DWORD>(Bytes.size())), S_OK);
  }
};

uint64_t HashText(const std::string &Text) {
  return qmtest::HashBytes(reinterpret_cast<const uint8_t *>(Text.data()), Text.size());
}

TEST(SampleHash, IsFnv1a) {
  // Published FNV-1a 64-bit values: the offset basis for no bytes, and "a".
  EXPECT_EQ(qmtest::HashBytes(nullptr, 0), 0xCBF29CE484222325ull);
  EXPECT_EQ(HashText("a"), 0xAF63DC4C8601EC8Cull);
  // The same bytes in another order must differ, which a plain sum or XOR of the bytes would miss.
  EXPECT_NE(HashText("ab"), HashText("ba"));
}

TEST_F(SampleRecorder, RecordsStampsLengthAndBytes) {
  RecordingStreamSink Stream;
  ComPtr<IMFSample> Stamped, Bare;
  MakeSample("first element", Stamped);
  ASSERT_EQ(Stamped->SetSampleTime(400000), S_OK);
  ASSERT_EQ(Stamped->SetSampleDuration(400000), S_OK);
  ASSERT_EQ(Stamped->SetUINT32(MFSampleExtension_CleanPoint, 1), S_OK);
  ASSERT_EQ(Stamped->SetUINT32(MFSampleExtension_Discontinuity, 0), S_OK);
  // Bare gets no time, duration or flags, so its row must show them as absent and not as zero.
  MakeSample("", Bare);
  EXPECT_EQ(Stream.AddSample(Stamped.Get()), S_OK);
  EXPECT_EQ(Stream.AddSample(Bare.Get()), S_OK);
  EXPECT_EQ(Stream.ReadFailure(), S_OK);

  ASSERT_EQ(Stream.Samples().size(), 2u);
  const RecordedSample &A = Stream.Samples()[0];
  EXPECT_TRUE(A.HasTime);
  EXPECT_EQ(A.Time, 400000);
  EXPECT_TRUE(A.HasDuration);
  EXPECT_EQ(A.Duration, 400000);
  EXPECT_EQ(A.Size, 13u);
  // The 13 bytes of the text plus the 100 spare ones the helper allocates; the hash below matches
  // only if those spare bytes are left out.
  EXPECT_EQ(A.BufferBytes, 113u);
  EXPECT_EQ(A.CleanPoint, 1);
  EXPECT_EQ(A.Discontinuity, 0);
  EXPECT_EQ(A.Hash, HashText("first element"));
  const RecordedSample &B = Stream.Samples()[1];
  EXPECT_FALSE(B.HasTime);
  EXPECT_FALSE(B.HasDuration);
  EXPECT_EQ(B.Size, 0u);
  EXPECT_EQ(B.CleanPoint, -1);
  EXPECT_EQ(B.Discontinuity, -1);
  EXPECT_EQ(B.Hash, HashText(""));
  EXPECT_NE(B.Describe().find("(none)"), std::string::npos);
}

TEST_F(SampleRecorder, WantsUntilItsBudgetIsTakenOrItEnds) {
  RecordingStreamSink Stream, Other;
  RecordingSourceSink Source;
  Source.AddStream(&Stream);
  Source.AddStream(&Other);
  ComPtr<IMFSample> Sample;
  // One sample serves for all the calls below, since the sink copies values out of it and keeps no
  // pointer to it.
  MakeSample("x", Sample);

  EXPECT_TRUE(Stream.WantsMoreSamples());
  // The budget goes from 2 to 1 to 0 over the next two calls, and the stream stops wanting samples
  // at 0.
  Stream.Want(2);
  EXPECT_EQ(Stream.AddSample(Sample.Get()), S_OK);
  EXPECT_TRUE(Stream.WantsMoreSamples());
  EXPECT_EQ(Stream.AddSample(Sample.Get()), S_OK);
  EXPECT_FALSE(Stream.WantsMoreSamples());

  // Want replaces the spent budget with 1. The refused call must leave that 1 in place, so the
  // stream still wants a sample afterwards.
  Stream.Want(1);
  Stream.RefuseNext(E_FAIL);
  EXPECT_EQ(Stream.AddSample(Sample.Get()), E_FAIL);
  EXPECT_EQ(Stream.Samples().size(), 2u); // a refused sample is not recorded
  EXPECT_TRUE(Stream.WantsMoreSamples());

  // Stream still has a budget of 1 here and Other is still unlimited, so only the end can make
  // both stop wanting samples.
  EXPECT_EQ(Source.EndAllStreams(), S_OK);
  EXPECT_EQ(Source.EndCalls(), 1);
  EXPECT_FALSE(Stream.WantsMoreSamples());
  EXPECT_FALSE(Other.WantsMoreSamples());
  EXPECT_TRUE(Other.HasEnded());
  Source.QueueErrorEvent(E_OUTOFMEMORY);
  ASSERT_EQ(Source.ErrorEvents().size(), 1u);
  EXPECT_EQ(Source.ErrorEvents()[0], E_OUTOFMEMORY);
}

} // namespace
