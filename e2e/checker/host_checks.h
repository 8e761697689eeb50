// What the player prints for its host's doings beyond one plain playback: one line
// per window with --windows N ("window=K presented=N failed=N last_hr=0x... status=S"),
// and "window_closed frame=F presented_after=N failed_after=N" when the window was
// destroyed while the graph ran.
#pragma once

#include <string>
#include <vector>

#include "finding.h"
#include "geometry_model.h"

namespace e2e {

struct WindowLine {
  int number = 0;
  long presented = -1;
  long failed = -1;
  unsigned long lastHr = 0;
  int status = -1;
};
std::vector<WindowLine> ReadWindowLines(const std::string& outputPath);

struct ClosedLine {
  bool seen = false;
  int frame = -1;
  long presentedAfter = -1;
  long failedAfter = -1;
};
ClosedLine ReadClosedLine(const std::string& outputPath);

// The window destroyed before frame F of the case: every frame before it presented,
// none after it (each one answers that the window is gone), and the player ended by
// itself with success. `presented`, `failed`, `lastHr`: the player's last line.
Findings CheckClosedWindow(const Case& c, const ClosedLine& closed, long presented, long failed,
                           unsigned long lastHr, int exitCode);

// Window K's screenshot beside the one named: "screen.bmp" -> "screen-K.bmp".
std::string NumberedPath(const std::string& path, int number);

}  // namespace e2e
