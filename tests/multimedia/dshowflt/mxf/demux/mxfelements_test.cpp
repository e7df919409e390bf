// The parsers on the essence elements of real MXF files made by ffmpeg, as the media-type mapping
// and sample production meet them: each element's value found from ffprobe's packet position
// (the element's key) and the BER length after the key. Frame-wrapped files only: in a clip-wrapped
// one ffprobe's positions are inside the one element.
#include "fixtures.h"
#include "videoheaders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Value points into the file's bytes, so that vector must outlive the elements. Key is ffprobe's
// key-frame flag, not the KLV key.
struct Element {
  const uint8_t *Value;
  size_t Size;
  bool Key;
};

// The picture elements (ffprobe's stream 0) of Base.mxf.
std::vector<Element> PictureElements(const std::vector<uint8_t> &File, const std::string &Base) {
  std::vector<Element> Out;
  for (const qmtest::FfprobePacket &P : qmtest::ReadFfprobePackets(Base)) {
    if (P.Stream != 0) continue;
    // Skips the 16-byte key to reach the length. For a packet at 1000 with length bytes 83 xx xx
    // xx, At is 1016, LengthBytes 3 and the value starts at 1020.
    size_t At = static_cast<size_t>(P.Pos) + 16;
    // EXPECT rather than ASSERT, which can only be used in functions that return void.
    EXPECT_LT(At, File.size());
    size_t Length = File[At];
    size_t LengthBytes = 0;
    if (Length >= 0x80) {
      LengthBytes = Length & 0x7F;
      Length = 0;
      for (size_t i = 1; i <= LengthBytes; i++) Length = Length << 8 | File[At + i];
    }
    const size_t Value = At + 1 + LengthBytes;
    EXPECT_EQ(Length, static_cast<size_t>(P.Size)) << "ffprobe's size is the value length";
    EXPECT_LE(Value + Length, File.size());
    Out.push_back({File.data() + Value, Length, P.Key()});
  }
  return Out;
}

// A name that ffprobe did not print gives an empty string, so the comparison fails and shows it
// instead of throwing.
std::string Field(const std::map<std::string, std::string> &View, const std::string &Name) {
  auto It = View.find("streams.stream.0." + Name);
  return It == View.end() ? std::string() : It->second;
}

// "30000/1001" gives about 29.97 and "16:9" about 1.78. Text must hold a separator: without one,
// npos + 1 wraps to 0 and the number is divided by itself.
double Ratio(const std::string &Text) {
  return std::strtod(Text.c_str(), nullptr) / std::strtod(Text.c_str() + Text.find_first_of("/:") + 1, nullptr);
}

TEST(MxfElements, Mpeg2SequenceHeadersAgreeWithFfprobe) {
  for (const char *Base : {"mpeg2_longgop_pcm", "mpeg2_intra", "mpeg2_interlaced", "d10_aes3"}) {
    SCOPED_TRACE(Base);
    const std::vector<uint8_t> File = qmtest::ReadFixtureBytes(std::string(Base) + ".mxf");
    const auto View = qmtest::ReadFlatView(std::string(Base) + ".streams.txt");
    const std::vector<Element> Elements = PictureElements(File, Base);
    ASSERT_FALSE(Elements.empty());
    MpegVideoSequence S;
    ASSERT_TRUE(ParseMpegVideoSequenceHeader(Elements[0].Value, Elements[0].Size, &S));
    EXPECT_TRUE(S.IsMpeg2);
    EXPECT_EQ(std::to_string(S.Width), Field(View, "width"));
    EXPECT_EQ(std::to_string(S.Height), Field(View, "height"));
    EXPECT_EQ(std::to_string(S.AspectX) + ":" + std::to_string(S.AspectY), Field(View, "display_aspect_ratio"));
    // The period is in units of 100 ns, cut to a whole number: 25/1 gives 400000, and 30000/1001
    // would give 333666.
    EXPECT_EQ(S.FramePeriod, static_cast<uint32_t>(1e7 / Ratio(Field(View, "r_frame_rate"))));
    EXPECT_LE(S.HeaderBytes, Elements[0].Size);
  }
}

TEST(MxfElements, H264ParameterSetsAndKeyFramesAgreeWithFfprobe) {
  const std::vector<uint8_t> File = qmtest::ReadFixtureBytes("h264.mxf");
  const auto View = qmtest::ReadFlatView("h264.streams.txt");
  const std::vector<Element> Elements = PictureElements(File, "h264");
  ASSERT_FALSE(Elements.empty());
  PictureInfo Info;
  const uint8_t *Begin = nullptr;
  uint32_t Count = 0;
  ASSERT_TRUE(ParseH264SPS(&Info, Elements[0].Value, Elements[0].Size, &Begin, &Count));
  EXPECT_EQ(Field(View, "profile"), "High");
  // 100 is the profile number that H.264 gives to High, the name ffprobe prints.
  EXPECT_EQ(Info.Profile, 100);
  EXPECT_EQ(std::to_string(Info.Level), Field(View, "level"));
  EXPECT_EQ(std::to_string(Info.Width), Field(View, "width"));
  EXPECT_EQ(std::to_string(Info.Height), Field(View, "height"));
  EXPECT_NEAR(Info.FrameRate, Ratio(Field(View, "r_frame_rate")), 0.001);
  // The parameter sets are handed back as a range within the element, not as a copy, so both ends
  // must lie inside it.
  EXPECT_GE(Begin, Elements[0].Value);
  EXPECT_LE(Begin + Count, Elements[0].Value + Elements[0].Size);
  for (size_t i = 0; i < Elements.size(); i++) {
    SCOPED_TRACE(i);
    // Compared for each element, so a frame that ffprobe does not flag must be refused as well as
    // a flagged one accepted.
    EXPECT_EQ(IsH264KeyFrame(Elements[i].Value, Elements[i].Size), Elements[i].Key);
  }
}

} // namespace
