// The essence-kind mapping: media types, edit units and buffer estimates from descriptor facts,
// and the PCM conversions, on the cases that pin the format blocks down.
#include "essencekinds.h"

#include "fixtures.h"
#include "qmmediaguids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const char AesBwf[] = "MXF-GC AES-BWF Audio";
const char D10[] = "MXF-GC SMPTE D-10 Mappings";
const char ALaw[] = "MXF-GC A-law Audio Mappings";
const char Jpeg2000[] = "MXF-GC JPEG-2000 Picture Mappings";
const char DV[] = "MXF-GC DV-DIF Mappings";

EssenceDescriptorFacts Sound(DescriptorFamily Family, const char *Label, uint32_t Channels, uint32_t Bits, double Rate) {
  EssenceDescriptorFacts Facts;
  Facts.Family = Family;
  Facts.ContainerLabel = Label;
  Facts.ChannelCount = Channels;
  Facts.QuantizationBits = Bits;
  Facts.AudioSamplingRate = Rate;
  return Facts;
}

EssenceDescriptorFacts Wrapped(EssenceDescriptorFacts Facts, uint8_t Wrapping) {
  Facts.ContainerWrapping = Wrapping;
  return Facts;
}

EssenceDescriptorFacts Picture(const char *Label, uint32_t Width, uint32_t Height, double Fps) {
  EssenceDescriptorFacts Facts;
  Facts.Family = DescriptorFamily::Picture;
  Facts.ContainerLabel = Label;
  Facts.StoredWidth = Width;
  Facts.StoredHeight = Height;
  Facts.SampleRate = Fps;
  return Facts;
}

FirstElement Element(const std::vector<uint8_t> &Bytes, uint64_t ValueLength) {
  FirstElement First;
  First.Bytes = Bytes.data();
  First.Count = Bytes.size();
  First.ValueLength = ValueLength;
  return First;
}

const WAVEFORMATEX &Wave(const EssenceMapping &Mapping) {
  return *reinterpret_cast<const WAVEFORMATEX *>(Mapping.MediaType.pbFormat);
}

// Expected values: the worked cases of the mapping's definition (48 kHz stereo 24-bit, D-10 with
// 8 channels), the rest computed by hand from the same rules.
TEST(EssenceKinds, SoundMediaTypes) {
  struct Row {
    const char *Name;
    EssenceDescriptorFacts Facts;
    uint64_t ValueLength;
    EssenceKind Kind;
    GUID Subtype;
    WORD Tag, Channels, BlockAlign, Bits;
    DWORD SamplesPerSec, AvgBytes;
    ULONG SampleSize;
    uint32_t StoredBits;
    uint64_t Estimate, Piece;
  };
  const Row Rows[] = {
      {"wave 48k stereo 24-bit", Sound(DescriptorFamily::Wave, "", 2, 24, 48000), 11520, EssenceKind::WavePcm,
       MEDIASUBTYPE_PCM, 1, 2, 4, 16, 48000, 192000, 2, 24, 23040, 0},
      {"AES-BWF 48k stereo 16-bit", Sound(DescriptorFamily::Wave, AesBwf, 2, 16, 48000), 7680,
       EssenceKind::AesBwfPcm, MEDIASUBTYPE_PCM, 1, 2, 4, 16, 48000, 192000, 2, 16, 15360, 0},
      {"wave 44.1k mono 8-bit", Sound(DescriptorFamily::Wave, "", 1, 8, 44100), 1764, EssenceKind::WavePcm,
       MEDIASUBTYPE_PCM, 1, 1, 1, 8, 44100, 44100, 1, 8, 3528, 0},
      {"wave 20-bit", Sound(DescriptorFamily::Wave, AesBwf, 2, 20, 48000), 11520, EssenceKind::AesBwfPcm,
       MEDIASUBTYPE_PCM, 1, 2, 4, 16, 48000, 192000, 2, 20, 23040, 0},
      {"D-10 8 channels 24-bit", Sound(DescriptorFamily::Sound, D10, 8, 24, 48000), 61444, EssenceKind::D10Aes3,
       MEDIASUBTYPE_PCM, 1, 2, 4, 16, 48000, 192000, 2, 24, 122888, 0},
      {"A-law mono", Sound(DescriptorFamily::Sound, ALaw, 1, 8, 8000), 320, EssenceKind::ALaw, QMSUBTYPE_ALAW, 6,
       1, 1, 8, 8000, 8000, 1, 0, 640, 0},
      // GStreamer leaves QuantizationBits at 0: A-law's samples are 8 bits all the same.
      {"A-law, width 0", Sound(DescriptorFamily::Sound, ALaw, 2, 0, 48000), 320, EssenceKind::ALaw, QMSUBTYPE_ALAW, 6,
       2, 2, 8, 48000, 96000, 2, 0, 640, 0},
      // A clip-wrapped track (OP-Atom: the whole track is one element) is read in pieces of
      // one second of whole sample frames: 48000 x 2 x 3 bytes.
      {"clip-wrapped 24-bit", Sound(DescriptorFamily::Wave, "", 2, 24, 48000), 48000 * 6 * 10 + 6,
       EssenceKind::WavePcm, MEDIASUBTYPE_PCM, 1, 2, 4, 16, 48000, 192000, 2, 24, 288000, 288000},
      // Clip-wrapped by its label (BWF clip-wrapped, byte 14 = 2), however short.
      {"clip-wrapped by label", Wrapped(Sound(DescriptorFamily::Wave, AesBwf, 1, 16, 48000), 2), 960,
       EssenceKind::AesBwfPcm, MEDIASUBTYPE_PCM, 1, 1, 2, 16, 48000, 96000, 2, 16, 96000, 96000},
      // Over half a second in one element, labelled frame-wrapped (as ffmpeg's OP-Atom is).
      {"half a second and one byte", Wrapped(Sound(DescriptorFamily::Wave, AesBwf, 1, 16, 48000), 1), 48001,
       EssenceKind::AesBwfPcm, MEDIASUBTYPE_PCM, 1, 1, 2, 16, 48000, 96000, 2, 16, 96000, 96000},
      {"half a second", Wrapped(Sound(DescriptorFamily::Wave, AesBwf, 1, 16, 48000), 1), 48000,
       EssenceKind::AesBwfPcm, MEDIASUBTYPE_PCM, 1, 1, 2, 16, 48000, 96000, 2, 16, 96000, 0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    EssenceMapping Mapping;
    ASSERT_EQ(MapEssence(R.Facts, Element({}, R.ValueLength), &Mapping), S_OK);
    EXPECT_EQ(Mapping.Kind, R.Kind);
    EXPECT_TRUE(Mapping.MediaType.majortype == MEDIATYPE_Audio);
    EXPECT_TRUE(Mapping.MediaType.subtype == R.Subtype);
    EXPECT_TRUE(Mapping.MediaType.formattype == FORMAT_WaveFormatEx);
    EXPECT_EQ(Mapping.MediaType.bFixedSizeSamples, 1);
    EXPECT_EQ(Mapping.MediaType.bTemporalCompression, 0);
    EXPECT_EQ(Mapping.MediaType.lSampleSize, R.SampleSize);
    ASSERT_EQ(Mapping.MediaType.cbFormat, 18u);
    EXPECT_EQ(Wave(Mapping).wFormatTag, R.Tag);
    EXPECT_EQ(Wave(Mapping).nChannels, R.Channels);
    EXPECT_EQ(Wave(Mapping).nSamplesPerSec, R.SamplesPerSec);
    EXPECT_EQ(Wave(Mapping).nAvgBytesPerSec, R.AvgBytes);
    EXPECT_EQ(Wave(Mapping).nBlockAlign, R.BlockAlign);
    EXPECT_EQ(Wave(Mapping).wBitsPerSample, R.Bits);
    EXPECT_EQ(Wave(Mapping).cbSize, 0);
    EXPECT_EQ(Mapping.StoredBits, R.StoredBits);
    EXPECT_EQ(Mapping.EditUnitDuration, 0);
    EXPECT_EQ(Mapping.BufferEstimate, R.Estimate);
    EXPECT_EQ(Mapping.PcmPieceBytes, R.Piece);
  }
}

// Facts that give no usable type: no pin, and no format block left behind.
TEST(EssenceKinds, RefusedTracks) {
  const double NaN = 0.0 / 0.0, Infinite = 1.0 / 0.0;
  struct Row {
    const char *Name;
    EssenceDescriptorFacts Facts;
  };
  const Row Rows[] = {
      // PCM timed by bytes per second: 0 of them leaves no time scale.
      {"PCM at rate 0", Sound(DescriptorFamily::Wave, "", 2, 16, 0)},
      // Under 1 Hz: bytes per second (here 2) but no whole sample frame a second.
      {"PCM at rate 48000/65536", Sound(DescriptorFamily::Wave, "", 2, 16, 48000.0 / 65536)},
      {"clip-wrapped PCM at 1/2 Hz", Wrapped(Sound(DescriptorFamily::Wave, AesBwf, 16, 16, 0.5), 2)},
      {"D-10 at 1/2 Hz", Sound(DescriptorFamily::Sound, D10, 8, 24, 0.5)},
      {"PCM without channels", Sound(DescriptorFamily::Wave, "", 0, 16, 48000)},
      {"PCM with stored width 0", Sound(DescriptorFamily::Wave, "", 2, 0, 48000)},
      {"D-10 with stored width 0", Sound(DescriptorFamily::Sound, D10, 4, 0, 48000)},
      // A rate of 0/0 or n/0 must not be truncated to an integer.
      {"PCM at rate 0/0", Sound(DescriptorFamily::Wave, "", 2, 16, NaN)},
      {"PCM at rate n/0", Sound(DescriptorFamily::Wave, "", 2, 16, Infinite)},
      // Fields that do not fit the format block's 16 and 32 bits.
      {"70000 channels", Sound(DescriptorFamily::Wave, "", 70000, 16, 48000)},
      {"A-law block align over 16 bits", Sound(DescriptorFamily::Sound, ALaw, 40000, 16, 8000)},
      {"bytes per second over 32 bits", Sound(DescriptorFamily::Wave, "", 60000, 16, 4000000000.0)},
      // Picture sizes whose w x h x 4 or 24-bit image size overflow 32 bits.
      {"J2K 32768 x 32768", Picture(Jpeg2000, 32768, 32768, 25)},
      {"J2K 2^31 - 1 wide", Picture(Jpeg2000, 0x7FFFFFFF, 1, 25)},
      {"J2K 2^31 wide", Picture(Jpeg2000, 0x80000000u, 1, 25)},
      // Labels and descriptor classes outside the mapping.
      {"sound in an unknown container", Sound(DescriptorFamily::Sound, "MXF-GC Generic Essence", 2, 16, 48000)},
      {"sound descriptor, picture label", Sound(DescriptorFamily::Sound, Jpeg2000, 2, 16, 48000)},
      {"picture descriptor, sound label", Picture(ALaw, 720, 576, 25)},
      {"no descriptor class", Sound(DescriptorFamily::None, AesBwf, 2, 16, 48000)},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    EssenceMapping Mapping;
    EXPECT_EQ(MapEssence(R.Facts, Element({}, 1000), &Mapping), S_FALSE);
    EXPECT_EQ(Mapping.MediaType.cbFormat, 0u);
    EXPECT_EQ(Mapping.MediaType.pbFormat, nullptr);
  }
}

// The wave rule comes before the container label: a wave descriptor is PCM in any container.
TEST(EssenceKinds, WaveDescriptorIsPcmWhateverTheLabel) {
  EssenceMapping Mapping;
  ASSERT_EQ(MapEssence(Sound(DescriptorFamily::Wave, D10, 8, 24, 48000), Element({}, 100), &Mapping), S_OK);
  EXPECT_EQ(Mapping.Kind, EssenceKind::WavePcm);
  EXPECT_EQ(Wave(Mapping).nChannels, 8); // no D-10 channel cap
}

// The 1920 x 1080 case is the mapping's own worked example.
TEST(EssenceKinds, Jpeg2000MediaTypes) {
  struct Row {
    uint32_t Width, Height;
    double Fps;
    REFERENCE_TIME Period;
    DWORD Size24;
    uint64_t Estimate;
  };
  const Row Rows[] = {
      {1920, 1080, 25, 400000, 6220800, 8294400},
      {720, 576, 30000.0 / 1001, 333666, 1244160, 1658880},
      {33, 2, 50, 200000, 200, 264},           // rows of 24-bit pixels padded to 4 bytes
      {32768, 32767, 25, 400000, 3221127168u, 4294836224u}, // the largest that fits
      {640, 480, 0, 0, 921600, 1228800},       // no frame rate: no period
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(testing::Message() << R.Width << "x" << R.Height << " at " << R.Fps);
    EssenceMapping Mapping;
    ASSERT_EQ(MapEssence(Picture(Jpeg2000, R.Width, R.Height, R.Fps), Element({}, 5000), &Mapping), S_OK);
    EXPECT_EQ(Mapping.Kind, EssenceKind::Jpeg2000);
    const AM_MEDIA_TYPE &Type = Mapping.MediaType;
    EXPECT_TRUE(Type.majortype == MEDIATYPE_Video);
    EXPECT_TRUE(Type.subtype == QMSUBTYPE_QJ2K);
    EXPECT_TRUE(Type.formattype == FORMAT_VideoInfo);
    EXPECT_EQ(Type.bFixedSizeSamples, 1);
    EXPECT_EQ(Type.bTemporalCompression, 0);
    EXPECT_EQ(Type.lSampleSize, R.Size24);
    ASSERT_EQ(Type.cbFormat, sizeof(VIDEOINFOHEADER));
    const VIDEOINFOHEADER &Video = *reinterpret_cast<const VIDEOINFOHEADER *>(Type.pbFormat);
    EXPECT_EQ(Video.rcSource.right, static_cast<LONG>(R.Width));
    EXPECT_EQ(Video.rcSource.bottom, static_cast<LONG>(R.Height));
    EXPECT_EQ(Video.rcTarget.right, static_cast<LONG>(R.Width));
    EXPECT_EQ(Video.rcTarget.bottom, static_cast<LONG>(R.Height));
    EXPECT_EQ(Video.dwBitRate, 0u);
    EXPECT_EQ(Video.AvgTimePerFrame, R.Period);
    EXPECT_EQ(Video.bmiHeader.biSize, 40u);
    EXPECT_EQ(Video.bmiHeader.biWidth, static_cast<LONG>(R.Width));
    EXPECT_EQ(Video.bmiHeader.biHeight, static_cast<LONG>(R.Height));
    EXPECT_EQ(Video.bmiHeader.biPlanes, 1);
    EXPECT_EQ(Video.bmiHeader.biBitCount, 24);
    EXPECT_EQ(Video.bmiHeader.biCompression, MakeFourCC('Q', 'J', '2', 'K'));
    EXPECT_EQ(Video.bmiHeader.biSizeImage, R.Size24);
    EXPECT_EQ(Mapping.EditUnitDuration, R.Period);
    EXPECT_EQ(Mapping.BufferEstimate, R.Estimate);
  }
}

// A DV frame made for the test: every pack word names its own offset, so a word read from the
// wrong place shows where it came from.
std::vector<uint8_t> DVFrame(size_t Bytes, bool System625, bool FirstOdd, bool HalfOdd, size_t Half) {
  std::vector<uint8_t> Frame(Bytes, 0);
  for (size_t At = 0; At + 4 <= Bytes; At += 4) {
    uint32_t Word = static_cast<uint32_t>(At);
    std::memcpy(&Frame[At], &Word, 4); // little-endian on both targets
  }
  Frame[1] = FirstOdd ? 0x10 : 0x00;
  Frame[3] = System625 ? 0x80 : 0x00;
  if (Half + 1 < Bytes) Frame[Half + 1] = HalfOdd ? 0x10 : 0x00;
  return Frame;
}

uint32_t WordAt(const std::vector<uint8_t> &Frame, size_t At) {
  uint32_t Word;
  std::memcpy(&Word, &Frame[At], 4);
  return Word;
}

TEST(EssenceKinds, DVPacksBySystemAndParity) {
  struct Row {
    const char *Name;
    size_t Bytes;
    bool System625, FirstOdd, HalfOdd;
    size_t Half;
    size_t ASrc, ACtl, VSrc, VCtl, ASrc1, ACtl1; // 0: the pack stays 0xFFFFFFFF
  };
  const Row Rows[] = {
      // The second audio half starts 72,000 bytes on in 625/50, 60,000 in 525/60.
      {"625/50 even, then odd", 144000, true, false, true, 72000, 0x10E4, 0x15E4, 0x1C1, 0x1C6, 72000 + 0x1E4,
       72000 + 0x6E4},
      {"625/50 odd, then even", 144000, true, true, false, 72000, 0x1E4, 0x6E4, 0xF4, 0xF9, 72000 + 0x10E4,
       72000 + 0x15E4},
      {"525/60 even, then even", 120000, false, false, false, 60000, 0x10E4, 0x15E4, 0x1C1, 0x1C6, 60000 + 0x10E4,
       60000 + 0x15E4},
      // Packs beyond the bytes read stay unset.
      {"625/50 cut after the first sequence", 12000, true, false, false, 72000, 0x10E4, 0x15E4, 0x1C1, 0x1C6, 0, 0},
      {"625/50 cut inside the control pack", 0x15E4 + 3, true, false, false, 72000, 0x10E4, 0, 0x1C1, 0x1C6, 0, 0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    std::vector<uint8_t> Frame = DVFrame(R.Bytes, R.System625, R.FirstOdd, R.HalfOdd, R.Half);
    EssenceMapping Mapping;
    ASSERT_EQ(MapEssence(Picture(DV, 720, 576, 25), Element(Frame, R.Bytes), &Mapping), S_OK);
    EXPECT_EQ(Mapping.Kind, EssenceKind::DV);
    const AM_MEDIA_TYPE &Type = Mapping.MediaType;
    EXPECT_TRUE(Type.majortype == MEDIATYPE_Interleaved);
    EXPECT_TRUE(Type.subtype == MEDIASUBTYPE_dvsd);
    EXPECT_TRUE(Type.formattype == FORMAT_DvInfo);
    EXPECT_EQ(Type.bFixedSizeSamples, 1);
    EXPECT_EQ(Type.bTemporalCompression, 0);
    EXPECT_EQ(Type.lSampleSize, 1u);
    ASSERT_EQ(Type.cbFormat, sizeof(DVINFO));
    const DVINFO &Info = *reinterpret_cast<const DVINFO *>(Type.pbFormat);
    // The little-endian word at an offset of the frame; 0 stands for a pack left unset.
    auto Read = [&](size_t At) {
      if (!At) return 0xFFFFFFFFu;
      uint32_t W = 0;
      for (int i = 3; i >= 0; i--) W = W << 8 | Frame[At + i];
      return W;
    };
    EXPECT_EQ(Info.dwDVAAuxSrc, Read(R.ASrc));
    EXPECT_EQ(Info.dwDVAAuxCtl, Read(R.ACtl));
    EXPECT_EQ(Info.dwDVVAuxSrc, Read(R.VSrc));
    EXPECT_EQ(Info.dwDVVAuxCtl, Read(R.VCtl));
    EXPECT_EQ(Info.dwDVAAuxSrc1, Read(R.ASrc1));
    EXPECT_EQ(Info.dwDVAAuxCtl1, Read(R.ACtl1));
    EXPECT_EQ(Info.dwDVReserved[0], 0u);
    EXPECT_EQ(Info.dwDVReserved[1], 0u);
    EXPECT_EQ(Mapping.EditUnitDuration, 400000);
    EXPECT_EQ(Mapping.BufferEstimate, 0u);
  }
}

// The value of the essence element whose KLV key starts at Pos (ffprobe's packet position).
std::vector<uint8_t> ElementValue(const std::vector<uint8_t> &File, int64_t Pos) {
  size_t At = static_cast<size_t>(Pos) + 16;
  if (At >= File.size()) return {};
  uint64_t Length = File[At];
  size_t LengthBytes = 1;
  if (Length & 0x80) {
    LengthBytes += Length & 0x7F;
    Length = 0;
    for (size_t i = 1; i < LengthBytes && At + i < File.size(); i++) Length = Length << 8 | File[At + i];
  }
  At += LengthBytes;
  if (At > File.size() || File.size() - At < Length) return {};
  return std::vector<uint8_t>(File.begin() + At, File.begin() + At + Length);
}

// On a real 625/50 DV25 frame (ffmpeg's dv25.mxf) each video pack's header byte, just before the
// word taken, names the pack (0x60 source, 0x61 control); ffmpeg writes the sound beside the DV
// frames, so their audio packs are filler and stay all ones.
TEST(EssenceKinds, DVPacksOfARealFrame) {
  std::vector<uint8_t> File = qmtest::ReadFixtureBytes("dv25.mxf");
  std::vector<qmtest::FfprobePacket> Packets = qmtest::ReadFfprobePackets("dv25");
  ASSERT_FALSE(Packets.empty());
  ASSERT_EQ(Packets[0].Stream, 0);
  std::vector<uint8_t> Frame = ElementValue(File, Packets[0].Pos);
  ASSERT_EQ(Frame.size(), 144000u);
  EssenceMapping Mapping;
  ASSERT_EQ(MapEssence(Picture(DV, 720, 576, 25), Element(Frame, Frame.size()), &Mapping), S_OK);
  const DVINFO &Info = *reinterpret_cast<const DVINFO *>(Mapping.MediaType.pbFormat);
  // Where in the first DIF sequence each word came from: the byte before its first match.
  auto HeaderOf = [&](DWORD Word) -> int {
    for (size_t At = 1; At + 4 <= 12000; At++)
      if (WordAt(Frame, At) == Word) return Frame[At - 1];
    return -1;
  };
  EXPECT_EQ(HeaderOf(Info.dwDVVAuxSrc), 0x60);
  EXPECT_EQ(HeaderOf(Info.dwDVVAuxCtl), 0x61);
  // The video source pack's third byte carries the "50/60" bit: set for 625/50.
  EXPECT_NE(Info.dwDVVAuxSrc & 0x00200000u, 0u);
  EXPECT_EQ(Info.dwDVAAuxSrc, 0xFFFFFFFFu);
  EXPECT_EQ(Info.dwDVAAuxCtl, 0xFFFFFFFFu);
  EXPECT_EQ(Info.dwDVAAuxSrc1, 0xFFFFFFFFu);
  EXPECT_EQ(Info.dwDVAAuxCtl1, 0xFFFFFFFFu);
}

// GStreamer's DV carries its sound inside the DIF blocks: both halves' audio packs are there.
TEST(EssenceKinds, DVSoundPacksOfARealFrame) {
  std::vector<uint8_t> File = qmtest::ReadFixtureBytes("gst_dv.mxf");
  std::vector<qmtest::FfprobePacket> Packets = qmtest::ReadFfprobePackets("gst_dv");
  ASSERT_FALSE(Packets.empty());
  // mxfmux writes the shortest BER length: find the value by its length bytes.
  const size_t Key = static_cast<size_t>(Packets[0].Pos);
  std::vector<uint8_t> Frame = ElementValue(File, Packets[0].Pos);
  ASSERT_EQ(Frame.size(), 144000u) << Key;
  EssenceMapping Mapping;
  ASSERT_EQ(MapEssence(Picture(DV, 720, 576, 25), Element(Frame, Frame.size()), &Mapping), S_OK);
  const DVINFO &Info = *reinterpret_cast<const DVINFO *>(Mapping.MediaType.pbFormat);
  auto HeaderOf = [&](DWORD Word, size_t Base) -> int {
    for (size_t At = Base + 1; At + 4 <= Base + 12000; At++)
      if (WordAt(Frame, At) == Word) return Frame[At - 1];
    return -1;
  };
  EXPECT_EQ(HeaderOf(Info.dwDVAAuxSrc, 0), 0x50);
  EXPECT_EQ(HeaderOf(Info.dwDVAAuxCtl, 0), 0x51);
  EXPECT_EQ(HeaderOf(Info.dwDVAAuxSrc1, 72000), 0x50);
  EXPECT_EQ(HeaderOf(Info.dwDVAAuxCtl1, 72000), 0x51);
  EXPECT_EQ(HeaderOf(Info.dwDVVAuxSrc, 0), 0x60);
  EXPECT_EQ(HeaderOf(Info.dwDVVAuxCtl, 0), 0x61);
  // The source pack's "50/60" bit: 625/50.
  EXPECT_NE(Info.dwDVAAuxSrc & 0x00200000u, 0u);
}

TEST(EssenceKinds, EveryKindHasItsRules) {
  struct Row {
    EssenceKind Kind;
    CleanPointRule CleanPoint;
    SampleClock Clock;
    PcmConversion Conversion;
    bool SoundUnitPerElement = false;
  };
  const Row Rows[] = {
      {EssenceKind::Mpeg1Video, CleanPointRule::SequenceOrGopHeader, SampleClock::OnePerElement, PcmConversion::None},
      {EssenceKind::Mpeg2Video, CleanPointRule::SequenceOrGopHeader, SampleClock::OnePerElement, PcmConversion::None},
      {EssenceKind::Jpeg2000, CleanPointRule::Always, SampleClock::OnePerElement, PcmConversion::None},
      {EssenceKind::H264, CleanPointRule::H264KeyFrame, SampleClock::OnePerElement, PcmConversion::None},
      {EssenceKind::Mpeg4Visual, CleanPointRule::Never, SampleClock::Unstamped, PcmConversion::None},
      {EssenceKind::DV, CleanPointRule::Always, SampleClock::OnePerElement, PcmConversion::None},
      {EssenceKind::WavePcm, CleanPointRule::Always, SampleClock::PcmBytes, PcmConversion::NarrowTo16},
      {EssenceKind::AesBwfPcm, CleanPointRule::Always, SampleClock::PcmBytes, PcmConversion::NarrowTo16},
      {EssenceKind::MpegAudio, CleanPointRule::Always, SampleClock::MpegAudioFrames, PcmConversion::None},
      {EssenceKind::Mp3, CleanPointRule::Always, SampleClock::MpegAudioFrames, PcmConversion::None},
      {EssenceKind::AC3, CleanPointRule::Always, SampleClock::AC3Frames, PcmConversion::None},
      {EssenceKind::ALaw, CleanPointRule::Never, SampleClock::Unstamped, PcmConversion::None, true},
      {EssenceKind::D10Aes3, CleanPointRule::Always, SampleClock::PcmBytes, PcmConversion::Aes3Words, true},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(static_cast<int>(R.Kind));
    const EssenceKindInfo *Info = FindEssenceKind(R.Kind);
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->Kind, R.Kind);
    EXPECT_NE(std::strlen(Info->Name), 0u);
    EXPECT_EQ(Info->CleanPoint, R.CleanPoint);
    EXPECT_EQ(Info->Clock, R.Clock);
    EXPECT_EQ(Info->Conversion, R.Conversion);
    EXPECT_EQ(Info->SoundUnitPerElement, R.SoundUnitPerElement);
  }
  EXPECT_EQ(FindEssenceKind(static_cast<EssenceKind>(0x13)), nullptr);
  EXPECT_EQ(FindEssenceKind(static_cast<EssenceKind>(0x27)), nullptr);
}

std::vector<uint8_t> LittleEndianSamples(const std::vector<uint32_t> &Samples, size_t Width) {
  std::vector<uint8_t> Bytes;
  for (uint32_t Sample : Samples)
    for (size_t i = 0; i < Width; i++) Bytes.push_back(static_cast<uint8_t>(Sample >> (8 * i)));
  return Bytes;
}

TEST(EssenceKinds, PcmNarrowingKeepsTheTop16Bits) {
  // 24-bit: 0x123456 -> 0x1234; the Part's 14,400-byte element becomes 9,600 bytes.
  std::vector<uint8_t> Bytes = LittleEndianSamples({0x123456, 0xABCDEF, 0x800001}, 3);
  ASSERT_EQ(ConvertPcmSample(PcmConversion::NarrowTo16, Bytes.data(), Bytes.size(), 24, 16, 2), 6u);
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + 6),
            (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB, 0x00, 0x80}));
  std::vector<uint8_t> Element(14400, 0x11);
  EXPECT_EQ(ConvertPcmSample(PcmConversion::NarrowTo16, Element.data(), Element.size(), 24, 16, 2), 9600u);
  // 20-bit samples are stored in 3 bytes: the same narrowing (not 2-byte steps).
  Bytes = LittleEndianSamples({0x0ABCDE, 0x012345}, 3);
  ASSERT_EQ(ConvertPcmSample(PcmConversion::NarrowTo16, Bytes.data(), Bytes.size(), 20, 16, 1), 4u);
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + 4), (std::vector<uint8_t>{0xBC, 0x0A, 0x23, 0x01}));
  // 32-bit, with a partial sample at the end that is dropped.
  Bytes = LittleEndianSamples({0x89ABCDEF}, 4);
  Bytes.push_back(0x77);
  ASSERT_EQ(ConvertPcmSample(PcmConversion::NarrowTo16, Bytes.data(), Bytes.size(), 32, 16, 1), 2u);
  EXPECT_EQ(Bytes[0], 0xAB);
  EXPECT_EQ(Bytes[1], 0x89);
  // Stored as delivered: untouched.
  Bytes = {1, 2, 3, 4, 5};
  EXPECT_EQ(ConvertPcmSample(PcmConversion::NarrowTo16, Bytes.data(), Bytes.size(), 16, 16, 2), 5u);
  EXPECT_EQ(Bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ConvertPcmSample(PcmConversion::None, Bytes.data(), Bytes.size(), 24, 16, 2), 5u);
}

// D-10 AES3: a 4-byte header, then 8 words a frame; each delivered sample is word >> 12.
TEST(EssenceKinds, Aes3UnpackingTakesTheFirstChannels) {
  // 0x12345670 >> 12 = 0x12345, delivered as its low 16 bits.
  std::vector<uint32_t> Words = {0x12345670, 0x0ABCD001, 7, 7, 7, 7, 7, 7,  // frame 0
                                 0xFFFFF000, 0x00001000, 7, 7, 7, 7, 7, 7}; // frame 1
  std::vector<uint8_t> Element = {0xAA, 0xBB, 0xCC, 0xDD};
  std::vector<uint8_t> Frames = LittleEndianSamples(Words, 4);
  Element.insert(Element.end(), Frames.begin(), Frames.end());
  ASSERT_EQ(ConvertPcmSample(PcmConversion::Aes3Words, Element.data(), Element.size(), 24, 16, 2), 8u);
  EXPECT_EQ(std::vector<uint8_t>(Element.begin(), Element.begin() + 8),
            (std::vector<uint8_t>{0x45, 0x23, 0xCD, 0xAB, 0xFF, 0xFF, 0x01, 0x00}));

  // A last frame cut short still gives its first channels when their words are whole.
  std::vector<uint8_t> Cut(4 + 32 + 8, 0);
  EXPECT_EQ(ConvertPcmSample(PcmConversion::Aes3Words, Cut.data(), Cut.size(), 24, 16, 2), 8u);
  std::vector<uint8_t> Shorter(4 + 32 + 7, 0);
  EXPECT_EQ(ConvertPcmSample(PcmConversion::Aes3Words, Shorter.data(), Shorter.size(), 24, 16, 2), 4u);
  std::vector<uint8_t> HeaderOnly(3, 0);
  EXPECT_EQ(ConvertPcmSample(PcmConversion::Aes3Words, HeaderOnly.data(), HeaderOnly.size(), 24, 16, 2), 0u);
}

// A real D-10 sound element (ffmpeg's d10_aes3.mxf, 4 + 1,920 x 32 bytes): the first two of its
// four channels, 1,920 frames of 2 x 2 bytes; ffprobe's packet is all four channels.
TEST(EssenceKinds, Aes3RealElement) {
  std::vector<uint8_t> File = qmtest::ReadFixtureBytes("d10_aes3.mxf");
  std::vector<qmtest::FfprobePacket> Packets = qmtest::ReadFfprobePackets("d10_aes3");
  const qmtest::FfprobePacket *Sound = nullptr;
  for (const qmtest::FfprobePacket &Packet : Packets)
    if (Packet.Stream == 1) {
      Sound = &Packet;
      break;
    }
  ASSERT_NE(Sound, nullptr);
  std::vector<uint8_t> Element = ElementValue(File, Sound->Pos);
  ASSERT_EQ(Element.size(), 4u + 1920 * 32);
  size_t Out = ConvertPcmSample(PcmConversion::Aes3Words, Element.data(), Element.size(), 24, 16, 2);
  EXPECT_EQ(Out, 7680u);
  EXPECT_EQ(Out * 2, static_cast<size_t>(Sound->Size));
}

} // namespace

namespace {

const char MpegEs[] = "MXF-GC MPEG Elementary Streams";

std::vector<uint8_t> StreamBytes(const std::string &Name) { return qmtest::ReadFixtureBytes("streams/" + Name); }

const MPEG1WAVEFORMAT &Mpeg1Wave(const EssenceMapping &Mapping) {
  return *reinterpret_cast<const MPEG1WAVEFORMAT *>(Mapping.MediaType.pbFormat);
}

// A frame header and zeros to the frame's length: MPEG-1 Layer II at 48 kHz and 192 kbit/s
// (576 bytes), and AC-3 at 48 kHz and 384 kbit/s in 2/0 (1,536 bytes): the mapping's worked
// examples.
std::vector<uint8_t> LayerIIFrame() {
  std::vector<uint8_t> Frame(576, 0);
  Frame[0] = 0xFF, Frame[1] = 0xFD, Frame[2] = 0xA4, Frame[3] = 0x00;
  return Frame;
}
std::vector<uint8_t> AC3Frame() {
  std::vector<uint8_t> Frame(1536, 0);
  Frame[0] = 0x0B, Frame[1] = 0x77, Frame[4] = 28, Frame[5] = 8 << 3, Frame[6] = 2 << 5;
  return Frame;
}

TEST(EssenceKinds, CodedSoundMediaTypes) {
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    EssenceKind Kind;
    GUID Subtype;
    ULONG BlockBytes;
    WORD Tag, Channels, BlockAlign;
    DWORD SamplesPerSec, AvgBytes;
    int64_t EditUnit;
    uint64_t Estimate; // for a first element of 3 frames' length
  };
  // Expected values: the worked examples, and ffprobe's sample rate, channels and bit rate of the
  // raw streams; frame lengths by the standards' formulas.
  const Row Rows[] = {
      {"Layer II 48 kHz 192 kbit/s", LayerIIFrame(), EssenceKind::MpegAudio, MEDIASUBTYPE_MPEG1AudioPayload, 40,
       0x50, 2, 576, 48000, 24000, 240000, 3 * 576},
      {"mp2_48k_384", StreamBytes("mp2_48k_384.mp2"), EssenceKind::MpegAudio, MEDIASUBTYPE_MPEG1AudioPayload, 40,
       0x50, 2, 1152, 48000, 48000, 240000, 3 * 1152},
      {"mp3_48k_320", StreamBytes("mp3_48k_320.mp3"), EssenceKind::Mp3, QMSUBTYPE_MP3, 18, 0x55, 2, 960, 48000,
       40000, 240000, 3 * 960},
      // MPEG-2 Layer III: 576 samples a frame, 72 x bit rate / sample rate bytes.
      {"mp3_24k_lsf", StreamBytes("mp3_24k_lsf.mp3"), EssenceKind::Mp3, QMSUBTYPE_MP3, 18, 0x55, 2, 192, 24000, 8000,
       240000, 3 * 192},
      {"AC-3 48 kHz 384 kbit/s", AC3Frame(), EssenceKind::AC3, MEDIASUBTYPE_DOLBY_AC3, 18, 0x2000, 2, 1536, 48000,
       48000, 320000, 1536},
      {"ac3_48k_51", StreamBytes("ac3_48k_51.ac3"), EssenceKind::AC3, MEDIASUBTYPE_DOLBY_AC3, 18, 0x2000, 6, 1792,
       48000, 56000, 320000, 1792},
      // 44.1 kHz: 160 kbit/s x 1536 / 44100 / 8 = 696.6, cut to 696.
      {"ac3_44k_stereo", StreamBytes("ac3_44k_stereo.ac3"), EssenceKind::AC3, MEDIASUBTYPE_DOLBY_AC3, 18, 0x2000, 2,
       696, 44100, 20000, 348299, 696},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    EssenceDescriptorFacts Facts = Sound(DescriptorFamily::Sound, MpegEs, 0, 0, 0);
    EssenceMapping Mapping;
    ASSERT_EQ(MapEssence(Facts, Element(R.Bytes, 3 * R.BlockAlign), &Mapping), S_OK);
    EXPECT_EQ(Mapping.Kind, R.Kind);
    const AM_MEDIA_TYPE &Type = Mapping.MediaType;
    EXPECT_TRUE(Type.majortype == MEDIATYPE_Audio);
    EXPECT_TRUE(Type.subtype == R.Subtype);
    EXPECT_TRUE(Type.formattype == FORMAT_WaveFormatEx);
    EXPECT_EQ(Type.bFixedSizeSamples, 0);
    EXPECT_EQ(Type.bTemporalCompression, 0);
    EXPECT_EQ(Type.lSampleSize, R.Kind == EssenceKind::AC3 ? R.BlockAlign : 1u);
    ASSERT_EQ(Type.cbFormat, R.BlockBytes);
    EXPECT_EQ(Wave(Mapping).wFormatTag, R.Tag);
    EXPECT_EQ(Wave(Mapping).nChannels, R.Channels);
    EXPECT_EQ(Wave(Mapping).nSamplesPerSec, R.SamplesPerSec);
    EXPECT_EQ(Wave(Mapping).nAvgBytesPerSec, R.AvgBytes);
    EXPECT_EQ(Wave(Mapping).nBlockAlign, R.BlockAlign);
    EXPECT_EQ(Wave(Mapping).wBitsPerSample, 0);
    EXPECT_EQ(Wave(Mapping).cbSize, R.BlockBytes - 18);
    EXPECT_EQ(Mapping.EditUnitDuration, R.EditUnit);
    EXPECT_EQ(Mapping.BufferEstimate, R.Estimate);
  }
}

TEST(EssenceKinds, LayerIIFormatBlock) {
  EssenceMapping Mapping;
  ASSERT_EQ(MapEssence(Sound(DescriptorFamily::Sound, MpegEs, 0, 0, 0), Element(LayerIIFrame(), 576), &Mapping), S_OK);
  const MPEG1WAVEFORMAT &Mpeg = Mpeg1Wave(Mapping);
  EXPECT_EQ(Mpeg.fwHeadLayer, 2);       // ACM_MPEG_LAYER2
  EXPECT_EQ(Mpeg.dwHeadBitrate, 192000u);
  EXPECT_EQ(Mpeg.fwHeadMode, 1);        // ACM_MPEG_STEREO
  EXPECT_EQ(Mpeg.fwHeadModeExt, 1);
  EXPECT_EQ(Mpeg.wHeadEmphasis, 1);
  EXPECT_EQ(Mpeg.fwHeadFlags, 0x10);    // ACM_MPEG_ID_MPEG1, no CRC
  EXPECT_EQ(Mpeg.dwPTSLow, 0u);
  EXPECT_EQ(Mpeg.dwPTSHigh, 0u);
}

// Sound in the MPEG container whose bytes are neither MPEG audio nor AC-3, and free-format MPEG
// audio (no frame length of its own): no pin.
TEST(EssenceKinds, UnparsableCodedSoundHasNoType) {
  std::vector<uint8_t> FreeFormat = LayerIIFrame();
  FreeFormat[2] = 0x04; // bit-rate index 0
  std::vector<uint8_t> Noise(400, 0x5A);
  EssenceMapping Mapping;
  EXPECT_EQ(MapEssence(Sound(DescriptorFamily::Sound, MpegEs, 2, 16, 48000), Element(FreeFormat, 576), &Mapping),
            S_FALSE);
  EXPECT_EQ(MapEssence(Sound(DescriptorFamily::Sound, MpegEs, 2, 16, 48000), Element(Noise, 400), &Mapping), S_FALSE);
  EXPECT_EQ(MapEssence(Sound(DescriptorFamily::Sound, MpegEs, 2, 16, 48000), Element({}, 0), &Mapping), S_FALSE);
}

// The facts that playing and seeking read are the values of the format block beside them; PCM
// is what the kind table clocks by bytes, and only stored runs of whole frames (not D-10's
// elements) have stored frame bytes. A refused mapping leaves none of an earlier one's.
TEST(EssenceKinds, PlayFactsAreTheFormatBlocks) {
  struct Row {
    const char *Name;
    EssenceDescriptorFacts Facts;
    std::vector<uint8_t> Bytes;
    uint64_t ValueLength;
    bool Pcm;
    uint64_t StoredFrameBytes;
  };
  const Row Rows[] = {
      {"wave 48k stereo 24-bit", Sound(DescriptorFamily::Wave, "", 2, 24, 48000), {}, 11520, true, 6},
      {"wave 20-bit", Sound(DescriptorFamily::Wave, AesBwf, 2, 20, 48000), {}, 11520, true, 6},
      {"wave 44.1k mono 8-bit", Sound(DescriptorFamily::Wave, "", 1, 8, 44100), {}, 1764, true, 1},
      {"clip-wrapped 24-bit", Sound(DescriptorFamily::Wave, "", 2, 24, 48000), {}, 48000 * 6 * 10, true, 6},
      {"D-10 8 channels 24-bit", Sound(DescriptorFamily::Sound, D10, 8, 24, 48000), {}, 61444, true, 0},
      {"A-law mono", Sound(DescriptorFamily::Sound, ALaw, 1, 8, 8000), {}, 320, false, 0},
      {"Layer II", Sound(DescriptorFamily::Sound, MpegEs, 0, 0, 0), LayerIIFrame(), 576, false, 0},
      {"AC-3", Sound(DescriptorFamily::Sound, MpegEs, 0, 0, 0), AC3Frame(), 1536, false, 0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    EssenceMapping Mapping;
    ASSERT_EQ(MapEssence(R.Facts, Element(R.Bytes, R.ValueLength), &Mapping), S_OK);
    const PlayFacts &Facts = Mapping.Facts;
    const WAVEFORMATEX &Block = Wave(Mapping);
    EXPECT_EQ(Facts.Clock, FindEssenceKind(Mapping.Kind)->Clock);
    EXPECT_EQ(Facts.IsPcm, R.Pcm);
    EXPECT_EQ(Facts.Channels, Block.nChannels);
    EXPECT_EQ(Facts.BitsPerSample, Block.wBitsPerSample);
    EXPECT_EQ(Facts.SamplesPerSecond, Block.nSamplesPerSec);
    EXPECT_EQ(Facts.BytesPerSecond, Block.nAvgBytesPerSec);
    // The coded kinds' block align is a coded frame's.
    EXPECT_EQ(Facts.FrameBytes, Block.wFormatTag == 1 || Block.wFormatTag == 6 ? Block.nBlockAlign : 0u);
    EXPECT_EQ(Facts.StoredFrameBytes, R.StoredFrameBytes);

    EXPECT_EQ(MapEssence(Sound(DescriptorFamily::Wave, "", 2, 16, 0), Element({}, 100), &Mapping), S_FALSE);
    EXPECT_EQ(Mapping.Facts.Clock, SampleClock::Unstamped);
    EXPECT_FALSE(Mapping.Facts.IsPcm);
    EXPECT_EQ(Mapping.Facts.Channels + Mapping.Facts.BitsPerSample + Mapping.Facts.SamplesPerSecond +
                  Mapping.Facts.BytesPerSecond + Mapping.Facts.FrameBytes + Mapping.Facts.StoredFrameBytes,
              0u);
  }
  // Pictures have a clock and no sound.
  EssenceMapping Mapping;
  ASSERT_EQ(MapEssence(Picture(Jpeg2000, 1920, 1080, 25), Element({}, 1000), &Mapping), S_OK);
  EXPECT_EQ(Mapping.Facts.Clock, SampleClock::OnePerElement);
  EXPECT_FALSE(Mapping.Facts.IsPcm);
  EXPECT_EQ(Mapping.Facts.SamplesPerSecond, 0u);
  EXPECT_EQ(Mapping.Facts.StoredFrameBytes, 0u);
}

// The bytes of an MPEG-4 Visual stream before its first picture: the configuration a
// descriptor carries.
std::string Mpeg4Configuration(const std::vector<uint8_t> &Stream) {
  for (size_t At = 0; At + 4 <= Stream.size(); At++)
    if (Stream[At] == 0 && Stream[At + 1] == 0 && Stream[At + 2] == 1 && Stream[At + 3] == 0xB6)
      return std::string(Stream.begin(), Stream.begin() + At);
  return std::string(Stream.begin(), Stream.end());
}

TEST(EssenceKinds, CodedPictureMediaTypes) {
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    bool Mpeg4;
    double Fps;
    EssenceKind Kind;
    GUID Subtype, Format;
    LONG Width, Height;
    DWORD AspectX, AspectY; // VIDEOINFOHEADER2 and MPEG2VIDEOINFO only
    REFERENCE_TIME Period;
  };
  // Sizes, display aspects and frame rates: ffprobe's views of the raw streams.
  const Row Rows[] = {
      {"mpeg2_1080", StreamBytes("mpeg2_1080.m2v"), false, 0, EssenceKind::Mpeg2Video, MEDIASUBTYPE_MPEG2_VIDEO,
       FORMAT_MPEG2Video, 1920, 1080, 16, 9, 333666},
      {"mpeg1_352x288", StreamBytes("mpeg1_352x288.m1v"), false, 0, EssenceKind::Mpeg1Video,
       MEDIASUBTYPE_MPEG1Payload, FORMAT_MPEGVideo, 352, 288, 0, 0, 400000},
      {"h264_high_1080", StreamBytes("h264_high_1080.264"), false, 25, EssenceKind::H264, QMSUBTYPE_H264,
       FORMAT_VideoInfo2, 1920, 1080, 1920, 1080, 400000},
      {"mpeg4_25_sq", StreamBytes("mpeg4_25_sq.m4v"), true, 25, EssenceKind::Mpeg4Visual, QMSUBTYPE_MP4V,
       FORMAT_VideoInfo2, 176, 144, 176, 144, 400000},
      // 12:11 pixels shown square: 352 x 12 / 11 = 384 wide.
      {"mpeg4_16_par12_11", StreamBytes("mpeg4_16_par12_11.m4v"), true, 16, EssenceKind::Mpeg4Visual,
       QMSUBTYPE_MP4V, FORMAT_VideoInfo2, 352, 288, 384, 288, 625000},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    ASSERT_FALSE(R.Bytes.empty());
    EssenceDescriptorFacts Facts = Picture(MpegEs, 0, 0, R.Fps);
    std::vector<uint8_t> First(R.Bytes.begin(), R.Bytes.begin() + std::min<size_t>(R.Bytes.size(), 144000));
    if (R.Mpeg4) {
      Facts.HasMpeg4Config = true;
      Facts.Mpeg4Config = Mpeg4Configuration(R.Bytes);
    }
    EssenceMapping Mapping;
    ASSERT_EQ(MapEssence(Facts, Element(First, First.size()), &Mapping), S_OK);
    EXPECT_EQ(Mapping.Kind, R.Kind);
    const AM_MEDIA_TYPE &Type = Mapping.MediaType;
    EXPECT_TRUE(Type.majortype == MEDIATYPE_Video);
    EXPECT_TRUE(Type.subtype == R.Subtype);
    EXPECT_TRUE(Type.formattype == R.Format);
    EXPECT_EQ(Type.bFixedSizeSamples, 0);
    EXPECT_EQ(Type.bTemporalCompression, 1);
    EXPECT_EQ(Type.lSampleSize, 1u);
    EXPECT_EQ(Mapping.EditUnitDuration, R.Period);
    EXPECT_EQ(Mapping.BufferEstimate, static_cast<uint64_t>(R.Width) * R.Height * 4);
    const BYTE *Block = Type.pbFormat;
    ASSERT_NE(Block, nullptr);
    // AvgTimePerFrame sits at offset 40 of both video headers.
    REFERENCE_TIME Period;
    std::memcpy(&Period, Block + 40, sizeof(Period));
    EXPECT_EQ(Period, R.Period);
    if (R.Format == FORMAT_MPEGVideo) {
      const MPEG1VIDEOINFO &Info = *reinterpret_cast<const MPEG1VIDEOINFO *>(Block);
      EXPECT_EQ(Info.hdr.bmiHeader.biWidth, R.Width);
      EXPECT_EQ(Info.hdr.bmiHeader.biHeight, R.Height);
      EXPECT_EQ(Type.cbFormat, 96 + Info.cbSequenceHeader);
      EXPECT_EQ(std::memcmp(Info.bSequenceHeader, First.data(), Info.cbSequenceHeader), 0);
    } else if (R.Format == FORMAT_MPEG2Video) {
      const MPEG2VIDEOINFO &Info = *reinterpret_cast<const MPEG2VIDEOINFO *>(Block);
      EXPECT_EQ(Info.hdr.bmiHeader.biWidth, R.Width);
      EXPECT_EQ(Info.hdr.bmiHeader.biHeight, R.Height);
      EXPECT_EQ(Info.hdr.dwPictAspectRatioX, R.AspectX);
      EXPECT_EQ(Info.hdr.dwPictAspectRatioY, R.AspectY);
      EXPECT_EQ(Type.cbFormat, 132 + Info.cbSequenceHeader);
      // The sequence header and its 10-byte extension.
      EXPECT_EQ(std::memcmp(Info.dwSequenceHeader, First.data(), Info.cbSequenceHeader), 0);
    } else {
      const VIDEOINFOHEADER2 &Video = *reinterpret_cast<const VIDEOINFOHEADER2 *>(Block);
      EXPECT_EQ(Video.bmiHeader.biWidth, R.Width);
      EXPECT_EQ(Video.bmiHeader.biHeight, R.Height);
      EXPECT_EQ(Video.dwPictAspectRatioX, R.AspectX);
      EXPECT_EQ(Video.dwPictAspectRatioY, R.AspectY);
      EXPECT_EQ(Video.bmiHeader.biSize, Type.cbFormat - 112 + 40);
      EXPECT_EQ(Video.bmiHeader.biCompression,
                R.Kind == EssenceKind::H264 ? MakeFourCC('h', '2', '6', '4') : MakeFourCC('M', 'P', '4', 'V'));
      if (R.Mpeg4) {
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(Block) + 112, Type.cbFormat - 112), Facts.Mpeg4Config);
      } else {
        // The SPS and the PPS with their start codes, as the stream starts.
        EXPECT_GT(Type.cbFormat, 112u);
        EXPECT_EQ(std::memcmp(Block + 112, First.data() + (First[2] == 1 ? 0 : 1), 3), 0);
      }
    }
  }
}

// A picture in the MPEG container whose first bytes are no sequence header and no SPS, with no
// MPEG-4 configuration; and a configuration without a video object layer.
TEST(EssenceKinds, UnparsableCodedPicturesHaveNoType) {
  std::vector<uint8_t> Noise(1000, 0x11);
  EssenceMapping Mapping;
  EXPECT_EQ(MapEssence(Picture(MpegEs, 720, 576, 25), Element(Noise, 1000), &Mapping), S_FALSE);
  EssenceDescriptorFacts Facts = Picture(MpegEs, 720, 576, 25);
  Facts.HasMpeg4Config = true;
  Facts.Mpeg4Config = std::string("\x00\x00\x01\xB0\x01", 5);
  EXPECT_EQ(MapEssence(Facts, Element(StreamBytes("mpeg2_1080.m2v"), 1000), &Mapping), S_FALSE);
  // Any label with an MPEG-2 video descriptor reads the bytes.
  Facts = Picture("MXF-GC Generic Essence", 0, 0, 25);
  Facts.IsMpeg2VideoDescriptor = true;
  std::vector<uint8_t> Mpeg2 = StreamBytes("mpeg2_1080.m2v");
  EXPECT_EQ(MapEssence(Facts, Element(Mpeg2, Mpeg2.size()), &Mapping), S_OK);
  EXPECT_EQ(Mapping.Kind, EssenceKind::Mpeg2Video);
}

} // namespace
