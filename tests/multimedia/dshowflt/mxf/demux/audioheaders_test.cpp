// AC-3 and MPEG audio frame headers: the edge cases on hand-made headers, then every frame of
// real streams against ffprobe.
#include "audioheaders.h"
#include "streamfixture.h"

#include <gtest/gtest.h>

#include <cstring>

using qmtest::BitWriter;

namespace {

// syncinfo and bsi up to lfeon; the optional fields only where acmod has them.
std::vector<uint8_t> Ac3Header(uint32_t Fscod, uint32_t Frmsizecod, uint32_t Bsid, uint32_t Acmod, uint32_t Lfeon,
                               uint32_t Dsurmod = 0) {
  // The fixed fields take 51 bits and lfeon one more, so even acmod 7 with both mix levels ends at
  // 56 bits. The resize then brings each header to 8 bytes, the length the parser accepts where
  // the "7 bytes" row expects a refusal.
  BitWriter W;
  W.U(16, 0x0B77).U(16, 0x1234).U(2, Fscod).U(6, Frmsizecod).U(5, Bsid).U(3, 0).U(3, Acmod);
  // Centre mix level, present when acmod has a centre channel beside others (3, 5, 7). It is
  // written as 1 and the surround level as 2, so a parser that swapped the two fields would fail
  // the 3/2 row.
  if ((Acmod & 1) != 0 && Acmod != 1) W.U(2, 1);
  if ((Acmod & 4) != 0) W.U(2, 2);
  if (Acmod == 2) W.U(2, Dsurmod);
  W.U(1, Lfeon);
  std::vector<uint8_t> Bytes = W.Bytes();
  Bytes.resize(8, 0);
  return Bytes;
}

// Expected values from ATSC A/52 tables 5.8 (acmod) and 5.18 (frame sizes).
TEST(AC3FrameHeader, EdgeCases) {
  // One header and the fields expected from it. Sizes are whole 16-bit words: 32000 bit/s x 1536 /
  // 44100 / 16 is 69.66, so code 0 gives 69 words (138 bytes) and code 1 gives 70 (140 bytes). For
  // bsid 9 to 11 the rows expect SampleRate shifted right by bsid - 8, with BitRate and FrameBytes
  // still those of the unshifted rate.
  struct Row {
    const char *What;
    std::vector<uint8_t> Bytes;
    bool Ok;
    uint32_t Channels, SampleRate, BitRate, FrameBytes, Cmix, Surmix, Dsur;
  } Rows[] = {
      {"3/2 with LFE: 6 channels", Ac3Header(0, 28, 8, 7, 1), true, 6, 48000, 384000, 1536, 1, 2, 0},
      {"44.1 kHz, code 0: 138 bytes", Ac3Header(1, 0, 8, 2, 0), true, 2, 44100, 32000, 138, 0, 0, 0},
      {"44.1 kHz, code 1 has the extra word", Ac3Header(1, 1, 8, 2, 0), true, 2, 44100, 32000, 140, 0, 0, 0},
      {"32 kHz, last code", Ac3Header(2, 37, 8, 0, 0), true, 2, 32000, 640000, 3840, 0, 0, 0},
      {"2/0 carries dsurmod", Ac3Header(0, 10, 8, 2, 0, 2), true, 2, 48000, 80000, 320, 0, 0, 2},
      {"1/0 has no mix levels", Ac3Header(0, 4, 8, 1, 1), true, 2, 48000, 48000, 192, 0, 0, 0},
      {"3/0 has a centre mix level only", Ac3Header(0, 4, 8, 3, 0), true, 3, 48000, 48000, 192, 1, 0, 0},
      {"2/1 has a surround mix level only", Ac3Header(0, 4, 8, 4, 0), true, 3, 48000, 48000, 192, 0, 2, 0},
      {"bsid 9 halves the rate", Ac3Header(0, 4, 9, 2, 0), true, 2, 24000, 48000, 192, 0, 0, 0},
      {"bsid 10 quarters it", Ac3Header(1, 4, 10, 2, 0), true, 2, 11025, 48000, 208, 0, 0, 0},
      {"bsid 11 divides by 8", Ac3Header(2, 4, 11, 2, 0), true, 2, 4000, 48000, 288, 0, 0, 0},
      {"bsid 12", Ac3Header(0, 4, 12, 2, 0), false, 0, 0, 0, 0, 0, 0, 0},
      {"fscod 3", Ac3Header(3, 4, 8, 2, 0), false, 0, 0, 0, 0, 0, 0, 0},
      {"frmsizecod 38", Ac3Header(0, 38, 8, 2, 0), false, 0, 0, 0, 0, 0, 0, 0},
      {"no sync word", {0x0B, 0x78, 0, 0, 0x04, 0x40, 0x40, 0}, false, 0, 0, 0, 0, 0, 0, 0},
      {"7 bytes", {0x0B, 0x77, 0, 0, 0x04, 0x40, 0x40}, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    AC3FrameInfo Info;
    // Filled with a pattern so that a field the parser leaves unwritten cannot pass for 0. The
    // rows without mix levels or dsurmod expect a written 0.
    std::memset(&Info, 0xEE, sizeof(Info));
    ASSERT_EQ(ParseAC3FrameHeader(R.Bytes.data(), R.Bytes.size(), &Info), R.Ok);
    // After a refused header nothing is asked of Info's contents.
    if (!R.Ok) continue;
    EXPECT_EQ(Info.Channels, R.Channels);
    EXPECT_EQ(Info.SampleRate, R.SampleRate);
    EXPECT_EQ(Info.BitRate, R.BitRate);
    EXPECT_EQ(Info.FrameBytes, R.FrameBytes);
    EXPECT_EQ(Info.cmixlev, R.Cmix);
    EXPECT_EQ(Info.surmixlev, R.Surmix);
    EXPECT_EQ(Info.dsurmod, R.Dsur);
    // Six blocks of 256 samples, whatever the rate or channel mode.
    EXPECT_EQ(Info.SamplesPerFrame, 1536u);
  }
}

std::vector<uint8_t> MpaHeader(uint32_t Version, uint32_t Layer, uint32_t BitRateIndex, uint32_t RateIndex,
                               uint32_t Padding, uint32_t Mode = 0, uint32_t Emphasis = 0, uint32_t Protection = 1) {
  // The widths add up to 32 bits, so the result is exactly the 4 bytes of a header.
  return BitWriter()
      .U(11, 0x7FF).U(2, Version).U(2, Layer).U(1, Protection)
      .U(4, BitRateIndex).U(2, RateIndex).U(1, Padding).U(1, 0)
      .U(2, Mode).U(2, 0).U(1, 1).U(1, 1).U(2, Emphasis)
      .Bytes();
}

// Expected values from ISO/IEC 11172-3 2.4.2.3 and 13818-3 2.4.2.3: bytes = 144 x rate / fs
// (72 x for MPEG-2/2.5 Layer III, 4 x 12 x for Layer I), truncated, plus the padding slot.
TEST(MpegAudioFrameHeader, EdgeCases) {
  struct Row {
    const char *What;
    std::vector<uint8_t> Bytes;
    bool Ok;
    // Bytes_ is the expected FrameBytes; Bytes above is the header given to the parser.
    uint32_t BitRate, SampleRate, Samples, Bytes_, NoPadding, Max, Channels;
  } Rows[] = {
      {"MPEG-1 II 128k 44.1k", MpaHeader(3, 2, 8, 0, 0), true, 128000, 44100, 1152, 417, 417, 418, 2},
      {"MPEG-1 II 128k 44.1k padded", MpaHeader(3, 2, 8, 0, 1), true, 128000, 44100, 1152, 418, 417, 418, 2},
      {"MPEG-2 III 64k 24k", MpaHeader(2, 1, 8, 1, 0), true, 64000, 24000, 576, 192, 192, 192, 2},
      {"MPEG-2 II 64k 24k is not half rate", MpaHeader(2, 2, 8, 1, 0), true, 64000, 24000, 1152, 384, 384, 384, 2},
      {"MPEG-1 I 448k 32k padded", MpaHeader(3, 3, 14, 2, 1), true, 448000, 32000, 384, 676, 672, 672, 2},
      {"MPEG-1 I 32k 44.1k", MpaHeader(3, 3, 1, 0, 0), true, 32000, 44100, 384, 32, 32, 36, 2},
      {"MPEG-2 I 256k 16k", MpaHeader(2, 3, 14, 2, 0), true, 256000, 16000, 384, 768, 768, 768, 2},
      {"MPEG-2.5 III 8k 8k mono", MpaHeader(0, 1, 1, 2, 0, 3), true, 8000, 8000, 576, 72, 72, 72, 1},
      {"MPEG-1 III 320k 48k, CRC", MpaHeader(3, 1, 14, 1, 0, 1, 1, 0), true, 320000, 48000, 1152, 960, 960, 960, 2},
      {"reserved version", MpaHeader(1, 2, 8, 0, 0), false, 0, 0, 0, 0, 0, 0, 0},
      {"reserved layer", MpaHeader(3, 0, 8, 0, 0), false, 0, 0, 0, 0, 0, 0, 0},
      {"reserved sample rate", MpaHeader(3, 2, 8, 3, 0), false, 0, 0, 0, 0, 0, 0, 0},
      {"bit-rate index 15", MpaHeader(3, 2, 15, 0, 0), false, 0, 0, 0, 0, 0, 0, 0},
      {"reserved emphasis", MpaHeader(3, 2, 8, 0, 0, 0, 2), false, 0, 0, 0, 0, 0, 0, 0},
      {"free format has no length", MpaHeader(3, 2, 0, 0, 1), false, 0, 0, 0, 0, 0, 0, 0},
      {"no sync", {0xFF, 0xDD, 0x80, 0x00}, false, 0, 0, 0, 0, 0, 0, 0},
      {"3 bytes", {0xFF, 0xFD, 0x80}, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    MpegAudioFrameInfo Info;
    ASSERT_EQ(ParseMpegAudioFrameHeader(R.Bytes.data(), R.Bytes.size(), &Info), R.Ok);
    // Info starts without values here, so it may be read only after a header that parsed.
    if (!R.Ok) continue;
    EXPECT_EQ(Info.BitRate, R.BitRate);
    EXPECT_EQ(Info.SampleRate, R.SampleRate);
    EXPECT_EQ(Info.SamplesPerFrame, R.Samples);
    EXPECT_EQ(Info.FrameBytes, R.Bytes_);
    EXPECT_EQ(Info.FrameBytesNoPadding, R.NoPadding);
    EXPECT_EQ(Info.FrameBytesMax, R.Max);
    EXPECT_EQ(Info.Channels, R.Channels);
  }
}

TEST(MpegAudioFrameHeader, FieldsInPlace) {
  const std::vector<uint8_t> Bytes = {0xFF, 0xFA, 0x93, 0x6D}; // MPEG-1 III with CRC, 128k 44.1k padded, joint stereo
  MpegAudioFrameInfo Info;
  ASSERT_TRUE(ParseMpegAudioFrameHeader(Bytes.data(), Bytes.size(), &Info));
  EXPECT_EQ(Info.VersionId, 3u);
  EXPECT_EQ(Info.LayerCode, 1u);
  EXPECT_EQ(Info.ProtectionBit, 0u);
  EXPECT_EQ(Info.BitRateIndex, 9u);
  EXPECT_EQ(Info.SampleRateIndex, 0u);
  EXPECT_EQ(Info.Padding, 1u);
  EXPECT_EQ(Info.PrivateBit, 1u);
  EXPECT_EQ(Info.Mode, 1u);
  EXPECT_EQ(Info.ModeExtension, 2u);
  EXPECT_EQ(Info.CopyProtectBit, 1u);
  EXPECT_EQ(Info.OriginalOrCopy, 1u);
  EXPECT_EQ(Info.Emphasis, 1u);
  EXPECT_EQ(Info.HalfRate, 0);
}

// Builds Count equal frames back to back, each as long as its own header says. Header must
// therefore be one that the parser accepts.
std::vector<uint8_t> Frames(const std::vector<uint8_t> &Header, int Count) {
  MpegAudioFrameInfo Info;
  EXPECT_TRUE(ParseMpegAudioFrameHeader(Header.data(), Header.size(), &Info));
  std::vector<uint8_t> Out;
  for (int i = 0; i < Count; i++) {
    // The filler 0x55 holds no sync pattern, so nothing in a frame's body can be taken for a
    // header.
    std::vector<uint8_t> Frame(Info.FrameBytes, 0x55);
    std::copy(Header.begin(), Header.end(), Frame.begin());
    Out.insert(Out.end(), Frame.begin(), Frame.end());
  }
  return Out;
}

TEST(CountMpegAudioFrames, WholeFramesOnly) {
  // Layer II at 128k and 44.1 kHz with padding: 418 bytes a frame, the number the partial-header
  // case below relies on.
  const std::vector<uint8_t> Header = MpaHeader(3, 2, 8, 0, 1);
  std::vector<uint8_t> Bytes = Frames(Header, 4);
  EXPECT_EQ(CountMpegAudioFrames(Bytes.data(), Bytes.size()), 4u);
  EXPECT_EQ(CountMpegAudioFrames(Bytes.data(), Bytes.size() - 1), 3u) << "a partial fourth frame";
  EXPECT_EQ(CountMpegAudioFrames(Bytes.data(), 3 * 418 + 3), 3u) << "three bytes of a fourth header";
  // The count does not search for a sync word; it starts at the first byte or not at all.
  EXPECT_EQ(CountMpegAudioFrames(Bytes.data() + 1, Bytes.size() - 1), 0u) << "not at a header";
  EXPECT_EQ(CountMpegAudioFrames(Bytes.data(), 0), 0u);

  // A free-format header, even with its padding slot, stops the count and never loops.
  std::vector<uint8_t> Free = Frames(Header, 2);
  // With a bit rate of 0 the length formula would leave just the padding slot, one byte, or
  // nothing without padding, so a count that trusted it would creep or stand still.
  const std::vector<uint8_t> FreeHeader = MpaHeader(3, 2, 0, 0, 1);
  Free.insert(Free.end(), FreeHeader.begin(), FreeHeader.end());
  // The bytes after the free-format header leave room for more, so it is the header that ends the
  // count and not the end of the data.
  Free.resize(Free.size() + 100, 0);
  EXPECT_EQ(CountMpegAudioFrames(Free.data(), Free.size()), 2u);
}

// Every packet ffprobe finds is one frame: its length, rate, channels, bit rate and samples.
void CheckStream(const char *FileName, bool Ac3) {
  SCOPED_TRACE(FileName);
  const qmtest::StreamFixture F = qmtest::LoadStream(FileName);
  ASSERT_FALSE(F.Packets.empty());
  // Skips the "1/" and keeps the denominator; the next check makes sure that the numerator is 1,
  // as the duration sum below assumes.
  const int64_t TimeBaseDen = std::strtoll(F.Field("time_base").c_str() + 2, nullptr, 10);
  ASSERT_EQ(F.Field("time_base").compare(0, 2, "1/"), 0);
  // Each header is read at ffprobe's position and not at the end of the previous frame, so one
  // wrong length does not spoil the checks after it.
  for (size_t i = 0; i < F.Packets.size(); i++) {
    SCOPED_TRACE(i);
    const uint8_t *At = F.PacketBytes(i);
    // What is left of the whole file, not of the packet, so the packet's size cannot leak into the
    // length the parser gives.
    const size_t Left = F.Bytes.size() - static_cast<size_t>(F.Packets[i].Pos);
    uint32_t FrameBytes, SampleRate, Channels, BitRate, Samples;
    if (Ac3) {
      AC3FrameInfo Info;
      ASSERT_TRUE(ParseAC3FrameHeader(At, Left, &Info));
      FrameBytes = Info.FrameBytes, SampleRate = Info.SampleRate, Channels = Info.Channels;
      BitRate = Info.BitRate, Samples = Info.SamplesPerFrame;
    } else {
      MpegAudioFrameInfo Info;
      ASSERT_TRUE(ParseMpegAudioFrameHeader(At, Left, &Info));
      FrameBytes = Info.FrameBytes, SampleRate = Info.SampleRate, Channels = Info.Channels;
      BitRate = Info.BitRate, Samples = Info.SamplesPerFrame;
      // Padding can only move a frame between these two sizes in the Layer II and III streams
      // listed below.
      EXPECT_LE(Info.FrameBytesNoPadding, FrameBytes);
      EXPECT_LE(FrameBytes, Info.FrameBytesMax);
    }
    EXPECT_EQ(FrameBytes, static_cast<uint32_t>(F.Packets[i].Size));
    // These are values of the whole stream, so a fixture must keep one sample rate, channel count
    // and bit rate from its first frame to its last.
    EXPECT_EQ(SampleRate, static_cast<uint32_t>(F.Number("sample_rate")));
    EXPECT_EQ(Channels, static_cast<uint32_t>(F.Number("channels")));
    EXPECT_EQ(BitRate, static_cast<uint32_t>(F.Number("bit_rate")));
    // The packet's duration in the stream's time base (rounded to a tick), in samples.
    EXPECT_NEAR(static_cast<double>(Samples) * TimeBaseDen / SampleRate, static_cast<double>(F.Packets[i].Duration), 1.0);
  }
  if (!Ac3) {
    // Here the lengths are chained from byte 0, so the file has to start with a frame and have
    // nothing between frames.
    EXPECT_EQ(CountMpegAudioFrames(F.Bytes.data(), F.Bytes.size()), F.Packets.size());
  }
}

TEST(AudioStreams, MpegAudioFramesAgreeWithFfprobe) {
  for (const char *Name : {"mp2_48k_384.mp2", "mp2_44k_128.mp2", "mp2_32k_mono.mp2", "mp2_24k_lsf.mp2",
                           "mp2_22k_lsf.mp2", "mp2_16k_lsf.mp2", "mp2_crc_44k.mp2", "mp2_crc_48k_dual.mp2",
                           "mp3_44k_128.mp3", "mp3_48k_320.mp3", "mp3_32k_mono.mp3", "mp3_24k_lsf.mp3",
                           "mp3_22k_lsf.mp3", "mp3_16k_lsf.mp3", "mp3_12k_mpeg25.mp3", "mp3_11k_mpeg25.mp3",
                           "mp3_8k_mpeg25.mp3"})
    CheckStream(Name, false);
}

TEST(AudioStreams, Ac3FramesAgreeWithFfprobe) {
  // The 44.1 kHz streams matter most for the length: at that rate the two size codes of one bit
  // rate differ by a word, while at 48 and 32 kHz they give the same size.
  for (const char *Name : {"ac3_48k_mono.ac3", "ac3_48k_stereo_dsur.ac3", "ac3_48k_51.ac3", "ac3_44k_stereo.ac3",
                           "ac3_44k_30.ac3", "ac3_32k_quad.ac3", "ac3_32k_21.ac3", "ac3_44k_41.ac3",
                           "ac3_48k_50side.ac3"})
    CheckStream(Name, true);
}

// The flags the encoders were asked for (make_streams.sh) are where the header says.
TEST(AudioStreams, HeaderFlagsOfTheEncoders) {
  MpegAudioFrameInfo Info;
  qmtest::StreamFixture Crc = qmtest::LoadStream("mp2_crc_44k.mp2");
  // The parser gets the start of the file, so this looks at the first frame's header alone.
  ASSERT_TRUE(ParseMpegAudioFrameHeader(Crc.Bytes.data(), Crc.Bytes.size(), &Info));
  // A protection bit of 0 means that a CRC follows the header; the plain stream below must show 1.
  EXPECT_EQ(Info.ProtectionBit, 0u);
  EXPECT_EQ(Info.CopyProtectBit, 1u);
  EXPECT_EQ(Info.OriginalOrCopy, 1u);
  qmtest::StreamFixture Dual = qmtest::LoadStream("mp2_crc_48k_dual.mp2");
  ASSERT_TRUE(ParseMpegAudioFrameHeader(Dual.Bytes.data(), Dual.Bytes.size(), &Info));
  EXPECT_EQ(Info.Mode, 2u);
  // Dual channel counts as two channels; mode 3, single channel, is the one that gives 1.
  EXPECT_EQ(Info.Channels, 2u);
  qmtest::StreamFixture Plain = qmtest::LoadStream("mp2_44k_128.mp2");
  ASSERT_TRUE(ParseMpegAudioFrameHeader(Plain.Bytes.data(), Plain.Bytes.size(), &Info));
  EXPECT_EQ(Info.ProtectionBit, 1u);

  AC3FrameInfo Ac3;
  qmtest::StreamFixture Surround = qmtest::LoadStream("ac3_48k_stereo_dsur.ac3");
  ASSERT_TRUE(ParseAC3FrameHeader(Surround.Bytes.data(), Surround.Bytes.size(), &Ac3));
  EXPECT_EQ(Ac3.acmod, 2u);
  EXPECT_EQ(Ac3.dsurmod, 2u);
  qmtest::StreamFixture Lfe = qmtest::LoadStream("ac3_48k_51.ac3");
  ASSERT_TRUE(ParseAC3FrameHeader(Lfe.Bytes.data(), Lfe.Bytes.size(), &Ac3));
  // Code 7 is 3/2, five full channels, and lfeon adds the sixth.
  EXPECT_EQ(Ac3.acmod, 7u);
  EXPECT_EQ(Ac3.lfeon, 1u);
}

} // namespace
