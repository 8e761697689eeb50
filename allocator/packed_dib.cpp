/*
 * Converts top-down rows of RGB pixels into one block: a 40-byte header, then 32-bit pixels with
 * the bottom row first. PackedDibBytes gives the size the block must have, and PackDib applies the
 * same limits again before it writes exactly that many bytes. BytesPerPixel decides which formats
 * are accepted, and PackPixel relies on that check having been made.
 */
#include "allocator/packed_dib.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace vexturn::allocator {
namespace {

constexpr DWORD kRgbCompression = 0;  // BI_RGB

UINT BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8B8G8R8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return 2;
    default:
      return 0;
  }
}

// A channel of `bits` bits widened to 8 by repeating its high bits below it.
BYTE Widened(unsigned value, unsigned bits) {
  // Full scale stays full scale: five bits 0x1F give 0xF8 | 0x07 = 0xFF, and 0x10 gives 0x80 |
  // 0x04 = 0x84.
  const unsigned shifted = value << (8 - bits);
  return static_cast<BYTE>(shifted | (shifted >> bits));
}

// One pixel of `format` at `in` as blue, green, red and 0xFF at `out`.
void PackPixel(D3DFORMAT format, const BYTE* in, BYTE* out) {
  switch (format) {
    // All three store blue, green, red in that byte order; a fourth source byte is not read, since
    // R8G8B8 has none.
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_R8G8B8:
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      break;
    case D3DFMT_X8B8G8R8:
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      break;
    case D3DFMT_R5G6B5: {
      const unsigned word = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
      out[0] = Widened(word & 0x1Fu, 5);
      out[1] = Widened((word >> 5) & 0x3Fu, 6);
      out[2] = Widened((word >> 11) & 0x1Fu, 5);
      break;
    }
    // A format newly accepted by BytesPerPixel needs its own case, or its pixels are unpacked here
    // as 5-5-5.
    default: {  // X1R5G5B5, A1R5G5B5
      const unsigned word = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
      out[0] = Widened(word & 0x1Fu, 5);
      out[1] = Widened((word >> 5) & 0x1Fu, 5);
      out[2] = Widened((word >> 10) & 0x1Fu, 5);
      break;
    }
  }
  // The window shows no transparency: the fourth byte is opaque whatever the surface held.
  out[3] = 0xFF;
}

}  // namespace

std::optional<std::size_t> PackedDibBytes(UINT width, UINT height) noexcept {
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint64_t image = std::uint64_t{width} * height * 4;
  // biSizeImage is a DWORD, and biWidth and biHeight LONGs.
  if (image > std::numeric_limits<DWORD>::max() - kDibHeaderBytes) return std::nullopt;
  // This also covers a wrapped product: 2^31 by 2^31 times 4 is 0 in 64 bits and passes the test
  // above, but sides within LONG cannot wrap it.
  if (width > static_cast<UINT>(std::numeric_limits<LONG>::max()) ||
      height > static_cast<UINT>(std::numeric_limits<LONG>::max())) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(image) + kDibHeaderBytes;
}

bool PacksFormat(D3DFORMAT format) noexcept { return BytesPerPixel(format) != 0; }

bool PackDib(const BYTE* source, INT pitch, D3DFORMAT format, UINT width, UINT height, BYTE* dib) noexcept {
  const UINT bytesPerPixel = BytesPerPixel(format);
  const std::optional<std::size_t> total = PackedDibBytes(width, height);
  if (bytesPerPixel == 0 || !total || source == nullptr || dib == nullptr) return false;
  // A row must hold all its pixels, or the loop would read past it: five R8G8B8 pixels need a
  // pitch of at least 15.
  if (pitch < 0 || static_cast<std::uint64_t>(pitch) < std::uint64_t{width} * bytesPerPixel) return false;

  BITMAPINFOHEADER header{};
  header.biSize = static_cast<DWORD>(kDibHeaderBytes);
  header.biWidth = static_cast<LONG>(width);
  header.biHeight = static_cast<LONG>(height);  // positive: the rows bottom-up
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = kRgbCompression;
  header.biSizeImage = static_cast<DWORD>(*total - kDibHeaderBytes);
  static_assert(sizeof header == kDibHeaderBytes, "a BITMAPINFOHEADER is 40 bytes");
  std::memcpy(dib, &header, sizeof header);

  BYTE* const pixels = dib + kDibHeaderBytes;
  for (UINT row = 0; row < height; ++row) {
    const BYTE* in = source + static_cast<std::size_t>(row) * static_cast<std::size_t>(pitch);
    // With width 2 and height 3, source row 0 lands at byte 16 and row 2 at byte 0. Four-byte
    // pixels need no row padding.
    BYTE* out = pixels + static_cast<std::size_t>(height - 1 - row) * width * 4;
    for (UINT column = 0; column < width; ++column) {
      PackPixel(format, in + static_cast<std::size_t>(column) * bytesPerPixel, out + static_cast<std::size_t>(column) * 4);
    }
  }
  return true;
}

}  // namespace vexturn::allocator
