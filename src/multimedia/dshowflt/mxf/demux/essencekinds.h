// The essence kinds of the output pins: from a track's descriptor facts, its container label and
// the first bytes of its first essence element to a kind, a DirectShow media type, the duration
// of one edit unit and the size of the sample buffers; and, per kind, how its samples are
// stamped and converted. One table holds each kind whole (essencekinds.cpp).
#pragma once

#include "mediatype.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The high nibble is 1 for pictures and 2 for sound.
enum class EssenceKind : int32_t {
  Mpeg1Video = 0x10,
  Mpeg2Video = 0x11,
  Jpeg2000 = 0x12,
  H264 = 0x14,
  Mpeg4Visual = 0x15,
  DV = 0x16,
  WavePcm = 0x20,   // wave descriptor, any container but AES-BWF
  AesBwfPcm = 0x21, // wave descriptor in the AES-BWF container
  MpegAudio = 0x22, // Layers I and II
  Mp3 = 0x23,       // Layer III
  AC3 = 0x24,
  ALaw = 0x25,
  D10Aes3 = 0x26,
};

inline bool IsPictureKind(EssenceKind Kind) { return (static_cast<int32_t>(Kind) & 0xF0) == 0x10; }

// Which descriptor class the track's descriptor is (or derives from), most specific first.
enum class DescriptorFamily { None, Picture, Sound, Wave };

// What the mapping reads of a track's essence descriptor; numbers are 0 when the item is absent
// and a rate is Numerator / Denominator (absent parts 0, so it may be 0, infinite or NaN).
struct EssenceDescriptorFacts {
  DescriptorFamily Family = DescriptorFamily::None;
  bool IsMpeg2VideoDescriptor = false; // MPEG2VideoDescriptor, or derived
  std::string ContainerLabel;          // the EssenceContainer label's text, empty when absent
  // Byte 14 of the EssenceContainer label, which tells the wrapping in the sound mappings (AES
  // and BWF: 1 or 3 frame-wrapped, 2 or 4 clip-wrapped); 0 when absent.
  uint8_t ContainerWrapping = 0;
  uint32_t ChannelCount = 0;
  uint32_t QuantizationBits = 0;
  double AudioSamplingRate = 0;
  uint32_t StoredWidth = 0;
  uint32_t StoredHeight = 0;
  double SampleRate = 0;
  // The MPEG-4 Visual decoder configuration item's value, when the descriptor has the item.
  bool HasMpeg4Config = false;
  std::string Mpeg4Config;
};

// The first essence element of the track: its leading bytes (at most FirstBytesLimit) and its
// whole value length.
struct FirstElement {
  static constexpr size_t FirstBytesLimit = 144000;
  const uint8_t *Bytes = nullptr;
  size_t Count = 0;
  uint64_t ValueLength = 0;
};

// What each sample of a kind is stamped with.
enum class CleanPointRule {
  Always,
  SequenceOrGopHeader, // the data starts 00 00 01 B3 or 00 00 01 B8
  H264KeyFrame,        // IsH264KeyFrame of the bytes read
  Never,               // and no time or duration either
};
// How many edit units one sample advances the pin's clock by.
enum class SampleClock {
  OnePerElement,
  MpegAudioFrames, // the whole MPEG audio frames in the sample
  AC3Frames,       // the consecutive AC-3 sync frames from the first byte
  PcmBytes,        // the bytes after conversion, timed by the facts' BytesPerSecond
  Unstamped,
};
// What is done to a sound sample's bytes before it is timed.
enum class PcmConversion {
  None,
  NarrowTo16, // keep the top 16 bits of each stored sample when the stored width differs
  Aes3Words,  // D-10 AES3: 16-bit samples of the first channels of each 8-word frame
};

// What playing and seeking need of a track's samples, set from the same values the format
// block is made of, so that nothing reads the block back. All 0 for pictures but the clock.
struct PlayFacts {
  SampleClock Clock = SampleClock::Unstamped; // the kind's, from the table
  // Linear PCM, timed by its bytes after conversion: the kinds the table clocks by their bytes
  // (wave and AES-BWF PCM, D-10 AES3).
  bool IsPcm = false;
  // Sound as delivered: nChannels, wBitsPerSample (0 for coded sound), nSamplesPerSec and
  // nAvgBytesPerSec of the format block.
  uint32_t Channels = 0;
  uint32_t BitsPerSample = 0;
  uint32_t SamplesPerSecond = 0;
  uint32_t BytesPerSecond = 0;
  // Delivered bytes of one sample frame, every channel (PCM and A-law; 0 for MPEG audio and
  // AC-3, whose blocks are coded frames).
  uint32_t FrameBytes = 0;
  // Stored bytes of one sample frame where stored frames follow one another from an element's
  // first byte, so that a byte offset finds a frame (wave and AES-BWF PCM); else 0 (a D-10
  // element starts with a header before its 8-word frames; coded sound has no fixed frames).
  uint64_t StoredFrameBytes = 0;
};

struct EssenceMapping {
  EssenceKind Kind = EssenceKind::WavePcm;
  uint32_t StoredBits = 0;       // QuantizationBits as stored (PCM kinds), else 0
  int64_t EditUnitDuration = 0;  // 100 ns; 0 for the PCM kinds
  uint64_t BufferEstimate = 0;   // bytes; the track's buffer is the larger of this and the
                                 // first element's value length, unless PcmPieceBytes is set
  // Clip-wrapped sound (the label says so, or one element holds over half a second): samples
  // are pieces of this many stored bytes, whole sample frames of a second each, and the buffer
  // is one piece. 0 for frame-wrapped essence.
  uint64_t PcmPieceBytes = 0;
  MediaTypeRecord MediaType;
  PlayFacts Facts;
  // Why MapEssence gave S_FALSE, for the message of a track that gets no stream; else null.
  const char *Refusal = nullptr;
};

// A kind's rules, found together.
struct EssenceKindInfo {
  EssenceKind Kind;
  const char *Name;
  CleanPointRule CleanPoint;
  SampleClock Clock;
  PcmConversion Conversion;
  // Sound whose every element holds one edit unit (D-10 AES3, A-law): a span of it counts
  // elements, not stored bytes. False for pictures, whose elements the index and the edit units
  // per element decide.
  bool SoundUnitPerElement;
};

// The row of a kind; null for a code that is not a kind.
const EssenceKindInfo *FindEssenceKind(EssenceKind Kind);

// S_OK with Out filled; S_FALSE when the essence is not supported (the track gets no pin);
// E_OUTOFMEMORY when the format block cannot be allocated.
HRESULT MapEssence(const EssenceDescriptorFacts &Descriptor, const FirstElement &First, EssenceMapping *Out);

// What one sample of a kind is stamped with, from its bytes (after the PCM conversion).
struct SampleRules {
  bool CleanPoint = false;
  bool Timed = false;  // time and duration are set
  uint64_t Units = 0;  // edit units (PCM: bytes) the sample spans
};
SampleRules RulesOfSample(const EssenceKindInfo &Kind, const uint8_t *Bytes, size_t Count);

// The PCM conversion of a kind, in place: the bytes that remain. StoredBits as the mapping gave
// it, BitsPerSample and Channels as its facts deliver them.
size_t ConvertPcmSample(PcmConversion Conversion, uint8_t *Bytes, size_t Count, uint32_t StoredBits,
                        uint32_t BitsPerSample, uint32_t Channels);
