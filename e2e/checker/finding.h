// One verdict of the checker: what was checked and whether it held.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Finding {
  bool ok;
  std::string what;
};
using Findings = std::vector<Finding>;

}  // namespace e2e
