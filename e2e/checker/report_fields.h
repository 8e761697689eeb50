// Reading the player's report lines: "word name=value name=value ...", the
// helper calls and allocations they print, and HRESULTs as the player prints them.
#pragma once

#include <string>

namespace e2e {

struct SurfaceRequest {  // one helper call or one InitializeDevice, as printed
  unsigned long flags = 0;
  long asked = -1, made = -1;
  unsigned long hr = 0;
};

bool Failed(unsigned long hr);
std::string Hex(unsigned long value);  // "0x8876086C"
// The value of name=VALUE among the line's words; empty when it has none.
std::string Field(const std::string& line, const std::string& name);
SurfaceRequest ReadRequest(const std::string& line);

}  // namespace e2e
