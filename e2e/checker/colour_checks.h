// A YUV video's colours on screen, held to an upright picture of the expected RGB at
// the video's own size (the checker's conversion of the source's samples, or
// ffmpeg's own decode of the file) where that picture is flat: each screen pixel's
// centre taken back to the texel it shows (geometry_model.h), and judged only where
// every texel the filters can reach from there (the scaling's footprint and the
// chroma's two texels, a few more for safety) lies within kFlatSpread levels of
// each other in every channel. There the pixel must lie within `bound` levels of
// those texels' range: on a flat patch, of its colour. Edges of the picture on
// screen are left out (they blend with the background).
#pragma once

#include "bitmap.h"
#include "finding.h"
#include "geometry_model.h"

namespace e2e {

constexpr int kFlatSpread = 2;   // levels: how flat "flat" is
constexpr int kColourBound = 3;  // levels per channel: a YUV picture's colours against the expected conversion

// The worst error per channel over the pixels judged, and where the worst was.
struct ColourError {
  int worst[3] = {0, 0, 0};
  long judged = 0, over = 0;
  long flatTexels = 0;  // in the whole upright picture
  int x = -1, y = -1;  // the pixel farthest off
  Rgb seen, low, high;  // there: the screen, and the expected range
};
ColourError MeasureFlatColours(const Outcome& expected, const Bitmap& bitmap, const Bitmap& upright, int bound);

// `what` names the expected picture ("the checker's BT.601 limited-range conversion
// of the source", ...). Fails with fewer than kLeastJudged pixels judged, unless the
// upright picture has nothing flat at all (a one-pixel checkerboard): then a note.
constexpr long kLeastJudged = 400;
Findings CheckFlatColours(const Outcome& expected, const Bitmap& bitmap, const Bitmap& upright, int bound,
                          const std::string& what);

// Made-up screenshots of a flat patch picture (exact, a level off in each channel,
// off by more than the bound, scaled and turned): prints and counts failures.
int ColourChecksSelfTest();

}  // namespace e2e
