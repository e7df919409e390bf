// Headers of the compressed picture essences: the MPEG-1/MPEG-2 video sequence header with its
// sequence extension, the MPEG-4 Visual video-object-layer header, the H.264 start-code scan,
// key-frame test and first sequence parameter set, and the scaling of a picture size by a pixel
// aspect ratio. Stateless; no parser reads outside [Bytes, Bytes + Count).
#pragma once

#include "pictureinfo.h"
#include "qmplatform.h"

#include <cstddef>
#include <cstdint>

struct MpegVideoSequence {
  uint32_t Width;
  uint32_t Height;
  uint32_t AspectX; // display aspect, reduced
  uint32_t AspectY;
  uint32_t FramePeriod; // 100 ns units; 0 for a reserved frame-rate code
  uint32_t BitRate;     // bits per second
  bool IsMpeg2;
  // AM_MPEG2Profile and AM_MPEG2Level numbering, -1 when unknown (MPEG-2 only).
  int32_t Profile;
  int32_t Level;
  // Bytes from the start that hold the sequence header (and, for MPEG-2, its extension).
  uint32_t HeaderBytes;
};

// ISO/IEC 11172-2 / 13818-2 sequence header at the start of the bytes. False when they do not
// start with 00 00 01 B3 or end before the header they announce (its loaded matrices, its
// extension) is whole.
bool ParseMpegVideoSequenceHeader(const uint8_t *Bytes, size_t Count, MpegVideoSequence *Sequence);

// ISO/IEC 14496-2 video_object_layer from the byte after its start code: S_OK, 2 when the bytes
// end first, E_FAIL for a layer that is not rectangular or has a zero time resolution or a zero
// fixed time increment.
HRESULT ParseMpeg4VOLHeader(PictureInfo *Info, const uint8_t *Bytes, size_t Count);

// The byte after the first 00 00 01 that has at least 4 bytes from its start, or null.
const uint8_t *FindStartCode(const uint8_t *Bytes, size_t Count);

// True when the first NAL unit, after one access unit delimiter, is a sequence parameter set.
bool IsH264KeyFrame(const uint8_t *Bytes, size_t Count);

// Decodes the first sequence parameter set (after one access unit delimiter; another NAL unit
// must follow it) into Info. When asked, SpsBegin and SpsBytes give its bytes from its start
// code up to the next NAL unit's, or past a picture parameter set that follows it.
bool ParseH264SPS(PictureInfo *Info, const uint8_t *Bytes, size_t Count, const uint8_t **SpsBegin,
                  uint32_t *SpsBytes);

// The picture size that shows pixels of aspect AspectX:AspectY on square pixels: the shorter
// side grows, rounded to nearest.
void ScaleToAspectRatio(int32_t *X, int32_t *Y, int32_t Width, int32_t Height, int32_t AspectX, int32_t AspectY);
