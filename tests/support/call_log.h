// Reading the fake platform's call log: where a call or an object's last
// release lies, and how often an object was released.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/fake_object.h"
#include "tests/fakes/fake_platform.h"

namespace vexturn::testing {

// AddRef and Release are logged against an object's counted core, which a fake's
// pointer converts to; the other calls against the fake itself.
inline int ReleaseCount(const fakes::FakePlatform& platform, const fakes::FakeObject* object) {
  int count = 0;
  for (const fakes::CallRecord& call : platform.Calls()) {
    count += call.name == "Release" && call.target == object ? 1 : 0;
  }
  return count;
}

// The position in the log of the Release that took `object` to zero, or -1.
inline int IndexOfFinalRelease(const fakes::FakePlatform& platform, const fakes::FakeObject* object) {
  const std::vector<fakes::CallRecord> calls = platform.Calls();
  for (std::size_t index = 0; index < calls.size(); ++index) {
    if (calls[index].name == "Release" && calls[index].target == object && calls[index].arguments == "0") {
      return static_cast<int>(index);
    }
  }
  return -1;
}

// The position in the log of the `nth` call named `name`, or -1.
inline int IndexOfCall(const fakes::FakePlatform& platform, std::string_view name, int nth = 1) {
  const std::vector<fakes::CallRecord> calls = platform.Calls();
  for (std::size_t index = 0; index < calls.size(); ++index) {
    if (calls[index].name == name && --nth == 0) return static_cast<int>(index);
  }
  return -1;
}

// The calls made, in order, without the reference counting between them.
inline std::vector<std::string> CallsWithoutCounting(const fakes::FakePlatform& platform) {
  std::vector<std::string> names;
  for (const fakes::CallRecord& call : platform.Calls()) {
    if (call.name != "AddRef" && call.name != "Release") names.push_back(call.name);
  }
  return names;
}

}  // namespace vexturn::testing
