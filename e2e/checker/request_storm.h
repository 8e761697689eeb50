// The host's requests never wait for a frame (--request-storm): while the renderer
// presents frames, the window's thread calls VexturnResize, VexturnRotate,
// VexturnSetLayout and VexturnSetColorSpace in a loop, each repeating the case's
// own values, and the player prints each export's slowest call (request_worst
// lines).
#pragma once

#include <vector>

#include "finding.h"
#include "player_report.h"

namespace e2e {

// Microseconds. A request only records what the host asked for, under a lock that
// no frame holds for long: with requests every millisecond beside 1920x1080 frames
// turned at 90 degrees (about 6 ms a frame on the software rasterizer), each
// export's slowest call stays well below a frame, 0.01 to 0.6 ms on two busy cores.
// A request that waits for the frame's lock is slower than 2 ms in about a third of
// its calls (measured: 206 to 229 of 526 to 657).
constexpr long kRequestWorstBoundUs = 2000;
// How many of an export's calls may be slower than the bound: one in a hundred.
// A busy machine's scheduler keeps a thread from a core for milliseconds now and
// then (once 15.6 ms, on five cores running six cases at once), whatever the call
// does; a call that waits for frames does so again and again.
constexpr long kSlowCallsPerHundred = 1;

// Each of the four exports has its line, was called at least once, and at most
// one in a hundred of its calls took longer than kRequestWorstBoundUs; their
// figures (the slowest call among them) as notes.
Findings CheckRequestStorm(const std::vector<RequestWorst>& lines);

// Made-up request_worst lines through the check; prints and counts the verdicts that
// come out wrong.
int RequestStormSelfTest();

}  // namespace e2e
