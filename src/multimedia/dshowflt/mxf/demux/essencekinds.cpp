#include "essencekinds.h"

#include "audioheaders.h"
#include "videoheaders.h"

#include "qmmediaguids.h"

#include "core/checkedmath.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Container labels by the text the dictionary gives them; compared exactly.
const char AesBwfLabel[] = "MXF-GC AES-BWF Audio";
const char D10Label[] = "MXF-GC SMPTE D-10 Mappings";
const char ALawLabel[] = "MXF-GC A-law Audio Mappings";
const char MpegEsLabel[] = "MXF-GC MPEG Elementary Streams";
const char Jpeg2000Label[] = "MXF-GC JPEG-2000 Picture Mappings";
const char DVLabel[] = "MXF-GC DV-DIF Mappings";

// 100 ns per frame at Fps; 0 when the rate gives no finite period that fits.
uint32_t AvgTimePerFrame(double Fps) {
  uint32_t Period = 0;
  return mxfcore::TruncateToUInt32(mxfcore::UnitsPerSecond / Fps, &Period) ? Period : 0;
}

// A zero-filled format block of Bytes bytes as the record's own; null when it cannot be had.
template <class Block> Block *NewFormat(EssenceMapping *Out, const GUID &FormatType, size_t Bytes) {
  Out->MediaType.formattype = FormatType;
  BYTE *Data = Out->MediaType.ResizeFormatBlock(static_cast<ULONG>(Bytes));
  if (!Data) return nullptr;
  std::memset(Data, 0, Bytes);
  return reinterpret_cast<Block *>(Data);
}

// What the first bytes parsed into, for the kinds that read them.
struct ParsedHeaders {
  MpegAudioFrameInfo Mpeg = {};
  AC3FrameInfo AC3 = {};
  MpegVideoSequence Sequence = {};
  PictureInfo Picture = {};
  // The bytes behind a VIDEOINFOHEADER2: the MPEG-4 configuration or the H.264 parameter sets.
  const uint8_t *Config = nullptr;
  size_t ConfigCount = 0;
};

struct BuildInput {
  const EssenceDescriptorFacts &Descriptor;
  const FirstElement &First;
  const ParsedHeaders &Parsed;
};

// ---- Sound -------------------------------------------------------------------------------

struct WaveFields {
  WORD FormatTag;
  uint64_t Channels, BitsPerSample, SamplesPerSec, AvgBytesPerSec, BlockAlign;
};

// The wave facts of a sound descriptor with Bits bits per delivered sample; false when a field
// does not fit its format-block field.
bool MakeWaveFields(WORD FormatTag, uint64_t Channels, uint64_t Bits, double Rate, WaveFields *Out) {
  uint32_t SamplesPerSec = 0, AvgBytes = 0;
  if (!mxfcore::TruncateToUInt32(Rate, &SamplesPerSec)) return false;
  if (!mxfcore::TruncateToUInt32(static_cast<double>(Channels) * static_cast<double>(Bits) * Rate * 0.125,
                                 &AvgBytes))
    return false;
  *Out = {FormatTag, Channels, Bits, SamplesPerSec, AvgBytes, Channels * Bits / 8};
  return mxfcore::FitsIn<uint16_t>(Channels) && mxfcore::FitsIn<uint16_t>(Bits) &&
         mxfcore::FitsIn<uint16_t>(Out->BlockAlign);
}

// The delivered sound beside its format block, from the values the block is made of.
void SetSoundFacts(uint64_t Channels, uint64_t Bits, uint64_t SamplesPerSec, uint64_t AvgBytesPerSec,
                   uint64_t FrameBytes, PlayFacts *Facts) {
  Facts->Channels = static_cast<uint32_t>(Channels);
  Facts->BitsPerSample = static_cast<uint32_t>(Bits);
  Facts->SamplesPerSecond = static_cast<uint32_t>(SamplesPerSec);
  Facts->BytesPerSecond = static_cast<uint32_t>(AvgBytesPerSec);
  Facts->FrameBytes = static_cast<uint32_t>(FrameBytes);
}

HRESULT SetWaveFormat(const WaveFields &Fields, const GUID &Subtype, EssenceMapping *Out) {
  Out->MediaType.majortype = MEDIATYPE_Audio;
  Out->MediaType.subtype = Subtype;
  Out->MediaType.bFixedSizeSamples = 1;
  Out->MediaType.bTemporalCompression = 0;
  WAVEFORMATEX *Wave = NewFormat<WAVEFORMATEX>(Out, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX));
  if (!Wave) return E_OUTOFMEMORY;
  Wave->wFormatTag = Fields.FormatTag;
  Wave->nChannels = static_cast<WORD>(Fields.Channels);
  Wave->nSamplesPerSec = static_cast<DWORD>(Fields.SamplesPerSec);
  Wave->nAvgBytesPerSec = static_cast<DWORD>(Fields.AvgBytesPerSec);
  Wave->nBlockAlign = static_cast<WORD>(Fields.BlockAlign);
  Wave->wBitsPerSample = static_cast<WORD>(Fields.BitsPerSample);
  Wave->cbSize = 0;
  SetSoundFacts(Fields.Channels, Fields.BitsPerSample, Fields.SamplesPerSec, Fields.AvgBytesPerSec, Fields.BlockAlign,
                &Out->Facts);
  return S_OK;
}

// The whole bytes that hold one stored sample (20-bit samples are stored in 3).
uint64_t StoredSampleBytes(uint32_t StoredBits) { return (static_cast<uint64_t>(StoredBits) + 7) / 8; }

// PCM of a wave descriptor or of a D-10 AES3 container, delivered as at most 16 bits.
HRESULT BuildPcm(const BuildInput &In, EssenceMapping *Out) {
  const EssenceDescriptorFacts &Descriptor = In.Descriptor;
  const FirstElement &First = In.First;
  uint64_t Channels = Descriptor.ChannelCount;
  // D-10 sound is delivered as its first two channels.
  if (Out->Kind == EssenceKind::D10Aes3 && Channels > 2) Channels = 2;
  uint64_t Bits = Descriptor.QuantizationBits < 16 ? Descriptor.QuantizationBits : 16;
  WaveFields Fields;
  if (!MakeWaveFields(1, Channels, Bits, Descriptor.AudioSamplingRate, &Fields)) return S_FALSE;
  // Samples are timed by their bytes per second and cut in sample frames a second: a rate
  // under 1 Hz (48000/65536) leaves bytes per second but no whole sample a second, and no stream.
  if (Fields.AvgBytesPerSec == 0 || Fields.SamplesPerSec == 0) {
    Out->Refusal = "its sampling rate is under 1 Hz";
    return S_FALSE;
  }
  Out->StoredBits = Descriptor.QuantizationBits;
  Out->EditUnitDuration = 0;
  Out->BufferEstimate = 2 * First.ValueLength;
  Out->MediaType.lSampleSize = static_cast<ULONG>(Bits / 8);
  if (Out->Kind != EssenceKind::D10Aes3) {
    // Clip-wrapped: one element holds the whole track, more than one buffer should.
    // Pieces of a second each, whole sample frames (SamplesPerSec is not 0 here).
    uint64_t FrameBytes = Descriptor.ChannelCount * StoredSampleBytes(Descriptor.QuantizationBits);
    uint32_t SecondBytes = 0;
    if (FrameBytes == 0 || !mxfcore::CheckedMul(FrameBytes, Fields.SamplesPerSec, &SecondBytes)) return S_FALSE;
    // Writers label clip-wrapped sound as frame-wrapped too (ffmpeg's OP-Atom): an element of
    // more than half a second is no frame's sound at any edit rate in use.
    const bool ClipLabel = Descriptor.ContainerWrapping == 2 || Descriptor.ContainerWrapping == 4;
    Out->Facts.StoredFrameBytes = FrameBytes;
    if (ClipLabel || First.ValueLength > SecondBytes / 2) {
      Out->PcmPieceBytes = SecondBytes;
      Out->BufferEstimate = SecondBytes;
    }
  }
  return SetWaveFormat(Fields, MEDIASUBTYPE_PCM, Out);
}

HRESULT BuildALaw(const BuildInput &In, EssenceMapping *Out) {
  const EssenceDescriptorFacts &Descriptor = In.Descriptor;
  const FirstElement &First = In.First;
  // A-law samples are 8 bits; a descriptor that leaves the width at 0 (GStreamer's) would give a
  // format of no bytes a second and no block.
  const uint32_t Bits = Descriptor.QuantizationBits ? Descriptor.QuantizationBits : 8;
  WaveFields Fields;
  if (!MakeWaveFields(6, Descriptor.ChannelCount, Bits, Descriptor.AudioSamplingRate, &Fields))
    return S_FALSE;
  Out->EditUnitDuration = 0;
  Out->BufferEstimate = 2 * First.ValueLength;
  Out->MediaType.lSampleSize = static_cast<ULONG>(Fields.BlockAlign);
  return SetWaveFormat(Fields, QMSUBTYPE_ALAW, Out);
}

// ---- Coded sound --------------------------------------------------------------------------

HRESULT SetCodedWave(const WAVEFORMATEX &Fields, const GUID &Subtype, size_t Bytes, EssenceMapping *Out,
                     WAVEFORMATEX **Wave) {
  Out->MediaType.majortype = MEDIATYPE_Audio;
  Out->MediaType.subtype = Subtype;
  Out->MediaType.bFixedSizeSamples = 0;
  Out->MediaType.bTemporalCompression = 0;
  *Wave = NewFormat<WAVEFORMATEX>(Out, FORMAT_WaveFormatEx, Bytes);
  if (!*Wave) return E_OUTOFMEMORY;
  **Wave = Fields;
  (*Wave)->cbSize = static_cast<WORD>(Bytes - sizeof(WAVEFORMATEX));
  // nBlockAlign here is a coded frame's bytes, not a sample frame's.
  SetSoundFacts(Fields.nChannels, Fields.wBitsPerSample, Fields.nSamplesPerSec, Fields.nAvgBytesPerSec, 0, &Out->Facts);
  return S_OK;
}

// Layers I and II in an MPEG1WAVEFORMAT, Layer III in a plain wave format.
HRESULT BuildMpegAudio(const BuildInput &In, EssenceMapping *Out) {
  const MpegAudioFrameInfo &I = In.Parsed.Mpeg;
  // A frame without a length (free format) has no estimate; the parser refuses it already.
  if (I.FrameBytesNoPadding == 0 || I.SampleRate == 0) return S_FALSE;
  WAVEFORMATEX Fields = {};
  Fields.nChannels = static_cast<WORD>(I.Channels);
  Fields.nSamplesPerSec = I.SampleRate;
  Fields.nAvgBytesPerSec = I.BitRate / 8;
  Fields.nBlockAlign = static_cast<WORD>(I.FrameBytesNoPadding);
  Fields.wBitsPerSample = 0;
  Out->MediaType.lSampleSize = 1;
  WAVEFORMATEX *Wave = nullptr;
  HRESULT Result;
  if (Out->Kind == EssenceKind::Mp3) {
    Fields.wFormatTag = 0x55;
    Result = SetCodedWave(Fields, QMSUBTYPE_MP3, sizeof(WAVEFORMATEX), Out, &Wave);
  } else {
    Fields.wFormatTag = 0x50;
    Result = SetCodedWave(Fields, MEDIASUBTYPE_MPEG1AudioPayload, sizeof(MPEG1WAVEFORMAT), Out, &Wave);
    if (Result == S_OK) {
      MPEG1WAVEFORMAT *Mpeg = reinterpret_cast<MPEG1WAVEFORMAT *>(Wave);
      Mpeg->fwHeadLayer = static_cast<WORD>(1u << (3 - I.LayerCode));
      Mpeg->dwHeadBitrate = I.BitRate;
      Mpeg->fwHeadMode = static_cast<WORD>(1u << I.Mode);
      Mpeg->fwHeadModeExt = static_cast<WORD>(1u << I.ModeExtension);
      Mpeg->wHeadEmphasis = static_cast<WORD>(I.Emphasis + 1);
      Mpeg->fwHeadFlags = static_cast<WORD>((I.PrivateBit ? 1 : 0) | (I.CopyProtectBit ? 2 : 0) |
                                            (I.OriginalOrCopy ? 4 : 0) | (I.ProtectionBit == 0 ? 8 : 0) |
                                            (I.VersionId == 3 ? 0x10 : 0));
      Mpeg->dwPTSLow = Mpeg->dwPTSHigh = 0;
    }
  }
  if (Result != S_OK) return Result;
  Out->EditUnitDuration = mxfcore::ScaleTime(I.SamplesPerFrame, mxfcore::UnitsPerSecond, I.SampleRate);
  // Whole frames of the first element's length, each as long as a frame can be.
  const int64_t Length = static_cast<int64_t>(In.First.ValueLength), Frame = I.FrameBytesNoPadding;
  Out->BufferEstimate = static_cast<uint64_t>((Length + Frame - 1) / Frame) * I.FrameBytesMax;
  return S_OK;
}

HRESULT BuildAC3(const BuildInput &In, EssenceMapping *Out) {
  const AC3FrameInfo &I = In.Parsed.AC3;
  if (I.SampleRate == 0) return S_FALSE;
  WAVEFORMATEX Fields = {};
  Fields.wFormatTag = 0x2000;
  Fields.nChannels = static_cast<WORD>(I.Channels);
  Fields.nSamplesPerSec = I.SampleRate;
  Fields.nAvgBytesPerSec = I.BitRate / 8;
  Fields.nBlockAlign = static_cast<WORD>(static_cast<uint64_t>(I.BitRate / 8) * 1536 / I.SampleRate);
  Fields.wBitsPerSample = 0;
  WAVEFORMATEX *Wave = nullptr;
  HRESULT Result = SetCodedWave(Fields, MEDIASUBTYPE_DOLBY_AC3, sizeof(WAVEFORMATEX), Out, &Wave);
  if (Result != S_OK) return Result;
  Out->MediaType.lSampleSize = Fields.nBlockAlign;
  Out->EditUnitDuration = mxfcore::ScaleTime(I.SamplesPerFrame, mxfcore::UnitsPerSecond, I.SampleRate);
  Out->BufferEstimate = Fields.nBlockAlign;
  return S_OK;
}

// ---- Pictures ----------------------------------------------------------------------------

// The sizes of a Width x Height picture: 24-bit image bytes and the 4-bytes-a-pixel buffer
// estimate; false when either, or a side as a signed 32-bit field, does not fit (a value from
// the file that does not fit gives no media type rather than a cut one).
bool PictureSizes(uint64_t Width, uint64_t Height, uint64_t *Size24, uint64_t *Estimate) {
  if (!mxfcore::FitsIn<int32_t>(Width) || !mxfcore::FitsIn<int32_t>(Height)) return false;
  *Size24 = (((Width * 24 + 31) >> 3) & ~uint64_t(3)) * Height;
  *Estimate = Width * Height * 4;
  return mxfcore::FitsIn<uint32_t>(*Size24) && mxfcore::FitsIn<uint32_t>(*Estimate);
}

void SetVideoRects(RECT *Source, RECT *Target, uint32_t Width, uint32_t Height) {
  *Source = RECT{0, 0, static_cast<LONG>(Width), static_cast<LONG>(Height)};
  *Target = *Source;
}

HRESULT BuildJpeg2000(const BuildInput &In, EssenceMapping *Out) {
  const EssenceDescriptorFacts &Descriptor = In.Descriptor;
  uint32_t Width = Descriptor.StoredWidth, Height = Descriptor.StoredHeight;
  uint64_t Size24 = 0, Estimate = 0;
  if (!PictureSizes(Width, Height, &Size24, &Estimate)) return S_FALSE;
  Out->MediaType.majortype = MEDIATYPE_Video;
  Out->MediaType.subtype = QMSUBTYPE_QJ2K;
  Out->MediaType.bFixedSizeSamples = 1;
  Out->MediaType.bTemporalCompression = 0;
  Out->MediaType.lSampleSize = static_cast<ULONG>(Size24);
  VIDEOINFOHEADER *Video = NewFormat<VIDEOINFOHEADER>(Out, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER));
  if (!Video) return E_OUTOFMEMORY;
  SetVideoRects(&Video->rcSource, &Video->rcTarget, Width, Height);
  Video->AvgTimePerFrame = AvgTimePerFrame(Descriptor.SampleRate);
  BITMAPINFOHEADER &Bitmap = Video->bmiHeader;
  Bitmap.biSize = sizeof(BITMAPINFOHEADER);
  Bitmap.biWidth = static_cast<LONG>(Width);
  Bitmap.biHeight = static_cast<LONG>(Height);
  Bitmap.biPlanes = 1;
  Bitmap.biBitCount = 24;
  Bitmap.biCompression = MakeFourCC('Q', 'J', '2', 'K');
  Bitmap.biSizeImage = static_cast<DWORD>(Size24);
  Out->EditUnitDuration = Video->AvgTimePerFrame;
  Out->BufferEstimate = Estimate;
  return S_OK;
}

// DV packs: the little-endian word after a pack's header byte, at these offsets of a DIF
// sequence (12,000 bytes), by the sequence's parity.
constexpr size_t DifSequenceBytes = 12000;
struct DVPackOffsets {
  size_t AudioSource, AudioControl, VideoSource, VideoControl;
};
constexpr DVPackOffsets OddSequencePacks = {0x1E4, 0x6E4, 0xF4, 0xF9};    // audio blocks 0 and 1
constexpr DVPackOffsets EvenSequencePacks = {0x10E4, 0x15E4, 0x1C1, 0x1C6}; // audio blocks 3 and 4

// The pack word at Offset, left as it is when its bytes are not all within the bytes read.
void ReadDVPack(const FirstElement &First, size_t Offset, DWORD *Pack) {
  if (Offset > First.Count || First.Count - Offset < 4) return;
  const uint8_t *P = First.Bytes + Offset;
  *Pack = static_cast<DWORD>(P[0]) | static_cast<DWORD>(P[1]) << 8 | static_cast<DWORD>(P[2]) << 16 |
          static_cast<DWORD>(P[3]) << 24;
}

uint8_t ByteAt(const FirstElement &First, size_t Offset) { return Offset < First.Count ? First.Bytes[Offset] : 0; }

const DVPackOffsets &PacksOfSequence(const FirstElement &First, size_t Start) {
  return (ByteAt(First, Start + 1) & 0x10) ? OddSequencePacks : EvenSequencePacks;
}

HRESULT BuildDV(const BuildInput &In, EssenceMapping *Out) {
  const EssenceDescriptorFacts &Descriptor = In.Descriptor;
  const FirstElement &First = In.First;
  Out->MediaType.majortype = MEDIATYPE_Interleaved;
  Out->MediaType.subtype = MEDIASUBTYPE_dvsd;
  Out->MediaType.bFixedSizeSamples = 1;
  Out->MediaType.bTemporalCompression = 0;
  Out->MediaType.lSampleSize = 1;
  DVINFO *Info = NewFormat<DVINFO>(Out, FORMAT_DvInfo, sizeof(DVINFO));
  if (!Info) return E_OUTOFMEMORY;
  Info->dwDVAAuxSrc = Info->dwDVAAuxCtl = Info->dwDVAAuxSrc1 = Info->dwDVAAuxCtl1 = 0xFFFFFFFF;
  Info->dwDVVAuxSrc = Info->dwDVVAuxCtl = 0xFFFFFFFF;
  const DVPackOffsets &FirstPacks = PacksOfSequence(First, 0);
  ReadDVPack(First, FirstPacks.AudioSource, &Info->dwDVAAuxSrc);
  ReadDVPack(First, FirstPacks.AudioControl, &Info->dwDVAAuxCtl);
  ReadDVPack(First, FirstPacks.VideoSource, &Info->dwDVVAuxSrc);
  ReadDVPack(First, FirstPacks.VideoControl, &Info->dwDVVAuxCtl);
  // The second audio half starts half a frame on: 5 sequences of 525/60, 6 of 625/50.
  size_t Half = (ByteAt(First, 3) & 0x80) ? 6 * DifSequenceBytes : 5 * DifSequenceBytes;
  const DVPackOffsets &HalfPacks = PacksOfSequence(First, Half);
  ReadDVPack(First, Half + HalfPacks.AudioSource, &Info->dwDVAAuxSrc1);
  ReadDVPack(First, Half + HalfPacks.AudioControl, &Info->dwDVAAuxCtl1);
  Out->EditUnitDuration = AvgTimePerFrame(Descriptor.SampleRate);
  Out->BufferEstimate = 0;
  return S_OK;
}

// ---- Coded pictures -----------------------------------------------------------------------

void SetCompressedVideo(const GUID &Subtype, EssenceMapping *Out) {
  Out->MediaType.majortype = MEDIATYPE_Video;
  Out->MediaType.subtype = Subtype;
  Out->MediaType.bFixedSizeSamples = 0;
  Out->MediaType.bTemporalCompression = 1;
  Out->MediaType.lSampleSize = 1;
}

// The bytes of a parameter set or configuration behind a format block of Fixed bytes; false
// when the sum does not fit the block's 32-bit size.
bool BlockBytes(size_t Fixed, size_t Extra, size_t *Total) {
  uint32_t Sum = 0;
  if (!mxfcore::CheckedAdd(Fixed, Extra, &Sum)) return false;
  *Total = Sum;
  return true;
}

// The fields that VIDEOINFOHEADER and VIDEOINFOHEADER2 share, from a sequence header.
template <class Header> void SetSequenceVideoHeader(const MpegVideoSequence &S, Header *Video) {
  SetVideoRects(&Video->rcSource, &Video->rcTarget, S.Width, S.Height);
  Video->dwBitRate = S.BitRate;
  Video->AvgTimePerFrame = S.FramePeriod;
  Video->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Video->bmiHeader.biWidth = static_cast<LONG>(S.Width);
  Video->bmiHeader.biHeight = static_cast<LONG>(S.Height);
  Video->bmiHeader.biPlanes = 1;
}

HRESULT BuildMpegVideo(const BuildInput &In, EssenceMapping *Out) {
  const MpegVideoSequence &S = In.Parsed.Sequence;
  uint64_t Size24 = 0, Estimate = 0;
  if (!PictureSizes(S.Width, S.Height, &Size24, &Estimate)) return S_FALSE;
  const bool Mpeg2 = Out->Kind == EssenceKind::Mpeg2Video;
  SetCompressedVideo(Mpeg2 ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload, Out);
  size_t Bytes = 0;
  const size_t Fixed = Mpeg2 ? offsetof(MPEG2VIDEOINFO, dwSequenceHeader) : offsetof(MPEG1VIDEOINFO, bSequenceHeader);
  if (!BlockBytes(Fixed, S.HeaderBytes, &Bytes) || S.HeaderBytes > In.First.Count) return S_FALSE;
  BYTE *Block = NewFormat<BYTE>(Out, Mpeg2 ? FORMAT_MPEG2Video : FORMAT_MPEGVideo, Bytes);
  if (!Block) return E_OUTOFMEMORY;
  std::memcpy(Block + Fixed, In.First.Bytes, S.HeaderBytes);
  if (Mpeg2) {
    MPEG2VIDEOINFO *Info = reinterpret_cast<MPEG2VIDEOINFO *>(Block);
    SetSequenceVideoHeader(S, &Info->hdr);
    Info->hdr.dwPictAspectRatioX = S.AspectX;
    Info->hdr.dwPictAspectRatioY = S.AspectY;
    Info->dwStartTimeCode = 0;
    Info->cbSequenceHeader = S.HeaderBytes;
    Info->dwProfile = static_cast<DWORD>(S.Profile);
    Info->dwLevel = static_cast<DWORD>(S.Level);
    Info->dwFlags = 0;
  } else {
    MPEG1VIDEOINFO *Info = reinterpret_cast<MPEG1VIDEOINFO *>(Block);
    SetSequenceVideoHeader(S, &Info->hdr);
    // The display aspect as a pixel density (12-bit sides: the products fit).
    Info->hdr.bmiHeader.biXPelsPerMeter = static_cast<LONG>(S.AspectY * S.Width);
    Info->hdr.bmiHeader.biYPelsPerMeter = static_cast<LONG>(S.AspectX * S.Height);
    Info->dwStartTimeCode = 0;
    Info->cbSequenceHeader = S.HeaderBytes;
  }
  Out->EditUnitDuration = S.FramePeriod;
  Out->BufferEstimate = Estimate;
  return S_OK;
}

// MPEG-4 Visual and H.264: a VIDEOINFOHEADER2 followed by the decoder's configuration bytes.
HRESULT BuildVideoInfo2(const BuildInput &In, const GUID &Subtype, DWORD FourCC, EssenceMapping *Out) {
  const PictureInfo &P = In.Parsed.Picture;
  if (P.Width < 0 || P.Height < 0) return S_FALSE;
  uint64_t Size24 = 0, Estimate = 0;
  if (!PictureSizes(static_cast<uint32_t>(P.Width), static_cast<uint32_t>(P.Height), &Size24, &Estimate))
    return S_FALSE;
  size_t Bytes = 0;
  if (!BlockBytes(sizeof(VIDEOINFOHEADER2), In.Parsed.ConfigCount, &Bytes)) return S_FALSE;
  SetCompressedVideo(Subtype, Out);
  BYTE *Block = NewFormat<BYTE>(Out, FORMAT_VideoInfo2, Bytes);
  if (!Block) return E_OUTOFMEMORY;
  if (In.Parsed.ConfigCount) std::memcpy(Block + sizeof(VIDEOINFOHEADER2), In.Parsed.Config, In.Parsed.ConfigCount);
  VIDEOINFOHEADER2 &Video = *reinterpret_cast<VIDEOINFOHEADER2 *>(Block);
  Video.AvgTimePerFrame = AvgTimePerFrame(In.Descriptor.SampleRate);
  int32_t AspectX = P.Width, AspectY = P.Height;
  if (P.HasPixelAspect) ScaleToAspectRatio(&AspectX, &AspectY, P.Width, P.Height, P.PixelAspectX, P.PixelAspectY);
  Video.dwPictAspectRatioX = static_cast<DWORD>(AspectX);
  Video.dwPictAspectRatioY = static_cast<DWORD>(AspectY);
  BITMAPINFOHEADER &Bitmap = Video.bmiHeader;
  Bitmap.biSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + In.Parsed.ConfigCount);
  Bitmap.biWidth = P.Width;
  Bitmap.biHeight = P.Height;
  Bitmap.biPlanes = 1;
  Bitmap.biBitCount = 24;
  Bitmap.biCompression = FourCC;
  Bitmap.biSizeImage = static_cast<DWORD>(Size24);
  Out->EditUnitDuration = Video.AvgTimePerFrame;
  Out->BufferEstimate = Estimate;
  return S_OK;
}

HRESULT BuildMpeg4(const BuildInput &In, EssenceMapping *Out) {
  return BuildVideoInfo2(In, QMSUBTYPE_MP4V, MakeFourCC('M', 'P', '4', 'V'), Out);
}

HRESULT BuildH264(const BuildInput &In, EssenceMapping *Out) {
  return BuildVideoInfo2(In, QMSUBTYPE_H264, MakeFourCC('h', '2', '6', '4'), Out);
}

// The video object layer of an MPEG-4 Visual configuration: the first start code 00 00 01 2x
// with 4 bytes from its start, parsed from the byte after it.
bool ParseMpeg4Config(const std::string &Config, PictureInfo *Info) {
  const uint8_t *Bytes = reinterpret_cast<const uint8_t *>(Config.data());
  const size_t Count = Config.size();
  for (size_t At = 0; Count >= 4 && At <= Count - 4; At++) {
    if (Bytes[At] != 0 || Bytes[At + 1] != 0 || Bytes[At + 2] != 1 || (Bytes[At + 3] & 0xF0) != 0x20) continue;
    std::memset(Info, 0, sizeof(*Info));
    return ParseMpeg4VOLHeader(Info, Bytes + At + 4, Count - At - 4) == 0;
  }
  return false;
}

// ---- The table ---------------------------------------------------------------------------

typedef HRESULT (*MediaTypeBuilder)(const BuildInput &, EssenceMapping *);

struct EssenceKindRow {
  EssenceKindInfo Info;
  // Media type, edit unit and buffer estimate; S_FALSE when the facts give no usable type.
  MediaTypeBuilder Build;
};

// Times: i edit units after the time base, one edit unit = EditUnitDuration (for the video kinds
// that is also AvgTimePerFrame of the format block); PCM by bytes over the facts' BytesPerSecond.
const EssenceKindRow KindTable[] = {
    {{EssenceKind::Mpeg1Video, "MPEG-1 video", CleanPointRule::SequenceOrGopHeader, SampleClock::OnePerElement,
      PcmConversion::None, false},
     BuildMpegVideo},
    {{EssenceKind::Mpeg2Video, "MPEG-2 video", CleanPointRule::SequenceOrGopHeader, SampleClock::OnePerElement,
      PcmConversion::None, false},
     BuildMpegVideo},
    {{EssenceKind::Jpeg2000, "JPEG 2000", CleanPointRule::Always, SampleClock::OnePerElement,
      PcmConversion::None, false},
     BuildJpeg2000},
    {{EssenceKind::H264, "H.264", CleanPointRule::H264KeyFrame, SampleClock::OnePerElement, PcmConversion::None, false},
     BuildH264},
    {{EssenceKind::Mpeg4Visual, "MPEG-4 Visual", CleanPointRule::Never, SampleClock::Unstamped,
      PcmConversion::None, false},
     BuildMpeg4},
    {{EssenceKind::DV, "DV", CleanPointRule::Always, SampleClock::OnePerElement, PcmConversion::None, false}, BuildDV},
    {{EssenceKind::WavePcm, "PCM", CleanPointRule::Always, SampleClock::PcmBytes, PcmConversion::NarrowTo16, false},
     BuildPcm},
    {{EssenceKind::AesBwfPcm, "AES-BWF PCM", CleanPointRule::Always, SampleClock::PcmBytes,
      PcmConversion::NarrowTo16, false},
     BuildPcm},
    {{EssenceKind::MpegAudio, "MPEG audio", CleanPointRule::Always, SampleClock::MpegAudioFrames,
      PcmConversion::None, false},
     BuildMpegAudio},
    {{EssenceKind::Mp3, "MP3", CleanPointRule::Always, SampleClock::MpegAudioFrames, PcmConversion::None, false},
     BuildMpegAudio},
    {{EssenceKind::AC3, "AC-3", CleanPointRule::Always, SampleClock::AC3Frames, PcmConversion::None, false}, BuildAC3},
    {{EssenceKind::ALaw, "A-law", CleanPointRule::Never, SampleClock::Unstamped, PcmConversion::None, true}, BuildALaw},
    {{EssenceKind::D10Aes3, "D-10 AES3", CleanPointRule::Always, SampleClock::PcmBytes, PcmConversion::Aes3Words, true},
     BuildPcm},
};

const EssenceKindRow *FindRow(EssenceKind Kind) {
  for (const EssenceKindRow &Row : KindTable)
    if (Row.Info.Kind == Kind) return &Row;
  return nullptr;
}

// ---- Which kind --------------------------------------------------------------------------

bool StartsWithSequenceHeader(const FirstElement &First) {
  return First.Count >= 4 && First.Bytes[0] == 0 && First.Bytes[1] == 0 && First.Bytes[2] == 1 &&
         First.Bytes[3] == 0xB3;
}

// The coded pictures of the MPEG and D-10 containers: MPEG-4 Visual when the descriptor has its
// configuration, MPEG-1/2 when the element starts with a sequence header, else H.264.
bool SelectCodedPicture(const EssenceDescriptorFacts &Descriptor, const FirstElement &First, EssenceKind *Kind,
                        ParsedHeaders *Parsed, const char **Why) {
  if (Descriptor.HasMpeg4Config) {
    *Why = "its MPEG-4 Visual configuration item holds no video object layer";
    if (!ParseMpeg4Config(Descriptor.Mpeg4Config, &Parsed->Picture)) return false;
    Parsed->Config = reinterpret_cast<const uint8_t *>(Descriptor.Mpeg4Config.data());
    Parsed->ConfigCount = Descriptor.Mpeg4Config.size();
    *Kind = EssenceKind::Mpeg4Visual;
    return true;
  }
  if (StartsWithSequenceHeader(First)) {
    *Why = "its first element's MPEG video sequence header does not parse";
    if (!ParseMpegVideoSequenceHeader(First.Bytes, First.Count, &Parsed->Sequence)) return false;
    *Kind = Parsed->Sequence.IsMpeg2 ? EssenceKind::Mpeg2Video : EssenceKind::Mpeg1Video;
    return true;
  }
  const uint8_t *Sps = nullptr;
  uint32_t SpsBytes = 0;
  std::memset(&Parsed->Picture, 0, sizeof(Parsed->Picture));
  *Why = "its descriptor has no MPEG-4 Visual configuration item and its first element starts with neither an "
         "MPEG video sequence header nor an H.264 sequence parameter set";
  if (!First.Bytes || !ParseH264SPS(&Parsed->Picture, First.Bytes, First.Count, &Sps, &SpsBytes)) return false;
  Parsed->Config = Sps;
  Parsed->ConfigCount = SpsBytes;
  *Kind = EssenceKind::H264;
  return true;
}

// The kind the descriptor, its label and the first bytes name; false when none, with Why.
bool SelectKind(const EssenceDescriptorFacts &Descriptor, const FirstElement &First, EssenceKind *Kind,
                ParsedHeaders *Parsed, const char **Why) {
  const std::string &Label = Descriptor.ContainerLabel;
  *Why = "unknown essence container label";
  switch (Descriptor.Family) {
  case DescriptorFamily::Wave:
    *Kind = Label == AesBwfLabel ? EssenceKind::AesBwfPcm : EssenceKind::WavePcm;
    return true;
  case DescriptorFamily::Sound:
    if (Label == D10Label) *Kind = EssenceKind::D10Aes3;
    else if (Label == ALawLabel) *Kind = EssenceKind::ALaw;
    else if (Label != MpegEsLabel) return false;
    else if (ParseMpegAudioFrameHeader(First.Bytes, First.Count, &Parsed->Mpeg))
      *Kind = Parsed->Mpeg.LayerCode == 1 ? EssenceKind::Mp3 : EssenceKind::MpegAudio;
    else if (ParseAC3FrameHeader(First.Bytes, First.Count, &Parsed->AC3)) *Kind = EssenceKind::AC3;
    else {
      *Why = "its first element starts with neither an MPEG audio nor an AC-3 frame header";
      return false;
    }
    return true;
  case DescriptorFamily::Picture:
    if (Label == Jpeg2000Label) *Kind = EssenceKind::Jpeg2000;
    else if (Label == DVLabel) *Kind = EssenceKind::DV;
    else if (Label == MpegEsLabel || Label == D10Label || Descriptor.IsMpeg2VideoDescriptor)
      return SelectCodedPicture(Descriptor, First, Kind, Parsed, Why);
    else return false;
    return true;
  case DescriptorFamily::None:
    *Why = "its descriptor describes neither pictures nor sound";
    break;
  }
  return false;
}

} // namespace

const EssenceKindInfo *FindEssenceKind(EssenceKind Kind) {
  const EssenceKindRow *Row = FindRow(Kind);
  return Row ? &Row->Info : nullptr;
}

HRESULT MapEssence(const EssenceDescriptorFacts &Descriptor, const FirstElement &First, EssenceMapping *Out) {
  Out->MediaType.FreeFormat();
  Out->MediaType.Clear();
  Out->StoredBits = 0;
  Out->EditUnitDuration = 0;
  Out->BufferEstimate = 0;
  Out->PcmPieceBytes = 0;
  Out->Facts = PlayFacts();
  Out->Refusal = nullptr;
  EssenceKind Kind;
  ParsedHeaders Parsed;
  if (!SelectKind(Descriptor, First, &Kind, &Parsed, &Out->Refusal)) return S_FALSE;
  Out->Refusal = nullptr;
  const EssenceKindRow *Row = FindRow(Kind);
  if (!Row) return S_FALSE;
  Out->Kind = Kind;
  HRESULT Result = Row->Build(BuildInput{Descriptor, First, Parsed}, Out);
  if (Result == S_FALSE && !Out->Refusal) Out->Refusal = "its descriptor's values do not fit a media type";
  if (Result != S_OK) {
    Out->MediaType.FreeFormat();
    Out->MediaType.Clear();
    Out->Facts = PlayFacts();
    return Result;
  }
  Out->Facts.Clock = Row->Info.Clock;
  // The one answer to "is it PCM": the table's clock.
  Out->Facts.IsPcm = Row->Info.Clock == SampleClock::PcmBytes;
  return S_OK;
}

// The consecutive AC-3 sync frames from the first byte that are whole within the bytes.
static uint64_t CountAC3Frames(const uint8_t *Bytes, size_t Count) {
  uint64_t Frames = 0;
  AC3FrameInfo Info;
  for (size_t At = 0; At < Count && ParseAC3FrameHeader(Bytes + At, Count - At, &Info); At += Info.FrameBytes) {
    if (Info.FrameBytes == 0 || Info.FrameBytes > Count - At) break;
    Frames++;
  }
  return Frames;
}

SampleRules RulesOfSample(const EssenceKindInfo &Kind, const uint8_t *Bytes, size_t Count) {
  SampleRules Rules;
  switch (Kind.CleanPoint) {
  case CleanPointRule::Always:
    Rules.CleanPoint = true;
    break;
  case CleanPointRule::SequenceOrGopHeader:
    Rules.CleanPoint = Count >= 4 && Bytes[0] == 0 && Bytes[1] == 0 && Bytes[2] == 1 && (Bytes[3] == 0xB3 || Bytes[3] == 0xB8);
    break;
  case CleanPointRule::H264KeyFrame:
    Rules.CleanPoint = IsH264KeyFrame(Bytes, Count);
    break;
  case CleanPointRule::Never:
    break;
  }
  // A kind without a clean-point test is timed at every sample, the others at clean points.
  Rules.Timed = Rules.CleanPoint;
  switch (Kind.Clock) {
  case SampleClock::OnePerElement:
    Rules.Units = 1;
    break;
  case SampleClock::MpegAudioFrames:
    Rules.Units = CountMpegAudioFrames(Bytes, Count);
    break;
  case SampleClock::AC3Frames:
    Rules.Units = CountAC3Frames(Bytes, Count);
    break;
  case SampleClock::PcmBytes:
    Rules.Units = Count;
    break;
  case SampleClock::Unstamped:
    break;
  }
  return Rules;
}

size_t ConvertPcmSample(PcmConversion Conversion, uint8_t *Bytes, size_t Count, uint32_t StoredBits,
                        uint32_t BitsPerSample, uint32_t Channels) {
  switch (Conversion) {
  case PcmConversion::None:
    return Count;
  case PcmConversion::NarrowTo16: {
    if (StoredBits == BitsPerSample) return Count;
    size_t Width = static_cast<size_t>(StoredSampleBytes(StoredBits));
    if (Width < 2) return Count;
    // Little-endian samples: the top 16 bits are the last two bytes; the output never overtakes
    // the input.
    size_t Samples = Count / Width;
    for (size_t i = 0; i < Samples; i++) {
      Bytes[2 * i] = Bytes[i * Width + Width - 2];
      Bytes[2 * i + 1] = Bytes[i * Width + Width - 1];
    }
    return 2 * Samples;
  }
  case PcmConversion::Aes3Words: {
    // A 4-byte element header, then frames of 8 little-endian 32-bit words, one per channel;
    // each word holds its sample in bits 27-12.
    constexpr size_t HeaderBytes = 4, FrameBytes = 32;
    size_t Used = Channels < 8 ? Channels : 8;
    size_t Out = 0;
    for (size_t At = HeaderBytes; At <= Count && Count - At >= 4 * Used && Used > 0; At += FrameBytes) {
      for (size_t c = 0; c < Used; c++) {
        const uint8_t *W = Bytes + At + 4 * c;
        uint32_t Word = static_cast<uint32_t>(W[0]) | static_cast<uint32_t>(W[1]) << 8 |
                        static_cast<uint32_t>(W[2]) << 16 | static_cast<uint32_t>(W[3]) << 24;
        uint32_t Sample = Word >> 12;
        Bytes[Out++] = static_cast<uint8_t>(Sample);
        Bytes[Out++] = static_cast<uint8_t>(Sample >> 8);
      }
      if (Count - At < FrameBytes) break;
    }
    return Out;
  }
  }
  return Count;
}
