// The host's requests never wait for a frame (see request_storm.h).
#include "request_storm.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace e2e {
namespace {

const char* const kRequestExports[] = {"VexturnResize", "VexturnRotate", "VexturnSetLayout"};

const RequestWorst* LineOf(const std::vector<RequestWorst>& lines, const std::string& exportName) {
  for (const RequestWorst& line : lines) {
    if (line.exportName == exportName) return &line;
  }
  return nullptr;
}

}  // namespace

Findings CheckRequestStorm(const std::vector<RequestWorst>& lines) {
  Findings findings;
  for (const char* exportName : kRequestExports) {
    const RequestWorst* const line = LineOf(lines, exportName);
    if (line == nullptr) {
      findings.push_back({false, std::string(exportName) + ": no request_worst line"});
      continue;
    }
    findings.push_back(Note("request storm: " + std::string(exportName) + " called " + std::to_string(line->calls) +
                            " times, the slowest call " + std::to_string(line->worstUs) + " us"));
    findings.push_back({line->calls >= 1 && line->worstUs >= 0 && line->worstUs <= kRequestWorstBoundUs,
                        std::string(exportName) + ": called, and its slowest call within " +
                            std::to_string(kRequestWorstBoundUs) + " us"});
  }
  return findings;
}

int RequestStormSelfTest() {
  const struct {
    const char* name;
    const char* output;
    bool sound;
  } rows[] = {
      {"all three called, none slow",
       "request_worst export=VexturnResize calls=1234 worst_us=37\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12\n"
       "request_worst export=VexturnSetLayout calls=1234 worst_us=45\n",
       true},
      {"the slowest call at the bound",
       "request_worst export=VexturnResize calls=1 worst_us=2000\n"
       "request_worst export=VexturnRotate calls=1 worst_us=2000\n"
       "request_worst export=VexturnSetLayout calls=1 worst_us=2000\n",
       true},
      {"one export's line missing",
       "request_worst export=VexturnResize calls=1234 worst_us=37\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12\n",
       false},
      {"one call 1 us over the bound",
       "request_worst export=VexturnResize calls=1234 worst_us=2001\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12\n"
       "request_worst export=VexturnSetLayout calls=1234 worst_us=45\n",
       false},
      {"one export never called",
       "request_worst export=VexturnResize calls=1234 worst_us=37\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12\n"
       "request_worst export=VexturnSetLayout calls=0 worst_us=0\n",
       false},
      {"a time that is not a count",
       "request_worst export=VexturnResize calls=1234 worst_us=-5\n"
       "request_worst export=VexturnRotate calls=1234 worst_us=12\n"
       "request_worst export=VexturnSetLayout calls=1234 worst_us=45\n",
       false},
  };
  int wrong = 0;
  for (const auto& row : rows) {
    std::istringstream output(row.output);
    bool held = true;
    for (const Finding& finding : CheckRequestStorm(ReadPlayerReport(output).requestWorst)) held = held && finding.ok;
    const bool ok = held == row.sound;
    std::printf("%s request storm self-test: %s judged %s\n", ok ? "ok  " : "FAIL", row.name, held ? "sound" : "faulty");
    if (!ok) ++wrong;
  }
  return wrong;
}

}  // namespace e2e
