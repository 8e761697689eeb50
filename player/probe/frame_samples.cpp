// Reading the pattern's samples out of a frame in each YUV layout.
#include "probe/frame_samples.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace play {
namespace {

struct Sample {
  std::uint8_t y, u, v;
};

const std::uint8_t* Row(const std::uint8_t* bits, long pitch, int row) { return bits + static_cast<long>(row) * pitch; }

// The sample at (x, y), both even. The planar layouts keep their chroma after
// `planeRows` rows of luma, as Direct3D 9 locks them: YV12 a V plane, then a U
// plane, each at half the pitch; NV12 U and V interleaved at the full pitch.
Sample SampleAt(PixelLayout layout, const std::uint8_t* bits, long pitch, int planeRows, int x, int y) {
  const std::uint8_t* const line = Row(bits, pitch, y);
  switch (layout) {
    case PixelLayout::Yuy2:
      return {line[x * 2], line[x * 2 + 1], line[x * 2 + 3]};
    case PixelLayout::Uyvy:
      return {line[x * 2 + 1], line[x * 2], line[x * 2 + 2]};
    case PixelLayout::Yv12: {
      const long chromaPitch = pitch / 2;
      const std::uint8_t* const vPlane = Row(bits, pitch, planeRows);
      const std::uint8_t* const uPlane = Row(vPlane, chromaPitch, planeRows / 2);
      return {line[x], Row(uPlane, chromaPitch, y / 2)[x / 2], Row(vPlane, chromaPitch, y / 2)[x / 2]};
    }
    case PixelLayout::Nv12: {
      const std::uint8_t* const pair = Row(Row(bits, pitch, planeRows), pitch, y / 2) + (x / 2) * 2;
      return {line[x], pair[0], pair[1]};
    }
    default:
      return {0, 0, 0};
  }
}

int EvenBelow(int value) { return value / 2 * 2; }

}  // namespace

bool YuvLayoutOf(D3DFORMAT format, PixelLayout& layout) {
  const struct {
    DWORD fourCc;
    PixelLayout layout;
  } layouts[] = {{MAKEFOURCC('Y', 'U', 'Y', '2'), PixelLayout::Yuy2},
                 {MAKEFOURCC('U', 'Y', 'V', 'Y'), PixelLayout::Uyvy},
                 {MAKEFOURCC('Y', 'V', '1', '2'), PixelLayout::Yv12},
                 {MAKEFOURCC('N', 'V', '1', '2'), PixelLayout::Nv12}};
  for (const auto& entry : layouts) {
    if (static_cast<DWORD>(format) != entry.fourCc) continue;
    layout = entry.layout;
    return true;
  }
  return false;
}

QuadrantSamples ReadQuadrantSamples(PixelLayout layout, const std::uint8_t* bits, long pitch, int planeRows,
                                    int width, int height) {
  const int left = EvenBelow(width / 4), right = EvenBelow(width / 2 + width / 4);
  const int top = EvenBelow(height / 4), bottom = EvenBelow(height / 2 + height / 4);
  const int centres[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  QuadrantSamples samples{};
  for (int i = 0; i < 4; ++i) {
    const Sample sample = SampleAt(layout, bits, pitch, planeRows, centres[i][0], centres[i][1]);
    samples.y[i] = sample.y;
    samples.u[i] = sample.u;
    samples.v[i] = sample.v;
  }
  return samples;
}

QuadrantSamples PatternSamples(PixelLayout layout, int width, int height) {
  const bool packed = layout == PixelLayout::Yuy2 || layout == PixelLayout::Uyvy;
  const long pitch = packed ? static_cast<long>(width) * 2 : static_cast<long>(width);
  // The planar layouts' chroma takes half as many bytes again as the luma.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) * 2, 0);
  WritePattern(layout, frame.data(), width, height, pitch, kNoMarker);
  return ReadQuadrantSamples(layout, frame.data(), pitch, height, width, height);
}

int LargestDifference(const QuadrantSamples& a, const QuadrantSamples& b) {
  int largest = 0;
  for (int i = 0; i < 4; ++i) {
    largest = std::max({largest, std::abs(a.y[i] - b.y[i]), std::abs(a.u[i] - b.u[i]), std::abs(a.v[i] - b.v[i])});
  }
  return largest;
}

bool AllZero(const QuadrantSamples& samples) {
  for (int i = 0; i < 4; ++i) {
    if (samples.y[i] != 0 || samples.u[i] != 0 || samples.v[i] != 0) return false;
  }
  return true;
}

}  // namespace play
