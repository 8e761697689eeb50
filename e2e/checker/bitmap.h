// Reading the player's screenshots: uncompressed 24- or 32-bit BMP files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class Bitmap {
 public:
  Bitmap() = default;
  // A width x height picture of one colour.
  Bitmap(int width, int height, Rgb colour);
  bool Load(const std::string& path, std::string& error);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // (0, 0) is the top-left pixel.
  Rgb At(int x, int y) const;
  void Set(int x, int y, Rgb colour);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;  // top-down
};

}  // namespace e2e
