// Reading the player's report lines: "word name=value name=value ...", the
// helper calls and allocations they print, and HRESULTs as the player prints them.
#pragma once

#include <string>
#include <utility>

namespace e2e {

struct SurfaceRequest {  // one helper call or one InitializeDevice, as printed
  SurfaceRequest(unsigned long flags_ = 0, long asked_ = -1, long made_ = -1, unsigned long hr_ = 0,
                 std::string size_ = {}, std::string pool_ = {}, std::string madePool_ = {})
      : flags(flags_), asked(asked_), made(made_), hr(hr_), size(std::move(size_)), pool(std::move(pool_)),
        madePool(std::move(madePool_)) {}
  unsigned long flags;
  long asked, made;
  unsigned long hr;
  // A helper call's size=WxH, pool= (asked for) and made_pool= (what the first
  // surface really has, "-" for none); empty where the line has none.
  std::string size, pool, madePool;
};

bool Failed(unsigned long hr);
std::string Hex(unsigned long value);  // "0x8876086C"
// The value of name=VALUE among the line's words; empty when it has none.
std::string Field(const std::string& line, const std::string& name);
SurfaceRequest ReadRequest(const std::string& line);

}  // namespace e2e
