// The playlist (--cycles N): the player's line after every cycle
// ("cycle=K status=S presented=N private_kb=N"), and the memory growth of the
// library's playlist measured against the same playlist on the renderer's own
// presenter: the least-squares slope (kilobytes a cycle) over the second half of the
// cycles, after the platform's warm-up, may exceed the renderer's own presenter's by
// no more than a small tolerance.
#pragma once

#include <vector>

#include "finding.h"
#include "player_report.h"

namespace e2e {

// Kilobytes a cycle. Wine's heaps grow in steps of a few megabytes now and then,
// for both presenters: one step of 4 MB in the second half of 100 cycles tilts the
// slope by about 120 KB. The figure, a difference of about 550 KB a cycle,
// and a presenter kept alive by each cycle (140 MB a cycle measured) are far above.
constexpr double kCycleSlopeToleranceKb = 256.0;
// On DXVK over lavapipe both presenters' memory grows with every device, by 0.4 to
// 1.5 MB a cycle and from run to run by as much (measured over 100 cycles: vexturn
// 735 to 1531 KB, the renderer's own presenter 356 to 784 KB); there the slope
// bounds what the platform adds, and the wined3d lane is the one that finds a leak.
constexpr double kDxvkCycleSlopeToleranceKb = 1536.0;
// Below this many cycles the second half is too short for a slope to mean anything:
// it is printed, not judged.
constexpr int kCyclesForSlopes = 100;

// The least-squares slope of private_kb over the cycles of the second half, in
// kilobytes a cycle (0 with fewer than two such cycles).
double SecondHalfSlopeKb(const std::vector<CycleLine>& cycles);

// Both playlists complete (`cycles` lines each, every cycle successful, with frames
// presented where the player counts them: not with --direct), and the library's
// slope within the tolerance of the baseline's.
Findings CheckCycles(int cycles, const std::vector<CycleLine>& library, const std::vector<CycleLine>& baseline,
                     bool libraryCounted = true, double toleranceKb = kCycleSlopeToleranceKb);

// Made-up playlists, sound and leaking; prints and counts failures.
int CyclesSelfTest();

}  // namespace e2e
