/*
 * Multiplies each axis of the aspect ratio by a quotient of back buffer and client sizes, inverted
 * for quarter turns.
 */
#include "allocator/aspect_compensation.h"

namespace vexturn::allocator {
namespace {

// (value * numerator) to its low 32 bits, computed without signed overflow,
// then divided with truncation toward zero.
LONG ScaleTruncated(LONG value, LONG numerator, LONG denominator) {
  const auto wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(value) * numerator);
  // A product of 2^31 turns negative here, and 2^32 becomes 0.
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
  return static_cast<LONG>(low / denominator);
}

}  // namespace

SIZE CompensateAspect(SIZE aspectRatio, std::int32_t rotation, SIZE backBuffer, SIZE client) noexcept {
  const bool sameSize = backBuffer.cx == client.cx && backBuffer.cy == client.cy;
  // Also keeps every divisor below above zero.
  const bool allPositive = backBuffer.cx > 0 && backBuffer.cy > 0 && client.cx > 0 && client.cy > 0;
  if (sameSize || !allPositive) return aspectRatio;

  // A quarter turn lays the picture's width along the window's height: with buffer 800x600 and
  // client 400x600, 4:3 becomes 2:3 here but 8:3 upright.
  if (rotation == 90 || rotation == 270) {
    return SIZE{ScaleTruncated(aspectRatio.cx, client.cx, backBuffer.cx),
                ScaleTruncated(aspectRatio.cy, client.cy, backBuffer.cy)};
  }
  return SIZE{ScaleTruncated(aspectRatio.cx, backBuffer.cx, client.cx),
              ScaleTruncated(aspectRatio.cy, backBuffer.cy, client.cy)};
}

}  // namespace vexturn::allocator
