// The facts a sound pin plays and seeks by (its mapping's, kept on the pin), against ffprobe's
// view of the same stream: channels, rate and bits as ffprobe reports them, D-10's as its
// conversion delivers them (the first two channels, 16 bits), and the sample frames that the
// delivered and the stored bytes hold against ffprobe's packet durations.
#include "openpin.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using namespace qmtest;

class SoundFacts : public PinTest {};

struct SoundRow {
  const char *Fixture;
  int Stream;
  EssenceKind Kind;
};

TEST_F(SoundFacts, EachSoundPinAsFfprobeSeesIt) {
  const SoundRow Rows[] = {
      {"mpeg2_longgop_pcm", 1, EssenceKind::AesBwfPcm},
      {"mpeg2_intra", 1, EssenceKind::AesBwfPcm},
      {"mpeg2_interlaced", 1, EssenceKind::AesBwfPcm},
      {"dv25", 1, EssenceKind::AesBwfPcm},
      {"dv50", 1, EssenceKind::AesBwfPcm},
      {"j2k_1080", 1, EssenceKind::AesBwfPcm},
      {"h264", 1, EssenceKind::AesBwfPcm},
      // Clip-wrapped: one element holds the whole track.
      {"opatom_pcm", 0, EssenceKind::AesBwfPcm},
      // 24 bits stored, 16 delivered.
      {"pcm24", 1, EssenceKind::AesBwfPcm},
      {"gst_bwf", 0, EssenceKind::AesBwfPcm},
      // ffprobe sees every channel (4 and 8), we deliver the first two.
      {"d10_aes3", 1, EssenceKind::D10Aes3},
      {"d10_8ch", 1, EssenceKind::D10Aes3},
      // Coded sound: ffprobe calls the MP3 track "mp2"; A-law is 8 bits, not linear.
      {"gst_h264_mp2", 1, EssenceKind::MpegAudio},
      {"gst_mpeg4_mp3", 1, EssenceKind::Mp3},
      {"gst_mpeg2_ac3", 1, EssenceKind::AC3},
      // Its descriptor's QuantizationBits is 0: A-law's 8 bits, as ffprobe takes them.
      {"gst_j2k_alaw", 1, EssenceKind::ALaw},
  };
  for (const SoundRow &R : Rows) {
    SCOPED_TRACE(R.Fixture);
    ConnectedCore Opened;
    CQMMxfDmxOutputPin *Pin = OpenPin(R.Fixture, R.Kind, Opened);
    ASSERT_NE(Pin, nullptr);
    const std::map<std::string, std::string> View = ReadFlatView(std::string(R.Fixture) + ".streams.txt");
    auto Get = [&](const char *Key) {
      auto It = View.find("streams.stream." + std::to_string(R.Stream) + "." + Key);
      return It == View.end() ? std::string() : It->second;
    };
    ASSERT_EQ(Get("codec_type"), "audio");
    const std::string Codec = Get("codec_name");
    const long Channels = std::stol(Get("channels")), Rate = std::stol(Get("sample_rate"));
    const long Bits = std::stol(Get("bits_per_sample")), BitRate = std::stol(Get("bit_rate"));
    const bool D10 = R.Kind == EssenceKind::D10Aes3;
    const PlayFacts &Facts = Pin->PinFacts;

    // Linear PCM is what ffprobe decodes as pcm_s*; A-law and the coded kinds are not.
    const bool Pcm = Codec.compare(0, 5, "pcm_s") == 0;
    EXPECT_EQ(Facts.IsPcm, Pcm);
    EXPECT_EQ(Facts.Clock, FindEssenceKind(R.Kind)->Clock);
    EXPECT_EQ(Facts.Clock == SampleClock::PcmBytes, Pcm);
    EXPECT_EQ(static_cast<long>(Facts.SamplesPerSecond), Rate);
    EXPECT_EQ(static_cast<long>(Facts.Channels), D10 ? std::min(Channels, 2L) : Channels);
    EXPECT_EQ(static_cast<long>(Facts.BitsPerSample), Pcm ? std::min(Bits, 16L) : Bits);
    EXPECT_EQ(Facts.FrameBytes, Facts.Channels * Facts.BitsPerSample / 8);
    const bool StoredFrames = Pcm && !D10;
    EXPECT_EQ(Facts.StoredFrameBytes, StoredFrames ? static_cast<uint64_t>(Channels * ((Bits + 7) / 8)) : 0u);
    // ffprobe's bit rate is that of the coded stream, of the stored PCM samples, and of D-10's
    // every channel at 16 bits.
    if (!Pcm) {
      EXPECT_EQ(static_cast<long>(Facts.BytesPerSecond) * 8, BitRate);
      continue;
    }
    EXPECT_EQ(Facts.BytesPerSecond, Facts.SamplesPerSecond * Facts.FrameBytes);
    if (StoredFrames) {
      EXPECT_EQ(static_cast<long>(Facts.StoredFrameBytes) * 8 * Rate, BitRate);
    } else {
      EXPECT_EQ(static_cast<long>(Facts.BytesPerSecond) * 8 * Channels, BitRate * static_cast<long>(Facts.Channels));
    }

    // The sample frames of ffprobe's packets, in stored bytes and in what we deliver.
    int64_t Frames = 0, StoredBytes = 0;
    for (const FfprobePacket &Packet : StreamPackets(R.Fixture, R.Stream)) {
      Frames += Packet.Duration;
      StoredBytes += Packet.Size;
    }
    ASSERT_EQ(Get("time_base"), "1/" + std::to_string(Rate));
    if (StoredFrames) {
      EXPECT_EQ(static_cast<uint64_t>(StoredBytes), Frames * Facts.StoredFrameBytes);
    }
    Drained Out;
    Drain(*Opened.Core, Pin, Out);
    ASSERT_EQ(Out.Result, S_OK);
    const std::vector<RecordedSample> &Samples = Out.Stream.Samples();
    ASSERT_FALSE(Samples.empty());
    uint64_t Delivered = 0;
    for (const RecordedSample &Sample : Samples) Delivered += Sample.Size;
    EXPECT_EQ(Delivered, static_cast<uint64_t>(Frames) * Facts.FrameBytes);
    // Timed by the bytes per second: the samples span ffprobe's duration.
    const RecordedSample &First = Samples.front(), &Last = Samples.back();
    ASSERT_TRUE(First.HasTime && Last.HasTime && Last.HasDuration);
    EXPECT_EQ(Last.Time + Last.Duration - First.Time, Frames * 10000000 / Rate);
  }
}

} // namespace
