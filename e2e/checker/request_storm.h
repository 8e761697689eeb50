// The host's requests never wait for a frame (--request-storm): while the renderer
// presents frames, the window's thread calls VexturnResize, VexturnRotate and
// VexturnSetLayout in a loop, each repeating the case's own values, and the player
// prints each export's slowest call (request_worst lines).
#pragma once

#include <vector>

#include "finding.h"
#include "player_report.h"

namespace e2e {

// Microseconds. A request only records what the host asked for, under a lock that
// no frame holds for long. Measured with requests every millisecond beside 1920x1080
// frames turned at 90 degrees (about 6 ms a frame on the software rasterizer): the
// requests that took only that lock never took longer than 45 us, while a request
// that waited for the frame lock waited 0.6 to 2.6 s, through hundreds of frames.
// 2 ms leaves a busy machine's scheduling room and stays well below a single frame.
constexpr long kRequestWorstBoundUs = 2000;

// Each of the three exports has its line, was called at least once, and its slowest
// call took at most kRequestWorstBoundUs; their figures as notes.
Findings CheckRequestStorm(const std::vector<RequestWorst>& lines);

// Made-up request_worst lines through the check; prints and counts the verdicts that
// come out wrong.
int RequestStormSelfTest();

}  // namespace e2e
