// The host's choice of how the picture is laid out in the window: how it fits
// the area, what the bottom margin does, whether it is mirrored, and the colour
// of everything it does not cover.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vexturn::scene {

// How the picture fits the area: whole with bands, covering it with the
// overflow cut, or stretched over it; its aspect is kept by the first two.
inline constexpr std::uint32_t kFitLetterbox = 0;
inline constexpr std::uint32_t kFitFill = 1;
inline constexpr std::uint32_t kFitStretch = 2;
// What the bottom margin does: squeezes the picture above it at 90 and 270
// only, or leaves the picture the area above it at every rotation.
inline constexpr std::uint32_t kMarginSqueeze = 0;
inline constexpr std::uint32_t kMarginFit = 1;

struct Layout {
  std::uint32_t fit = kFitLetterbox;
  std::uint32_t margin = kMarginSqueeze;
  std::uint32_t mirror = 0;  // 1: flipped left to right on screen, after the turn
  D3DCOLOR background = 0xFFFFFFFFu;

  bool operator==(const Layout&) const = default;
};

inline bool IsValidLayout(const Layout& layout) {
  return layout.fit <= kFitStretch && layout.margin <= kMarginFit && layout.mirror <= 1;
}

}  // namespace vexturn::scene
