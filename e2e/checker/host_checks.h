// What the player prints for its host's doings beyond one plain playback: one line
// per window with --windows N ("window=K presented=N failed=N last_hr=0x... status=S"),
// and "window_closed frame=F presented_before=N failed_before=N begun_by_close=N" when
// the window was destroyed while the graph ran (the answers before it went, and the
// frames begun once it was gone).
#pragma once

#include <string>

#include "finding.h"
#include "geometry_model.h"
#include "player_report.h"

namespace e2e {

// The window destroyed before frame F of the case: every frame before it presented,
// at least one frame after it, none of those with success (each answers that the
// window is gone), and the player ended by itself with success. `presented`,
// `failed`, `lastHr`: the player's last line.
Findings CheckClosedWindow(const Case& c, const ClosedLine& closed, long presented, long failed,
                           unsigned long lastHr, int exitCode);

// Window K's screenshot beside the one named: "screen.bmp" -> "screen-K.bmp".
std::string NumberedPath(const std::string& path, int number);

}  // namespace e2e
