// The YUV to RGB conversion of the library's own picture shader, worked out with
// no device: the matrix and range a video is converted with (the host's choice,
// else what the renderer's connection says, else what players take when a file
// does not say), the constants the shader multiplies the planes' samples by, and
// where the chroma samples sit against the luma ones.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vexturn::scene {

// The host's choices, as the header's VEXTURN_MATRIX_* and VEXTURN_RANGE_*.
inline constexpr std::uint32_t kMatrixAuto = 0;
inline constexpr std::uint32_t kMatrixBt601 = 1;
inline constexpr std::uint32_t kMatrixBt709 = 2;
inline constexpr std::uint32_t kRangeAuto = 0;
inline constexpr std::uint32_t kRangeLimited = 1;
inline constexpr std::uint32_t kRangeFull = 2;

inline bool IsColourMatrix(std::uint32_t matrix) noexcept { return matrix <= kMatrixBt709; }
inline bool IsColourRange(std::uint32_t range) noexcept { return range <= kRangeFull; }

// A matrix and a range that are drawn: never AUTO.
struct ColourSpace {
  std::uint32_t matrix = kMatrixBt601;
  std::uint32_t range = kRangeLimited;
  bool operator==(const ColourSpace&) const = default;
};

// What the renderer's connection says of the video: its matrix and range where
// its format carries them (kMatrixAuto, kRangeAuto where it does not), and the
// video's native size.
struct ColourHints {
  std::uint32_t matrix = kMatrixAuto;
  std::uint32_t range = kRangeAuto;
  SIZE nativeSize{};
};

// Each of matrix and range: the host's where it chose one, else the connection's,
// else BT.709 for a video wider than 1024 or taller than 576 pixels and BT.601
// otherwise, and the limited range (a full-range source, such as JPEG's, says so
// through the host: the renderer cannot tell). A value outside the constants
// counts as AUTO; the export refuses it before it gets here.
ColourSpace ChooseColourSpace(std::uint32_t askedMatrix, std::uint32_t askedRange, const ColourHints& hints) noexcept;

// The conversion as three rows: red, green and blue are each
// row[0] * y + row[1] * u + row[2] * v + row[3], of the planes' samples as an L8
// texture gives them (0 to 1 for 0 to 255), the range's offsets and scales
// folded in. Results outside 0 to 1 are the shader's to clamp.
struct ColourRows {
  float rows[3][4];
};
ColourRows ConversionRows(const ColourSpace& space) noexcept;

// How far the chroma sample of a 4:2:0 or 4:2:2 pair lies from the centre of its
// two luma samples, horizontally, in chroma texels: a limited-range video's is
// co-sited with the left one (the MPEG convention: -0.25), a full-range one's
// centred between them (the JPEG convention: 0). The chroma coordinate of a luma
// position is then half of it less this offset, both in their own texels.
double ChromaSitingOffset(const ColourSpace& space) noexcept;

}  // namespace vexturn::scene
