// Readings of the player's own process for its timing: the wall clock, the CPU
// time of all its threads, its resident and its private memory.
#pragma once

#include "common/windows_headers.h"

#include <cstddef>

namespace play {

struct ProcessReading {
  LARGE_INTEGER wall{};
  ULONGLONG cpu = 0;  // user and kernel time so far, 100 ns units
};

ProcessReading ReadProcessClock();
// Wall and CPU seconds from `start` to `end`.
double WallSeconds(const ProcessReading& start, const ProcessReading& end);
double CpuSeconds(const ProcessReading& start, const ProcessReading& end);

// The process's resident memory now (its working set); 0 if the system does not say.
std::size_t ProcessWorkingSetBytes();
// The process's private memory now (what it allocated for itself); 0 if the system does not say.
std::size_t ProcessPrivateBytes();

}  // namespace play
