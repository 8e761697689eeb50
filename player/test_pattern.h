// The built-in test pattern: four quadrants, top-left pure red, top-right pure
// green, bottom-left pure blue, bottom-right pure yellow; no white anywhere.
#pragma once

#include <cstdint>

namespace play {

enum class RowOrder { TopDown, BottomUp };

// 32 bits a pixel, bytes B, G, R, 0xFF (the scene alpha-tests).
void FillRgb32(std::uint8_t* bits, int width, int height, long strideBytes, RowOrder order);
// YUY2 (Y0 U Y1 V), BT.601 studio range; the width is even.
void FillYuy2(std::uint8_t* bits, int width, int height, long strideBytes);

}  // namespace play
