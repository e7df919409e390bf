// The H.264 parameter-set library and the element scans over it: the bit reader, emulation
// prevention, the SPS edge cases on hand-made parameter sets, then libx264 streams against ffprobe.
#include "h264/h264bitstream.h"
#include "h264/h264decoder.h"
#include "bytes.h"
#include "streamfixture.h"
#include "videoheaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using qmtest::BitWriter;

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes &P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

// The stream only points into Data, so the vector has to outlive it and must not be resized while
// it is read. Reading starts at bit 0, and the size is given in bytes.
Bitstream Over(Bytes &Data) { return Bitstream{Data.data(), static_cast<int32_t>(Data.size()), 0}; }

TEST(H264Bitstream, ExpGolombCodes) {
  // ITU-T H.264 table 9-2 and 9-3: code words and their ue/se values.
  Bytes Data = BitWriter().U(1, 1).U(3, 2).U(3, 3).U(5, 4).U(7, 8).U(5, 5).Bytes();
  // The code words are 1, 010, 011, 00100, 0001000 and 00101, that is 1 + 3 + 3 + 5 + 7 + 5 = 24
  // bits, which is the position expected after the last read. Signed values come from the unsigned
  // k: odd k gives (k + 1) / 2, even k gives -k / 2.
  Bitstream S = Over(Data);
  EXPECT_EQ(ReadUE(&S), 0u);
  EXPECT_EQ(ReadUE(&S), 1u);
  EXPECT_EQ(ReadUE(&S), 2u);
  EXPECT_EQ(ReadSE(&S), 2) << "k = 3";
  EXPECT_EQ(ReadSE(&S), 4) << "k = 7";
  EXPECT_EQ(ReadSE(&S), -2) << "k = 4";
  EXPECT_EQ(S.BitPosition, 24);

  // The largest code: 31 zeros, a one, 31 ones; 32 zeros is no code at all.
  Bytes Max = BitWriter().U(31, 0).U(1, 1).U(31, 0x7FFFFFFF).U(1, 1).Bytes();
  Bitstream M = Over(Max);
  // 31 leading zeros give 2^31 - 1 plus the 31-bit suffix 2^31 - 1, which is 2^32 - 2.
  EXPECT_EQ(ReadUE(&M), 0xFFFFFFFEu);
  Bytes TooLong = BitWriter().U(32, 0).U(1, 1).U(32, 0).U(7, 0x7F).Bytes();
  // The buffer has 72 bits and a code with 32 leading zeros would take 65, so it is the prefix
  // length that makes this read fail, not the end of the data.
  Bitstream T = Over(TooLong);
  EXPECT_EQ(ReadUE(&T), 0u);
  // ReadUE returns 0 both for the code word 1 and for a failure. Only the position tells them
  // apart: a failed read leaves it where it was.
  EXPECT_EQ(T.BitPosition, 0);
  int32_t Z = 0;
  uint32_t Info = 0;
  // k is even, so the value is -(2^32 - 2) / 2 = -(2^31 - 1), one above the lowest int32_t.
  EXPECT_EQ(MapSignedExpGolomb(31, 0x7FFFFFFF), INT32_MIN + 1) << "k = 2^32 - 2";
  // The lower-level reader has a result of its own for failure, -1, where ReadUE gives 0.
  EXPECT_EQ(ReadExpGolombCode(TooLong.data(), 0, static_cast<int32_t>(TooLong.size()), &Z, &Info), -1);
}

TEST(H264Bitstream, ReadsPastTheEndFailInPlace) {
  Bytes Data = {0xA5, 0x0F};
  Bitstream S = Over(Data);
  // 12 of the 16 bits are used here. The 5-bit read that follows finds 4 left and must neither
  // return a part of them nor move, or the 4-bit read after it would not get the 0xF.
  EXPECT_EQ(ReadU(&S, 12), 0xA50u);
  EXPECT_EQ(ReadU(&S, 5), 0u) << "needs a third byte";
  EXPECT_EQ(S.BitPosition, 12);
  EXPECT_EQ(ReadU(&S, 4), 0xFu);
  EXPECT_TRUE(AtEnd(&S));
  EXPECT_EQ(ReadFlag(&S), 0u);
  EXPECT_EQ(ReadUE(&S), 0u);
  EXPECT_EQ(S.BitPosition, 16);
  Bytes Zeros = {0x00, 0x00};
  // 16 zero bits are a valid start of a longer code, so here the read fails because the data ends
  // before the one bit.
  Bitstream Z = Over(Zeros);
  EXPECT_EQ(ReadUE(&Z), 0u) << "no one bit before the end";
  EXPECT_EQ(Z.BitPosition, 0);
  uint32_t V = 0;
  // The size argument is in bytes: 32 bits do not fit in 2 bytes, 16 just do.
  EXPECT_EQ(ReadBits(Data.data(), 0, 2, 32, &V), -1);
  EXPECT_EQ(ReadBits(Data.data(), 0, 2, 16, &V), 16);
  EXPECT_EQ(V, 0xA50Fu);
}

TEST(H264Bitstream, EmulationPreventionAndTrailingZeros) {
  struct Row {
    const char *What;
    Bytes In;
    // Index from which bytes are examined. Zeros before it do not count towards a pair: with First
    // = 2, the 03 at index 2 stays although two zeros stand in front of it.
    int32_t First;
    Bytes Out;
  } Rows[] = {
      {"the example", {0x25, 0x00, 0x00, 0x03, 0x01}, 1, {0x25, 0x00, 0x00, 0x01}},
      {"the count restarts after a drop", {0x00, 0x00, 0x03, 0x03}, 0, {0x00, 0x00, 0x03}},
      {"two drops", {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x02}, 0, {0x00, 0x00, 0x00, 0x00, 0x02}},
      {"three zeros are not two", {0x00, 0x00, 0x00, 0x03}, 0, {0x00, 0x00, 0x00, 0x03}},
      {"before the first position", {0x00, 0x00, 0x03, 0x01}, 2, {0x00, 0x00, 0x03, 0x01}},
      {"shorter than the first position", {0x00}, 2, {0x00}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    // Bytes are removed in place, so each row works on a copy. Only the returned length says how
    // much of the buffer is still meaningful.
    Bytes Buffer = R.In;
    const int32_t Length = RemoveEmulationPrevention(Buffer.data(), static_cast<int32_t>(Buffer.size()), R.First);
    EXPECT_EQ(qmtest::Hex(Buffer.data(), Length), qmtest::Hex(R.Out));
  }
  const Bytes Tail = {0x64, 0x80, 0x00, 0x00};
  // Trailing zero bytes are cut, but the 0x80 that holds the stop bit still counts, hence 2 and
  // not 1. Data without any one bit gives 0.
  EXPECT_EQ(RBSPtoSODB(Tail.data(), 4), 2);
  const Bytes AllZero = {0x00, 0x00, 0x00};
  EXPECT_EQ(RBSPtoSODB(AllZero.data(), 3), 0);
  EXPECT_EQ(RBSPtoSODB(AllZero.data(), 0), 0);
}

// Emulation prevention as an encoder inserts it.
Bytes Escape(const Bytes &Rbsp) {
  Bytes Out;
  int Zeros = 0;
  for (uint8_t B : Rbsp) {
    // After two zeros the values 0 to 3 would look like a start code or like an escape, so a 03
    // goes in front of them. For example, 00 00 01 becomes 00 00 03 01.
    if (Zeros == 2 && B <= 3) {
      Out.push_back(3);
      // The inserted 03 breaks the run, and the byte itself is counted afresh below: 00 00 00
      // becomes 00 00 03 00 with the count at 1. Zeros therefore never passes 2.
      Zeros = 0;
    }
    Out.push_back(B);
    Zeros = B == 0 ? Zeros + 1 : 0;
  }
  return Out;
}

// Describes one SPS for Nal() to write. The defaults make a High profile picture of 22 x 18
// macroblocks, 352 x 288, without cropping or VUI; a test changes just the fields it is about,
// usually through With().
struct Sps {
  // Chroma reaches the stream only for profiles from 100 up; below that Nal() leaves the field
  // out.
  uint32_t Profile = 100, Level = 40, Id = 0, Chroma = 1;
  bool ScalingLists = false;
  uint32_t PocType = 0;
  // CycleCount is the number of offsets announced, CycleWritten the number really written. They
  // are separate so that a stream can promise more than it holds.
  uint32_t CycleCount = 0;
  int CycleWritten = 0;
  // Real sizes, not the minus-one form of the stream; Nal() subtracts the one, so neither may be
  // 0. With FrameMbsOnly = 0 a height unit covers two macroblock rows: 34 units are 34 x 2 x 16 =
  // 1088 lines.
  uint32_t WidthMbs = 22, HeightUnits = 18, FrameMbsOnly = 1;
  bool Crop = false;
  uint32_t CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0;
  bool Vui = false;
  // 0 leaves the aspect out of the VUI, 255 adds SarW and SarH, and other values are written as
  // the table index alone.
  uint32_t AspectIdc = 0, SarW = 0, SarH = 0;
  bool Timing = false;
  uint32_t UnitsInTick = 1, TimeScale = 50;
  // Scaling lists as deltas: list 0 asks for the default, list 6 is coded, the rest fall back.
  static void WriteScalingLists(BitWriter &W) {
    // The running scale starts at 8, so a first delta of -8 brings it to 0, which is the request
    // for the default list.
    W.U(1, 1).SE(-8); // list 0: default
    W.U(1, 0).U(1, 0);
    W.U(1, 1);        // list 3 coded: 9, 10, 11, ... in scan order
    // Each delta of 1 raises the previous value, from 8: the 16 entries are 9 to 24.
    for (int j = 0; j < 16; j++) W.SE(j == 0 ? 1 : 1);
    W.U(1, 0).U(1, 0);
    // Flags for lists 6 and 7, the 8x8 ones, both absent. Eight flags are right for every Chroma
    // except 3, where the syntax has twelve, so ScalingLists should not be combined with Chroma =
    // 3.
    W.U(1, 0).U(1, 0);
  }
  // Writes the fields in the order of the SPS syntax, header byte first and without a start code,
  // then escapes the result. The order and each condition have to match the standard, since one
  // bit too many or too few shifts every field after it.
  Bytes Nal() const {
    BitWriter W;
    W.U(8, 0x67).U(8, Profile).U(8, 0).U(8, Level).UE(Id);
    if (Profile >= 100) {
      W.UE(Chroma);
      if (Chroma == 3) W.U(1, 0);
      W.UE(0).UE(0).U(1, 0).U(1, ScalingLists);
      if (ScalingLists) WriteScalingLists(W);
    }
    W.UE(0).UE(PocType);
    if (PocType == 0) W.UE(2);
    if (PocType == 1) {
      W.U(1, 0).SE(-1).SE(2).UE(CycleCount);
      for (int i = 0; i < CycleWritten; i++) W.SE(i + 1);
    }
    // Stops in the middle of the offsets, without the trailing bits, so the parser runs out of
    // data. Later fields then read as 0: one macroblock across gives 16, and one map unit with
    // frame_mbs_only_flag 0 gives 2 x 16 = 32 lines.
    if (PocType == 1 && CycleWritten < static_cast<int>(CycleCount)) return Escape(W.Bytes());
    // The subtraction is unsigned: WidthMbs = 0xFFFFFFFF is written as 2^32 - 2, the largest value
    // an Exp-Golomb code can carry.
    W.UE(4).U(1, 0).UE(WidthMbs - 1).UE(HeightUnits - 1).U(1, FrameMbsOnly);
    if (!FrameMbsOnly) W.U(1, 1);
    W.U(1, 1).U(1, Crop);
    if (Crop) W.UE(CropLeft).UE(CropRight).UE(CropTop).UE(CropBottom);
    W.U(1, Vui);
    if (Vui) {
      W.U(1, AspectIdc != 0);
      if (AspectIdc != 0) {
        W.U(8, AspectIdc);
        if (AspectIdc == 255) W.U(16, SarW).U(16, SarH);
      }
      // Switches on the video signal, colour description and chroma location fields, which lie
      // between the aspect and the timing. A parser that skips any of them wrongly reads a wrong
      // frame rate.
      W.U(1, 0).U(1, 1).U(3, 5).U(1, 0).U(1, 1).U(8, 1).U(8, 1).U(8, 1).U(1, 1).UE(0).UE(0);
      W.U(1, Timing);
      if (Timing) W.U(32, UnitsInTick).U(32, TimeScale).U(1, 1);
      W.U(1, 0).U(1, 0).U(1, 0).U(1, 0); // HRD, pic_struct: not read
    }
    return Escape(W.Trailing().Bytes());
  }
};

const Bytes StartCode = {0x00, 0x00, 0x01};
const Bytes Aud = {0x09, 0xF0};
const Bytes Pps = {0x68, 0xEE, 0x3C, 0x80};
// NAL unit type 5, an IDR slice. The key frame scan still answers false for it when no SPS comes
// first.
const Bytes Slice = {0x65, 0x88, 0x84, 0x00, 0x33};

// The slice is needed at the end: its start code is what ends the PPS in the parameter-set range.
Bytes Element(const Bytes &SpsNal) { return Join({StartCode, SpsNal, StartCode, Pps, StartCode, Slice}); }

template <typename F> Sps With(F Change) {
  Sps S;
  Change(S);
  return S;
}

// Expected values: sizes by 7.4.2.1.1 (16 x macroblocks, less CropUnit x offsets), aspects by
// table E-1, rates time_scale / (2 x num_units_in_tick), profiles of annex A that the media
// types are made for.
TEST(H264Sps, EdgeCases) {
  struct Row {
    const char *What;
    Sps In;
    bool Ok;
    // Cropping worked through for 352 x 288: 4:2:2 has units of 2 x 1, so offsets of 3 and 3 leave
    // 346 x 285. Interlaced monochrome has units of 1 x 2 on 576 lines, so offsets of 2 and 1
    // leave 350 x 574. Refused rows leave all of these at 0.
    int32_t Width = 0, Height = 0, HasAspect = 0, AspectX = 0, AspectY = 0;
    // 30 is the fallback for absent or unusable timing. A time scale of 500 with one unit per tick
    // would be 250 frames a second, above the limit of 100, so it gives 30 too.
    double Rate = 0;
  } Rows[] = {
      {"1080 High", With([](Sps &s) { s.WidthMbs = 120, s.HeightUnits = 68, s.Crop = true, s.CropBottom = 4; }), true,
       1920, 1080, 0, 0, 0, 30.0},
      {"1080 interlaced", With([](Sps &s) { s.WidthMbs = 120, s.HeightUnits = 34, s.FrameMbsOnly = 0, s.Crop = true, s.CropBottom = 2; }),
       true, 1920, 1080, 0, 0, 0, 30.0},
      {"4:2:2 crops by 2 across, 1 down", With([](Sps &s) { s.Profile = 122, s.Chroma = 2, s.Crop = true, s.CropRight = 3, s.CropBottom = 3; }),
       true, 346, 285, 0, 0, 0, 30.0},
      {"4:4:4 crops by 1", With([](Sps &s) { s.Profile = 144, s.Chroma = 3, s.Crop = true, s.CropLeft = 1, s.CropBottom = 2; }),
       true, 351, 286, 0, 0, 0, 30.0},
      {"monochrome", With([](Sps &s) { s.Chroma = 0, s.FrameMbsOnly = 0, s.Crop = true, s.CropLeft = 2, s.CropTop = 1; }),
       true, 350, 574, 0, 0, 0, 30.0},
      {"aspect 14 is 4:3", With([](Sps &s) { s.Vui = true, s.AspectIdc = 14; }), true, 352, 288, 1, 4, 3, 30.0},
      {"aspect 16 is 2:1", With([](Sps &s) { s.Vui = true, s.AspectIdc = 16; }), true, 352, 288, 1, 2, 1, 30.0},
      {"aspect 17 is none", With([](Sps &s) { s.Vui = true, s.AspectIdc = 17; }), true, 352, 288, 0, 0, 0, 30.0},
      {"extended SAR", With([](Sps &s) { s.Vui = true, s.AspectIdc = 255, s.SarW = 7, s.SarH = 5; }), true, 352, 288, 1, 7,
       5, 30.0},
      // E.2.1: a zero part of an extended SAR leaves the aspect unspecified.
      {"extended SAR 0:5 is none", With([](Sps &s) { s.Vui = true, s.AspectIdc = 255, s.SarW = 0, s.SarH = 5; }), true, 352,
       288, 0, 0, 0, 30.0},
      {"extended SAR 7:0 is none", With([](Sps &s) { s.Vui = true, s.AspectIdc = 255, s.SarW = 7, s.SarH = 0; }), true, 352,
       288, 0, 0, 0, 30.0},
      {"50 / 1: 25", With([](Sps &s) { s.Vui = true, s.Timing = true; }), true, 352, 288, 0, 0, 0, 25.0},
      {"60000 / 1001: 29.97", With([](Sps &s) { s.Vui = true, s.Timing = true, s.TimeScale = 60000, s.UnitsInTick = 1001; }),
       true, 352, 288, 0, 0, 0, 29.97},
      {"time_scale 0: 30", With([](Sps &s) { s.Vui = true, s.Timing = true, s.TimeScale = 0; }), true, 352, 288, 0, 0, 0, 30.0},
      {"num_units_in_tick 0: 30", With([](Sps &s) { s.Vui = true, s.Timing = true, s.UnitsInTick = 0; }), true, 352, 288, 0,
       0, 0, 30.0},
      {"above 100: 30", With([](Sps &s) { s.Vui = true, s.Timing = true, s.TimeScale = 500; }), true, 352, 288, 0, 0, 0, 30.0},
      {"baseline 66", With([](Sps &s) { s.Profile = 66, s.Level = 30; }), true, 352, 288, 0, 0, 0, 30.0},
      {"extended 88", With([](Sps &s) { s.Profile = 88; }), true, 352, 288, 0, 0, 0, 30.0},
      {"High 4:4:4 Predictive 244", With([](Sps &s) { s.Profile = 244; }), false},
      {"unknown profile 0", With([](Sps &s) { s.Profile = 0; }), false},
      {"scaling lists", With([](Sps &s) { s.ScalingLists = true; }), true, 352, 288, 0, 0, 0, 30.0},
      {"offsets for ref frames", With([](Sps &s) { s.PocType = 1, s.CycleCount = 3, s.CycleWritten = 3; }), true, 352, 288,
       0, 0, 0, 30.0},
      {"2^32 - 2 offsets announced, 4 there: the data ends", With([](Sps &s) { s.PocType = 1, s.CycleCount = 0xFFFFFFFE, s.CycleWritten = 4; }),
       true, 16, 32, 0, 0, 0, 30.0}, // every later field reads 0: frame_mbs_only_flag too
      {"crop beyond the picture", With([](Sps &s) { s.Crop = true, s.CropLeft = 100, s.CropRight = 100; }), false},
      {"crop of 2^32 - 2", With([](Sps &s) { s.Crop = true, s.CropBottom = 0xFFFFFFFE; }), false},
      {"2^32 - 2 macroblocks wide", With([](Sps &s) { s.WidthMbs = 0xFFFFFFFF; }), false},
      {"tall interlaced, 2^31 map units", With([](Sps &s) { s.FrameMbsOnly = 0, s.HeightUnits = 0x80000000u; }), false},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    PictureInfo Info;
    const Bytes In = Element(R.In.Nal());
    // The two null pointers show that a caller who wants only the picture data need not take the
    // parameter-set range.
    ASSERT_EQ(ParseH264SPS(&Info, In.data(), In.size(), nullptr, nullptr), R.Ok);
    if (!R.Ok) {
      // A refused SPS must not leave a size behind, not even when the profile was fine and only
      // the cropping or the dimensions were impossible.
      EXPECT_EQ(Info.Width, 0);
      continue;
    }
    EXPECT_EQ(Info.Valid, 1);
    EXPECT_EQ(Info.Profile, static_cast<int32_t>(R.In.Profile));
    EXPECT_EQ(Info.Level, static_cast<int32_t>(R.In.Level));
    EXPECT_EQ(Info.Width, R.Width);
    EXPECT_EQ(Info.Height, R.Height);
    EXPECT_EQ(Info.HasPixelAspect, R.HasAspect);
    EXPECT_EQ(Info.PixelAspectX, R.AspectX);
    EXPECT_EQ(Info.PixelAspectY, R.AspectY);
    EXPECT_NEAR(Info.FrameRate, R.Rate, 0.001);
  }
}

// Decodes one SPS NAL unit the way ParseH264SPS does, keeping the decoder for a look at its table.
struct Decoded {
  // The decoder is released with this object, so references into its SeqParameterSets are valid
  // only while the Decoded lives.
  std::unique_ptr<Q264DecoderObject, void (*)(Q264DecoderObject *)> Decoder{Q264_CreateDecoderObject(),
                                                                           Q264_FreeDecoderObject};
  int32_t Result = 0;
  PictureInfo Info = {};
  explicit Decoded(const Bytes &SpsNal) {
    NalUnit *Nal = AllocNalUnit(static_cast<int32_t>(SpsNal.size()));
    std::memcpy(Nal->NalBuffer, SpsNal.data(), SpsNal.size());
    Nal->NalLength = static_cast<int32_t>(SpsNal.size());
    // Must come before the parsing: Nal() returns escaped bytes, and a 03 left in would shift the
    // fields behind it.
    NalUnitToRbsp(Nal);
    Result = ParseSpsNalUnit(Decoder.get(), Nal, &Info);
    FreeNalBuffer(Nal);
  }
};

TEST(H264Sps, StoredUnderIdsUpTo31) {
  Decoded Five(With([](Sps &s) { s.Id = 5; }).Nal());
  ASSERT_EQ(Five.Result, Q264_Parsed);
  EXPECT_EQ(Five.Decoder->SeqParameterSets[5].Valid, 1);
  // The stored field keeps the minus-one form of the stream: 22 macroblocks are 21.
  EXPECT_EQ(Five.Decoder->SeqParameterSets[5].pic_width_in_mbs_minus1, 21);
  Decoded Forty(With([](Sps &s) { s.Id = 40; }).Nal());
  ASSERT_EQ(Forty.Result, Q264_Parsed) << "parsed, not stored";
  // The whole table is searched, so an id of 40 that was wrapped or clamped into another slot
  // would be noticed as well.
  for (const SeqParameterSet &Stored : Forty.Decoder->SeqParameterSets) EXPECT_EQ(Stored.Valid, 0);
  Decoded Unsupported(With([](Sps &s) { s.Profile = 244; }).Nal());
  EXPECT_EQ(Unsupported.Result, Q264_UnsupportedProfile);
  Decoded AllZero(Bytes{0x67, 0x00, 0x00, 0x00});
  EXPECT_EQ(AllZero.Result, Q264_UnsupportedProfile) << "every field reads as 0";
  // Only header, profile 66, constraint byte and level 30 are there. The id and everything after
  // it read as 0, and a width field of 0 means (0 + 1) x 16 = 16.
  Decoded Short(Bytes{0x67, 0x42, 0x00, 0x1E});
  EXPECT_EQ(Short.Result, Q264_Parsed) << "the rest reads as 0: one macroblock";
  EXPECT_EQ(Short.Info.Width, 16);
}

TEST(H264Sps, ScalingListsDefaultsCodedAndFallBack) {
  Decoded D(With([](Sps &s) { s.ScalingLists = true; }).Nal());
  ASSERT_EQ(D.Result, Q264_Parsed);
  const SeqParameterSet &S = D.Decoder->SeqParameterSets[0];
  // 2 marks the list whose values were in the stream, 1 a default or a fall-back. Lists 4 and 5
  // are 1 although they end up with the values of list 3, so the state tells where a list came
  // from, not what it contains.
  const uint8_t States[8] = {1, 1, 1, 2, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(S.ScalingListState, States, 8), 0);
  EXPECT_EQ(std::memcmp(S.ScalingList4x4[0], Default_4x4_Intra, 16), 0) << "asked for the default";
  EXPECT_EQ(std::memcmp(S.ScalingList4x4[2], Default_4x4_Intra, 16), 0) << "falls back to list 1, the default";
  // List 3: 9, 10, ... 24 in zig-zag order, so raster 1 holds the second value, raster 4 the third.
  EXPECT_EQ(S.ScalingList4x4[3][0], 9);
  EXPECT_EQ(S.ScalingList4x4[3][1], 10);
  EXPECT_EQ(S.ScalingList4x4[3][4], 11);
  EXPECT_EQ(S.ScalingList4x4[3][15], 24);
  EXPECT_EQ(std::memcmp(S.ScalingList4x4[5], S.ScalingList4x4[3], 16), 0) << "lists 4 and 5 repeat list 3";
  // The first list of each 8x8 kind has no earlier one to repeat, so each falls back to its own
  // default, intra or inter.
  EXPECT_EQ(std::memcmp(S.ScalingList8x8[0], Default_8x8_Intra, 64), 0);
  EXPECT_EQ(std::memcmp(S.ScalingList8x8[1], Default_8x8_Inter, 64), 0);
}

TEST(H264Elements, KeyFramesAndStartCodes) {
  const Bytes SpsNal = Sps().Nal();
  struct Row {
    const char *What;
    Bytes In;
    bool Key;
  } Rows[] = {
      {"AUD, SPS, PPS, slice", Join({StartCode, Aud, Element(SpsNal)}), true},
      {"SPS first", Element(SpsNal), true},
      {"nal_ref_idc ignored", Join({StartCode, {0x07, 0x42}}), true},
      {"forbidden bit set", Join({StartCode, {0x87, 0x42}}), false},
      {"AUD, then a slice", Join({StartCode, Aud, StartCode, Slice}), false},
      {"AUD alone", Join({StartCode, Aud, {0x00, 0x00}}), false},
      {"two AUDs", Join({StartCode, Aud, StartCode, Aud, Element(SpsNal)}), false},
      {"a slice", Join({StartCode, Slice}), false},
      {"4-byte start code", Join({{0x00}, StartCode, {0x67, 0x42}}), true},
      {"start code in the last 3 bytes", {0x55, 0x00, 0x00, 0x01}, false},
      {"no start code", {0x00, 0x00, 0x02, 0x67, 0x42}, false},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    std::vector<uint8_t> Heap(R.In);
    // As the rows show, the first NAL unit must be an SPS, or a single AUD with the SPS right
    // behind it. The type is the low five bits of the header, but a set forbidden bit rules the
    // unit out.
    EXPECT_EQ(IsH264KeyFrame(Heap.data(), Heap.size()), R.Key);
  }
  const Bytes Two = {0x00, 0x00, 0x01, 0x09};
  // The result points behind the start code, at the NAL unit header. Without a byte there, as in
  // the 3-byte call, the start code does not count.
  EXPECT_EQ(FindStartCode(Two.data(), 4), Two.data() + 3);
  EXPECT_EQ(FindStartCode(Two.data(), 3), nullptr);
}

TEST(H264Elements, ParameterSetBytes) {
  const Bytes SpsNal = Sps().Nal();
  const Bytes WithPps = Join({StartCode, Aud, Element(SpsNal)});
  PictureInfo Info;
  const uint8_t *Begin = nullptr;
  uint32_t Count = 0;
  ASSERT_TRUE(ParseH264SPS(&Info, WithPps.data(), WithPps.size(), &Begin, &Count));
  // 3 bytes of start code and 2 of AUD are skipped. Begin points into the caller's buffer, at the
  // start code of the SPS, and is valid only as long as that buffer.
  EXPECT_EQ(Begin, WithPps.data() + 5);
  EXPECT_EQ(qmtest::Hex(Begin, static_cast<int>(Count)), qmtest::Hex(Join({StartCode, SpsNal, StartCode, Pps})));

  const Bytes NoPps = Join({StartCode, SpsNal, StartCode, Slice});
  ASSERT_TRUE(ParseH264SPS(&Info, NoPps.data(), NoPps.size(), &Begin, &Count));
  EXPECT_EQ(qmtest::Hex(Begin, static_cast<int>(Count)), qmtest::Hex(Join({StartCode, SpsNal})));

  const Bytes PpsLast = Join({StartCode, SpsNal, StartCode, Pps});
  ASSERT_TRUE(ParseH264SPS(&Info, PpsLast.data(), PpsLast.size(), &Begin, &Count));
  // A PPS whose end is not marked is left out of the range, while the SPS before it is still
  // reported.
  EXPECT_EQ(Count, StartCode.size() + SpsNal.size()) << "no start code ends the PPS";

  const Bytes OnlySps = Join({StartCode, SpsNal});
  // The SPS itself also needs a following start code to end it; without one the call fails.
  EXPECT_FALSE(ParseH264SPS(&Info, OnlySps.data(), OnlySps.size(), &Begin, &Count));
  const Bytes SliceFirst = Join({StartCode, Slice, Element(SpsNal)});
  EXPECT_FALSE(ParseH264SPS(&Info, SliceFirst.data(), SliceFirst.size(), &Begin, &Count));

  // A NAL unit longer than the library's 512 KiB stream buffer is refused.
  Bytes Long = SpsNal;
  // The filler 0x55 follows a complete SPS and contains no zeros, so it forms neither start codes
  // nor escapes and only the length matters. The limit lies between StreamBufferSize + 1, which is
  // accepted below, and StreamBufferSize + 2.
  Long.resize(StreamBufferSize + 2, 0x55);
  const Bytes Huge = Join({StartCode, Long, StartCode, Slice});
  EXPECT_FALSE(ParseH264SPS(&Info, Huge.data(), Huge.size(), &Begin, &Count));
  Long.resize(StreamBufferSize + 1);
  const Bytes Fits = Join({StartCode, Long, StartCode, Slice});
  EXPECT_TRUE(ParseH264SPS(&Info, Fits.data(), Fits.size(), &Begin, &Count));
}

// Turns ffprobe's profile name into profile_idc. Any name not listed gives -1, which the stream
// test takes to mean that the SPS must be refused, so a fixture with another supported profile
// needs a line here.
int32_t ProfileByName(const std::string &Name) {
  if (Name == "Baseline" || Name == "Constrained Baseline") return 66;
  if (Name == "Main") return 77;
  if (Name == "High") return 100;
  if (Name == "High 10") return 110;
  if (Name == "High 4:2:2") return 122;
  return -1;
}

// Every libx264 stream of make_streams.sh: each profile, interlaced and cropped 1080, VUI aspects
// and timing; every packet ffprobe flags as a key frame, and only those, starts with an SPS.
TEST(H264Streams, ParameterSetsAndKeyFramesAgreeWithFfprobe) {
  for (const char *Name : {"h264_baseline.264", "h264_main_aud.264", "h264_high_1080.264", "h264_high_interlaced.264",
                           "h264_high10.264", "h264_high422.264", "h264_high444.264", "h264_sar_custom.264",
                           "h264_cropped_odd.264", "h264_scaling.264"}) {
    SCOPED_TRACE(Name);
    const qmtest::StreamFixture F = qmtest::LoadStream(Name);
    // Only the first packet is given to the parser, so it has to hold the SPS, the PPS and the
    // start of a slice.
    const size_t First = static_cast<size_t>(F.Packets[0].Size);
    PictureInfo Info;
    const uint8_t *Begin = nullptr;
    uint32_t Count = 0;
    const int32_t Profile = ProfileByName(F.Field("profile"));
    ASSERT_EQ(ParseH264SPS(&Info, F.Bytes.data(), First, &Begin, &Count), Profile > 0);
    // Runs before the profile check below, so key frames are compared for the refused 4:4:4 stream
    // too.
    for (size_t i = 0; i < F.Packets.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(IsH264KeyFrame(F.PacketBytes(i), static_cast<size_t>(F.Packets[i].Size)), F.Packets[i].Key());
    }
    if (Profile < 0) continue; // High 4:4:4 Predictive: no media type is made for it
    EXPECT_EQ(Info.Profile, Profile);
    EXPECT_EQ(Info.Level, F.Number("level"));
    EXPECT_EQ(Info.Width, F.Number("width"));
    EXPECT_EQ(Info.Height, F.Number("height"));
    EXPECT_NEAR(Info.FrameRate, F.Ratio("r_frame_rate"), 0.001);
    ASSERT_EQ(Info.HasPixelAspect, 1) << "x264 always writes the SAR";
    EXPECT_EQ(std::to_string(Info.PixelAspectX) + ":" + std::to_string(Info.PixelAspectY),
              F.Field("sample_aspect_ratio"));
    // SPS and PPS with their start codes, up to the next NAL unit's start code.
    ASSERT_NE(Begin, nullptr);
    EXPECT_EQ(qmtest::Hex(Begin, 3), "00 00 01");
    EXPECT_EQ(Begin[3] & 0x1F, 7);
    // The search starts behind the header byte of the SPS, 4 bytes into the range, so it cannot
    // find the SPS's own start code and the next hit is the PPS header.
    const uint8_t *Pps = FindStartCode(Begin + 4, Count - 4);
    ASSERT_NE(Pps, nullptr);
    EXPECT_EQ(*Pps & 0x1F, 8);
    EXPECT_EQ(FindStartCode(Pps, static_cast<size_t>(Begin + Count - Pps)), nullptr) << "nothing after the PPS";
    // Looks just beyond the range, which is still inside the packet because the next NAL unit
    // begins there.
    EXPECT_EQ(qmtest::Hex(Begin + Count, 3), "00 00 01");
  }
}

} // namespace
