// What the video header parsers learn of a picture. Callers zero it before a parse.
#pragma once

#include <cstdint>

struct PictureInfo {
  int32_t Width;
  int32_t Height;
  double FrameRate;
  // 1 when PixelAspectX:PixelAspectY is the pixel (sample) aspect ratio.
  int32_t HasPixelAspect;
  int32_t PixelAspectX;
  int32_t PixelAspectY;
  // Bits per second, -1 when too large (MPEG-4 only).
  int32_t BitRate;
  // MPEG-4 only.
  int32_t Interlaced;
  // 1 when filled by the parameter-set parser.
  int32_t Valid;
  // profile_idc and level_idc (H.264 only).
  int32_t Profile;
  int32_t Level;
};
