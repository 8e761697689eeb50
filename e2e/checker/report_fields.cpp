// Reading the player's report lines (see report_fields.h).
#include "report_fields.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace e2e {

// The top bit of an HRESULT marks failure: 0x8876086C fails, while 0 and 1 count as success.
bool Failed(unsigned long hr) { return (hr & 0x80000000ul) != 0; }

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", value);
  return text;
}

std::string Field(const std::string& line, const std::string& name) {
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    // The name must start the word and be followed by "=", so "pool" does not match "made_pool=P".
    // The first match wins, and a value ends at white space.
    if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
  }
  return "";
}

// A missing number reads as 0 here, not as the constructor's -1.
SurfaceRequest ReadRequest(const std::string& line) {
  SurfaceRequest request;
  request.flags = std::strtoul(Field(line, "flags").c_str(), nullptr, 16);
  request.asked = std::strtol(Field(line, "asked").c_str(), nullptr, 10);
  request.made = std::strtol(Field(line, "made").c_str(), nullptr, 10);
  request.hr = std::strtoul(Field(line, "hr").c_str(), nullptr, 16);
  request.size = Field(line, "size");
  request.pool = Field(line, "pool");
  request.madePool = Field(line, "made_pool");
  return request;
}

}  // namespace e2e
