// A scaled picture against the source still scaled by the checker itself the way
// Direct3D 9 filters linearly: every screen pixel's centre taken back to the point
// of the picture it shows (geometry_model.h), and the four texels around it mixed
// by their distances (edges clamped). The mean error per channel over the pixels
// shown, a pixel clear of the picture's edges, must stay within the case's bound.
#pragma once

#include "bitmap.h"
#include "finding.h"
#include "geometry_model.h"

namespace e2e {

Findings CheckBilinearPixels(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference, double bound);

}  // namespace e2e
