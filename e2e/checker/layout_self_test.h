// The self-test of the checker's model of the layouts: synthetic screenshots,
// painted from the model's placement of a case (or of a deliberately different
// case, or spoilt afterwards), judged by the same code as real screenshots. The
// judging must pass the right picture and fail a squeezed picture under MARGIN_FIT,
// bands under FILL, a letterboxed picture under STRETCH, an unmirrored picture under
// --mirror, and bands or a margin strip not in the background colour.
#pragma once

#include "bitmap.h"
#include "geometry_model.h"

namespace e2e {

// What a window shows when the picture `upright` (at any size: each screen pixel
// takes the texel its centre falls on) is placed as `outcome` says, the layout's
// background colour everywhere else.
Bitmap PaintPlacement(const Outcome& outcome, const Bitmap& upright);

// Runs the table of synthetic screenshots; prints and counts the wrong verdicts.
int LayoutSelfTest();

}  // namespace e2e
