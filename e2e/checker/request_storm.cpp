// The host's requests never wait for a frame (see request_storm.h).
#include "request_storm.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace e2e {
namespace {

// The check goes by this list, not by what the report holds: each name here must have a line of
// its own, and a line for another name is ignored. Names are compared whole, case included.
const char* const kRequestExports[] = {"VexturnResize", "VexturnRotate", "VexturnSetLayout", "VexturnSetColorSpace"};

// Gives a pointer into `lines`, so it is good only while that vector lives unchanged. With two
// lines for one export the first counts; with none the answer is null, which the caller must test
// before reading figures.
const RequestWorst* LineOf(const std::vector<RequestWorst>& lines, const std::string& exportName) {
  for (const RequestWorst& line : lines) {
    if (line.exportName == exportName) return &line;
  }
  return nullptr;
}

}  // namespace

// Goes through kRequestExports in order, so the findings keep that order however the report's
// lines are sorted. An export with a line gives a note and a verdict, one without gives a single
// failed finding, and an empty `lines` therefore fails four times instead of passing for want of
// anything to judge.
Findings CheckRequestStorm(const std::vector<RequestWorst>& lines) {
  Findings findings;
  for (const char* exportName : kRequestExports) {
    const RequestWorst* const line = LineOf(lines, exportName);
    if (line == nullptr) {
      findings.push_back({false, std::string(exportName) + ": no request_worst line"});
      continue;
    }
    findings.push_back(Note("request storm: " + std::string(exportName) + " called " + std::to_string(line->calls) +
                            " times, the slowest call " + std::to_string(line->worstUs) + " us, " +
                            std::to_string(line->slow) + " above " + std::to_string(kRequestWorstBoundUs) + " us"));
    // Guards the share computed below, which would hold for figures that prove nothing: 0 calls
    // with 0 slow gives 0 <= 0, and a negative slow count is below any limit. The slowest time is
    // only checked for being a count; its size is not held against the bound, so 15627 us passes
    // when it is the one slow call in 1000.
    const bool counted = line->calls >= 1 && line->worstUs >= 0 && line->slow >= 0 && line->slow <= line->calls;
    // Multiplied out instead of divided, so that integer rounding cannot hide an excess: of 600
    // calls, 6 slow give 600 <= 600 and pass, 7 give 700 and fail. Below 100 calls a single slow
    // one is already too many.
    findings.push_back({counted && line->slow * 100 <= line->calls * kSlowCallsPerHundred,
                        std::string(exportName) + ": called, and at most " + std::to_string(kSlowCallsPerHundred) +
                            " in 100 of its calls slower than " + std::to_string(kRequestWorstBoundUs) + " us"});
  }
  return findings;
}

// Each row is the player's output as text, read by ReadPlayerReport before it is checked, so a
// change to the line format shows up here as well as a change to the limits. The rows with 6 and 7
// slow calls of 600 pin the limit from both sides.
int RequestStormSelfTest() {
  const struct {
    const char* name;
    const char* output;
    bool sound;
  } rows[] = {
      {"all four called, none slow",
       "request_worst export=VexturnResize calls=1234 worst_us=37 slow=0\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=1234 worst_us=45 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=1234 worst_us=9 slow=0\n",
       true},
      {"a scheduler's stall: one slow call in a thousand",
       "request_worst export=VexturnResize calls=1000 worst_us=15627 slow=1\n"
       "request_worst export=VexturnRotate calls=1000 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=1000 worst_us=45 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=1000 worst_us=9 slow=0\n",
       true},
      {"one slow call in a hundred, at the limit",
       "request_worst export=VexturnResize calls=600 worst_us=3000 slow=6\n"
       "request_worst export=VexturnRotate calls=600 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=600 worst_us=45 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=600 worst_us=9 slow=0\n",
       true},
      {"one slow call more than one in a hundred",
       "request_worst export=VexturnResize calls=600 worst_us=3000 slow=7\n"
       "request_worst export=VexturnRotate calls=600 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=600 worst_us=45 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=600 worst_us=9 slow=0\n",
       false},
      {"waiting for the frames: a third of the calls slow",
       "request_worst export=VexturnResize calls=657 worst_us=9200 slow=216\n"
       "request_worst export=VexturnRotate calls=657 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=657 worst_us=45 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=657 worst_us=9 slow=0\n",
       false},
      {"one export's line missing",
       "request_worst export=VexturnResize calls=1234 worst_us=37 slow=0\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=1234 worst_us=9 slow=0\n",
       false},
      {"the colour space's line missing",
       "request_worst export=VexturnResize calls=1234 worst_us=37 slow=0\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=1234 worst_us=45 slow=0\n",
       false},
      {"one export never called",
       "request_worst export=VexturnResize calls=1234 worst_us=37 slow=0\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=0 worst_us=0 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=1234 worst_us=9 slow=0\n",
       false},
      {"no count of slow calls",
       "request_worst export=VexturnResize calls=1234 worst_us=37\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=1234 worst_us=45 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=1234 worst_us=9 slow=0\n",
       false},
      {"a time that is not a count",
       "request_worst export=VexturnResize calls=1234 worst_us=-5 slow=0\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12 slow=0\n"
       "request_worst export=VexturnSetLayout calls=1234 worst_us=45 slow=0\n"
       "request_worst export=VexturnSetColorSpace calls=1234 worst_us=9 slow=0\n",
       false},
  };
  int wrong = 0;
  for (const auto& row : rows) {
    std::istringstream output(row.output);
    bool held = true;
    // A row counts as sound only when every finding holds, the notes included; one failed finding
    // makes it faulty, whichever export it came from.
    for (const Finding& finding : CheckRequestStorm(ReadPlayerReport(output).requestWorst)) held = held && finding.ok;
    const bool ok = held == row.sound;
    std::printf("%s request storm self-test: %s judged %s\n", ok ? "ok  " : "FAIL", row.name, held ? "sound" : "faulty");
    if (!ok) ++wrong;
  }
  return wrong;
}

}  // namespace e2e
