/*
 * Turns a BMP file into a top-down array of colours that is read and written by coordinates. Load
 * takes the whole file into memory, checks the header fields, then converts row by row, hiding the
 * file's row order, padding and channel order from callers. A refusal returns false with the
 * reason in error.
 */
#include "bitmap.h"

#include <cstdio>
#include <cstring>

namespace e2e {
namespace {

// Assembles the little-endian value byte by byte, so neither alignment nor the host's byte order
// matters: 36 00 00 00 in hex gives 54. The casts keep the shift by 24 out of signed int.
std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

Bitmap::Bitmap(int width, int height, Rgb colour)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour) {}

bool Bitmap::Load(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "no screenshot at " + path;
    return false;
  }
  std::vector<unsigned char> data;
  unsigned char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
  std::fclose(file);
  // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed offsets read
  // below lie inside the data.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') {
    error = path + " is not a BMP file";
    return false;
  }
  const std::uint32_t offset = Read32(&data[10]);
  const auto width = static_cast<std::int32_t>(Read32(&data[18]));
  const auto height = static_cast<std::int32_t>(Read32(&data[22]));
  const int bits = Read16(&data[28]);
  const std::uint32_t compression = Read32(&data[30]);
  if (width <= 0 || height == 0 || (bits != 24 && bits != 32) || (compression != 0 && compression != 3)) {
    error = path + ": not an uncompressed 24- or 32-bit bitmap";
    return false;
  }
  // A positive height means that the file stores the bottom row first, a negative one the top row
  // first.
  const bool bottomUp = height > 0;
  width_ = width;
  height_ = bottomUp ? height : -height;
  // File rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as
  // 16.
  const std::size_t rowBytes = ((static_cast<std::size_t>(width_) * static_cast<std::size_t>(bits) / 8) + 3) & ~std::size_t{3};
  if (offset + rowBytes * static_cast<std::size_t>(height_) > data.size()) {
    error = path + " is cut short";
    return false;
  }
  pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    // In a bottom-up file of height 3, y = 0 comes from stored row 2.
    const int row = bottomUp ? height_ - 1 - y : y;
    const unsigned char* line = &data[offset + rowBytes * static_cast<std::size_t>(row)];
    for (int x = 0; x < width_; ++x) {
      const unsigned char* p = line + static_cast<std::size_t>(x) * static_cast<std::size_t>(bits / 8);
      // The file holds blue, green, red; the fourth byte of a 32-bit pixel is ignored.
      pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
          Rgb{p[2], p[1], p[0]};
    }
  }
  return true;
}

Rgb Bitmap::At(int x, int y) const {
  // No range check: x and y must lie inside the picture. At width 800, (3, 2) is element 1603.
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Bitmap::Set(int x, int y, Rgb colour) {
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = colour;
}

}  // namespace e2e
