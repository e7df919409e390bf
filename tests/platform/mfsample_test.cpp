// Samples and memory buffers: the calls sample production makes behave alike in both builds
// (natively our layer, under Wine the real mfplat).
#include "qmmediaguids.h"
#include "qmmfsample.h"

#include "comptr.h"
#include "mediafoundation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using qmtest::ComPtr;

class MfSample : public qmtest::MediaFoundationTest {
protected:
  // Fills a buffer with Text without its terminator; Text must fit in Max, as nothing checks it.
  // Writing through the locked pointer does not change the buffer's length, so without
  // SetCurrentLength it would still count as empty.
  static void MakeBuffer(DWORD Max, const char *Text, ComPtr<IMFMediaBuffer> &Buffer) {
    ASSERT_EQ(MFCreateMemoryBuffer(Max, Buffer.Out()), S_OK);
    BYTE *Data = nullptr;
    ASSERT_EQ(Buffer->Lock(&Data, nullptr, nullptr), S_OK);
    DWORD Length = static_cast<DWORD>(std::strlen(Text));
    std::memcpy(Data, Text, Length);
    ASSERT_EQ(Buffer->Unlock(), S_OK);
    ASSERT_EQ(Buffer->SetCurrentLength(Length), S_OK);
  }
};

TEST_F(MfSample, NewSampleHasNoBufferTimeOrAttributes) {
  ComPtr<IMFSample> Sample;
  ASSERT_EQ(MFCreateSample(Sample.Out()), S_OK);
  // The counts start at 99 so that a zero can only have been written by the call.
  DWORD Count = 99;
  EXPECT_EQ(Sample->GetBufferCount(&Count), S_OK);
  EXPECT_EQ(Count, 0u);
  DWORD Total = 99;
  EXPECT_EQ(Sample->GetTotalLength(&Total), S_OK);
  EXPECT_EQ(Total, 0u);
  LONGLONG Time = 0;
  EXPECT_EQ(Sample->GetSampleTime(&Time), MF_E_NO_SAMPLE_TIMESTAMP);
  EXPECT_EQ(Sample->GetSampleDuration(&Time), MF_E_NO_SAMPLE_DURATION);
  UINT32 Value = 0, Attributes = 99;
  EXPECT_EQ(Sample->GetUINT32(MFSampleExtension_CleanPoint, &Value), MF_E_ATTRIBUTENOTFOUND);
  EXPECT_EQ(Sample->GetCount(&Attributes), S_OK);
  EXPECT_EQ(Attributes, 0u);
  ComPtr<IMFMediaBuffer> None;
  // With no buffer there is nothing to join: the call fails and the pointer stays null.
  EXPECT_EQ(Sample->ConvertToContiguousBuffer(None.Out()), E_UNEXPECTED);
  EXPECT_FALSE(None);
}

TEST_F(MfSample, StampsReadBackAndAttributesAreReplaced) {
  ComPtr<IMFSample> Sample;
  ASSERT_EQ(MFCreateSample(Sample.Out()), S_OK);
  // Negative times are valid and must come back unchanged: -400000 units of 100 ns is 40 ms before
  // zero.
  EXPECT_EQ(Sample->SetSampleTime(-400000), S_OK);
  EXPECT_EQ(Sample->SetSampleDuration(400000), S_OK);
  EXPECT_EQ(Sample->SetUINT32(MFSampleExtension_CleanPoint, 1), S_OK);
  EXPECT_EQ(Sample->SetUINT32(MFSampleExtension_Discontinuity, 1), S_OK);
  EXPECT_EQ(Sample->SetUINT32(MFSampleExtension_Discontinuity, 0), S_OK);
  LONGLONG Time = 0, Duration = 0;
  EXPECT_EQ(Sample->GetSampleTime(&Time), S_OK);
  EXPECT_EQ(Time, -400000);
  EXPECT_EQ(Sample->GetSampleDuration(&Duration), S_OK);
  EXPECT_EQ(Duration, 400000);
  // Discontinuity starts at 7, so the 0 read back is the stored value and not a leftover.
  UINT32 Clean = 0, Discontinuity = 7, Count = 0;
  EXPECT_EQ(Sample->GetUINT32(MFSampleExtension_CleanPoint, &Clean), S_OK);
  EXPECT_EQ(Clean, 1u);
  EXPECT_EQ(Sample->GetUINT32(MFSampleExtension_Discontinuity, &Discontinuity), S_OK);
  EXPECT_EQ(Discontinuity, 0u);
  EXPECT_EQ(Sample->GetCount(&Count), S_OK);
  // Three attribute calls leave two attributes, since the second Discontinuity replaces the first.
  // Time and duration are kept apart from the attributes and do not count.
  EXPECT_EQ(Count, 2u);
}

TEST_F(MfSample, MemoryBufferLengths) {
  ComPtr<IMFMediaBuffer> Buffer;
  ASSERT_EQ(MFCreateMemoryBuffer(1000, Buffer.Out()), S_OK);
  DWORD Max = 0, Current = 99;
  EXPECT_EQ(Buffer->GetMaxLength(&Max), S_OK);
  EXPECT_EQ(Max, 1000u);
  EXPECT_EQ(Buffer->GetCurrentLength(&Current), S_OK);
  EXPECT_EQ(Current, 0u);
  BYTE *Data = nullptr;
  ASSERT_EQ(Buffer->Lock(&Data, &Max, &Current), S_OK);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Max, 1000u);
  EXPECT_EQ(Current, 0u);
  std::memset(Data, 0xA5, 1000); // every byte up to the maximum is writable
  EXPECT_EQ(Buffer->Unlock(), S_OK);
  EXPECT_EQ(Buffer->SetCurrentLength(1000), S_OK);
  // The length may equal the maximum but not pass it; the refused call leaves 1000 in place, as
  // the next check shows.
  EXPECT_EQ(Buffer->SetCurrentLength(1001), E_INVALIDARG);
  EXPECT_EQ(Buffer->GetCurrentLength(&Current), S_OK);
  EXPECT_EQ(Current, 1000u);
  // A pointer from Lock is good only until Unlock, so the bytes are read back under a second lock.
  ASSERT_EQ(Buffer->Lock(&Data, nullptr, nullptr), S_OK);
  EXPECT_EQ(Data[0], 0xA5);
  EXPECT_EQ(Data[999], 0xA5);
  EXPECT_EQ(Buffer->Unlock(), S_OK);
}

// The pin's road: one buffer added, the contiguous buffer is that buffer, the sample keeps it alive.
TEST_F(MfSample, OneBufferIsItsOwnContiguousBuffer) {
  ComPtr<IMFSample> Sample;
  ASSERT_EQ(MFCreateSample(Sample.Out()), S_OK);
  {
    // The inner scope drops the test's own reference, so from here on only the sample keeps the
    // buffer alive.
    ComPtr<IMFMediaBuffer> Buffer;
    MakeBuffer(64, "essence", Buffer);
    ASSERT_EQ(Sample->AddBuffer(Buffer.Get()), S_OK);
  }
  DWORD Count = 0, Total = 0;
  EXPECT_EQ(Sample->GetBufferCount(&Count), S_OK);
  EXPECT_EQ(Count, 1u);
  EXPECT_EQ(Sample->GetTotalLength(&Total), S_OK);
  // The total counts the bytes in use, 7 for "essence", and not the 64 allocated.
  EXPECT_EQ(Total, 7u);
  ComPtr<IMFMediaBuffer> First, Contiguous, Beyond;
  ASSERT_EQ(Sample->GetBufferByIndex(0, First.Out()), S_OK);
  EXPECT_EQ(Sample->GetBufferByIndex(1, Beyond.Out()), E_INVALIDARG);
  ASSERT_EQ(Sample->ConvertToContiguousBuffer(Contiguous.Out()), S_OK);
  // The same pointer proves that a single buffer is handed out as it is, without a copy.
  EXPECT_EQ(Contiguous.Get(), First.Get());
  BYTE *Data = nullptr;
  DWORD Current = 0;
  ASSERT_EQ(Contiguous->Lock(&Data, nullptr, &Current), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Data), Current), "essence");
  EXPECT_EQ(Contiguous->Unlock(), S_OK);
}

TEST_F(MfSample, SeveralBuffersJoinInOrder) {
  ComPtr<IMFSample> Sample;
  ASSERT_EQ(MFCreateSample(Sample.Out()), S_OK);
  ComPtr<IMFMediaBuffer> A, B;
  // The buffers have room to spare, 5 and 4 bytes used of 16 each, so the joined text shows that
  // only the used bytes are taken, 9 in all.
  MakeBuffer(16, "head-", A);
  MakeBuffer(16, "tail", B);
  ASSERT_EQ(Sample->AddBuffer(A.Get()), S_OK);
  ASSERT_EQ(Sample->AddBuffer(B.Get()), S_OK);
  ComPtr<IMFMediaBuffer> Joined;
  ASSERT_EQ(Sample->ConvertToContiguousBuffer(Joined.Out()), S_OK);
  BYTE *Data = nullptr;
  DWORD Current = 0;
  ASSERT_EQ(Joined->Lock(&Data, nullptr, &Current), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Data), Current), "head-tail");
  EXPECT_EQ(Joined->Unlock(), S_OK);
  DWORD Count = 0;
  EXPECT_EQ(Sample->GetBufferCount(&Count), S_OK);
  // Joining also changes the sample: the new buffer takes the place of the two it was made from.
  EXPECT_EQ(Count, 1u);
  EXPECT_EQ(Sample->RemoveAllBuffers(), S_OK);
  EXPECT_EQ(Sample->GetBufferCount(&Count), S_OK);
  EXPECT_EQ(Count, 0u);
}

TEST_F(MfSample, Interfaces) {
  ComPtr<IMFSample> Sample;
  ComPtr<IMFMediaBuffer> Buffer;
  ASSERT_EQ(MFCreateSample(Sample.Out()), S_OK);
  ASSERT_EQ(MFCreateMemoryBuffer(4, Buffer.Out()), S_OK);
  void *Object = nullptr;
  ASSERT_EQ(Sample->QueryInterface(IID_IMFAttributes, &Object), S_OK);
  // A successful QueryInterface adds a reference, which must be given back before Object is
  // reused.
  static_cast<IUnknown *>(Object)->Release();
  ASSERT_EQ(Sample->QueryInterface(IID_IMFSample, &Object), S_OK);
  static_cast<IUnknown *>(Object)->Release();
  EXPECT_EQ(Sample->QueryInterface(IID_IMFMediaBuffer, &Object), E_NOINTERFACE);
  // Object still held the pointer of the query before, so null here means that the refused query
  // cleared it.
  EXPECT_EQ(Object, nullptr);
  ASSERT_EQ(Buffer->QueryInterface(IID_IMFMediaBuffer, &Object), S_OK);
  static_cast<IUnknown *>(Object)->Release();
  ASSERT_EQ(Buffer->QueryInterface(IID_IUnknown, &Object), S_OK);
  static_cast<IUnknown *>(Object)->Release();
}

#ifndef _WIN32
// Built natively only, as the hook belongs to our layer. The count of 2 is used up by the first
// two calls and the third succeeds, so no failure is left over for later tests.
TEST_F(MfSample, FailureHookFailsTheNextBuffersOnly) {
  qmplatform::FailNextMemoryBuffers(2);
  ComPtr<IMFMediaBuffer> Buffer;
  EXPECT_EQ(MFCreateMemoryBuffer(8, Buffer.Out()), E_OUTOFMEMORY);
  EXPECT_FALSE(Buffer);
  EXPECT_EQ(MFCreateMemoryBuffer(8, Buffer.Out()), E_OUTOFMEMORY);
  EXPECT_EQ(MFCreateMemoryBuffer(8, Buffer.Out()), S_OK);
  EXPECT_TRUE(Buffer);
}
#endif

// Subtypes without a header name come from the platform's FourCC base GUID; the header-named
// ones check the rule.
TEST(FourCC, BaseGuidRuleGivesTheNamedSubtypes) {
  // The rule puts the code in the GUID's first field and keeps the rest fixed. It holds for major
  // types as well as subtypes, and for plain audio format numbers such as 1 and 0x50.
  EXPECT_TRUE(FourCCGuid(MakeFourCC('d', 'v', 's', 'd')) == MEDIASUBTYPE_dvsd);
  EXPECT_TRUE(FourCCGuid(MakeFourCC('v', 'i', 'd', 's')) == MEDIATYPE_Video);
  EXPECT_TRUE(FourCCGuid(MakeFourCC('a', 'u', 'd', 's')) == MEDIATYPE_Audio);
  EXPECT_TRUE(FourCCGuid(MakeFourCC('i', 'a', 'v', 's')) == MEDIATYPE_Interleaved);
  EXPECT_TRUE(FourCCGuid(1) == MEDIASUBTYPE_PCM);
  EXPECT_TRUE(FourCCGuid(0x50) == MEDIASUBTYPE_MPEG1AudioPayload);
  // The values the media types name (a FourCC's text reads in memory order).
  EXPECT_EQ(QMSUBTYPE_QJ2K.Data1, 0x4B324A51u);
  // The lowest byte comes first in memory: 0x68, 0x32, 0x36, 0x34 reads "h264". Case matters, as a
  // capital H would be 0x48.
  EXPECT_EQ(QMSUBTYPE_H264.Data1, 0x34363268u);
  EXPECT_EQ(QMSUBTYPE_MP4V.Data1, 0x5634504Du);
  // These two are audio format numbers and not four-letter codes, so they stand in the field as
  // they are.
  EXPECT_EQ(QMSUBTYPE_ALAW.Data1, 6u);
  EXPECT_EQ(QMSUBTYPE_MP3.Data1, 0x55u);
}

} // namespace
