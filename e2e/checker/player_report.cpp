// Reading the player's report (see player_report.h).
#include "player_report.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace e2e {
namespace {

// Searching backwards from position 0 can match only at the very start, so the rest of the line is
// never scanned.
bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// All three numbers must convert. On false the colour may be partly filled, so callers go by the
// result.
bool ReadRgb(const std::string& text, Rgb& colour) {
  return std::sscanf(text.c_str(), "%d,%d,%d", &colour.r, &colour.g, &colour.b) == 3;
}

// A count as printed: decimal digits only; -1 for anything else.
long ReadCount(const std::string& text) {
  // The empty test is needed because a search in empty text also finds no wrong character. A
  // missing field thus gives -1, not a count of 0.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

// A flag is true only for exactly "1", so a line without helper_refuses reads as false.
PlatformAnswers ReadPlatformLine(const std::string& line) {
  PlatformAnswers answers;
  answers.seen = true;
  answers.format = Field(line, "format");
  answers.display = Field(line, "display");
  answers.texture = Field(line, "texture") == "1";
  answers.offscreen = Field(line, "offscreen") == "1";
  answers.conversion = Field(line, "conversion") == "1";
  answers.helperRefuses = Field(line, "helper_refuses") == "1";
  return answers;
}

void ReadProbeLine(const std::string& line, FormatProbe& probe) {
  // Any path other than "texture", even a missing one, lands in the copy slot.
  ProbedWay& probed = Field(line, "path") == "texture" ? probe.texture : probe.copy;
  probed.seen = true;
  probed.failed = !Field(line, "failed").empty();
  // The first quadrant that is missing or unreadable marks the whole way failed and ends the loop;
  // later colours keep their defaults.
  for (int i = 0; i < 4 && !probed.failed; ++i) probed.failed = !ReadRgb(Field(line, kQuadrantNames[i]), probed.colours[i]);
}

// The group that a probe, helper call or allocation line belongs to: the last one,
// or a new one after an allocation.
AllocationGroup& CurrentGroup(std::vector<AllocationGroup>& groups) {
  // Platform, probe, helper, allocation make one group; a helper line after that opens a second.
  // The returned reference holds only until the vector next grows.
  if (groups.empty() || groups.back().allocationSeen) groups.emplace_back();
  return groups.back();
}

void ReadAllocationLine(const std::string& line, std::vector<AllocationGroup>& groups) {
  if (StartsWith(line, "platform ")) {
    // A platform line starts a new group even if the last one has no allocation yet, so
    // CurrentGroup is not used here.
    groups.emplace_back();
    groups.back().platform = ReadPlatformLine(line);
  } else if (StartsWith(line, "device ")) {
    CurrentGroup(groups).platform.deviceLine = line;
  } else if (StartsWith(line, "probe ")) {
    ReadProbeLine(line, CurrentGroup(groups).probe);
  } else if (StartsWith(line, "helper ")) {
    CurrentGroup(groups).helperCalls.push_back(ReadRequest(line));
  } else if (StartsWith(line, "allocation ")) {
    AllocationGroup& group = CurrentGroup(groups);
    group.allocation = ReadRequest(line);
    // Closes the group: the next line that asks for CurrentGroup gets a fresh one.
    group.allocationSeen = true;
  }
}

// Every line but the last (the summary, read once all are in).
void ReadLine(const std::string& line, PlayerReport& report) {
  if (StartsWith(line, "cannot play ")) report.refusals.push_back(line);
  if (StartsWith(line, "load_hr=")) {
    report.haveLoad = true;
    // 8 is the length of "load_hr="; base 16 also accepts the 0x prefix.
    report.loadHr = std::strtoul(line.c_str() + 8, nullptr, 16);
  }
  int drawn = 0, empty = 0, failed = 0;
  // Only the first complete repaints line counts. Reading into locals keeps a partial match out of
  // the report.
  if (!report.haveRepaints &&
      std::sscanf(line.c_str(), "repaints drawn=%d nothing=%d failed=%d", &drawn, &empty, &failed) == 3) {
    report.haveRepaints = true;
    report.repaintsDrawn = drawn;
    report.repaintsEmpty = empty;
    report.repaintsFailed = failed;
  }
  WindowLine window;
  // The literal "window=" keeps window_closed lines out, and all five values must convert before
  // the line is stored.
  if (std::sscanf(line.c_str(), "window=%d presented=%ld failed=%ld last_hr=%lx status=%d", &window.number,
                  &window.presented, &window.failed, &window.lastHr, &window.status) == 5) {
    report.windows.push_back(window);
  }
  ClosedLine closed;
  if (std::sscanf(line.c_str(), "window_closed frame=%d presented_before=%ld failed_before=%ld begun_by_close=%ld",
                  &closed.frame, &closed.presentedBefore, &closed.failedBefore, &closed.begunByClose) == 4) {
    closed.seen = true;
    // Overwrites any earlier one, so the last complete line stands.
    report.closed = closed;
  }
  CycleLine cycle;
  if (std::sscanf(line.c_str(), "cycle=%d status=%d presented=%ld private_kb=%ld", &cycle.cycle, &cycle.status,
                  &cycle.presented, &cycle.privateKb) == 4) {
    report.cycles.push_back(cycle);
  }
  if (StartsWith(line, "request_worst ")) {
    // A field the line lacks, such as slow, becomes -1 through ReadCount.
    report.requestWorst.push_back(
        {Field(line, "export"), ReadCount(Field(line, "calls")), ReadCount(Field(line, "worst_us")),
         ReadCount(Field(line, "slow"))});
  }
  if (StartsWith(line, "capture ")) {
    CaptureLine capture;
    capture.frame = static_cast<int>(ReadCount(Field(line, "frame")));
    capture.what = Field(line, "what");
    capture.hr = std::strtoul(Field(line, "hr").c_str(), nullptr, 16);
    capture.width = ReadCount(Field(line, "width"));
    capture.height = ReadCount(Field(line, "height"));
    capture.microseconds = std::atof(Field(line, "us").c_str());
    report.captures.push_back(capture);
  }
  ReadAllocationLine(line, report.allocations);
}

void ReadSummary(const std::string& last, PlayerReport& report) {
  // The width 31 in both formats leaves room for the terminator in these 32 characters.
  char hr[32] = {};
  report.haveSummary =
      std::sscanf(last.c_str(), "presented=%ld failed=%ld last_hr=%31s", &report.presented, &report.failed, hr) == 3;
  if (report.haveSummary) report.lastHr = std::strtoul(hr, nullptr, 16);
  // A host that does not see the presenter's answers (the C host example) ends with
  // its own outcome instead: end_hr=0x...
  if (!report.haveSummary && std::sscanf(last.c_str(), "end_hr=%31s", hr) == 1) {
    report.haveSummary = true;
    report.hostOnly = true;
    report.lastHr = std::strtoul(hr, nullptr, 16);
  }
}

}  // namespace

// Each non-empty line goes through ReadLine as it comes; the summary is parsed after the loop,
// since only then is the last line known.
PlayerReport ReadPlayerReport(std::istream& in) {
  PlayerReport report;
  std::string line, last;
  while (std::getline(in, line)) {
    // Strips the carriage return of a CRLF ending before the empty test, so a blank CRLF line is
    // skipped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Set only for non-empty lines, so trailing blank lines do not hide the summary.
    last = line;
    ReadLine(line, report);
  }
  ReadSummary(last, report);
  return report;
}

bool ReadPlayerReport(const std::string& path, PlayerReport& report) {
  std::ifstream in(path);
  if (!in) {
    // Clears what the caller's record held from an earlier read.
    report = PlayerReport{};
    return false;
  }
  report = ReadPlayerReport(in);
  return true;
}

}  // namespace e2e
