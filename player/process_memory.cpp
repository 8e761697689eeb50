#include "process_memory.h"

#include "windows_headers.h"

#include <psapi.h>

namespace play {

long long PrivateKilobytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return -1;
  }
  // Windows gives the private commit charge in both fields; Wine fills only
  // PagefileUsage (with the process's anonymous resident memory).
  const SIZE_T bytes = counters.PrivateUsage > counters.PagefileUsage ? counters.PrivateUsage : counters.PagefileUsage;
  return static_cast<long long>(bytes / 1024u);
}

}  // namespace play
