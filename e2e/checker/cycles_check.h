// The playlist (--cycles N): the player's line after every cycle
// ("cycle=K status=S presented=N private_kb=N"), and the memory growth of the
// library's playlist measured against the same playlist on the renderer's own
// presenter: the slope (least squares, kilobytes a cycle) over the second half of the
// cycles, after the platform's warm-up, may exceed the renderer's own presenter's by
// no more than a small tolerance.
#pragma once

#include <string>
#include <vector>

#include "finding.h"

namespace e2e {

// Kilobytes a cycle: what the platform's heaps drift by between runs of the same
// playlist on this machine (a few tens of kilobytes a cycle were measured for both
// presenters); a presenter that outlives its cycle costs megabytes a cycle.
constexpr double kCycleSlopeToleranceKb = 64.0;

struct CycleLine {
  int cycle = 0;
  int status = -1;
  long presented = -1;
  long privateKb = -1;
};
std::vector<CycleLine> ReadCycleLines(const std::string& outputPath);

// The least-squares slope of private_kb over the cycles of the second half, in
// kilobytes a cycle (0 with fewer than two such cycles).
double SecondHalfSlopeKb(const std::vector<CycleLine>& cycles);

// Both playlists complete (`cycles` lines each, every cycle successful with frames
// presented), and the library's slope within the tolerance of the baseline's.
Findings CheckCycles(int cycles, const std::vector<CycleLine>& library, const std::vector<CycleLine>& baseline);

// Made-up playlists, sound and leaking; prints and counts failures.
int CyclesSelfTest();

}  // namespace e2e
