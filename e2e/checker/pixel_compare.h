// Pixel-for-pixel comparison of a screenshot with the picture it must show: a video
// shown at its own size must match its source exactly, not merely lie in the right
// place (a picture blurred by half a pixel still has the right bounding box).
#pragma once

#include "bitmap.h"

namespace e2e {

// The tolerance, stated once: the mean absolute difference of all channel values
// (0..255) at most kMaxMeanError, and at most kMaxWrongFraction of them off by more
// than kLooseValue. Rounding in a converter or filter costs a unit here and there;
// a picture blurred or shifted by half a pixel is off by tens to 127 on every edge
// (a one-pixel checkerboard turns flat grey) and fails both.
inline constexpr double kMaxMeanError = 0.5;
inline constexpr int kLooseValue = 8;
inline constexpr double kMaxWrongFraction = 0.001;

struct PixelDifference {
  long values = 0;        // channel values compared
  double meanError = 0.0;
  int maxError = 0;
  long wrongValues = 0;   // off by more than kLooseValue
  double psnr = 0.0;      // dB against peak 255; infinite when identical
  bool Passes() const;
};

// `upright` turned clockwise by 90, 180 or 270 degrees (any other value: unchanged),
// as the presenter turns the picture on screen.
Bitmap Turned(const Bitmap& upright, int rotation);

// `picture` flipped left to right.
Bitmap Mirrored(const Bitmap& picture);

// Compares all of `screen` with `expected` placed at (left, top) and `background`
// everywhere else. `expected` must lie inside the screen.
PixelDifference ComparePixels(const Bitmap& screen, const Bitmap& expected, int left, int top, Rgb background);

// Checks Turned and the tolerance on made-up pictures (the identical, the rounded,
// the blurred, the shifted); prints and counts failures.
int PixelSelfTest();

}  // namespace e2e
