// Drawing the test pattern and its buffer markers in each pixel layout.
#include "graph/test_pattern.h"

namespace play {
namespace {

// Draws four coloured quadrants and an optional black marker cell into a caller's buffer. One plan
// decides the colour index of each pixel, counted from the top-left corner, and the writers look
// that index up in an RGB or a YUV table and pack it for their layout. The tables must therefore
// keep the same order. Rectangles can be had instead of pixels, with the same geometry, for
// callers that fill areas.
struct Rgb {
  std::uint8_t r, g, b;
};
struct Yuv {
  std::uint8_t y, u, v;
};
// The quadrants (top-left, top-right, bottom-left, bottom-right), then the marker.
constexpr int kMarkerColour = 4;
constexpr Rgb kColours[5] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 0, 0}};
// BT.601 studio range of the colours above.
constexpr Yuv kColoursYuv[5] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}, {16, 128, 128}};

// Right and bottom edges lie outside, so neighbouring cells share no pixel.
bool Inside(const CellRect& cell, int x, int y) {
  return x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
}

// Which colour the pixel at (x, y) has.
class PatternPlan {
 public:
  // marked_ is declared before cell_ and so is set first; the cell's initialiser depends on it.
  PatternPlan(int width, int height, int marker)
      : width_(width), height_(height), marked_(marker != kNoMarker),
        cell_(marked_ ? MarkerCell(marker, width, height) : CellRect{0, 0, 0, 0}) {}
  int At(int x, int y) const {
    // Tested first, since the marker lies on top of a quadrant.
    if (marked_ && Inside(cell_, x, y)) return kMarkerColour;
    // Row pair plus column: at 640x480, pixel (400, 300) gives 2 + 1 = 3, yellow. With an odd size
    // the extra row or column falls to the bottom or right half.
    return (y < height_ / 2 ? 0 : 2) + (x < width_ / 2 ? 0 : 1);
  }

 private:
  int width_, height_;
  bool marked_;
  CellRect cell_;
};

// Packs 0x00RRGGBB; the top byte stays zero for the caller to fill.
std::uint32_t RgbValue(const Rgb& c) {
  return (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
}

std::uint8_t* Row(std::uint8_t* bits, long pitch, int row) { return bits + static_cast<long>(row) * pitch; }

void WriteRgb(PixelLayout layout, const PatternPlan& plan, std::uint8_t* bits, int width, int height, long pitch) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* const line = Row(bits, pitch, y);
    for (int x = 0; x < width; ++x) {
      const Rgb c = kColours[plan.At(x, y)];
      if (layout == PixelLayout::X8R8G8B8) {
        // Bytes run blue, green, red, as a little-endian 0xFFRRGGBB value lies in memory.
        std::uint8_t* const pixel = line + x * 4;
        pixel[0] = c.b, pixel[1] = c.g, pixel[2] = c.r, pixel[3] = 0xFF;
      } else if (layout == PixelLayout::R8G8B8) {
        std::uint8_t* const pixel = line + x * 3;
        pixel[0] = c.b, pixel[1] = c.g, pixel[2] = c.r;
      } else {
        // Drops low bits to fit 5, 6 and 5: yellow becomes 0xFFE0, stored as E0 then FF.
        const auto packed = static_cast<std::uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
        line[x * 2] = static_cast<std::uint8_t>(packed & 0xFF);
        line[x * 2 + 1] = static_cast<std::uint8_t>(packed >> 8);
      }
    }
  }
}

// YUY2 (Y0 U Y1 V) or UYVY (U Y0 V Y1); each pair takes the chroma of its left pixel.
void WriteRgbValue(PixelLayout layout, const PatternPlan& plan, std::uint8_t* bits, int width, int height, long pitch) {
  const bool yFirst = layout == PixelLayout::Yuy2;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* const line = Row(bits, pitch, y);
    // Works in whole pairs; the condition keeps x + 1 inside the row.
    for (int x = 0; x + 1 < width; x += 2) {
      const Yuv left = kColoursYuv[plan.At(x, y)];
      const Yuv right = kColoursYuv[plan.At(x + 1, y)];
      std::uint8_t* const pair = line + x * 2;
      if (yFirst) {
        pair[0] = left.y, pair[1] = left.u, pair[2] = right.y, pair[3] = left.v;
      } else {
        pair[0] = left.u, pair[1] = left.y, pair[2] = left.v, pair[3] = right.y;
      }
    }
  }
}

// The luma plane, then the chroma of each 2x2 block from its top-left pixel.
void WritePlanar(PixelLayout layout, const PatternPlan& plan, std::uint8_t* bits, int width, int height, long pitch) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* const line = Row(bits, pitch, y);
    for (int x = 0; x < width; ++x) line[x] = kColoursYuv[plan.At(x, y)].y;
  }
  // Chroma starts right after the last luma row.
  std::uint8_t* const chroma = Row(bits, pitch, height);
  // YV12 has two planes at half the pitch, V first; NV12 has one interleaved plane at full pitch.
  // For 640x480 with pitch 640, YV12's V starts at byte 307200 and U at 384000.
  const long chromaPitch = layout == PixelLayout::Yv12 ? pitch / 2 : pitch;
  std::uint8_t* const secondPlane = Row(chroma, chromaPitch, height / 2);  // YV12's U plane
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      const Yuv c = kColoursYuv[plan.At(x * 2, y * 2)];
      if (layout == PixelLayout::Yv12) {
        Row(chroma, chromaPitch, y)[x] = c.v;
        Row(secondPlane, chromaPitch, y)[x] = c.u;
      } else {
        std::uint8_t* const pair = Row(chroma, chromaPitch, y) + x * 2;
        pair[0] = c.u, pair[1] = c.v;
      }
    }
  }
}

}  // namespace

// Decided by exclusion: a further RGB layout must be added here, or it would count as YUV.
bool IsYuv(PixelLayout layout) {
  return layout != PixelLayout::X8R8G8B8 && layout != PixelLayout::R8G8B8 && layout != PixelLayout::R5G6B5;
}

CellRect MarkerCell(int index, int width, int height) {
  // Sixteen cells across the top-left quadrant, at least 2x2 pixels.
  const int cellWidth = width / (2 * kMostMarkedBuffers) / 2 * 2;
  // Dividing and multiplying by 2 rounds down to even: height 600 gives 25, then 24. Even edges
  // keep each 2x2 chroma block wholly inside or outside the marker.
  const int cellHeight = height / 24 / 2 * 2;
  const int w = cellWidth < 2 ? 2 : cellWidth;
  const int h = cellHeight < 2 ? 2 : cellHeight;
  return CellRect{index * w, 0, index * w + w, h};
}

// Draws without a marker. Only the picture's width is written in each row; padding up to the
// stride is left as it was.
void FillRgb32(std::uint8_t* bits, int width, int height, long strideBytes, RowOrder order) {
  const PatternPlan plan(width, height, kNoMarker);
  for (int row = 0; row < height; ++row) {
    const int y = order == RowOrder::TopDown ? row : height - 1 - row;
    auto* const line = reinterpret_cast<std::uint32_t*>(Row(bits, strideBytes, row));
    for (int x = 0; x < width; ++x) {
      const Rgb colour = kColours[plan.At(x, y)];
      line[x] = 0xFF000000u | RgbValue(colour);
    }
  }
}

void ForEachPatternRect(int width, int height, int marker,
                        const std::function<void(const CellRect&, std::uint32_t)>& fill) {
  const int midX = width / 2, midY = height / 2;
  // The right and bottom rectangles reach to the full size, which gives odd sizes the same split
  // as the pixel plan.
  const CellRect quadrants[4] = {{0, 0, midX, midY}, {midX, 0, width, midY}, {0, midY, midX, height},
                                 {midX, midY, width, height}};
  for (int i = 0; i < 4; ++i) fill(quadrants[i], RgbValue(kColours[i]));
  // Last, so that it covers part of the top-left quadrant when rectangles are filled in order.
  if (marker != kNoMarker) fill(MarkerCell(marker, width, height), RgbValue(kColours[kMarkerColour]));
}

// The pitch is that of the first plane, in bytes; the planar writer derives the chroma pitch from
// it. The buffer must hold all planes.
void WritePattern(PixelLayout layout, std::uint8_t* bits, int width, int height, long pitch, int marker) {
  const PatternPlan plan(width, height, marker);
  switch (layout) {
    case PixelLayout::X8R8G8B8:
    case PixelLayout::R8G8B8:
    case PixelLayout::R5G6B5:
      WriteRgb(layout, plan, bits, width, height, pitch);
      break;
    case PixelLayout::Yuy2:
    case PixelLayout::Uyvy:
      WriteRgbValue(layout, plan, bits, width, height, pitch);
      break;
    case PixelLayout::Yv12:
    case PixelLayout::Nv12:
      WritePlanar(layout, plan, bits, width, height, pitch);
      break;
  }
}

}  // namespace play
