// Scales a frame's aspect ratio for the stretch of the back buffer over a client
// area of another size, so that the picture keeps its proportions on screen.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scene/rotation.h"

namespace vexturn::allocator {
namespace aspect_detail {

// (value * numerator) to its low 32 bits, computed without signed overflow,
// then divided with truncation toward zero.
inline LONG ScaleTruncated(LONG value, LONG numerator, LONG denominator) {
  const auto wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(value) * numerator);
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
  return static_cast<LONG>(low / denominator);
}

}  // namespace aspect_detail

// `backBuffer` is the client size when the device was made, `client` the present
// one. Integer arithmetic: each product keeps its low 32 bits, then divides
// with truncation toward zero.
// Inline: it runs on every frame and is nearly always the equal-size case.
inline SIZE CompensateAspect(SIZE aspectRatio, std::int32_t rotation, SIZE backBuffer, SIZE client) noexcept {
  const bool sameSize = backBuffer.cx == client.cx && backBuffer.cy == client.cy;
  const bool allPositive = backBuffer.cx > 0 && backBuffer.cy > 0 && client.cx > 0 && client.cy > 0;
  if (sameSize || !allPositive) return aspectRatio;

  if (scene::IsQuarterTurn(rotation)) {
    return SIZE{aspect_detail::ScaleTruncated(aspectRatio.cx, client.cx, backBuffer.cx),
                aspect_detail::ScaleTruncated(aspectRatio.cy, client.cy, backBuffer.cy)};
  }
  return SIZE{aspect_detail::ScaleTruncated(aspectRatio.cx, backBuffer.cx, client.cx),
              aspect_detail::ScaleTruncated(aspectRatio.cy, backBuffer.cy, client.cy)};
}

}  // namespace vexturn::allocator
