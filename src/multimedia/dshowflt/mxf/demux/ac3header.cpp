/*
 * Reads the first eight bytes of an AC-3 sync frame and derives channel count, rates and frame
 * size from them. The fixed fields come first, then the packed ones bit by bit, then the codes are
 * checked, and only after that are the tables indexed. The caller's structure is written in one
 * step at the end, so a refused header leaves it untouched.
 */
#include "audioheaders.h"

namespace {

// A/52 frame-size-code table: nominal kbit/s by frmsizecod / 2, and 16-bit words per sync
// frame by frmsizecod and fscod (48, 44.1, 32 kHz).
const uint16_t NominalKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
const uint16_t WordsPerFrame[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},      {80, 88, 120},      {96, 104, 144},
    {96, 105, 144},     {112, 121, 168},    {112, 122, 168},    {128, 139, 192},    {128, 140, 192},
    {160, 174, 240},    {160, 175, 240},    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},
    {224, 244, 336},    {256, 278, 384},    {256, 279, 384},    {320, 348, 480},    {320, 349, 480},
    {384, 417, 576},    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},    {512, 557, 768},
    {512, 558, 768},    {640, 696, 960},    {640, 697, 960},    {768, 835, 1152},   {768, 836, 1152},
    {896, 975, 1344},   {896, 976, 1344},   {1024, 1114, 1536}, {1024, 1115, 1536}, {1152, 1253, 1728},
    {1152, 1254, 1728}, {1280, 1393, 1920}, {1280, 1394, 1920}};
// Full-range channels by acmod; mode 0 is two independent mono channels, hence 2.
const uint32_t ChannelsByMode[8] = {2, 1, 2, 3, 3, 4, 4, 5};
const uint32_t SampleRates[3] = {48000, 44100, 32000};

} // namespace

bool ParseAC3FrameHeader(const uint8_t *Bytes, size_t Count, AC3FrameInfo *Info) {
  if (Bytes == nullptr || Count < 8 || Bytes[0] != 0x0B || Bytes[1] != 0x77) return false;
  AC3FrameInfo Out = {};
  Out.fscod = Bytes[4] >> 6;
  Out.frmsizecod = Bytes[4] & 0x3F;
  Out.bsid = Bytes[5] >> 3;
  Out.bsmod = Bytes[5] & 0x07;
  // From acmod on the fields are packed by presence; bytes 6 and 7 hold all of them.
  const uint32_t Bits = static_cast<uint32_t>(Bytes[6]) << 8 | Bytes[7];
  int Next = 16;
  // Takes the next N bits from the top of the 16. At most 8 are used: 0xE1 in byte 6 gives acmod
  // 7, both mix levels 0 and lfeon 1, so 6 channels.
  auto Take = [&](int N) {
    Next -= N;
    return (Bits >> Next) & ((1u << N) - 1);
  };
  Out.acmod = Take(3);
  // Odd modes other than 1 have a centre beside left and right; modes from 4 up have surround. A
  // field that is absent takes no bits, so the order of these tests matters.
  if ((Out.acmod & 1) != 0 && Out.acmod != 1) Out.cmixlev = Take(2);
  if ((Out.acmod & 4) != 0) Out.surmixlev = Take(2);
  if (Out.acmod == 2) Out.dsurmod = Take(2);
  Out.lfeon = Take(1);
  // These limits keep the lookups below inside their tables, which have 3 rates and 38 size codes.
  if (Out.bsid >= 12 || Out.fscod == 3 || Out.frmsizecod >= 38) return false;

  Out.Channels = ChannelsByMode[Out.acmod] + Out.lfeon;
  Out.SampleRate = SampleRates[Out.fscod];
  if (Out.bsid == 9) Out.SampleRate /= 2;
  else if (Out.bsid == 10) Out.SampleRate /= 4;
  else if (Out.bsid == 11) Out.SampleRate /= 8;
  Out.BitRate = NominalKbps[Out.frmsizecod / 2] * 1000u;
  // frmsizecod 20 at 48 kHz gives 384 words, so 768 bytes at 192 kbit/s.
  Out.FrameBytes = 2u * WordsPerFrame[Out.frmsizecod][Out.fscod];
  Out.SamplesPerFrame = 1536;
  *Info = Out;
  return true;
}
