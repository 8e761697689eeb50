// The test pattern's pixels on screen: every pixel inside each quadrant has the
// quadrant's colour, and the buffer marker of the scripted renderer's last drawn
// buffer (and no other buffer's) is where the picture's top-left corner went.
#pragma once

#include "bitmap.h"
#include "finding.h"
#include "geometry_model.h"

namespace e2e {

// `tolerance`: the largest difference allowed in any channel (0: exact) from the pure
// colours of an RGB pattern.
Findings CheckQuadrantColours(const Outcome& outcome, const Bitmap& bitmap, int tolerance);

// With more than one buffer, buffer k carries one black cell on the picture's top
// edge, the k-th from its top-left corner (cells of width/32 by height/24 rounded
// down to even, at least 2): the cell of `lastBuffer` must be black, the others red.
Findings CheckBufferMarker(const Case& c, const Outcome& outcome, const Bitmap& bitmap, int lastBuffer);

// The upright picture that the scripted renderer's buffer shows: the pattern at the
// video's size, with the cell of `marker` black (none for -1).
Bitmap PatternPicture(const Case& c, int marker);

}  // namespace e2e
