// A packed DIB as VexturnCapture hands it to the host: a BITMAPINFOHEADER, then
// bottom-up rows of 32-bit pixels (blue, green, red, 0xFF), as the renderer's own
// GetCurrentImage gives them, whatever the format of the surface read.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/platform.h"

namespace vexturn::allocator {

inline constexpr std::size_t kDibHeaderBytes = 40;

// The bytes of a packed DIB of `width` x `height` pixels, header included;
// nothing for an empty picture or one whose image would not fit biSizeImage.
std::optional<std::size_t> PackedDibBytes(UINT width, UINT height) noexcept;

// Whether PackDib reads `format`: the desktop's RGB formats, 32, 24 and 16 bits.
bool PacksFormat(D3DFORMAT format) noexcept;

// Writes into `dib` (PackedDibBytes(width, height) bytes) the header and the
// pixels of `source`: `height` top-down rows of `pitch` bytes in `format`, each
// pixel made blue, green, red and 0xFF (5- and 6-bit channels widened to 8 bits,
// 0 staying 0 and the largest 255). False, with nothing written, for a format it
// does not read or a pitch narrower than a row.
bool PackDib(const BYTE* source, INT pitch, D3DFORMAT format, UINT width, UINT height, BYTE* dib) noexcept;

}  // namespace vexturn::allocator
