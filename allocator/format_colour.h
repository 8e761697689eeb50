// What a media type's format block says of its video's colours: a
// VIDEOINFOHEADER2 whose control flags carry the extended format's colour
// information gives its matrix and range. No device and no COM: the bytes only.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scene/colour_space.h"

namespace vexturn::allocator {

// The matrix and the range, each AUTO where the format does not say it or says
// one that the conversion does not draw.
struct FormatColour {
  std::uint32_t matrix = scene::kMatrixAuto;
  std::uint32_t range = scene::kRangeAuto;
  bool operator==(const FormatColour&) const = default;
};

// `block` and `size` are the media type's pbFormat and cbFormat, as a peer
// filled them in: nothing is read before the size is known to hold the struct.
FormatColour ParseFormatColour(const GUID& formatType, const BYTE* block, ULONG size) noexcept;

}  // namespace vexturn::allocator
