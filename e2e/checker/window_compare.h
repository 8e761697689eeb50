// The window as another presenter showed the same frame in the same window (the
// renderer's own presenter's screenshot): every pixel of the whole client area,
// bands included, within a number of levels in each channel.
#pragma once

#include "bitmap.h"
#include "finding.h"

namespace e2e {

Findings CheckSameWindow(const Bitmap& bitmap, const Bitmap& other, int levels);

// A window judged against itself, one a level off and one a pixel off; prints and
// counts failures.
int WindowCompareSelfTest();

}  // namespace e2e
