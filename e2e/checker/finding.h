// One verdict of the checker: what was checked and whether it held; a note is
// what was measured or left out, and never fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct Finding {
  bool ok;
  std::string what;
  bool note = false;
};
using Findings = std::vector<Finding>;

inline Finding Note(std::string what) { return Finding{true, std::move(what), true}; }

}  // namespace e2e
