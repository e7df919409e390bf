// Output pins of the real files: which tracks get a pin, and each pin's media type against
// ffprobe's view of the same stream.
#include "opencore.h"
#include "outputpin.h"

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

// The pin of a kind in an opened core; null when none has it.
CQMMxfDmxOutputPin *PinOfKind(const ConnectedCore &Opened, EssenceKind Kind) {
  for (CQMMxfDmxOutputPin *Pin : Opened.Core->OutputPins)
    if (Pin->PinKind == Kind) return Pin;
  return nullptr;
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
    ConnectedCore Opened = ConnectFixture(R.Fixture);
    ASSERT_EQ(Opened.Result, S_OK);
    CQMMxfDmxOutputPin *Found = PinOfKind(Opened, R.Kind);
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

TEST_F(OutputPins, Jpeg2000PinMatchesFfprobe) {
  ConnectedCore Opened = ConnectFixture("j2k_1080");
  ASSERT_EQ(Opened.Result, S_OK);
  CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, EssenceKind::Jpeg2000);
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
    ConnectedCore Opened = ConnectFixture(R.Fixture);
    ASSERT_EQ(Opened.Result, S_OK);
    CQMMxfDmxOutputPin *Pin = PinOfKind(Opened, EssenceKind::DV);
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
