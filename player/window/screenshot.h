// The window's client area as it is shown on the screen, read back from the
// screen (not from any back buffer) and written as a 24-bit BMP.
#pragma once

#include "common/windows_headers.h"

#include <string>

#include "window/player_window.h"

namespace play {

bool SaveClientScreenshot(HWND window, const std::string& path, std::string& error);

// The window, on top since it was made, given a moment to be drawn (its repaints
// included), then its client area saved to `path`; logs what it did.
bool SaveShownScreenshot(PlayerWindow& window, const std::string& path);

}  // namespace play
