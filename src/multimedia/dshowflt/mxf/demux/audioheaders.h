// Frame headers of the compressed sound essences: the AC-3 sync frame and the MPEG audio frame,
// and a counter of whole MPEG audio frames. Stateless; no parser reads outside [Bytes, Bytes +
// Count) and a failed parse leaves nothing the caller relies on.
#pragma once

#include <cstddef>
#include <cstdint>

struct AC3FrameInfo {
  uint32_t fscod;      // sample-rate code
  uint32_t frmsizecod; // frame-size code
  uint32_t bsid;
  uint32_t bsmod;
  uint32_t acmod;     // audio coding mode
  uint32_t cmixlev;   // 0 when absent
  uint32_t surmixlev; // 0 when absent
  uint32_t dsurmod;   // 0 when absent
  uint32_t lfeon;
  uint32_t Channels; // by acmod, plus the LFE channel
  uint32_t BitRate;  // bits per second
  uint32_t SampleRate;
  uint32_t SamplesPerFrame; // always 1536
  uint32_t FrameBytes;      // bytes of the sync frame
};

// An ATSC A/52 syncinfo and the start of its bsi: false for fewer than 8 bytes, a missing sync
// word, bsid 12 or more, fscod 3 or frmsizecod 38 or more.
bool ParseAC3FrameHeader(const uint8_t *Bytes, size_t Count, AC3FrameInfo *Info);

struct MpegAudioFrameInfo {
  uint32_t VersionId;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  uint32_t LayerCode;  // 3 Layer I, 2 Layer II, 1 Layer III
  uint32_t ProtectionBit; // 0: a CRC follows
  uint32_t BitRateIndex;
  uint32_t SampleRateIndex;
  uint32_t Padding;
  uint32_t PrivateBit;
  uint32_t Mode; // 3: single channel
  uint32_t ModeExtension;
  uint32_t CopyProtectBit;
  uint32_t OriginalOrCopy;
  uint32_t Emphasis;
  uint8_t HalfRate; // 1 for Layer III of MPEG-2 and MPEG-2.5
  uint32_t Channels;
  uint32_t BitRate; // bits per second
  uint32_t SampleRate;
  uint32_t SamplesPerFrame;
  uint32_t FrameBytes; // padding included
  uint32_t FrameBytesNoPadding;
  uint32_t FrameBytesMax; // with a padding slot whenever the frame length is fractional
};

// An ISO/IEC 11172-3 or 13818-3 frame header. False for fewer than 4 bytes, a missing sync, a
// reserved version, layer, sample rate or emphasis, a bad bit-rate index, and for free format
// (bit-rate index 0), which has no frame length of its own.
bool ParseMpegAudioFrameHeader(const uint8_t *Bytes, size_t Count, MpegAudioFrameInfo *Info);

// The number of consecutive whole frames at the start of the bytes.
uint32_t CountMpegAudioFrames(const uint8_t *Bytes, size_t Count);
