/*
 * Judges a playlist of the library against the same playlist on the renderer's own presenter.
 * CheckCycles passes both lists through CheckComplete, which wants one good line per cycle, then
 * compares the slopes that SecondHalfSlopeKb fits to their private memory. The results are
 * gathered as findings; the slopes are also printed, so that a run too short to be judged still
 * shows them. CyclesSelfTest feeds made-up playlists through the same path and compares each
 * verdict with the expected one.
 */
#include "cycles_check.h"

#include <cstdio>
#include <string>

namespace e2e {
namespace {

// The arguments are doubles whatever is printed, so counts are cast and written with %.0f; a %d in
// the format would be undefined behaviour.
std::string Text(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// `countsFrames`: the player counts the frames that it presents through its own
// layer; the renderer's own presenter may give it no count.
Findings CheckComplete(const char* who, int cycles, const std::vector<CycleLine>& lines, bool countsFrames) {
  Findings findings;
  findings.push_back({static_cast<int>(lines.size()) == cycles,
                      std::string(who) + Text(": %.0f cycle lines, expected %.0f", static_cast<double>(lines.size()),
                                              static_cast<double>(cycles))});
  int bad = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CycleLine& line = lines[i];
    // Lines must be numbered 1, 2, 3 in order: after a lost or repeated line the following numbers
    // no longer match.
    const bool ok = line.cycle == static_cast<int>(i) + 1 && line.status == 0 && (line.presented > 0 || !countsFrames) &&
                    line.privateKb > 0;
    // Bad cycles are all counted, but the first alone gets a finding.
    if (!ok && bad++ == 0) {
      findings.push_back({false, std::string(who) + Text(": cycle %.0f: status %.0f, %.0f frames presented",
                                                         static_cast<double>(line.cycle),
                                                         static_cast<double>(line.status),
                                                         static_cast<double>(line.presented)) +
                                     " (and its private memory measured)"});
    }
  }
  if (bad == 0) findings.push_back({true, std::string(who) + ": every cycle played its frames and ended cleanly"});
  return findings;
}

}  // namespace

double SecondHalfSlopeKb(const std::vector<CycleLine>& cycles) {
  // With an odd count the middle cycle goes to the second half: 100 lines give indexes 50 to 99, 5
  // lines give 2 to 4.
  const std::size_t first = cycles.size() / 2;
  const double n = static_cast<double>(cycles.size() - first);
  if (n < 2) return 0.0;
  double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
  for (std::size_t i = first; i < cycles.size(); ++i) {
    const double x = cycles[i].cycle, y = static_cast<double>(cycles[i].privateKb);
    sumX += x;
    sumY += y;
    sumXX += x * x;
    sumXY += x * y;
  }
  // Zero when the cycles share one number. For the points (2, 10) and (3, 30) it is 2 * 13 - 5 * 5
  // = 1, the numerator is 2 * 110 - 5 * 40 = 20, and the slope 20 KB a cycle.
  const double denominator = n * sumXX - sumX * sumX;
  return denominator == 0.0 ? 0.0 : (n * sumXY - sumX * sumY) / denominator;
}

Findings CheckCycles(int cycles, const std::vector<CycleLine>& library, const std::vector<CycleLine>& baseline,
                     bool libraryCounted, double toleranceKb) {
  Findings findings = CheckComplete("vexturn", cycles, library, libraryCounted);
  const Findings own = CheckComplete("the renderer's own presenter", cycles, baseline, false);
  findings.insert(findings.end(), own.begin(), own.end());
  const double librarySlope = SecondHalfSlopeKb(library), baselineSlope = SecondHalfSlopeKb(baseline);
  std::printf("--   second half: vexturn %.1f KB a cycle, the renderer's own presenter %.1f KB a cycle\n", librarySlope,
              baselineSlope);
  // The cycles asked for decide, not the lines received, so a playlist of 100 that was cut short
  // still has its slope judged.
  if (cycles < kCyclesForSlopes) {
    std::printf("--   slopes not judged: fewer than %d cycles\n", kCyclesForSlopes);
    return findings;
  }
  // One-sided: a library that grows less than the baseline passes. With the default tolerance 250
  // against 10 passes (at most 266) and 1050 against 500 fails (at most 756).
  findings.push_back({librarySlope <= baselineSlope + toleranceKb,
                      Text("memory growth over the second half: vexturn %.1f KB a cycle, at most %.1f "
                           "(the renderer's own presenter's %.1f + the tolerance)",
                           librarySlope, baselineSlope + toleranceKb, baselineSlope)});
  return findings;
}

int CyclesSelfTest() {
  // Playlists of 100 cycles whose private memory grows by `slopeKb` a cycle after a
  // warm-up of 3 cycles, with +-8 KB of noise, and a heap step of `stepKb` at cycle 75.
  const auto playlist = [](double slopeKb, int failingCycle, double stepKb = 0.0) {
    std::vector<CycleLine> lines;
    for (int cycle = 1; cycle <= 100; ++cycle) {
      const double warm = cycle <= 3 ? 20000.0 * cycle : 60000.0;
      const double step = cycle >= 75 ? stepKb : 0.0;
      // The alternating noise nearly cancels in the fit: over cycles 51 to 100 it adds about 0.02
      // KB a cycle.
      const long noise = (cycle % 2 == 0) ? 8 : -8;
      lines.push_back(
          {cycle, cycle == failingCycle ? 1 : 0, 2, static_cast<long>(warm + step + slopeKb * cycle) + noise});
    }
    return lines;
  };
  const auto cutShort = [](std::vector<CycleLine> lines) {
    // The 60 lines left are good in themselves, so the line count is what fails this playlist.
    lines.resize(60);
    return lines;
  };
  const auto passes = [](const Findings& findings) {
    for (const auto& finding : findings) {
      if (!finding.ok) return false;
    }
    return true;
  };
  const struct {
    const char* name;
    std::vector<CycleLine> library;
    std::vector<CycleLine> baseline;
    bool sound;
  } cases[] = {
      {"both flat", playlist(0, 0), playlist(0, 0), true},
      {"both grow alike", playlist(500, 0), playlist(480, 0), true},
      {"within the tolerance", playlist(250, 0), playlist(10, 0), true},
      {"a heap step of 4 MB once", playlist(0, 0, 4096), playlist(0, 0), true},
      {"a presenter kept alive each cycle", playlist(1050, 0), playlist(500, 0), false},
      {"a cycle that failed", playlist(0, 7), playlist(0, 0), false},
      {"a playlist cut short", cutShort(playlist(0, 0)), playlist(0, 0), false},
  };
  int failures = 0;
  for (const auto& c : cases) {
    const bool sound = passes(CheckCycles(100, c.library, c.baseline));
    const bool ok = sound == c.sound;
    std::printf("%s cycles self-test: %s judged %s\n", ok ? "ok  " : "FAIL", c.name, sound ? "sound" : "faulty");
    if (!ok) ++failures;
  }
  const double slope = SecondHalfSlopeKb(playlist(100, 0));
  const bool exact = slope > 99.0 && slope < 101.5;
  std::printf("%s cycles self-test: a growth of 100 KB a cycle measures %.2f\n", exact ? "ok  " : "FAIL", slope);
  return failures + (exact ? 0 : 1);
}

}  // namespace e2e
