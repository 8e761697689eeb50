// What a frame of the test pattern in a YUV format holds at the centres of its four
// quadrants, read from locked memory: the null presenter holds every frame the
// renderer presents against the pattern's own samples, to see whether the renderer
// wrote its frames into the surfaces it was asked for.
#pragma once

#include "common/windows_headers.h"

#include <cstdint>

#include "graph/test_pattern.h"

namespace play {

// The layout of a YUV format (YUY2, UYVY, YV12, NV12); false for any other.
bool YuvLayoutOf(D3DFORMAT format, PixelLayout& layout);

// Y, U and V at the quadrants' centres: red, green, blue, yellow.
struct QuadrantSamples {
  std::uint8_t y[4], u[4], v[4];
};

// The samples of a frame of `width` x `height` in locked memory: `pitch` bytes a row
// of the first plane, `planeRows` rows of it before the chroma planes of the planar
// layouts (the surface's own height, which may exceed the frame's). The centres are
// taken on even coordinates, where a chroma sample of every layout begins.
QuadrantSamples ReadQuadrantSamples(PixelLayout layout, const std::uint8_t* bits, long pitch, int planeRows,
                                    int width, int height);

// What the player's pattern of that size holds there (graph/test_pattern.h writes it).
QuadrantSamples PatternSamples(PixelLayout layout, int width, int height);

// The largest difference of one sample between the two.
int LargestDifference(const QuadrantSamples& a, const QuadrantSamples& b);
bool AllZero(const QuadrantSamples& samples);

}  // namespace play
