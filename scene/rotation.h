// The angles the picture is drawn at. The host's rotation is in degrees; 90, 180
// and 270 turn the picture and every other angle draws it upright, as 0.
#pragma once

#include <cstdint>

namespace vexturn::scene {

// One of the four angles that are drawn as they are.
constexpr bool IsDrawnRotation(std::int32_t rotation) {
  return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
}

// The angle `rotation` is drawn at: itself, or 0 for any angle that is not drawn.
constexpr std::int32_t DrawnRotation(std::int32_t rotation) { return IsDrawnRotation(rotation) ? rotation : 0; }

// A quarter turn lays the picture's width along the screen's height.
constexpr bool IsQuarterTurn(std::int32_t rotation) { return rotation == 90 || rotation == 270; }

}  // namespace vexturn::scene
