// A BMP file: a BITMAPFILEHEADER, then a DIB's header and its pixels, as the
// player's screenshots and captures are written.
#pragma once

#include "common/windows_headers.h"

#include <string>

namespace play {

// Writes `header` and `pixelBytes` bytes of `pixels` behind a file header to
// `path`; false when the file cannot be written whole.
bool WriteBmpFile(const std::string& path, const BITMAPINFOHEADER& header, const void* pixels, DWORD pixelBytes);

}  // namespace play
