/*
 * Writes a four-colour quadrant picture into the caller's memory, as 32-bit RGB or as YUY2. Both
 * writers use Quadrant's result as the index into their own colour table, so the two tables must
 * keep the same order.
 */
#include "test_pattern.h"

namespace play {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

struct Yuv {
  std::uint8_t y, u, v;
};
// BT.601 studio range of the four colours above.
constexpr Yuv kQuadrantsYuv[4] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};

// With an odd size the middle goes right and down: at width 5, x = 2 is already in the right half.
int Quadrant(int x, int y, int width, int height) { return (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1); }

}  // namespace

void FillRgb32(std::uint8_t* bits, int width, int height, long strideBytes, RowOrder order) {
  for (int row = 0; row < height; ++row) {
    // y is the row of the picture, row the one in memory: bottom-up at height 480, memory row 0
    // takes y = 479.
    const int y = order == RowOrder::TopDown ? row : height - 1 - row;
    auto* const line = reinterpret_cast<std::uint32_t*>(bits + static_cast<long>(row) * strideBytes);
    for (int x = 0; x < width; ++x) {
      const Rgb colour = kQuadrants[Quadrant(x, y, width, height)];
      line[x] = 0xFF000000u | (static_cast<std::uint32_t>(colour.r) << 16) |
                (static_cast<std::uint32_t>(colour.g) << 8) | colour.b;
    }
  }
}

void FillYuy2(std::uint8_t* bits, int width, int height, long strideBytes) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* const line = bits + static_cast<long>(y) * strideBytes;
    for (int x = 0; x + 1 < width; x += 2) {
      const Yuv colour = kQuadrantsYuv[Quadrant(x, y, width, height)];
      std::uint8_t* const pair = line + x * 2;
      pair[0] = colour.y;
      pair[1] = colour.u;
      pair[2] = colour.y;
      pair[3] = colour.v;
    }
  }
}

}  // namespace play
