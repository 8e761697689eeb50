// The built-in test pattern: four quadrants, top-left pure red, top-right pure
// green, bottom-left pure blue, bottom-right pure yellow; no white anywhere.
// The scripted renderer can mark each of its buffers: buffer k has one black cell
// on the top edge, the k-th from the top-left corner, so that a screenshot tells
// which buffer was drawn last.
#pragma once

#include <cstdint>
#include <functional>

namespace play {

enum class RowOrder { TopDown, BottomUp };

// 32 bits a pixel, bytes B, G, R, 0xFF (the scene alpha-tests).
void FillRgb32(std::uint8_t* bits, int width, int height, long strideBytes, RowOrder order);

// The pixel layouts that the scripted renderer writes.
enum class PixelLayout { X8R8G8B8, R8G8B8, R5G6B5, Yuy2, Uyvy, Yv12, Nv12 };
bool IsYuv(PixelLayout layout);

// The most buffers that can carry a marker of their own (cells across the top-left quadrant).
constexpr int kMostMarkedBuffers = 16;
constexpr int kNoMarker = -1;

struct CellRect {
  int left, top, right, bottom;
};
// Where buffer `index`'s marker lies in a picture of that size: whole 2x2 blocks,
// so that chroma subsampled by two carries it exactly.
CellRect MarkerCell(int index, int width, int height);

// The pattern, and the marker of `marker` unless kNoMarker, top-down into a locked
// surface of that layout. YUV is BT.601 studio range; the planar layouts keep their
// chroma planes after the luma plane, as Direct3D 9 locks them (YV12: V, then U, at
// half the pitch; NV12: interleaved U and V at the full pitch). The width and height
// are even for the YUV layouts.
void WritePattern(PixelLayout layout, std::uint8_t* bits, int width, int height, long pitch, int marker);

// The pattern's regions and their colours (0xRRGGBB), for filling them without a
// lock: the four quadrants, then the marker's cell.
void ForEachPatternRect(int width, int height, int marker,
                        const std::function<void(const CellRect&, std::uint32_t)>& fill);

}  // namespace play
