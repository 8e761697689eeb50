/*
 * Measures how far a screen bitmap is from an expected picture on a plain background, and provides
 * the turning and mirroring needed to build that picture. ComparePixels gathers the error figures
 * and PixelDifference::Passes turns them into a verdict. PixelSelfTest tries both on small
 * synthetic pictures, using the helpers in the unnamed namespace to spoil a copy slightly or
 * badly. It returns the number of failed tests, zero when the functions behave as expected.
 */
#include "pixel_compare.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>

namespace e2e {

// Both limits must hold: the mean catches a small error spread widely, the share of loose values a
// large error in few places. A comparison of no values fails, and neither the PSNR nor the largest
// error has a say.
bool PixelDifference::Passes() const {
  return values > 0 && meanError <= kMaxMeanError &&
         static_cast<double>(wrongValues) <= kMaxWrongFraction * static_cast<double>(values);
}

// Fills each target pixel from its source, so the formulas run from the turned picture back to the
// upright one. In a 3 x 2 picture turned by 90, target (1,0) reads (0, 2 - 1 - 1), the top left
// pixel. Rotations other than 90, 180 and 270 give a plain copy.
Bitmap Turned(const Bitmap& upright, int rotation) {
  const int w = upright.Width(), h = upright.Height();
  const bool quarter = rotation == 90 || rotation == 270;
  Bitmap turned(quarter ? h : w, quarter ? w : h, Rgb{});
  for (int y = 0; y < turned.Height(); ++y) {
    for (int x = 0; x < turned.Width(); ++x) {
      switch (rotation) {
        case 90:  // clockwise: the top row becomes the right column
          turned.Set(x, y, upright.At(y, h - 1 - x));
          break;
        case 180:
          turned.Set(x, y, upright.At(w - 1 - x, h - 1 - y));
          break;
        case 270:  // anticlockwise: the top row becomes the left column
          turned.Set(x, y, upright.At(w - 1 - y, x));
          break;
        default:
          turned.Set(x, y, upright.At(x, y));
          break;
      }
    }
  }
  return turned;
}

Bitmap Mirrored(const Bitmap& picture) {
  Bitmap mirrored(picture.Width(), picture.Height(), Rgb{});
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) mirrored.Set(x, y, picture.At(picture.Width() - 1 - x, y));
  }
  return mirrored;
}

// Covers the whole screen, not just the picture, so a wrong band counts against the result like a
// wrong picture pixel. The mean and the share are therefore taken over picture and background
// together.
PixelDifference ComparePixels(const Bitmap& screen, const Bitmap& expected, int left, int top, Rgb background) {
  PixelDifference difference;
  double sum = 0.0, squares = 0.0;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      const bool inside = x >= left && y >= top && x < left + expected.Width() && y < top + expected.Height();
      const Rgb want = inside ? expected.At(x - left, y - top) : background;
      const Rgb got = screen.At(x, y);
      // Each channel counts as a value of its own, so a 40 x 40 screen gives 4800 values.
      for (const int error : {std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)}) {
        sum += error;
        squares += static_cast<double>(error) * error;
        if (error > difference.maxError) difference.maxError = error;
        if (error > kLooseValue) ++difference.wrongValues;
        ++difference.values;
      }
    }
  }
  // An empty screen returns before the divisions, and with no values Passes rejects it.
  if (difference.values == 0) return difference;
  difference.meanError = sum / static_cast<double>(difference.values);
  const double meanSquare = squares / static_cast<double>(difference.values);
  // Identical pictures have no error to divide by and get infinity; an error of 1 in every value
  // gives about 48.1 dB.
  difference.psnr =
      meanSquare == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(255.0 * 255.0 / meanSquare);
  return difference;
}

namespace {

// A one-pixel checkerboard with a grey ramp in its lower half: fine detail and smooth areas.
Bitmap TestPicture(int width, int height) {
  Bitmap picture(width, height, Rgb{});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The width must be at least 2, since the ramp divides by width - 1 to reach 255 in the last
      // column. Blue runs 40 ahead and wraps, so level 255 has blue 39.
      const int level = y < height / 2 ? ((x + y) % 2) * 255 : (x * 255) / (width - 1);
      picture.Set(x, y, Rgb{level, level, (level + 40) % 256});
    }
  }
  return picture;
}

// Each pixel the mean of itself and its right, lower and lower-right neighbours: what
// linear filtering gives when every sample falls on the corner of four texels.
Bitmap Blurred(const Bitmap& picture) {
  Bitmap blurred(picture.Width(), picture.Height(), Rgb{});
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      // At the right and lower edges the missing neighbour is replaced by the pixel itself. In the
      // checkerboard, red and green become 510 / 4 = 127 wherever all four pixels exist, far from
      // both 0 and 255.
      const int x1 = x + 1 < picture.Width() ? x + 1 : x, y1 = y + 1 < picture.Height() ? y + 1 : y;
      const Rgb a = picture.At(x, y), b = picture.At(x1, y), c = picture.At(x, y1), d = picture.At(x1, y1);
      blurred.Set(x, y, Rgb{(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4, (a.b + b.b + c.b + d.b) / 4});
    }
  }
  return blurred;
}

// Columns and rows uncovered by the shift turn white, the background colour the self-test uses.
// Moving the checkerboard by one pixel swaps its two levels, so nearly all its red and green
// values are off by 255.
Bitmap Shifted(const Bitmap& picture, int dx, int dy) {
  Bitmap shifted(picture.Width(), picture.Height(), Rgb{255, 255, 255});
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const int sx = x - dx, sy = y - dy;
      if (sx >= 0 && sy >= 0 && sx < picture.Width() && sy < picture.Height()) shifted.Set(x, y, picture.At(sx, sy));
    }
  }
  return shifted;
}

// Every value moved by one unit, up or down in turn: rounding, not blurring.
Bitmap Rounded(const Bitmap& picture) {
  Bitmap rounded(picture.Width(), picture.Height(), Rgb{});
  // The ends of the range move inwards whatever the step, so no result leaves 0 to 255.
  const auto nudge = [](int value, int step) { return value == 255 ? 254 : value == 0 ? 1 : value + step; };
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const Rgb p = picture.At(x, y);
      const int step = (x + 2 * y) % 3 == 0 ? 1 : 0;
      // Green stays as it is, and values between the ends move only at every third pixel, so no
      // error exceeds one unit.
      rounded.Set(x, y, Rgb{nudge(p.r, step), p.g, nudge(p.b, -step)});
    }
  }
  return rounded;
}

// The caller must choose a place where the whole picture fits: 40 x 30 at (0,5) on a 40 x 40
// screen leaves five rows of background above and below.
Bitmap Placed(const Bitmap& picture, int width, int height, int left, int top, Rgb background) {
  Bitmap screen(width, height, background);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) screen.Set(left + x, top + y, picture.At(x, y));
  }
  return screen;
}

bool SamePicture(const Bitmap& a, const Bitmap& b) {
  // Must come first, as the loop reads `b` at the coordinates of `a`.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
  }
  return true;
}

}  // namespace

int PixelSelfTest() {
  int failures = 0;
  const Rgb white{255, 255, 255};
  const Bitmap picture = TestPicture(40, 30);

  // Turning: a quarter turn clockwise takes the top-left pixel to the top right;
  // four of them give the picture back.
  Bitmap marked(3, 2, Rgb{});
  // One red pixel in a picture that is not square shows both where a corner goes and whether the
  // sides are swapped.
  marked.Set(0, 0, Rgb{255, 0, 0});
  const Bitmap clockwise = Turned(marked, 90), anticlockwise = Turned(marked, 270), upsideDown = Turned(marked, 180);
  const bool turnsRight = clockwise.Width() == 2 && clockwise.Height() == 3 && clockwise.At(1, 0).r == 255 &&
                          anticlockwise.At(0, 2).r == 255 && upsideDown.At(2, 1).r == 255;
  const bool fullCircle = SamePicture(Turned(Turned(Turned(Turned(picture, 90), 90), 90), 90), picture) &&
                          SamePicture(Turned(Turned(picture, 90), 270), picture);
  // Mirrored: the top-left pixel to the top right; twice gives the picture back.
  const bool mirrors = Mirrored(marked).At(2, 0).r == 255 && Mirrored(marked).At(0, 0).r == 0 &&
                       SamePicture(Mirrored(Mirrored(picture)), picture);
  if (!turnsRight || !fullCircle || !mirrors) {
    std::printf("self-test: turning or mirroring a picture moves its pixels wrongly\n");
    ++failures;
  }

  // The tolerance: the copy and the rounded copy pass; the blurred, the shifted and a
  // letterbox band of the wrong colour fail.
  const struct {
    const char* name;
    Bitmap screen;
    bool passes;
  } cases[] = {
      {"identical, letterboxed", Placed(picture, 40, 40, 0, 5, white), true},
      {"rounded by one unit", Placed(Rounded(picture), 40, 40, 0, 5, white), true},
      {"blurred by half a pixel", Placed(Blurred(picture), 40, 40, 0, 5, white), false},
      {"shifted by a pixel", Placed(Shifted(picture, 1, 0), 40, 40, 0, 5, white), false},
      {"band not the clear colour", Placed(picture, 40, 40, 0, 5, Rgb{200, 200, 200}), false},
  };
  for (const auto& test : cases) {
    // The place must match the one given to Placed. In the last case the bands are 1200 of the
    // 4800 values, each off by 55, a mean error of 13.75 although the picture itself is exact.
    const PixelDifference difference = ComparePixels(test.screen, picture, 0, 5, white);
    // A spoilt screen that passes is as much a failure as a good one that is rejected.
    if (difference.Passes() != test.passes) {
      std::printf("self-test: pixels %s: mean error %.3f, %ld of %ld values off by more than %d, %s\n", test.name,
                  difference.meanError, difference.wrongValues, difference.values, kLooseValue,
                  test.passes ? "should pass" : "should fail");
      ++failures;
    }
  }
  return failures;
}

}  // namespace e2e
