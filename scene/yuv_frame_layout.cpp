#include "scene/yuv_frame_layout.h"

#include <cstring>

namespace vexturn::scene {
namespace {

constexpr DWORD FourCc(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<unsigned char>(a)) |
         (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}

LONG HalfRoundedUp(LONG side) { return side / 2 + side % 2; }

// Bytes of one row of `width` texels in the frame's first plane: a packed format
// keeps two bytes a texel in whole pairs of texels.
std::int64_t FrameRowBytes(YuvFormat format, LONG width) {
  if (format == YuvFormat::kYuy2 || format == YuvFormat::kUyvy) return std::int64_t{4} * HalfRoundedUp(width);
  return width;
}

bool HoldsRow(const PlaneMemory& plane, LONG width) {
  return plane.bits != nullptr && plane.pitch >= width;
}

void CopyRows(const BYTE* from, INT fromPitch, const PlaneMemory& to, SIZE size) {
  for (LONG row = 0; row < size.cy; ++row) {
    std::memcpy(to.bits + static_cast<std::ptrdiff_t>(row) * to.pitch, from + static_cast<std::ptrdiff_t>(row) * fromPitch,
                static_cast<std::size_t>(size.cx));
  }
}

// Rows of interleaved pairs: the first of each pair into `first`, the second into `second`.
void SplitPairs(const BYTE* from, INT fromPitch, const PlaneMemory& first, const PlaneMemory& second, SIZE size) {
  for (LONG row = 0; row < size.cy; ++row) {
    const BYTE* in = from + static_cast<std::ptrdiff_t>(row) * fromPitch;
    BYTE* a = first.bits + static_cast<std::ptrdiff_t>(row) * first.pitch;
    BYTE* b = second.bits + static_cast<std::ptrdiff_t>(row) * second.pitch;
    for (LONG column = 0; column < size.cx; ++column) {
      a[column] = in[2 * column];
      b[column] = in[2 * column + 1];
    }
  }
}

// Packed 4:2:2 rows, each macropixel of four bytes two luma samples and one Cb and
// one Cr, at the offsets `order` gives (YUY2: Y0 U Y1 V; UYVY: U Y0 V Y1).
struct PackedOrder {
  int y0;
  int cb;
  int y1;
  int cr;
};

void SplitPacked(const FrameMemory& frame, SIZE video, PackedOrder order, const PlaneMemory& luma,
                 const PlaneMemory& cb, const PlaneMemory& cr) {
  const LONG pairs = video.cx / 2;
  const bool oddWidth = video.cx % 2 != 0;
  for (LONG row = 0; row < video.cy; ++row) {
    const BYTE* in = frame.bits + static_cast<std::ptrdiff_t>(row) * frame.pitch;
    BYTE* y = luma.bits + static_cast<std::ptrdiff_t>(row) * luma.pitch;
    BYTE* u = cb.bits + static_cast<std::ptrdiff_t>(row) * cb.pitch;
    BYTE* v = cr.bits + static_cast<std::ptrdiff_t>(row) * cr.pitch;
    for (LONG pair = 0; pair < pairs; ++pair) {
      const BYTE* macro = in + 4 * pair;
      y[2 * pair] = macro[order.y0];
      y[2 * pair + 1] = macro[order.y1];
      u[pair] = macro[order.cb];
      v[pair] = macro[order.cr];
    }
    if (oddWidth) {
      // The last macropixel's second luma sample is padding.
      const BYTE* macro = in + 4 * pairs;
      y[2 * pairs] = macro[order.y0];
      u[pairs] = macro[order.cb];
      v[pairs] = macro[order.cr];
    }
  }
}

}  // namespace

std::optional<YuvFormat> YuvFormatOf(D3DFORMAT format) noexcept {
  switch (static_cast<DWORD>(format)) {
    case FourCc('Y', 'V', '1', '2'):
      return YuvFormat::kYv12;
    case FourCc('N', 'V', '1', '2'):
      return YuvFormat::kNv12;
    case FourCc('Y', 'U', 'Y', '2'):
      return YuvFormat::kYuy2;
    case FourCc('U', 'Y', 'V', 'Y'):
      return YuvFormat::kUyvy;
    default:
      return std::nullopt;
  }
}

PlaneSizes PlaneSizesOf(YuvFormat format, SIZE video) noexcept {
  const SIZE chroma{HalfRoundedUp(video.cx), HalvesChromaRows(format) ? HalfRoundedUp(video.cy) : video.cy};
  return PlaneSizes{video, chroma};
}

bool SplitPlanes(YuvFormat format, const FrameMemory& frame, SIZE video, const PlaneMemory& luma,
                 const PlaneMemory& cb, const PlaneMemory& cr) noexcept {
  if (frame.bits == nullptr || video.cx < 1 || video.cy < 1) return false;
  if (static_cast<UINT>(video.cy) > frame.height || frame.pitch < FrameRowBytes(format, video.cx)) return false;
  const PlaneSizes sizes = PlaneSizesOf(format, video);
  if (!HoldsRow(luma, sizes.luma.cx) || !HoldsRow(cb, sizes.chroma.cx) || !HoldsRow(cr, sizes.chroma.cx)) {
    return false;
  }

  const std::ptrdiff_t lumaBytes = static_cast<std::ptrdiff_t>(frame.pitch) * frame.height;
  switch (format) {
    case YuvFormat::kYv12: {
      // Y, then V, then U, each chroma plane half the pitch.
      const INT chromaPitch = frame.pitch / 2;
      if (chromaPitch < sizes.chroma.cx) return false;
      const BYTE* v = frame.bits + lumaBytes;
      const BYTE* u = v + static_cast<std::ptrdiff_t>(chromaPitch) * ChromaRowsInMemory(frame.height);
      CopyRows(frame.bits, frame.pitch, luma, sizes.luma);
      CopyRows(u, chromaPitch, cb, sizes.chroma);
      CopyRows(v, chromaPitch, cr, sizes.chroma);
      return true;
    }
    case YuvFormat::kNv12:
      // Y, then rows of Cb,Cr pairs at the luma pitch.
      if (frame.pitch < 2 * sizes.chroma.cx) return false;
      CopyRows(frame.bits, frame.pitch, luma, sizes.luma);
      SplitPairs(frame.bits + lumaBytes, frame.pitch, cb, cr, sizes.chroma);
      return true;
    case YuvFormat::kYuy2:
      SplitPacked(frame, video, PackedOrder{0, 1, 2, 3}, luma, cb, cr);
      return true;
    case YuvFormat::kUyvy:
      SplitPacked(frame, video, PackedOrder{1, 0, 3, 2}, luma, cb, cr);
      return true;
  }
  return false;
}

}  // namespace vexturn::scene
