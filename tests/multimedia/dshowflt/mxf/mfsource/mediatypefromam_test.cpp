// Media types from DirectShow records: our conversion against the platform's own where Wine has
// one (FORMAT_VideoInfo), and the documented attributes of the format blocks where it answers
// E_NOTIMPL.
#include "mediatypefromam.h"

#include "mediafoundation.h"

#include <gtest/gtest.h>

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstring>
#include <vector>

namespace {

using qmtest::MediaFoundationTest;

// Video subtypes made from a FourCC share one base GUID and differ in the first field: 'MP4V' puts
// 0x5634504D there.
GUID FourCCSubtype(DWORD Code) {
  GUID Subtype = MFVideoFormat_Base;
  Subtype.Data1 = Code;
  return Subtype;
}

// A record over a block that the test keeps.
AM_MEDIA_TYPE Record(const GUID &Major, const GUID &Subtype, const GUID &Format, std::vector<BYTE> &Block,
                     BOOL Fixed, BOOL Temporal, ULONG SampleSize) {
  // Zeroing leaves pUnk null, as the record owns nothing.
  AM_MEDIA_TYPE Type = {};
  Type.majortype = Major;
  Type.subtype = Subtype;
  Type.formattype = Format;
  Type.bFixedSizeSamples = Fixed;
  Type.bTemporalCompression = Temporal;
  Type.lSampleSize = SampleSize;
  // Size and pointer are taken from the vector as it is now. It must outlive the record and must
  // not be resized afterwards, though its bytes may be rewritten in place, as the sequence-header
  // case does.
  Type.cbFormat = static_cast<ULONG>(Block.size());
  Type.pbFormat = Block.data();
  return Type;
}

// Lays the header's bytes out with the tail directly behind them, as format blocks carry extra
// data. A VIDEOINFOHEADER2 of 112 bytes with 16 bytes of tail gives a block of 128.
template <class T> std::vector<BYTE> BlockOf(const T &Header, const std::vector<BYTE> &Tail = {}) {
  std::vector<BYTE> Block(sizeof(T) + Tail.size());
  std::memcpy(Block.data(), &Header, sizeof(T));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!Tail.empty()) std::memcpy(Block.data() + sizeof(T), Tail.data(), Tail.size());
  return Block;
}

// Owns one empty media type for a scope. The constructor uses EXPECT because gtest's ASSERT macros
// return from the function, which a constructor does not allow.
struct TypeHold {
  IMFMediaType *Type = nullptr;
  TypeHold() { EXPECT_EQ(MFCreateMediaType(&Type), S_OK); }
  ~TypeHold() {
    if (Type) Type->Release();
  }
  IMFMediaType *operator->() const { return Type; }
};

VIDEOINFOHEADER VideoInfo(LONG Width, LONG Height, REFERENCE_TIME Frame, DWORD Compression, DWORD BitRate) {
  VIDEOINFOHEADER Header = {};
  Header.rcSource = {0, 0, Width, Height};
  Header.rcTarget = Header.rcSource;
  Header.dwBitRate = BitRate;
  Header.AvgTimePerFrame = Frame;
  Header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Header.bmiHeader.biWidth = Width;
  Header.bmiHeader.biHeight = Height;
  Header.bmiHeader.biPlanes = 1;
  // The depth is 24 whatever the compression, matching the 24 in the image size below.
  Header.bmiHeader.biBitCount = 24;
  Header.bmiHeader.biCompression = Compression;
  // Each row is rounded up to a multiple of four bytes. For width 1920: 46080 + 31 = 46111 bits,
  // shifted to 5763 bytes, masked to 5760; times 1080 rows that is 6220800.
  Header.bmiHeader.biSizeImage = static_cast<DWORD>((((Width * 24 + 31) >> 3) & ~3) * Height);
  return Header;
}

// Media Foundation keeps sizes and ratios as two 32-bit halves with width or numerator on top:
// 1920x1080 is 0x0000078000000438. The cast comes first because a 32-bit value cannot be shifted
// by 32.
UINT64 Packed(UINT32 High, UINT32 Low) { return (static_cast<UINT64>(High) << 32) | Low; }

class MediaTypeFromRecord : public MediaFoundationTest {};

// Every attribute Wine's own conversion of FORMAT_VideoInfo gives is in ours with the same value,
// but for the subtype, which Wine leaves empty and we take from the record.
TEST_F(MediaTypeFromRecord, OursHoldsWhatThePlatformGivesForVideoInfo) {
  // Rows: the JPEG 2000 pin's type (fixed-size, no temporal compression) and a compressed,
  // variable-size one with a bit rate.
  struct Row {
    const char *Name;
    VIDEOINFOHEADER Header;
    BOOL Fixed, Temporal;
  } Rows[] = {
      {"QJ2K 1920x1080 25/1", VideoInfo(1920, 1080, 400000, MAKEFOURCC('Q', 'J', '2', 'K'), 0), TRUE, FALSE},
      {"MP4V 720x576 30000/1001", VideoInfo(720, 576, 333667, MAKEFOURCC('M', 'P', '4', 'V'), 5000000), FALSE, TRUE},
  };
  for (const Row &Each : Rows) {
    SCOPED_TRACE(Each.Name);
    std::vector<BYTE> Block = BlockOf(Each.Header);
    const GUID Subtype = FourCCSubtype(Each.Header.bmiHeader.biCompression);
    // The fixed-size row states its whole image size, 6220800 bytes, as the sample size; the
    // variable-size row states 1.
    AM_MEDIA_TYPE Am = Record(MEDIATYPE_Video, Subtype, FORMAT_VideoInfo, Block, Each.Fixed, Each.Temporal,
                              Each.Fixed ? Each.Header.bmiHeader.biSizeImage : 1);
    TypeHold Platform, Ours;
    ASSERT_EQ(MFInitMediaTypeFromAMMediaType(Platform.Type, &Am), S_OK);
    ASSERT_EQ(FillMediaTypeFromAMMediaType(Ours.Type, &Am), S_OK);
    UINT32 Count = 0;
    ASSERT_EQ(Platform->GetCount(&Count), S_OK);
    // Keeps the loop below from passing on an empty or nearly empty platform result.
    EXPECT_GE(Count, 4u);
    for (UINT32 Index = 0; Index < Count; Index++) {
      GUID Key;
      PROPVARIANT Theirs;
      PropVariantInit(&Theirs);
      ASSERT_EQ(Platform->GetItemByIndex(Index, &Key, &Theirs), S_OK);
      // The default of 9 is neither TRUE nor FALSE, so a missing attribute fails the check instead
      // of passing as 0.
      if (Key == MF_MT_ALL_SAMPLES_INDEPENDENT && Each.Temporal) {
        // Wine calls every sample independent whatever bTemporalCompression says; ours follows
        // the record.
        EXPECT_EQ(MFGetAttributeUINT32(Ours.Type, Key, 9), 0u);
      } else if (Key == MF_MT_SUBTYPE) {
        GUID Got = GUID_NULL;
        EXPECT_EQ(Ours->GetGUID(MF_MT_SUBTYPE, &Got), S_OK);
        EXPECT_TRUE(Got == Subtype);
      } else {
        BOOL Same = FALSE;
        // A key that ours lacks, or holds with another type, gives S_OK with Same FALSE, so the
        // next line is the one that catches it.
        EXPECT_EQ(Ours->CompareItem(Key, Theirs, &Same), S_OK);
        EXPECT_TRUE(Same) << "attribute " << std::hex << Key.Data1 << " of the platform's result differs (vt "
                          << Theirs.vt << ", " << Theirs.ulVal << ")";
      }
      // The value is a copy that may own memory, such as a GUID, so it is cleared once per item,
      // after the failure message has used it.
      PropVariantClear(&Theirs);
    }
    // The wrapper keeps the platform's answer and gives it the record's subtype.
    TypeHold Wrapped;
    ASSERT_EQ(InitMediaTypeFromRecord(Wrapped.Type, &Am), S_OK);
    GUID Got = GUID_NULL;
    EXPECT_EQ(Wrapped->GetGUID(MF_MT_SUBTYPE, &Got), S_OK);
    EXPECT_TRUE(Got == Subtype);
    // With temporal compression the two differ on purpose: the wrapper keeps the platform's claim
    // that all samples are independent, while ours follows the record.
    if (!Each.Temporal) {
      BOOL Same = FALSE;
      // This match asks that everything in Wrapped is in ours with the same value; attributes
      // found only in ours, such as the frame rate, do not count against it.
      EXPECT_EQ(Ours->Compare(Wrapped.Type, MF_ATTRIBUTES_MATCH_THEIR_ITEMS, &Same), S_OK);
      EXPECT_TRUE(Same);
    }
    // Ours adds the frame rate the platform leaves out.
    UINT32 Numerator = 0, Denominator = 0;
    EXPECT_EQ(MFGetAttributeRatio(Ours.Type, MF_MT_FRAME_RATE, &Numerator, &Denominator), S_OK);
    UINT64 Frame = 0;
    EXPECT_EQ(MFFrameRateToAverageTimePerFrame(Numerator, Denominator, &Frame), S_OK);
    // Turning the rate back into a duration must return to the record's value. 30000/1001 frames a
    // second last 333666.67 units of 100 ns, stored as 333667, so one unit of rounding is allowed.
    EXPECT_NEAR(static_cast<double>(Frame), static_cast<double>(Each.Header.AvgTimePerFrame), 1.0);
  }
}

// Wave formats: what MFInitMediaTypeFromWaveFormatEx makes of the block, with the record's
// subtype (AC-3 is MEDIASUBTYPE_DOLBY_AC3, which the format tag alone does not give).
TEST_F(MediaTypeFromRecord, WaveFormatsKeepTheRecordsSubtype) {
  const GUID Ac3 = {0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
  // Values as the pins build them (48 kHz stereo 16-bit PCM; AC-3 at 384 kbit/s).
  struct Row {
    const char *Name;
    // The numbers agree with each other: 2 channels of 16 bits make 4-byte blocks, and 48000 of
    // them a second make 192000 bytes; for AC-3, 384 kbit/s is 48000 bytes a second.
    WAVEFORMATEX Wave;
    GUID Subtype;
    BOOL Fixed;
    ULONG SampleSize;
  } Rows[] = {
      {"PCM", {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0}, MEDIASUBTYPE_PCM, TRUE, 2},
      {"AC-3", {0x2000, 6, 48000, 48000, 1536, 0, 0}, Ac3, FALSE, 1536},
  };
  for (const Row &Each : Rows) {
    SCOPED_TRACE(Each.Name);
    std::vector<BYTE> Block = BlockOf(Each.Wave);
    Block.resize(sizeof(WAVEFORMATEX));
    AM_MEDIA_TYPE Am = Record(MEDIATYPE_Audio, Each.Subtype, FORMAT_WaveFormatEx, Block, Each.Fixed, FALSE,
                              Each.SampleSize);
    TypeHold Ours, Direct;
    ASSERT_EQ(InitMediaTypeFromRecord(Ours.Type, &Am), S_OK);
    // Shows that the platform accepts the same wave format; the values below are checked against
    // the row itself.
    ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(Direct.Type, &Each.Wave, sizeof(WAVEFORMATEX)), S_OK);
    // The defaults of 0 here and below cannot pass for a real value, as the rates, channel counts
    // and block sizes of both rows are above zero.
    EXPECT_EQ(MFGetAttributeUINT32(Ours.Type, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0), Each.Wave.nSamplesPerSec);
    EXPECT_EQ(MFGetAttributeUINT32(Ours.Type, MF_MT_AUDIO_NUM_CHANNELS, 0), Each.Wave.nChannels);
    EXPECT_EQ(MFGetAttributeUINT32(Ours.Type, MF_MT_AUDIO_BLOCK_ALIGNMENT, 0), Each.Wave.nBlockAlign);
    GUID Major = GUID_NULL, Subtype = GUID_NULL;
    EXPECT_EQ(Ours->GetGUID(MF_MT_MAJOR_TYPE, &Major), S_OK);
    EXPECT_EQ(Ours->GetGUID(MF_MT_SUBTYPE, &Subtype), S_OK);
    EXPECT_TRUE(Major == MFMediaType_Audio);
    EXPECT_TRUE(Subtype == Each.Subtype);
    EXPECT_EQ(MFGetAttributeUINT32(Ours.Type, MF_MT_FIXED_SIZE_SAMPLES, 9), Each.Fixed ? 1u : 0u);
  }
}

TEST_F(MediaTypeFromRecord, VideoHeadersGiveSizeRateAspectAndTheirTrailingBytes) {
  // H.264 in a VIDEOINFOHEADER2 with its parameter sets behind the header: the bytes become the
  // user data; 16:9 at 1920x1080 is square pixels.
  VIDEOINFOHEADER2 Header2 = {};
  const VIDEOINFOHEADER Base = VideoInfo(1920, 1080, 400000, MAKEFOURCC('h', '2', '6', '4'), 0);
  Header2.rcSource = Base.rcSource;
  Header2.rcTarget = Base.rcTarget;
  Header2.AvgTimePerFrame = Base.AvgTimePerFrame;
  Header2.dwPictAspectRatioX = 16;
  Header2.dwPictAspectRatioY = 9;
  Header2.bmiHeader = Base.bmiHeader;
  const std::vector<BYTE> Sets = {0, 0, 0, 1, 0x67, 0x64, 0, 0x28, 0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80};
  // The header has no field for the bytes behind it; the block's size alone shows that they exist.
  std::vector<BYTE> Block = BlockOf(Header2, Sets);
  AM_MEDIA_TYPE Am = Record(MEDIATYPE_Video, FourCCSubtype(MAKEFOURCC('h', '2', '6', '4')), FORMAT_VideoInfo2, Block,
                            FALSE, TRUE, 1);
  TypeHold H264;
  ASSERT_EQ(InitMediaTypeFromRecord(H264.Type, &Am), S_OK);
  UINT64 Size = 0, Rate = 0, Aspect = 0;
  EXPECT_EQ(H264->GetUINT64(MF_MT_FRAME_SIZE, &Size), S_OK);
  EXPECT_EQ(Size, Packed(1920, 1080));
  EXPECT_EQ(H264->GetUINT64(MF_MT_FRAME_RATE, &Rate), S_OK);
  // 10000000 units of 100 ns a second divided by 400000 a frame give 25.
  EXPECT_EQ(Rate, Packed(25, 1));
  EXPECT_EQ(H264->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &Aspect), S_OK);
  // The picture aspect is divided by the frame's shape: 16 * 1080 over 9 * 1920 is 17280 over
  // 17280.
  EXPECT_EQ(Aspect, Packed(1, 1));
  EXPECT_EQ(MFGetAttributeUINT32(H264.Type, MF_MT_ALL_SAMPLES_INDEPENDENT, 9), 0u);
  UINT32 Bytes = 0;
  EXPECT_EQ(H264->GetBlobSize(MF_MT_USER_DATA, &Bytes), S_OK);
  // The blob is read in two steps, size first, so the comparison with Sets also catches a wrong
  // length.
  std::vector<BYTE> Got(Bytes);
  EXPECT_EQ(H264->GetBlob(MF_MT_USER_DATA, Got.data(), Bytes, nullptr), S_OK);
  EXPECT_EQ(Got, Sets);

  // MPEG-2 at 720x576, 4:3: pixels 16:15; the sequence header, profile and level.
  MPEG2VIDEOINFO Mpeg2 = {};
  // The rectangles copied from Header2 stay at 1920x1080; just the bitmap header's size and the
  // aspect change. The aspect expected below therefore also shows which size is used.
  Mpeg2.hdr = Header2;
  Mpeg2.hdr.bmiHeader.biWidth = 720;
  Mpeg2.hdr.bmiHeader.biHeight = 576;
  Mpeg2.hdr.dwPictAspectRatioX = 4;
  Mpeg2.hdr.dwPictAspectRatioY = 3;
  Mpeg2.dwProfile = 4;
  Mpeg2.dwLevel = 8;
  const std::vector<BYTE> Sequence = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x24, 0x9F, 0x23, 0x81};
  Mpeg2.cbSequenceHeader = static_cast<DWORD>(Sequence.size());
  // The structure ends in a placeholder array for the sequence header, so the block is measured
  // from that array's offset, 132, and not from sizeof: 132 + 12 = 144 bytes, with nothing after
  // the sequence.
  std::vector<BYTE> Block2(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + Sequence.size());
  std::memcpy(Block2.data(), &Mpeg2, offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
  std::memcpy(Block2.data() + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), Sequence.data(), Sequence.size());
  AM_MEDIA_TYPE Am2 = Record(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, Block2, FALSE, TRUE, 1);
  TypeHold Video2;
  ASSERT_EQ(InitMediaTypeFromRecord(Video2.Type, &Am2), S_OK);
  EXPECT_EQ(Video2->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &Aspect), S_OK);
  // 4 * 576 over 3 * 720 is 2304 over 2160, reduced to 16 over 15. The rectangles' 1920x1080 would
  // have given 3 over 4.
  EXPECT_EQ(Aspect, Packed(16, 15));
  EXPECT_EQ(MFGetAttributeUINT32(Video2.Type, MF_MT_MPEG2_PROFILE, 0), 4u);
  EXPECT_EQ(MFGetAttributeUINT32(Video2.Type, MF_MT_MPEG2_LEVEL, 0), 8u);
  EXPECT_EQ(Video2->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &Bytes), S_OK);
  Got.assign(Bytes, 0);
  EXPECT_EQ(Video2->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, Got.data(), Bytes, nullptr), S_OK);
  EXPECT_EQ(Got, Sequence);

  // A sequence-header count beyond the block takes only the bytes the block holds.
  Mpeg2.cbSequenceHeader = 1000;
  // Am2 still points at Block2, so rewriting the front in place changes the record too. Its block
  // stays at 144 bytes: the header now claims 1000 bytes of sequence where 12 are present.
  std::memcpy(Block2.data(), &Mpeg2, offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
  TypeHold Cut;
  ASSERT_EQ(InitMediaTypeFromRecord(Cut.Type, &Am2), S_OK);
  EXPECT_EQ(Cut->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &Bytes), S_OK);
  EXPECT_EQ(Bytes, Sequence.size());
}

TEST_F(MediaTypeFromRecord, DvPacksAndShortBlocks) {
  // Six different values, so two packs stored under each other's attribute would show.
  DVINFO Dv = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, {0, 0}};
  std::vector<BYTE> Block = BlockOf(Dv);
  const GUID Interleaved = MEDIATYPE_Interleaved;
  AM_MEDIA_TYPE Am = Record(Interleaved, FourCCSubtype(MAKEFOURCC('d', 'v', 's', 'd')), FORMAT_DvInfo, Block, TRUE,
                            FALSE, 1);
  TypeHold Type;
  ASSERT_EQ(InitMediaTypeFromRecord(Type.Type, &Am), S_OK);
  EXPECT_EQ(MFGetAttributeUINT32(Type.Type, MF_MT_DV_AAUX_SRC_PACK_0, 0), 0x11111111u);
  EXPECT_EQ(MFGetAttributeUINT32(Type.Type, MF_MT_DV_AAUX_CTRL_PACK_0, 0), 0x22222222u);
  EXPECT_EQ(MFGetAttributeUINT32(Type.Type, MF_MT_DV_AAUX_SRC_PACK_1, 0), 0x33333333u);
  EXPECT_EQ(MFGetAttributeUINT32(Type.Type, MF_MT_DV_AAUX_CTRL_PACK_1, 0), 0x44444444u);
  EXPECT_EQ(MFGetAttributeUINT32(Type.Type, MF_MT_DV_VAUX_SRC_PACK, 0), 0x55555555u);
  EXPECT_EQ(MFGetAttributeUINT32(Type.Type, MF_MT_DV_VAUX_CTRL_PACK, 0), 0x66666666u);
  GUID Major = GUID_NULL;
  EXPECT_EQ(Type->GetGUID(MF_MT_MAJOR_TYPE, &Major), S_OK);
  // The major type must come from the record, not be replaced by plain video because the format is
  // a video one.
  EXPECT_TRUE(Major == Interleaved);

  // Blocks shorter than their header are refused, not read past.
  struct Row {
    const char *Name;
    GUID Format;
    // One byte less than the header is the tightest case: a WAVEFORMATEX takes 18 bytes, so 17 are
    // given.
    size_t Size;
  } Short[] = {
      {"WAVEFORMATEX", FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX) - 1},
      {"VIDEOINFOHEADER2", FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2) - 1},
      {"MPEG1VIDEOINFO", FORMAT_MPEGVideo, sizeof(MPEG1VIDEOINFO) - 1},
      {"MPEG2VIDEOINFO", FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO) - 1},
      {"DVINFO", FORMAT_DvInfo, sizeof(DVINFO) - 1},
  };
  for (const Row &Each : Short) {
    SCOPED_TRACE(Each.Name);
    std::vector<BYTE> Small(Each.Size, 0);
    AM_MEDIA_TYPE Cut = Record(MEDIATYPE_Video, GUID_NULL, Each.Format, Small, FALSE, FALSE, 1);
    TypeHold Refused;
    // Calls our conversion directly, so the refusal checked is its own and not the platform's.
    EXPECT_EQ(FillMediaTypeFromAMMediaType(Refused.Type, &Cut), E_INVALIDARG);
  }
}

} // namespace
