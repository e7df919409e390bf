/*
 * Stretches one side of a picture to reach an aspect ratio and never shrinks: 720x576 with 16:9
 * becomes 1280x576.
 */
#include "qmmath.h"
#include "videoheaders.h"

void ScaleToAspectRatio(int32_t *X, int32_t *Y, int32_t Width, int32_t Height, int32_t AspectX, int32_t AspectY) {
  if (AspectX == AspectY) {
    *X = Width;
    *Y = Height;
  } else if (AspectY > AspectX) {
    *X = Width;
    *Y = MulDiv(Height, AspectY, AspectX);
  } else {
    *X = MulDiv(Width, AspectX, AspectY);
    *Y = Height;
  }
}
