/*
 * Turns a DirectShow AM_MEDIA_TYPE into the attributes of a Media Foundation media type.
 * InitMediaTypeFromRecord asks the platform's conversion first and uses the one written here only
 * when that answers E_NOTIMPL. FillFormat then chooses by format type how to read the format
 * block, and the video layouts are reduced to one VideoFacts that SetVideoFacts writes. The steps
 * stop at the first failure, which can leave the type partly filled.
 */
#include "mediatypefromam.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstddef>
#include <cstdlib>

namespace {

// Euclid's method: 17280 and 12960 leave 4320, which divides 12960 evenly, so the answer is 4320.
// It is zero only when both inputs are zero.
UINT32 GreatestCommonDivisor(UINT32 A, UINT32 B) {
  while (B) {
    const UINT32 Rest = A % B;
    A = B;
    B = Rest;
  }
  return A;
}

// The video header facts that VIDEOINFOHEADER and VIDEOINFOHEADER2 share.
struct VideoFacts {
  // Points into the record's format block, so the facts must not outlive it.
  const BITMAPINFOHEADER *Bitmap;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD BitRate;
  DWORD BitErrorRate;
  DWORD InterlaceFlags;
  DWORD AspectX;
  DWORD AspectY;
};

// An empty blob sets no attribute, and a value already under the key stays.
HRESULT SetBlob(IMFMediaType *Type, REFGUID Key, const BYTE *Bytes, size_t Count) {
  if (!Count) return S_OK;
  return Type->SetBlob(Key, Bytes, static_cast<UINT32>(Count));
}

HRESULT SetVideoFacts(IMFMediaType *Type, const VideoFacts &Video) {
  // The sign of a bitmap height tells the row order, while the frame size is unsigned: -1080 is
  // stored as 1080.
  const UINT32 Width = static_cast<UINT32>(std::labs(Video.Bitmap->biWidth));
  const UINT32 Height = static_cast<UINT32>(std::labs(Video.Bitmap->biHeight));
  HRESULT Result = MFSetAttributeSize(Type, MF_MT_FRAME_SIZE, Width, Height);
  // The duration is in 100 ns units, so 400000 gives 25/1. Without a positive one no frame rate is
  // set.
  if (SUCCEEDED(Result) && Video.AvgTimePerFrame > 0) {
    UINT32 Numerator = 0, Denominator = 0;
    Result = MFAverageTimePerFrameToFrameRate(static_cast<UINT64>(Video.AvgTimePerFrame), &Numerator, &Denominator);
    if (SUCCEEDED(Result)) Result = MFSetAttributeRatio(Type, MF_MT_FRAME_RATE, Numerator, Denominator);
  }
  // The pixel aspect of a picture aspect: (X x height) : (Y x width); square without one.
  UINT64 ParX = 1, ParY = 1;
  if (Video.AspectX && Video.AspectY && Width && Height) {
    // For a 16:9 picture of 1440 x 1080 this is 16 x 1080 = 17280 to 9 x 1440 = 12960, which the
    // divisor 4320 reduces to 4:3. The products are 64-bit because a 32-bit one could overflow.
    ParX = static_cast<UINT64>(Video.AspectX) * Height;
    ParY = static_cast<UINT64>(Video.AspectY) * Width;
    // The attribute holds two 32-bit numbers. Halving both sides together keeps the ratio, apart
    // from the low bits lost.
    while (ParX > 0xFFFFFFFFu || ParY > 0xFFFFFFFFu) {
      ParX >>= 1;
      ParY >>= 1;
    }
    const UINT32 Divisor = GreatestCommonDivisor(static_cast<UINT32>(ParX), static_cast<UINT32>(ParY));
    if (Divisor) {
      ParX /= Divisor;
      ParY /= Divisor;
    }
    // Halving can bring a very small side down to zero, which is no valid ratio, so the pixels are
    // then taken as square.
    if (!ParX || !ParY) ParX = ParY = 1;
  }
  if (SUCCEEDED(Result))
    Result = MFSetAttributeRatio(Type, MF_MT_PIXEL_ASPECT_RATIO, static_cast<UINT32>(ParX), static_cast<UINT32>(ParY));
  UINT32 Interlace = MFVideoInterlace_Progressive;
  // One field per sample is tested before field order, so the order flag matters only for samples
  // that hold both fields.
  if (Video.InterlaceFlags & AMINTERLACE_IsInterlaced) {
    if (Video.InterlaceFlags & AMINTERLACE_1FieldPerSample)
      Interlace = MFVideoInterlace_FieldSingleUpper;
    else if (Video.InterlaceFlags & AMINTERLACE_Field1First)
      Interlace = MFVideoInterlace_FieldInterleavedUpperFirst;
    else
      Interlace = MFVideoInterlace_FieldInterleavedLowerFirst;
  }
  if (SUCCEEDED(Result)) Result = Type->SetUINT32(MF_MT_INTERLACE_MODE, Interlace);
  // A zero rate is left out rather than stored as a real value; the error rate below is treated
  // alike.
  if (SUCCEEDED(Result) && Video.BitRate) Result = Type->SetUINT32(MF_MT_AVG_BITRATE, Video.BitRate);
  if (SUCCEEDED(Result) && Video.BitErrorRate) Result = Type->SetUINT32(MF_MT_AVG_BIT_ERROR_RATE, Video.BitErrorRate);
  return Result;
}

// This header carries no interlace flags or picture aspect. The zeros make SetVideoFacts choose
// progressive video and square pixels.
VideoFacts FactsOf(const VIDEOINFOHEADER &Header) {
  return {&Header.bmiHeader, Header.AvgTimePerFrame, Header.dwBitRate, Header.dwBitErrorRate, 0, 0, 0};
}

VideoFacts FactsOf(const VIDEOINFOHEADER2 &Header) {
  return {&Header.bmiHeader,       Header.AvgTimePerFrame,    Header.dwBitRate,         Header.dwBitErrorRate,
          Header.dwInterlaceFlags, Header.dwPictAspectRatioX, Header.dwPictAspectRatioY};
}

// The bytes of the block from Offset on, Count of them at most.
size_t BytesAfter(const AM_MEDIA_TYPE *Record, size_t Offset, size_t Count) {
  if (Record->cbFormat <= Offset) return 0;
  // Offset is below cbFormat here, so the unsigned subtraction cannot wrap. With a 100-byte block,
  // offset 88 and a claimed count of 40, only 12 bytes are given.
  const size_t Left = Record->cbFormat - Offset;
  return Count < Left ? Count : Left;
}

// A plain video header's facts, and the bytes after it as user data.
template <class Header> HRESULT FillVideoInfo(IMFMediaType *Type, const BYTE *Block, size_t Size) {
  // Must precede the cast. It also refuses a null block, which FillFormat passes with size zero.
  if (Size < sizeof(Header)) return E_INVALIDARG;
  HRESULT Result = SetVideoFacts(Type, FactsOf(*reinterpret_cast<const Header *>(Block)));
  if (SUCCEEDED(Result)) Result = SetBlob(Type, MF_MT_USER_DATA, Block + sizeof(Header), Size - sizeof(Header));
  return Result;
}

// What an MPEG-2 header adds to an MPEG-1 one.
HRESULT SetProfileFacts(IMFMediaType *, const MPEG1VIDEOINFO &) { return S_OK; }

// Overload resolution on the header type picks this or the empty version above, so
// FillMpegVideoInfo needs no test of its own.
HRESULT SetProfileFacts(IMFMediaType *Type, const MPEG2VIDEOINFO &Info) {
  HRESULT Result = Type->SetUINT32(MF_MT_MPEG2_PROFILE, Info.dwProfile);
  if (SUCCEEDED(Result)) Result = Type->SetUINT32(MF_MT_MPEG2_LEVEL, Info.dwLevel);
  if (SUCCEEDED(Result)) Result = Type->SetUINT32(MF_MT_MPEG2_FLAGS, Info.dwFlags);
  return Result;
}

// An MPEG video header's facts and its sequence header, which begins at SequenceOffset and is
// cut to the block.
template <class Info>
HRESULT FillMpegVideoInfo(IMFMediaType *Type, const AM_MEDIA_TYPE *Record, size_t SequenceOffset) {
  const BYTE *Block = Record->pbFormat;
  if (!Block || Record->cbFormat < sizeof(Info)) return E_INVALIDARG;
  const Info *Header = reinterpret_cast<const Info *>(Block);
  // The embedded header is a VIDEOINFOHEADER for MPEG-1 and a VIDEOINFOHEADER2 for MPEG-2, and its
  // type selects the matching FactsOf.
  HRESULT Result = SetVideoFacts(Type, FactsOf(Header->hdr));
  if (SUCCEEDED(Result)) Result = Type->SetUINT32(MF_MT_MPEG_START_TIME_CODE, Header->dwStartTimeCode);
  if (SUCCEEDED(Result)) Result = SetProfileFacts(Type, *Header);
  if (SUCCEEDED(Result))
    Result = SetBlob(Type, MF_MT_MPEG_SEQUENCE_HEADER, Block + SequenceOffset,
                     BytesAfter(Record, SequenceOffset, Header->cbSequenceHeader));
  return Result;
}

HRESULT FillFormat(IMFMediaType *Type, const AM_MEDIA_TYPE *Record) {
  const BYTE *Block = Record->pbFormat;
  // A null block counts as empty whatever cbFormat says, so the size checks below refuse it before
  // it is read.
  const size_t Size = Block ? Record->cbFormat : 0;
  const GUID &Format = Record->formattype;
  if (Format == FORMAT_WaveFormatEx) {
    if (Size < sizeof(WAVEFORMATEX)) return E_INVALIDARG;
    return MFInitMediaTypeFromWaveFormatEx(Type, reinterpret_cast<const WAVEFORMATEX *>(Block),
                                           static_cast<UINT32>(Size));
  }
  if (Format == FORMAT_VideoInfo) return FillVideoInfo<VIDEOINFOHEADER>(Type, Block, Size);
  if (Format == FORMAT_VideoInfo2) return FillVideoInfo<VIDEOINFOHEADER2>(Type, Block, Size);
  // The sequence header starts at an array member inside the structure, so its offset comes from
  // offsetof; sizeof would skip its first bytes. The MPEG-2 case does the same.
  if (Format == FORMAT_MPEGVideo)
    return FillMpegVideoInfo<MPEG1VIDEOINFO>(Type, Record, offsetof(MPEG1VIDEOINFO, bSequenceHeader));
  if (Format == FORMAT_MPEG2Video)
    return FillMpegVideoInfo<MPEG2VIDEOINFO>(Type, Record, offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
  if (Format == FORMAT_DvInfo) {
    if (Size < sizeof(DVINFO)) return E_INVALIDARG;
    const DVINFO *Info = reinterpret_cast<const DVINFO *>(Block);
    const struct {
      const GUID &Key;
      DWORD Value;
    } Packs[] = {
        {MF_MT_DV_AAUX_SRC_PACK_0, Info->dwDVAAuxSrc},   {MF_MT_DV_AAUX_CTRL_PACK_0, Info->dwDVAAuxCtl},
        {MF_MT_DV_AAUX_SRC_PACK_1, Info->dwDVAAuxSrc1},  {MF_MT_DV_AAUX_CTRL_PACK_1, Info->dwDVAAuxCtl1},
        {MF_MT_DV_VAUX_SRC_PACK, Info->dwDVVAuxSrc},     {MF_MT_DV_VAUX_CTRL_PACK, Info->dwDVVAuxCtl},
    };
    HRESULT Result = S_OK;
    // After a failure the remaining packs are passed over and the first error is returned.
    for (const auto &Pack : Packs)
      if (SUCCEEDED(Result)) Result = Type->SetUINT32(Pack.Key, Pack.Value);
    return Result;
  }
  // An unknown format type is no error: the caller still writes the fields that do not depend on
  // the block.
  return S_OK;
}

} // namespace

HRESULT FillMediaTypeFromAMMediaType(IMFMediaType *Type, const AM_MEDIA_TYPE *Record) {
  if (!Type || !Record) return E_POINTER;
  // The wave conversion starts the type afresh, so the block comes first.
  HRESULT Result = FillFormat(Type, Record);
  // Written after the block, so the record's own major type and subtype replace those the wave
  // conversion derived.
  if (SUCCEEDED(Result)) Result = Type->SetGUID(MF_MT_MAJOR_TYPE, Record->majortype);
  if (SUCCEEDED(Result)) Result = Type->SetGUID(MF_MT_SUBTYPE, Record->subtype);
  // The meaning is inverted: temporal compression means that samples depend on one another, so a
  // true flag is stored as 0.
  if (SUCCEEDED(Result)) Result = Type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, Record->bTemporalCompression ? 0 : 1);
  if (SUCCEEDED(Result)) Result = Type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, Record->bFixedSizeSamples ? 1 : 0);
  if (SUCCEEDED(Result)) Result = Type->SetUINT32(MF_MT_SAMPLE_SIZE, Record->lSampleSize);
  return Result;
}

HRESULT InitMediaTypeFromRecord(IMFMediaType *Type, const AM_MEDIA_TYPE *Record) {
  if (!Type || !Record) return E_POINTER;
  HRESULT Result = MFInitMediaTypeFromAMMediaType(Type, Record);
  // Any other failure is returned as it is, without trying the conversion above.
  if (Result == E_NOTIMPL) return FillMediaTypeFromAMMediaType(Type, Record);
  if (FAILED(Result)) return Result;
  // Wine's conversion of FORMAT_VideoInfo leaves the subtype empty: a stream without one
  // cannot be matched to anything.
  GUID Subtype = GUID_NULL;
  // A subtype the platform did set is kept; only a missing or null one is taken from the record.
  if (FAILED(Type->GetGUID(MF_MT_SUBTYPE, &Subtype)) || Subtype == GUID_NULL)
    Result = Type->SetGUID(MF_MT_SUBTYPE, Record->subtype);
  return Result;
}
