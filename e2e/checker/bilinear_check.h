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

// How far a screenshot's picture is from the reference scaled bilinearly: the mean
// and the worst error per channel over the pixels measured. No pixels for a
// screenshot of another size than the client area, or an empty reference.
struct BilinearError {
  double mean = 0, worst = 0;
  long pixels = 0;
};
BilinearError MeasureBilinear(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference);

// The reference scaled bilinearly where the model lays it out, on the layout's
// background: the picture a screenshot is measured against.
Bitmap PaintBilinear(const Outcome& expected, const Bitmap& reference);

Findings CheckBilinearPixels(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference, double bound);

}  // namespace e2e
