// A rectangle as text ("left,top,right,bottom"), so that a test compares
// rectangles with EXPECT_EQ and a failure shows both.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vexturn::testing {

inline std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace vexturn::testing
