// Output pins of the real files: which tracks get a pin, and each pin's media type against
// ffprobe's view of the same stream.
#include "openpin.h"

#include "dictionary.h"
#include "fixtures.h"
#include "qmmediaguids.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace qmtest;

class OutputPins : public WithBuiltInDictionary {};

// ffprobe's facts of stream Index from BaseName.streams.txt.
struct StreamView {
  std::map<std::string, std::string> View;
  std::string Index;
  std::string Get(const std::string &Key) const {
    auto It = View.find("streams.stream." + Index + "." + Key);
    return It == View.end() ? std::string() : It->second;
  }
  long Number(const std::string &Key) const { return std::stol(Get(Key)); }
};

StreamView Stream(const std::string &BaseName, int Index) {
  return StreamView{ReadFlatView(BaseName + ".streams.txt"), std::to_string(Index)};
}

const WAVEFORMATEX &WaveOf(const MediaTypeRecord &Type) {
  return *reinterpret_cast<const WAVEFORMATEX *>(Type.pbFormat);
}

// Which stream of ffprobe's view each pin is (the material package's track order, which is
// also ffmpeg's stream order), and the pin's kind. Streams without a row get no pin.
struct PinRow {
  const char *Fixture;
  int Stream;
  EssenceKind Kind;
};

// Every fixture's pins in track order, and the tracks that get none.
TEST_F(OutputPins, WhichTracksGetAPin) {
  typedef EssenceKind K;
  struct Row {
    const char *Fixture;
    std::vector<EssenceKind> Kinds;
  };
  const Row Rows[] = {
      {"mpeg2_longgop_pcm", {K::Mpeg2Video, K::AesBwfPcm}},
      {"mpeg2_intra", {K::Mpeg2Video, K::AesBwfPcm}},
      {"mpeg2_interlaced", {K::Mpeg2Video, K::AesBwfPcm}},
      {"pcm24", {K::Mpeg2Video, K::AesBwfPcm}},
      {"d10_aes3", {K::Mpeg2Video, K::D10Aes3}},
      {"d10_8ch", {K::Mpeg2Video, K::D10Aes3}},
      {"dv25", {K::DV, K::AesBwfPcm}},
      {"dv50", {K::DV, K::AesBwfPcm}},
      {"j2k_1080", {K::Jpeg2000, K::AesBwfPcm}},
      {"opatom_mpeg2", {K::Mpeg2Video}},
      {"opatom_pcm", {K::AesBwfPcm}},
      // ffmpeg's H.264: a CDCI descriptor in a container whose label the dictionary names only
      // as "MXF Generic Container": outside the mapping, no pin (its sound still has one).
      {"h264", {K::AesBwfPcm}},
      // GStreamer's files.
      {"gst_bwf", {K::AesBwfPcm}},
      {"gst_dv", {K::DV}},
      {"gst_h264_mp2", {K::H264, K::MpegAudio}},
      {"gst_j2k_alaw", {K::Jpeg2000, K::ALaw}},
      {"gst_mpeg1", {K::Mpeg1Video}},
      {"gst_mpeg2_ac3", {K::Mpeg2Video, K::AC3}},
      // Its MPEG-4 Visual descriptor has no decoder-configuration item, and the first element
      // starts with a visual object sequence (00 00 01 B0): neither a sequence header nor an
      // H.264 SPS, so no pin. ffprobe calls the MP3 track "mp2"; its frames are Layer III.
      {"gst_mpeg4_mp3", {K::Mp3}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    ConnectedCore Opened = ConnectFixture(R.Fixture);
    ASSERT_EQ(Opened.Result, S_OK);
    std::vector<EssenceKind> Kinds;
    for (CQMMxfDmxOutputPin *Pin : Opened.Core->OutputPins) Kinds.push_back(Pin->PinKind);
    EXPECT_EQ(Kinds, R.Kinds);
  }
}

TEST_F(OutputPins, SoundPinsMatchFfprobe) {
  const PinRow Rows[] = {
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm},
      {"mpeg2_intra", 1, EssenceKind::AesBwfPcm},
      {"opatom_pcm", 0, EssenceKind::AesBwfPcm},
      {"dv25", 1, EssenceKind::AesBwfPcm},
      {"dv50", 1, EssenceKind::AesBwfPcm},
      {"j2k_1080", 1, EssenceKind::AesBwfPcm},
      // 24-bit sound is delivered as its top 16 bits.
      {"pcm24", 1, EssenceKind::AesBwfPcm},
      // D-10 sound is delivered as its first two channels.
      {"d10_aes3", 1, EssenceKind::D10Aes3},
      {"d10_8ch", 1, EssenceKind::D10Aes3},
  };
  for (const PinRow &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Found = OpenPin(R.Fixture, R.Kind, Opened);
    ASSERT_NE(Found, nullptr);
    MediaTypeRecord Type;
    ASSERT_EQ(Found->GetMediaType(0, &Type), S_OK);
    const StreamView View = Stream(R.Fixture, R.Stream);
    ASSERT_EQ(View.Get("codec_type"), "audio");
    EXPECT_TRUE(Type.majortype == MEDIATYPE_Audio);
    EXPECT_TRUE(Type.subtype == MEDIASUBTYPE_PCM);
    ASSERT_EQ(Type.cbFormat, 18u);
    const WAVEFORMATEX &Wave = WaveOf(Type);
    EXPECT_EQ(Wave.nSamplesPerSec, static_cast<DWORD>(View.Number("sample_rate")));
    const long Channels = View.Number("channels"), Bits = View.Number("bits_per_sample");
    EXPECT_EQ(Wave.nChannels, R.Kind == EssenceKind::D10Aes3 && Channels > 2 ? 2 : Channels);
    EXPECT_EQ(Wave.wBitsPerSample, Bits > 16 ? 16 : Bits);
    EXPECT_EQ(Wave.nBlockAlign, Wave.nChannels * Wave.wBitsPerSample / 8);
    EXPECT_EQ(Wave.nAvgBytesPerSec, Wave.nSamplesPerSec * Wave.nBlockAlign);
    if (R.Kind != EssenceKind::D10Aes3) {
      // ffprobe's bit rate is that of the stored samples.
      EXPECT_EQ(static_cast<long>(Found->StoredBits), Bits);
      EXPECT_EQ(static_cast<long>(Found->StoredBits) * Channels * View.Number("sample_rate"),
                View.Number("bit_rate"));
    }
    EXPECT_EQ(Found->EditUnitDuration, 0);
    EXPECT_GT(Found->PinTrack->BufferSize, 0);
  }
}

// The picture size and display aspect, as "W:H" of ffprobe.
std::string AspectText(DWORD X, DWORD Y) {
  DWORD A = X, B = Y;
  while (B) {
    DWORD T = A % B;
    A = B;
    B = T;
  }
  return A ? std::to_string(X / A) + ":" + std::to_string(Y / A) : "0:0";
}

TEST_F(OutputPins, CodedVideoPinsMatchFfprobe) {
  const PinRow Rows[] = {
      {"mpeg2_longgop_pcm", 0, EssenceKind::Mpeg2Video}, {"mpeg2_intra", 0, EssenceKind::Mpeg2Video},
      {"mpeg2_interlaced", 0, EssenceKind::Mpeg2Video},  {"opatom_mpeg2", 0, EssenceKind::Mpeg2Video},
      {"pcm24", 0, EssenceKind::Mpeg2Video},             {"d10_aes3", 0, EssenceKind::Mpeg2Video},
      {"d10_8ch", 0, EssenceKind::Mpeg2Video},
  };
  for (const PinRow &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, R.Kind, Opened);
    ASSERT_NE(Pin, nullptr);
    const StreamView View = Stream(R.Fixture, R.Stream);
    EXPECT_EQ(View.Get("codec_name"), "mpeg2video");
    const AM_MEDIA_TYPE &Type = Pin->PinMediaType;
    EXPECT_TRUE(Type.majortype == MEDIATYPE_Video);
    EXPECT_EQ(Type.bTemporalCompression, 1);
    // Both headers begin with a VIDEOINFOHEADER2 here.
    ASSERT_GE(Type.cbFormat, sizeof(VIDEOINFOHEADER2));
    const VIDEOINFOHEADER2 &Video = *reinterpret_cast<const VIDEOINFOHEADER2 *>(Type.pbFormat);
    EXPECT_EQ(Video.bmiHeader.biWidth, View.Number("width"));
    EXPECT_EQ(Video.bmiHeader.biHeight, View.Number("height"));
    EXPECT_EQ(AspectText(Video.dwPictAspectRatioX, Video.dwPictAspectRatioY), View.Get("display_aspect_ratio"));
    EXPECT_EQ(View.Get("r_frame_rate"), "25/1");
    EXPECT_EQ(Video.AvgTimePerFrame, 400000);
    EXPECT_EQ(Pin->EditUnitDuration, 400000);
    if (View.Get("bit_rate") != "N/A") {
      EXPECT_EQ(static_cast<long>(Video.dwBitRate), View.Number("bit_rate"));
    }
  }
}

TEST_F(OutputPins, CodedSoundPinsMatchFfprobe) {
  struct Row {
    const char *Fixture;
    int Stream;
    EssenceKind Kind;
    DWORD BlockAlign; // the frame without padding: 144 x bit rate / sample rate, AC-3 by its table
  };
  const Row Rows[] = {
      {"gst_h264_mp2", 1, EssenceKind::MpegAudio, 576},
      {"gst_mpeg4_mp3", 1, EssenceKind::Mp3, 384},
      {"gst_mpeg2_ac3", 1, EssenceKind::AC3, 1536},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, R.Kind, Opened);
    ASSERT_NE(Pin, nullptr);
    const StreamView View = Stream(R.Fixture, R.Stream);
    const WAVEFORMATEX &Wave = WaveOf(Pin->PinMediaType);
    EXPECT_EQ(Wave.nSamplesPerSec, static_cast<DWORD>(View.Number("sample_rate")));
    EXPECT_EQ(Wave.nChannels, View.Number("channels"));
    EXPECT_EQ(static_cast<long>(Wave.nAvgBytesPerSec) * 8, View.Number("bit_rate"));
    EXPECT_EQ(Wave.nBlockAlign, R.BlockAlign);
    // Every packet is one frame of this length.
    for (const FfprobePacket &Packet : StreamPackets(R.Fixture, R.Stream)) EXPECT_EQ(Packet.Size, R.BlockAlign);
  }
}

TEST_F(OutputPins, Jpeg2000PinMatchesFfprobe) {
  ConnectedCore Opened;
  CQMMxfDmxOutputPin *Pin = OpenPin("j2k_1080", EssenceKind::Jpeg2000, Opened);
  ASSERT_NE(Pin, nullptr);
  const StreamView View = Stream("j2k_1080", 0);
  EXPECT_EQ(View.Get("codec_name"), "jpeg2000");
  const AM_MEDIA_TYPE &Type = Pin->PinMediaType;
  EXPECT_TRUE(Type.majortype == MEDIATYPE_Video);
  EXPECT_TRUE(Type.subtype == QMSUBTYPE_QJ2K);
  ASSERT_EQ(Type.cbFormat, sizeof(VIDEOINFOHEADER));
  const VIDEOINFOHEADER &Video = *reinterpret_cast<const VIDEOINFOHEADER *>(Type.pbFormat);
  // The size is the descriptor's stored size: ffmpeg stores the 1080 lines that ffprobe reads
  // from the codestream as 1088 (a multiple of 16).
  EXPECT_EQ(Video.bmiHeader.biWidth, View.Number("width"));
  EXPECT_EQ(Video.bmiHeader.biHeight, 1088);
  EXPECT_EQ(View.Number("height"), 1080);
  EXPECT_EQ(View.Get("r_frame_rate"), "25/1");
  EXPECT_EQ(Video.AvgTimePerFrame, 400000);
  EXPECT_EQ(Pin->EditUnitDuration, 400000);
  EXPECT_EQ(Pin->PinTrack->BufferSize, 1920 * 1088 * 4);
}

TEST_F(OutputPins, DVPinsMatchFfprobe) {
  struct Row {
    const char *Fixture;
    int64_t FrameBytes; // the largest frame: DV25 and DV50 of 625/50
  };
  const Row Rows[] = {{"dv25", 144000}, {"dv50", 288000}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, EssenceKind::DV, Opened);
    ASSERT_NE(Pin, nullptr);
    const StreamView View = Stream(R.Fixture, 0);
    EXPECT_EQ(View.Get("codec_name"), "dvvideo");
    EXPECT_TRUE(Pin->PinMediaType.majortype == MEDIATYPE_Interleaved);
    EXPECT_TRUE(Pin->PinMediaType.subtype == MEDIASUBTYPE_dvsd);
    EXPECT_TRUE(Pin->PinMediaType.formattype == FORMAT_DvInfo);
    EXPECT_EQ(View.Get("r_frame_rate"), "25/1");
    EXPECT_EQ(Pin->EditUnitDuration, 400000);
    EXPECT_EQ(Pin->PinTrack->BufferSize, R.FrameBytes);
    std::vector<FfprobePacket> Packets = ReadFfprobePackets(R.Fixture);
    ASSERT_FALSE(Packets.empty());
    EXPECT_EQ(Packets[0].Size, R.FrameBytes);
  }
}

TEST_F(OutputPins, MediaTypeQueries) {
  ConnectedCore Opened = ConnectFixture("dv25");
  ASSERT_EQ(Opened.Result, S_OK);
  ASSERT_FALSE(Opened.Core->OutputPins.empty());
  CQMMxfDmxOutputPin *Pin = Opened.Core->OutputPins[0];
  MediaTypeRecord Type;
  EXPECT_EQ(Pin->GetMediaType(-1, &Type), E_INVALIDARG);
  EXPECT_EQ(Pin->GetMediaType(1, &Type), MF_E_NO_MORE_TYPES);
  ASSERT_EQ(Pin->GetMediaType(0, &Type), S_OK);
  // The copy owns its own block.
  ASSERT_EQ(Type.cbFormat, Pin->PinMediaType.cbFormat);
  EXPECT_NE(Type.pbFormat, Pin->PinMediaType.pbFormat);
  EXPECT_EQ(std::memcmp(Type.pbFormat, Pin->PinMediaType.pbFormat, Type.cbFormat), 0);
  EXPECT_EQ(Pin->CheckMediaType(&Type), S_OK);
  Type.formattype = FORMAT_VideoInfo;
  EXPECT_EQ(Pin->CheckMediaType(&Type), S_FALSE);
  Type.formattype = Pin->PinMediaType.formattype;
  Type.subtype = MEDIASUBTYPE_PCM;
  EXPECT_EQ(Pin->CheckMediaType(&Type), S_FALSE);
  Type.subtype = Pin->PinMediaType.subtype;
  Type.majortype = MEDIATYPE_Video;
  EXPECT_EQ(Pin->CheckMediaType(&Type), S_FALSE);
}

} // namespace
