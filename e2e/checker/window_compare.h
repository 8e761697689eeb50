// The window as another presenter showed the same frame in the same window (the
// renderer's own presenter's screenshot): every pixel of the whole client area,
// bands included, within a number of levels in each channel.
#pragma once

#include "bitmap.h"
#include "finding.h"
#include "geometry_model.h"

namespace e2e {

Findings CheckSameWindow(const Bitmap& bitmap, const Bitmap& other, int levels);

// The same for a scaled picture, as far as the other presenter scales it the way
// the picture must be scaled: its window is first measured against `source` scaled
// bilinearly where the model lays it out. Within `bound` (the mean error per channel
// that the picture itself must keep), the comparison within `levels` is a check;
// beyond it that presenter does not scale bilinearly on this Direct3D 9 (DXVK's
// Present samples the nearest texel), and both figures are a note. The picture's
// own bound is CheckBilinearPixels', judged apart.
Findings CheckSameScaledWindow(const Outcome& expected, const Bitmap& bitmap, const Bitmap& other, const Bitmap& source,
                               double bound, int levels);

// A window judged against itself, one a level off and one a pixel off, and scaled
// pictures against another presenter's that scales bilinearly and one that does
// not; prints and counts failures.
int WindowCompareSelfTest();

}  // namespace e2e
