// The window's client area as it is shown on the screen, read back from the
// screen (not from any back buffer) and written as a 24-bit BMP.
#pragma once

#include "windows_headers.h"


#include <string>

namespace play {

bool SaveClientScreenshot(HWND window, const std::string& path, std::string& error);

}  // namespace play
