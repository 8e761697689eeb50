/*
 * Computes where each sample of a surface lies in memory, and copies and fills areas by it.
 * LayoutOf turns a format and size into a pitch and plane offsets; SampleOffset and CopyArea find
 * bytes from that result, and FillArea uses its pitch. No state is kept, so callers must pass the
 * same format and size that the layout was made with.
 */
#include "tests/fakes/surface_memory.h"

#include <algorithm>
#include <cstring>

namespace vexturn::fakes {

UINT BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_L8:
      return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_YUY2:
    case D3DFMT_UYVY:
      return 2;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8:
      return 4;
    default:
      // The 0 for other formats makes LayoutOf return an empty layout, whose zero pitch
      // SampleOffset then refuses.
      return IsPlanarYuv(format) ? 1 : 0;
  }
}

bool IsPlanarYuv(D3DFORMAT format) { return format == kFormatYv12 || format == kFormatNv12; }

bool IsPackedYuv(D3DFORMAT format) { return format == D3DFMT_YUY2 || format == D3DFMT_UYVY; }

SurfaceLayout LayoutOf(D3DFORMAT format, UINT width, UINT height, UINT extraPitch, OddChromaRows oddRows) {
  SurfaceLayout layout;
  const UINT bytes = BytesPerPixel(format);
  if (bytes == 0) return layout;
  // Adding 3 and clearing the low two bits rounds up to 4: 641 L8 pixels with 10 extra bytes give
  // 654, cut to 652.
  layout.pitch = (width * bytes + extraPitch + 3u) & ~3u;
  layout.bytes = std::size_t{layout.pitch} * height;
  if (!IsPlanarYuv(format)) return layout;
  // A height of 5 gives 3 rows or 2; even heights come out the same either way.
  layout.chromaRows = oddRows == OddChromaRows::kRoundUp ? (height + 1) / 2 : height / 2;
  layout.vOffset = layout.bytes;
  // Either way the chroma takes half the luma's bytes: two planes of pitch/2 a
  // row, or one of pitch a row.
  const std::size_t chromaPlane = std::size_t{layout.pitch / 2} * layout.chromaRows;
  // YV12 of 6 by 5, rounding up: pitch 8, luma 40 bytes, chroma planes of 4 x 3 = 12, so V starts
  // at 40, U at 52, and the whole is 64. NV12 gets a uOffset too, but SampleOffset finds its U
  // from vOffset.
  layout.uOffset = layout.vOffset + chromaPlane;
  layout.bytes += 2 * chromaPlane;
  return layout;
}

std::optional<std::size_t> SampleOffset(const SurfaceLayout& layout, D3DFORMAT format, UINT width, UINT height,
                                        FramePlane plane, UINT x, UINT y) {
  if (layout.pitch == 0) return std::nullopt;
  if (IsPlanarYuv(format)) {
    if (plane == FramePlane::kY) {
      if (x >= width || y >= height) return std::nullopt;
      return std::size_t{y} * layout.pitch + x;
    }
    if (x >= (width + 1) / 2 || y >= layout.chromaRows) return std::nullopt;
    if (format == kFormatNv12) {
      // U and V alternate, so x steps by 2: V at (2, 1) lies at vOffset + pitch + 5.
      return layout.vOffset + std::size_t{y} * layout.pitch + 2u * x + (plane == FramePlane::kV ? 1u : 0u);
    }
    const std::size_t planeStart = plane == FramePlane::kV ? layout.vOffset : layout.uOffset;
    return planeStart + std::size_t{y} * (layout.pitch / 2) + x;
  }
  if (IsPackedYuv(format)) {
    // YUY2: Y0 U Y1 V; UYVY: U Y0 V Y1. Chroma x counts pixel pairs.
    const bool yuy2 = format == D3DFMT_YUY2;
    if (y >= height) return std::nullopt;
    const std::size_t row = std::size_t{y} * layout.pitch;
    if (plane == FramePlane::kY) {
      if (x >= width) return std::nullopt;
      return row + 2u * x + (yuy2 ? 0u : 1u);
    }
    // An odd width still has a full last pair. Five YUY2 pixels take 10 bytes, but the pitch is
    // 12, so the V of pair 2, at byte 11, stays inside the row.
    if (x >= (width + 1) / 2) return std::nullopt;
    // A pair takes 4 bytes. In UYVY, pair 1 has its V at 4 + 2 = 6, just before the Y of pixel 3
    // at 7.
    const std::size_t pair = row + 4u * x;
    if (plane == FramePlane::kU) return pair + (yuy2 ? 1u : 0u);
    return pair + (yuy2 ? 3u : 2u);
  }
  if (plane != FramePlane::kY || x >= width || y >= height) return std::nullopt;
  return std::size_t{y} * layout.pitch + std::size_t{x} * BytesPerPixel(format);
}

void CopyArea(const SurfaceLayout& from, const std::uint8_t* fromBytes, D3DFORMAT format, UINT fromWidth,
              UINT fromHeight, const RECT& area, const SurfaceLayout& to, std::uint8_t* toBytes, UINT toWidth,
              UINT toHeight, const POINT& at) {
  const UINT bytes = BytesPerPixel(format);
  const auto width = static_cast<UINT>(area.right - area.left);
  for (LONG row = area.top; row < area.bottom; ++row) {
    // For packed YUV this moves the chroma along with the luma. memcpy needs source and
    // destination rows that do not overlap.
    std::memcpy(toBytes + std::size_t(at.y + (row - area.top)) * to.pitch + std::size_t(at.x) * bytes,
                fromBytes + std::size_t(row) * from.pitch + std::size_t(area.left) * bytes, std::size_t{width} * bytes);
  }
  if (!IsPlanarYuv(format)) return;
  // The chroma samples the area touches, each plane's rows clipped to both surfaces.
  const UINT left = static_cast<UINT>(area.left) / 2;
  // Left rounds down and right rounds up, so half-covered samples are included: luma columns 3 to
  // 5 (right is 6) touch chroma 1 and 2.
  const UINT right = (static_cast<UINT>(area.right) + 1) / 2;
  const UINT top = static_cast<UINT>(area.top) / 2;
  const UINT bottom = std::min((static_cast<UINT>(area.bottom) + 1) / 2, from.chromaRows);
  const UINT toLeft = static_cast<UINT>(at.x) / 2;
  const UINT toTop = static_cast<UINT>(at.y) / 2;
  for (const FramePlane plane : {FramePlane::kU, FramePlane::kV}) {
    for (UINT row = top; row < bottom && toTop + (row - top) < to.chromaRows; ++row) {
      for (UINT column = left; column < right; ++column) {
        const auto source = SampleOffset(from, format, fromWidth, fromHeight, plane, column, row);
        const auto dest = SampleOffset(to, format, toWidth, toHeight, plane, toLeft + (column - left), toTop + (row - top));
        // The chroma can be one column wider than its target: luma 1 to 4 touches chroma 0 to 2,
        // yet a surface 4 wide holds only 0 and 1. SampleOffset answers nothing for the third, and
        // it is skipped.
        if (source && dest) toBytes[*dest] = fromBytes[*source];
      }
    }
  }
}

namespace {

// An 8-bit channel scaled to `bits` bits, rounded to the nearest.
std::uint32_t Narrowed(D3DCOLOR colour, unsigned shift, unsigned bits) {
  const std::uint32_t channel = (colour >> shift) & 0xFFu;
  const std::uint32_t top = (1u << bits) - 1u;
  // Adding 127, half of 255, rounds to the nearest: 128 in 5 bits is (3968 + 127) / 255 = 16.
  return (channel * top + 127u) / 255u;
}

}  // namespace

std::optional<std::uint32_t> PackedColour(D3DFORMAT format, D3DCOLOR colour) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
      return colour;
    case D3DFMT_R5G6B5:
      return (Narrowed(colour, 16, 5) << 11) | (Narrowed(colour, 8, 6) << 5) | Narrowed(colour, 0, 5);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      // Alpha shrinks to one bit: 127 gives 0 and 128 gives 1.
      return (Narrowed(colour, 24, 1) << 15) | (Narrowed(colour, 16, 5) << 10) | (Narrowed(colour, 8, 5) << 5) |
             Narrowed(colour, 0, 5);
    default:
      return std::nullopt;
  }
}

void FillArea(const SurfaceLayout& layout, std::uint8_t* bytes, D3DFORMAT format, const RECT& area,
              std::uint32_t pixel) {
  const UINT size = BytesPerPixel(format);
  std::uint8_t pattern[4];
  // Shifting makes the byte order independent of the machine: 0xF800 becomes 00, F8.
  for (UINT index = 0; index < 4; ++index) pattern[index] = static_cast<std::uint8_t>(pixel >> (8 * index));
  for (LONG row = area.top; row < area.bottom; ++row) {
    std::uint8_t* at = bytes + std::size_t(row) * layout.pitch + std::size_t(area.left) * size;
    // Only the first size bytes of the pattern are used, 2 for R5G6B5.
    for (LONG column = area.left; column < area.right; ++column, at += size) std::memcpy(at, pattern, size);
  }
}

}  // namespace vexturn::fakes
