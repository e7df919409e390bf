// MPEG-1/2 sequence headers, MPEG-4 Visual VOL headers and the aspect scaling: the edge cases on
// hand-made headers, then real streams against ffprobe.
#include "streamfixture.h"
#include "videoheaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using qmtest::BitWriter;

namespace {

// Shorthand for the raw streams built and cut below; the parsers take them as data() and size().
typedef std::vector<uint8_t> Bytes;

// A is taken by value, so the caller's buffer is unchanged and a temporary can be passed straight
// in. The pieces must be whole bytes, since they are appended without bit shifting.
Bytes Join(Bytes A, const Bytes &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// A group-of-pictures start code and four more bytes, put after the header so that the parser has
// to find where the header ends instead of running out of input. ShortElementsAreNoHeader
// subtracts this size to find the header's end, so whatever Mpeg1 and Mpeg2 append has to stay
// this constant.
const Bytes GopStart = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};

// Writes an MPEG sequence header bit by bit. Without matrices the fields add up to 96 bits, 12
// bytes; a loaded matrix adds 64 bytes. BitRate counts units of 400 bit/s, so the default 2875
// stands for 1,150,000.
struct SeqHeader {
  uint32_t Width = 352, Height = 288, Aspect = 1, Rate = 3, BitRate = 2875;
  bool IntraMatrix = false, NonIntraMatrix = false;
  Bytes Make() const {
    BitWriter W;
    // 0x1B3 in 32 bits is the start code 00 00 01 B3. The single 1 after the bit rate is the
    // marker bit, and the 10-bit 20 is the buffer size, which no test compares.
    W.U(32, 0x1B3).U(12, Width).U(12, Height).U(4, Aspect).U(4, Rate).U(18, BitRate).U(1, 1).U(10, 20).U(1, 0);
    W.U(1, IntraMatrix);
    // The flag is part of the loop condition, so an unloaded matrix writes nothing. The first
    // matrix starts at bit 95, before the second flag, so its values straddle bytes; the second
    // flag then completes the byte. A parser that looks for the second flag at a fixed place fails
    // when the first matrix is present.
    for (int i = 0; IntraMatrix && i < 64; i++) W.U(8, 16 + i);
    W.U(1, NonIntraMatrix);
    for (int i = 0; NonIntraMatrix && i < 64; i++) W.U(8, 16);
    return W.Bytes();
  }
};

// The sequence extension that makes a stream MPEG-2: 80 bits, 10 bytes. HExt and VExt are bits 12
// and 13 of the size, RateExt the bits of the bit rate from 18 up. N and D are stored one less
// than they count, so the frame rate is multiplied by (N + 1) / (D + 1).
struct SeqExtension {
  uint32_t ProfileLevel = 0x48, HExt = 0, VExt = 0, RateExt = 0, N = 0, D = 0;
  Bytes Make() const {
    return BitWriter()
        .U(32, 0x1B5).U(4, 1).U(8, ProfileLevel).U(1, 1).U(2, 1).U(2, HExt).U(2, VExt).U(12, RateExt).U(1, 1)
        .U(8, 0).U(1, 0).U(2, N).U(5, D)
        .Bytes();
  }
};

// The extension has to follow the sequence header directly. Header bytes come to 12 + 10 = 22, or
// 86 and 150 with one and two matrices; the group start code is not counted.
Bytes Mpeg2(SeqHeader H, SeqExtension E = SeqExtension()) { return Join(Join(H.Make(), E.Make()), GopStart); }
// Leaving out the extension is what makes the stream MPEG-1, so its header is 12 bytes when no
// matrix is loaded.
Bytes Mpeg1(SeqHeader H) { return Join(H.Make(), GopStart); }

// Sets what the rows vary and keeps the defaults for the rest: bit rate 2875 and no matrices.
// Aspect and Rate are the 4-bit codes of the header, not ratios or frames per second.
SeqHeader Header(uint32_t W, uint32_t H, uint32_t Aspect, uint32_t Rate) {
  SeqHeader S;
  S.Width = W, S.Height = H, S.Aspect = Aspect, S.Rate = Rate;
  return S;
}

// ProfileLevel is the 8-bit code: an escape bit, three bits of profile and four of level. 0x48 is
// profile 4 (Main) at level 8 (Main); the size and bit-rate extensions stay 0.
SeqExtension Extension(uint32_t ProfileLevel, uint32_t N = 0, uint32_t D = 0) {
  SeqExtension E;
  E.ProfileLevel = ProfileLevel, E.N = N, E.D = D;
  return E;
}

// Frame periods: 27 MHz ticks of ISO/IEC 13818-2 table 6-4 x 10 / 27; aspect codes of tables
// 6-3 (MPEG-2 display) and 11172-2 2.4.3.2 (MPEG-1 pel heights); profile/level codes of 8.2 in
// DirectShow's AM_MPEG2Profile / AM_MPEG2Level numbering.
TEST(MpegVideoSequenceHeader, EdgeCases) {
  // Two matrices give 22 + 128 = 150 header bytes and the intra one alone 22 + 64 = 86, which
  // shows whether the parser finds the extension behind the tables.
  SeqHeader Matrices = Header(720, 576, 2, 3);
  Matrices.IntraMatrix = Matrices.NonIntraMatrix = true;
  SeqHeader IntraOnly = Header(720, 576, 2, 3);
  IntraOnly.IntraMatrix = true;
  // The extensions supply the high bits: 1 << 12 | 0x010 is 0x1010 and 2 << 12 | 0x020 is 0x2020.
  // The rate (37 << 18 | 2875) x 400 = 3,880,881,200 needs the unsigned 32-bit range.
  SeqExtension Big = Extension(0x44);
  Big.HExt = 1, Big.VExt = 2, Big.RateExt = 0x025;
  // The 18-bit and 12-bit rate fields are full, so the value is 2^30 - 1; times 400 that is far
  // beyond 32 bits and has to be held at 0xFFFFFFFF instead of wrapping.
  SeqHeader FastHeader = Header(1920, 1080, 3, 3);
  FastHeader.BitRate = 0x3FFFF;
  SeqExtension Fastest = Extension(0x44);
  Fastest.RateExt = 0xFFF;
  // Period is in 100 ns units, truncated: code 4 is 30000/1001 frames a second, 333666.67, so
  // 333666. A reserved rate code gives 0 and the header is still accepted. Profile and Level are
  // the mapped numbers: 0x5A is profile code 5 and level code 10, expected as 1 and 1, while codes
  // with no meaning become -1.
  struct Row {
    const char *What;
    Bytes In;
    bool Ok;
    uint32_t Width, Height, AspectX, AspectY, Period, BitRate;
    bool Mpeg2;
    int32_t Profile, Level;
    uint32_t HeaderBytes;
  } Rows[] = {
      {"MPEG-2 1080, 16:9, 29.97", Mpeg2(Header(1920, 1080, 3, 4), Extension(0x44)), true, 1920, 1080, 16, 9, 333666,
       2875 * 400, true, 2, 4, 22},
      {"MPEG-1 352x288 code 3", Mpeg1(Header(352, 288, 3, 3)), true, 352, 288, 167, 96, 400000, 2875 * 400, false, 0, 0,
       12},
      {"MPEG-1 pel code 0 counts as 1", Mpeg1(Header(352, 288, 0, 1)), true, 352, 288, 11, 9, 417083, 1150000, false, 0,
       0, 12},
      {"MPEG-1 pel code 15 counts as 1", Mpeg1(Header(320, 240, 15, 8)), true, 320, 240, 4, 3, 166666, 1150000, false, 0,
       0, 12},
      {"reserved frame-rate code", Mpeg1(Header(352, 288, 1, 9)), true, 352, 288, 11, 9, 0, 1150000, false, 0, 0, 12},
      {"both matrices", Mpeg2(Matrices, Extension(0x48)), true, 720, 576, 4, 3, 400000, 1150000, true, 2, 2, 150},
      {"intra matrix", Mpeg2(IntraOnly, Extension(0x48)), true, 720, 576, 4, 3, 400000, 1150000, true, 2, 2, 86},
      {"frame-rate extension 60 x 2 / 5 = 24", Mpeg2(Header(96, 64, 1, 8), Extension(0x48, 1, 4)), true, 96, 64, 3, 2,
       416666, 1150000, true, 2, 2, 22},
      {"size and bit-rate extensions", Mpeg2(Header(0x010, 0x020, 5, 3), Big), true, 0x1010, 0x2020, 1, 2, 400000, (0x025u << 18 | 2875) * 400, true, 2, 4, 22},
      {"a bit rate beyond 32 bits saturates", Mpeg2(FastHeader, Fastest), true, 1920, 1080, 16, 9, 400000, 0xFFFFFFFFu,
       true, 2, 4, 22},
      {"aspect code 0 counts as 1", Mpeg2(Header(720, 480, 0, 4), Extension(0x48)), true, 720, 480, 3, 2, 333666,
       1150000, true, 2, 2, 22},
      {"aspect code 9 counts as 5", Mpeg2(Header(720, 480, 9, 4), Extension(0x48)), true, 720, 480, 3, 2, 333666,
       1150000, true, 2, 2, 22},
      {"2.21:1", Mpeg2(Header(720, 480, 4, 4), Extension(0x48)), true, 720, 480, 221, 100, 333666, 1150000, true, 2, 2,
       22},
      {"escape: 4:2:2 profile", Mpeg2(Header(720, 608, 2, 3), Extension(0x85)), true, 720, 608, 4, 3, 400000, 1150000,
       true, 2, 2, 22},
      {"simple profile, low level", Mpeg2(Header(352, 288, 2, 3), Extension(0x5A)), true, 352, 288, 4, 3, 400000,
       1150000, true, 1, 1, 22},
      {"high profile, high-1440 level", Mpeg2(Header(1440, 1088, 3, 3), Extension(0x16)), true, 1440, 1088, 16, 9,
       400000, 1150000, true, 5, 3, 22},
      {"reserved profile and level codes", Mpeg2(Header(352, 288, 2, 3), Extension(0x05)), true, 352, 288, 4, 3, 400000,
       1150000, true, -1, -1, 22},
      {"no sequence header code", Join({0, 0, 1, 0xB5}, Mpeg1(Header(352, 288, 1, 3))), false, 0, 0, 0, 0, 0, 0, false, 0, 0, 0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    MpegVideoSequence S;
    // The row that is refused does hold a sequence header, four bytes in: the parser must judge
    // the bytes it is given from the first one and not search ahead.
    ASSERT_EQ(ParseMpegVideoSequenceHeader(R.In.data(), R.In.size(), &S), R.Ok);
    if (!R.Ok) continue;
    EXPECT_EQ(S.Width, R.Width);
    EXPECT_EQ(S.Height, R.Height);
    EXPECT_EQ(S.AspectX, R.AspectX);
    EXPECT_EQ(S.AspectY, R.AspectY);
    EXPECT_EQ(S.FramePeriod, R.Period);
    EXPECT_EQ(S.BitRate, R.BitRate);
    EXPECT_EQ(S.IsMpeg2, R.Mpeg2);
    // Profile and level come from the extension, so the zeros in the MPEG-1 rows are fillers and
    // are not compared.
    if (R.Mpeg2) {
      EXPECT_EQ(S.Profile, R.Profile);
      EXPECT_EQ(S.Level, R.Level);
    }
    EXPECT_EQ(S.HeaderBytes, R.HeaderBytes);
  }
}

// A first element that ends inside the header it announces (12 bytes, 64 per loaded matrix,
// the 10-byte extension) is no header: nothing past the count is read.
TEST(MpegVideoSequenceHeader, ShortElementsAreNoHeader) {
  SeqHeader Matrices = Header(720, 576, 2, 3);
  Matrices.IntraMatrix = Matrices.NonIntraMatrix = true;
  for (const Bytes &Whole : {Mpeg2(Header(720, 576, 2, 3)), Mpeg2(Matrices)}) {
    // 22 for the plain header and 150 for the one with both matrices.
    const size_t HeaderEnd = Whole.size() - GopStart.size();
    // Stops one short of the full header, so each length tried cuts something. Count 0 passes an
    // empty buffer.
    for (size_t Count = 0; Count < HeaderEnd; Count++) {
      SCOPED_TRACE(Count);
      // Exactly Count bytes on the heap, so that AddressSanitizer sees any read past them.
      std::vector<uint8_t> Cut(Whole.begin(), Whole.begin() + static_cast<ptrdiff_t>(Count));
      MpegVideoSequence S;
      const bool Ok = ParseMpegVideoSequenceHeader(Cut.data(), Cut.size(), &S);
      // Without its extension the header reads as MPEG-1.
      const bool ExtensionCut = Count < HeaderEnd - 10 + 4;
      // For the plain header, 0 to 11 bytes fail because the sequence header is incomplete; 12 to
      // 15 read as MPEG-1, the extension's start code being incomplete; 16 to 21 fail because that
      // start code announces an extension whose body is cut.
      if (Count < HeaderEnd - 10 || !ExtensionCut) {
        EXPECT_FALSE(Ok);
      } else {
        ASSERT_TRUE(Ok);
        EXPECT_FALSE(S.IsMpeg2);
        // The reported size may not reach past the input, since a caller can use it as a length.
        EXPECT_LE(S.HeaderBytes, Count);
      }
    }
  }
}

// Matrices is the number of 64-byte tables the stream's header loads, needed to predict
// HeaderBytes.
struct StreamCase {
  const char *File;
  int Matrices;
};

// Turns ffprobe's profile name into the number the parser reports, the same numbering as in the
// EdgeCases rows.
int32_t ProfileByName(const std::string &Name) {
  if (Name == "Simple") return 1;
  if (Name == "Main") return 2;
  if (Name == "High") return 5;
  return 2; // the escape (4:2:2), read as Main
}

// Level codes fall as the level rises: 10 is low and 4 is high, while the reported numbers run
// from 1 to 4.
int32_t LevelByNumber(int64_t Level) {
  switch (Level) {
  case 10: return 1;
  case 8: return 2;
  case 6: return 3;
  case 4: return 4;
  default: return 2; // the escape
  }
}

// Every MPEG video stream of make_streams.sh: each frame-rate code, every aspect code a writer gives,
// matrices, 4:2:2, 1080 lines, the size extension, interlaced.
TEST(MpegVideoStreams, SequenceHeadersAgreeWithFfprobe) {
  const StreamCase Cases[] = {
      {"mpeg1_1.m1v", 0},  {"mpeg1_2.m1v", 0},        {"mpeg1_3.m1v", 0},         {"mpeg1_4.m1v", 0},
      {"mpeg1_5.m1v", 0},  {"mpeg1_6.m1v", 0},        {"mpeg1_7.m1v", 0},         {"mpeg1_8.m1v", 0},
      {"mpeg1_9.m1v", 0},  {"mpeg1_10.m1v", 0},       {"mpeg1_11.m1v", 0},        {"mpeg1_12.m1v", 0},
      {"mpeg1_13.m1v", 0}, {"mpeg1_14.m1v", 0},       {"mpeg1_352x288.m1v", 0},   {"mpeg2_1.m2v", 0},
      {"mpeg2_2.m2v", 0},  {"mpeg2_3.m2v", 0},        {"mpeg2_4.m2v", 0},         {"mpeg2_5.m2v", 0},
      {"mpeg2_6.m2v", 0},  {"mpeg2_7.m2v", 0},        {"mpeg2_8.m2v", 0},         {"mpeg2_9.m2v", 0},
      {"mpeg2_10.m2v", 0}, {"mpeg2_matrices.m2v", 2}, {"mpeg2_intra_matrix.m2v", 1}, {"mpeg2_inter_matrix.m2v", 1},
      {"mpeg2_422.m2v", 0}, {"mpeg2_1080.m2v", 0},    {"mpeg2_wide.m2v", 0},      {"mpeg2_tall.m2v", 0},
      {"mpeg2_interlaced.m2v", 0},
  };
  for (const StreamCase &C : Cases) {
    SCOPED_TRACE(C.File);
    const qmtest::StreamFixture F = qmtest::LoadStream(C.File);
    MpegVideoSequence S;
    ASSERT_TRUE(ParseMpegVideoSequenceHeader(F.Bytes.data(), F.Bytes.size(), &S));
    const bool Mpeg2 = F.Field("codec_name") == "mpeg2video";
    EXPECT_EQ(S.IsMpeg2, Mpeg2);
    EXPECT_EQ(S.Width, static_cast<uint32_t>(F.Number("width")));
    EXPECT_EQ(S.Height, static_cast<uint32_t>(F.Number("height")));
    // The cast truncates as the parser does: 1e7 / (30000/1001) is 333666.67 and both give 333666.
    // Rounding here would make the NTSC rates differ by one.
    EXPECT_EQ(S.FramePeriod, static_cast<uint32_t>(1e7 / F.Ratio("r_frame_rate")));
    if (Mpeg2) {
      // ffprobe gives the display aspect reduced, as the parser does.
      EXPECT_EQ(std::to_string(S.AspectX) + ":" + std::to_string(S.AspectY), F.Field("display_aspect_ratio"));
      EXPECT_EQ(S.Profile, ProfileByName(F.Field("profile")));
      EXPECT_EQ(S.Level, LevelByNumber(F.Number("level")));
    } else {
      // MPEG-1 rounds width / pel height; ffprobe rounds the pel ratio to a fraction.
      EXPECT_NEAR(static_cast<double>(S.AspectX) / S.AspectY, F.Ratio("display_aspect_ratio"), 0.01);
      EXPECT_EQ(S.BitRate, static_cast<uint32_t>(F.Number("bit_rate")));
    }
    EXPECT_EQ(S.HeaderBytes, 12u + 64u * C.Matrices + (Mpeg2 ? 10u : 0u));
    // Has to be an ASSERT: it stops before the next line indexes the stream two bytes past the
    // header.
    ASSERT_LE(S.HeaderBytes + 3, F.Bytes.size());
    EXPECT_EQ(F.Bytes[S.HeaderBytes + 2], 1) << "the next start code follows the header";
  }
}

// Writes a Video Object Layer header from the first bit after its start code, which is where
// ParseMpeg4VOLHeader begins to read. IncrementBits is not derived from Resolution: a case that
// changes Resolution and sets Fixed must give the matching width, or the fields behind it shift.
// The defaults agree, as 25 - 1 = 24 takes 5 bits.
struct Vol {
  uint32_t ObjectLayerId = 0, Aspect = 1, ParW = 0, ParH = 0;
  bool Vbv = false;
  uint32_t FirstHalf = 0, LatterHalf = 0;
  uint32_t Shape = 0, Resolution = 25, Fixed = 0, Increment = 1, IncrementBits = 5;
  uint32_t Width = 352, Height = 288, Interlaced = 0;
  Bytes Make() const {
    BitWriter W;
    W.U(1, 0).U(8, 1).U(1, ObjectLayerId);
    // Optional parts are written only when their flag or code says so, and each moves the fields
    // after it. The width and height at the end are therefore right only if the parser skipped
    // exactly the parts present.
    if (ObjectLayerId) W.U(4, 2).U(3, 1);
    W.U(4, Aspect);
    if (Aspect == 15) W.U(8, ParW).U(8, ParH);
    W.U(1, Vbv);
    if (Vbv) {
      // The bit rate is split into two 15-bit halves with a marker bit between them: FirstHalf <<
      // 15 | LatterHalf, in units of 400 bit/s. The second line holds the buffer size and
      // occupancy, which the parser has to step over.
      W.U(2, 1).U(1, 1).U(1, 1).U(15, FirstHalf).U(1, 1).U(15, LatterHalf).U(1, 1);
      W.U(15, 100).U(1, 1).U(3, 0).U(11, 5).U(1, 1).U(15, 7).U(1, 1);
    }
    W.U(2, Shape).U(1, 1).U(16, Resolution).U(1, 1).U(1, Fixed);
    if (Fixed) W.U(static_cast<int>(IncrementBits), Increment);
    W.U(1, 1).U(13, Width).U(1, 1).U(13, Height).U(1, 1).U(1, Interlaced);
    return W.Bytes();
  }
};

// Pixel aspects of ISO/IEC 14496-2 table 6-12; vop_time_increment takes the bits that hold
// resolution - 1 (6.3.3), so powers of two need one bit fewer than their own length.
TEST(Mpeg4VOLHeader, EdgeCases) {
  // Starts from the default Vol, lets the row change the fields it is about and returns the bytes,
  // so a row differs from a plain 352x288 layer only in what it names.
  auto V = [](auto Change) {
    Vol Out;
    Change(Out);
    return Out.Make();
  };
  // HasAspect 0 goes with an aspect of 0:0. BitRate is 0 without the buffer section and -1 when it
  // does not fit: 5368709 x 400 = 2,147,483,600 fits in a signed 32-bit value, 5368710 x 400 =
  // 2,147,484,000 does not. FrameRate is resolution / increment when fixed, as in 32768 / 1001 =
  // 32.735.
  struct Row {
    const char *What;
    Bytes In;
    HRESULT Result;
    int32_t Width, Height, HasAspect, AspectX, AspectY, BitRate, Interlaced;
    double FrameRate;
  } Rows[] = {
      {"aspect 2 at 352x288", V([](Vol &v) { v.Aspect = 2; }), S_OK, 352, 288, 1, 12, 11, 0, 0, 25.0},
      {"aspect 5", V([](Vol &v) { v.Aspect = 5; }), S_OK, 352, 288, 1, 40, 33, 0, 0, 25.0},
      {"extended 3:2", V([](Vol &v) { v.Aspect = 15, v.ParW = 3, v.ParH = 2; }), S_OK, 352, 288, 1, 3, 2, 0, 0, 25.0},
      // par_width and par_height are never 0: such a pair is no aspect.
      {"extended 0:2 is none", V([](Vol &v) { v.Aspect = 15, v.ParW = 0, v.ParH = 2; }), S_OK, 352, 288, 0, 0, 0, 0, 0, 25.0},
      {"extended 3:0 is none", V([](Vol &v) { v.Aspect = 15, v.ParW = 3, v.ParH = 0; }), S_OK, 352, 288, 0, 0, 0, 0, 0, 25.0},
      {"square pixels give no aspect", V([](Vol &v) { v.Aspect = 1; }), S_OK, 352, 288, 0, 0, 0, 0, 0, 25.0},
      {"reserved aspect 6", V([](Vol &v) { v.Aspect = 6; }), S_OK, 352, 288, 0, 0, 0, 0, 0, 25.0},
      {"object layer id", V([](Vol &v) { v.ObjectLayerId = 1, v.Interlaced = 1; }), S_OK, 352, 288, 0, 0, 0, 0, 1, 25.0},
      {"vbv bit rate", V([](Vol &v) { v.Vbv = true, v.FirstHalf = 0, v.LatterHalf = 2500; }), S_OK, 352, 288, 0, 0, 0,
       1000000, 0, 25.0},
      {"largest bit rate that fits", V([](Vol &v) { v.Vbv = true, v.FirstHalf = 5368709 >> 15, v.LatterHalf = 5368709 & 0x7FFF; }),
       S_OK, 352, 288, 0, 0, 0, 5368709 * 400, 0, 25.0},
      {"bit rate beyond 32 bits signed", V([](Vol &v) { v.Vbv = true, v.FirstHalf = 5368710 >> 15, v.LatterHalf = 5368710 & 0x7FFF; }),
       S_OK, 352, 288, 0, 0, 0, -1, 0, 25.0},
      {"resolution 16, fixed 1: 4 bits", V([](Vol &v) { v.Resolution = 16, v.Fixed = 1, v.Increment = 1, v.IncrementBits = 4; }),
       S_OK, 352, 288, 0, 0, 0, 0, 0, 16.0},
      {"resolution 17: 5 bits", V([](Vol &v) { v.Resolution = 17, v.Fixed = 1, v.Increment = 17, v.IncrementBits = 5; }),
       S_OK, 352, 288, 0, 0, 0, 0, 0, 1.0},
      {"resolution 1: 1 bit", V([](Vol &v) { v.Resolution = 1, v.Fixed = 1, v.Increment = 1, v.IncrementBits = 1; }), S_OK,
       352, 288, 0, 0, 0, 0, 0, 1.0},
      {"resolution 32768: 15 bits", V([](Vol &v) { v.Resolution = 32768, v.Fixed = 1, v.Increment = 1001, v.IncrementBits = 15; }),
       S_OK, 352, 288, 0, 0, 0, 0, 0, 32.735},
      {"30000 / 1001", V([](Vol &v) { v.Resolution = 30000, v.Fixed = 1, v.Increment = 1001, v.IncrementBits = 15; }), S_OK,
       352, 288, 0, 0, 0, 0, 0, 29.97},
      {"not fixed: the resolution, over 1000 divided", V([](Vol &v) { v.Resolution = 30000; }), S_OK, 352, 288, 0, 0, 0, 0,
       0, 30.0},
      {"1000 stays", V([](Vol &v) { v.Resolution = 1000; }), S_OK, 352, 288, 0, 0, 0, 0, 0, 1000.0},
      {"not rectangular", V([](Vol &v) { v.Shape = 1; }), E_FAIL, 0, 0, 0, 0, 0, 0, 0, 0.0},
      {"zero resolution", V([](Vol &v) { v.Resolution = 0; }), E_FAIL, 0, 0, 0, 0, 0, 0, 0, 0.0},
      {"zero fixed increment", V([](Vol &v) { v.Fixed = 1, v.Increment = 0; }), E_FAIL, 0, 0, 0, 0, 0, 0, 0, 0.0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.What);
    PictureInfo Info;
    ASSERT_EQ(ParseMpeg4VOLHeader(&Info, R.In.data(), R.In.size()), R.Result);
    // Rows that fail are judged by their result alone; their zeros are fillers.
    if (R.Result != S_OK) continue;
    EXPECT_EQ(Info.Width, R.Width);
    EXPECT_EQ(Info.Height, R.Height);
    EXPECT_EQ(Info.HasPixelAspect, R.HasAspect);
    EXPECT_EQ(Info.PixelAspectX, R.AspectX);
    EXPECT_EQ(Info.PixelAspectY, R.AspectY);
    EXPECT_EQ(Info.BitRate, R.BitRate);
    EXPECT_EQ(Info.Interlaced, R.Interlaced);
    EXPECT_NEAR(Info.FrameRate, R.FrameRate, 0.001);
    // A successful parse leaves Valid at 0, so success has to be read from the return value.
    EXPECT_EQ(Info.Valid, 0);
  }
}

// Turns on the optional parts together, so the cuts fall inside each of them. The header is 177
// bits long, 23 bytes, and the last byte carries a single bit of it, the interlace flag; losing
// just that byte must already be noticed.
TEST(Mpeg4VOLHeader, EveryShortCutNeedsMoreBytes) {
  Vol Full;
  Full.ObjectLayerId = 1, Full.Aspect = 15, Full.ParW = 3, Full.ParH = 2, Full.Vbv = true, Full.Fixed = 1;
  const Bytes Whole = Full.Make();
  PictureInfo Info;
  ASSERT_EQ(ParseMpeg4VOLHeader(&Info, Whole.data(), Whole.size()), S_OK);
  for (size_t Count = 0; Count < Whole.size(); Count++) {
    SCOPED_TRACE(Count);
    std::vector<uint8_t> Cut(Whole.begin(), Whole.begin() + static_cast<ptrdiff_t>(Count));
    // 2 asks for more bytes and is distinct from E_FAIL, which refuses the header. As an HRESULT
    // it is not negative, so SUCCEEDED() would accept it; callers have to compare with S_OK.
    EXPECT_EQ(ParseMpeg4VOLHeader(&Info, Cut.data(), Cut.size()), 2);
    // Info still holds the width of the full parse above when the loop starts, so a 0 here shows
    // that an incomplete parse clears old results.
    EXPECT_EQ(Info.Width, 0);
  }
}

// The VOL as the media-type mapping finds it: the first start code 00 00 01 2x.
const uint8_t *FindVol(const Bytes &In, size_t *Left) {
  // Written as i + 4 <= size because size - 4 would wrap around for inputs shorter than four
  // bytes.
  for (size_t i = 0; i + 4 <= In.size(); i++)
    if (In[i] == 0 && In[i + 1] == 0 && In[i + 2] == 1 && (In[i + 3] >> 4) == 2) {
      *Left = In.size() - i - 4;
      // Points past the start code into In's own storage, so it is valid only as long as In is.
      // Left may be 0 when the start code ends the input.
      return In.data() + i + 4;
    }
  // Without a match *Left keeps the caller's value, so the pointer has to be checked first.
  return nullptr;
}

// Sizes read after the time increment of Xvid's fixed-rate VOLs at resolutions 16, 1024 and 32768
// are right only with its bit count from resolution - 1.
TEST(Mpeg4Streams, VolHeadersAgreeWithFfprobe) {
  for (const char *Name : {"mpeg4_25_sq.m4v", "mpeg4_16_par12_11.m4v", "mpeg4_32_par10_11.m4v",
                           "mpeg4_1024_par16_11.m4v", "mpeg4_ntsc_par40_33.m4v", "mpeg4_1000_sq.m4v",
                           "mpeg4_interlaced.m4v", "mpeg4_1080.m4v", "mpeg4_bframes.m4v", "mpeg4_xvid.m4v",
                           "xvid_16_par10_11.m4v", "xvid_1024.m4v", "xvid_32768_par3_2.m4v", "xvid_ntsc_par40_33.m4v"}) {
    SCOPED_TRACE(Name);
    const qmtest::StreamFixture F = qmtest::LoadStream(Name);
    size_t Left = 0;
    const uint8_t *At = FindVol(F.Bytes, &Left);
    ASSERT_NE(At, nullptr);
    PictureInfo Info;
    ASSERT_EQ(ParseMpeg4VOLHeader(&Info, At, Left), S_OK);
    EXPECT_EQ(Info.Width, F.Number("width"));
    EXPECT_EQ(Info.Height, F.Number("height"));
    const std::string Sar = F.Field("sample_aspect_ratio");
    // Square pixels may be reported as no aspect. If the parser does report one for a 1:1 stream,
    // the other branch still requires it to be 1:1.
    if (Sar == "1:1" && Info.HasPixelAspect == 0) {
      // aspect code 1, square pixels
    } else {
      EXPECT_EQ(Info.HasPixelAspect, 1);
      EXPECT_EQ(std::to_string(Info.PixelAspectX) + ":" + std::to_string(Info.PixelAspectY), Sar);
    }
    // The expected flag comes from the file name, so a new interlaced stream needs the word in its
    // name.
    EXPECT_EQ(Info.Interlaced, std::strstr(Name, "interlaced") != nullptr ? 1 : 0);
    // Without a fixed VOP rate ffprobe also takes the time resolution for the rate; rates above
    // 1000 are read as thousandths.
    double Rate = F.Ratio("r_frame_rate");
    // Strictly above 1000: a time resolution of 1024 is expected as 1.024, while 1000 stays 1000,
    // as in the EdgeCases rows.
    if (Rate > 1000) Rate /= 1000;
    EXPECT_NEAR(Info.FrameRate, Rate, 0.001);
  }
}

// A pixel aspect a:b widens the picture when a > b and makes it taller when b > a.
TEST(ScaleToAspectRatio, GrowsTheShorterSide) {
  // W and H are the stored size, A:B the pixel aspect, X and Y the result. 352 x 12 / 11 = 384
  // widens, 480 x 11 / 10 = 528 heightens, and 720 x 40 / 33 = 872.7 rounds to 873. An aspect of
  // 0:0 leaves the size as it is and must not cause a division by zero.
  struct Row {
    int32_t W, H, A, B, X, Y;
  } Rows[] = {{352, 288, 12, 11, 384, 288}, {720, 480, 10, 11, 720, 528}, {720, 576, 16, 15, 768, 576},
              {1920, 1080, 1, 1, 1920, 1080}, {720, 480, 40, 33, 873, 480}, {200, 100, 7, 5, 280, 100},
              {100, 100, 2, 3, 100, 150}, {5, 5, 0, 0, 5, 5}};
  for (const Row &R : Rows) {
    SCOPED_TRACE(::testing::Message() << R.W << "x" << R.H << " " << R.A << ":" << R.B);
    // No row expects 0, so a side that the function leaves unwritten shows up as a failure.
    int32_t X = 0, Y = 0;
    ScaleToAspectRatio(&X, &Y, R.W, R.H, R.A, R.B);
    EXPECT_EQ(X, R.X);
    EXPECT_EQ(Y, R.Y);
  }
}

} // namespace
