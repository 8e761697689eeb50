// How a YUV frame of the renderer's lies in the memory a lock gives, and its split
// into the three planes (luma, Cb, Cr) that the library's own conversion samples:
// arithmetic over memory, no device.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vexturn::scene {

// The YUV formats the renderer hands over that the library converts itself.
enum class YuvFormat { kYv12, kNv12, kYuy2, kUyvy };

// The YuvFormat of `format`; nullopt for every other format (RGB ones included).
std::optional<YuvFormat> YuvFormatOf(D3DFORMAT format) noexcept;

// 4:2:0 formats keep one chroma row for two luma rows; 4:2:2 ones one for each.
constexpr bool HalvesChromaRows(YuvFormat format) noexcept {
  return format == YuvFormat::kYv12 || format == YuvFormat::kNv12;
}

// The planes' sizes in texels for a video of `video`: luma at the video's own
// size, each chroma plane half as wide (an odd width's last column keeps a chroma
// sample of its own) and, for 4:2:0, half as tall in the same way.
struct PlaneSizes {
  SIZE luma;
  SIZE chroma;
};
PlaneSizes PlaneSizesOf(YuvFormat format, SIZE video) noexcept;

// A locked frame: its first byte, the pitch of its (luma) rows and the surface's
// own height, from which the chroma planes' offsets follow.
struct FrameMemory {
  const BYTE* bits;
  INT pitch;
  UINT height;
};

// A locked plane texture: its first byte and the pitch of its rows.
struct PlaneMemory {
  BYTE* bits;
  INT pitch;
};

// The frame's rows that a planar frame's chroma planes each hold: half the
// surface's own height, rounded up.
constexpr UINT ChromaRowsInMemory(UINT surfaceHeight) noexcept { return surfaceHeight / 2 + surfaceHeight % 2; }

// Copies the video's texels of `frame` (only its own width and height, never the
// padding beyond them) into the three planes: luma, Cb and Cr, interleaved
// samples split on the way. False, with nothing copied, where the memory cannot
// hold what the sizes say (a pitch narrower than a row, a video taller than the
// surface, a null pointer): the caller then has no planes for this frame.
bool SplitPlanes(YuvFormat format, const FrameMemory& frame, SIZE video, const PlaneMemory& luma,
                 const PlaneMemory& cb, const PlaneMemory& cr) noexcept;

}  // namespace vexturn::scene
