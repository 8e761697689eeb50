/*
 * Fills in a file header from the pixel size, then writes the three parts in order, stopping at
 * the first that fails.
 */
#include "common/bmp_file.h"

#include <cstdio>

namespace play {

bool WriteBmpFile(const std::string& path, const BITMAPINFOHEADER& header, const void* pixels, DWORD pixelBytes) {
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + pixelBytes;
  std::FILE* const out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&header, sizeof header, 1, out) == 1 &&
                       std::fwrite(pixels, 1, pixelBytes, out) == pixelBytes;
  // fclose comes first so that the file is closed even after a short write; its own failure counts
  // too, since buffered bytes may only reach the disk then.
  return std::fclose(out) == 0 && written;
}

}  // namespace play
