// Judging a screenshot against the model's picture: where the picture is, which
// way it is turned and mirrored, and that everything else (bands and margin strip)
// is the layout's background colour; or, for a video at its own size, pixel for
// pixel. Real cases and the self-test's synthetic screenshots go through the same
// functions.
#pragma once

#include "bitmap.h"
#include "finding.h"
#include "geometry_model.h"

namespace e2e {

// The test pattern's picture: the bounding box of everything that is not the
// background to within 2 pixels, the colours at the centres of the shown parts of
// its four quadrants (skipped where the picture is too thin to sample), and the
// bands and the margin strip, away from the picture's edges, the background colour.
// The orientation is read against the pure colours, as far off as a YUV picture's
// wrong conversion may be (its colours are judged elsewhere: colour_checks.h).
Findings CheckPicture(const Outcome& expected, const Bitmap& bitmap);

// A video at its own size: the picture must be `reference` (upright, at the video's
// size) turned by the rotation and mirrored as the layout says, on whole pixels where
// the model puts it, and the background colour everywhere else. With `worstLevels`
// (0 or more: a reference that is itself a conversion of the video's YUV samples)
// every channel of every pixel must also be within that many levels of it.
Findings CheckPixels(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference, int worstLevels = -1);

// What the window shows when the picture `upright` (at any size: each screen pixel
// takes the texel its centre falls on) is placed as `expected` says, the layout's
// background colour everywhere else.
Bitmap PaintPlacement(const Outcome& expected, const Bitmap& upright);

// A picture scaled (any fit, any size): `reference` placed as the model says, each
// screen pixel taking the texel its centre falls on, compared with the screenshot in
// blocks of 8 x 8 pixels (their mean colours: filtering keeps them, a picture laid
// out or cut otherwise does not) inside the shown picture, and the background
// colour outside it away from its edges.
Findings CheckScaledPixels(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference);

// The picture's rectangle in whole pixels, when the model puts each edge within a
// hundredth of a pixel of a pixel boundary.
bool WholePixels(const Outcome& expected, int& left, int& top, int& right, int& bottom);

// Whether `c` is `background`, as far as the picture's blurred edges allow.
bool IsBackground(const Rgb& c, const Rgb& background);

}  // namespace e2e
