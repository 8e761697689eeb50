// The checker's own YUV to RGB conversion, written from the standards' luma
// coefficients (BT.601: Kr 0.299, Kb 0.114; BT.709: Kr 0.2126, Kb 0.0722) and their
// two ranges: limited (studio: Y 16..235, Cb and Cr 16..240 around 128) and full
// (JPEG: all three 0..255, Cb and Cr around 128). It owes nothing to the library's
// code: the screen of a YUV video is held to it.
#pragma once

#include <string>

#include "bitmap.h"

namespace e2e {

enum class ColourMatrix { Auto, Bt601, Bt709 };
enum class ColourRange { Auto, Limited, Full };

struct ColourSpace {
  ColourMatrix matrix = ColourMatrix::Auto;
  ColourRange range = ColourRange::Auto;
};

// "MATRIX,RANGE": auto|bt601|bt709, auto|limited|full. False for anything else.
bool ParseColourSpace(const std::string& text, ColourSpace& space);
std::string ColourSpaceText(const ColourSpace& space);

// What a video of that size is converted with when its source says nothing: BT.709
// for HD (wider than 1024 or taller than 576 pixels), BT.601 otherwise, limited
// range; what the host asked for (not AUTO) stands.
ColourSpace ResolveColourSpace(const ColourSpace& asked, int width, int height);

// One sample's RGB, unrounded and unclamped (0..255 is the picture), in `space`
// (matrix and range resolved); the samples may be fractional (chroma interpolated).
struct RgbValue {
  double r = 0, g = 0, b = 0;
};
RgbValue YuvToRgb(double y, double cb, double cr, const ColourSpace& space);
// The same rounded to levels and clamped to 0..255.
Rgb YuvToLevels(double y, double cb, double cr, const ColourSpace& space);

// The conversion against values taken from the standards' own tables (black,
// white, the primaries); prints and counts failures.
int ColourConversionSelfTest();

}  // namespace e2e
