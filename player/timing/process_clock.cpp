// Reading the process's clocks and memory from the system.
#include "timing/process_clock.h"

#include <psapi.h>

namespace play {
namespace {

ULONGLONG Ticks(const FILETIME& time) {
  // The high half is widened before the shift; in 32 bits a shift by 32 would be undefined.
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

ProcessReading ReadProcessClock() {
  ProcessReading reading;
  QueryPerformanceCounter(&reading.wall);
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  // If the call fails, cpu stays 0 and only the wall clock is read.
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    reading.cpu = Ticks(kernel) + Ticks(user);
  }
  return reading;
}

double WallSeconds(const ProcessReading& start, const ProcessReading& end) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(end.wall.QuadPart - start.wall.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double CpuSeconds(const ProcessReading& start, const ProcessReading& end) {
  // The times of all threads add up, so this can exceed the wall time: two threads busy for one
  // second give 20000000 units, 2.0 seconds. The subtraction is unsigned, so start must be the
  // earlier reading.
  return static_cast<double>(end.cpu - start.cpu) / 1e7;
}

std::size_t ProcessWorkingSetBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

std::size_t ProcessPrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  // The extended structure begins with the same fields as the plain one; cb tells the system which
  // of the two it is to fill.
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
    return 0;
  }
  // Windows gives the private commit charge in both fields; Wine fills only
  // PagefileUsage (with the process's anonymous resident memory).
  return counters.PrivateUsage > counters.PagefileUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

}  // namespace play
