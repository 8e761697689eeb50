/*
 * Measures the stretch of a playback in which all windows are past their warm-up and none has
 * finished. FrameTaken counts frames per window and takes one mark at each end of that stretch;
 * Result subtracts the marks. The atomic exchanges let one call alone take each mark, and a flag
 * is raised only after its mark is complete, so Result must see both flags before it reads them.
 */
#include "frame_timer.h"

#include <psapi.h>

#include <algorithm>

namespace play {
namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::size_t ProcessWorkingSetBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

FrameTimer::FrameTimer(int windows, int warmup, int frames)
    : warmup_(warmup), frames_(frames), taken_(static_cast<std::size_t>(windows)),
      warmedUp_(static_cast<std::size_t>(windows)) {}

FrameTimer::Mark FrameTimer::Now() const {
  Mark mark;
  QueryPerformanceCounter(&mark.wall);
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) mark.cpu = Ticks(kernel) + Ticks(user);
  mark.taken.reserve(taken_.size());
  for (const auto& count : taken_) mark.taken.push_back(count.load());
  return mark;
}

void FrameTimer::FrameTaken(int window, int index) {
  if (window < 0 || static_cast<std::size_t>(window) >= taken_.size()) return;
  const auto slot = static_cast<std::size_t>(window);
  // Stored before a mark is taken, so that the mark includes this frame: index 9 counts as 10.
  taken_[slot] = index + 1;
  // The last window to finish its warm-up starts the clock.
  if (index >= warmup_ - 1 && !warmedUp_[slot].exchange(true) &&
      windowsWarmedUp_.fetch_add(1) + 1 == static_cast<int>(taken_.size())) {
    start_ = Now();
    workingSet_ = ProcessWorkingSetBytes();
    started_ = true;
  }
  // The first window to finish stops it; one that finishes before the clock
  // started leaves no interval in which all played.
  if (index >= frames_ - 1 && !ending_.exchange(true) && started_) {
    end_ = Now();
    ended_ = true;
  }
}

bool FrameTimer::Result(FrameTiming& timing) const {
  if (!started_ || !ended_) return false;
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  timing.windows = static_cast<int>(taken_.size());
  timing.frames = 0;
  timing.slowestFrames = frames_;
  for (std::size_t window = 0; window < taken_.size(); ++window) {
    // Counts of 10 and 12 at the start and 30 and 27 at the end give 20 and 15: 35 frames in all,
    // 15 for the slowest window.
    const int frames = end_.taken[window] - start_.taken[window];
    timing.frames += frames;
    timing.slowestFrames = std::min(timing.slowestFrames, frames);
  }
  timing.seconds = static_cast<double>(end_.wall.QuadPart - start_.wall.QuadPart) / static_cast<double>(frequency.QuadPart);
  // Process times are in units of 100 ns, 1e7 to the second; with several threads running the
  // result can exceed the wall time.
  timing.cpuSeconds = static_cast<double>(end_.cpu - start_.cpu) / 1e7;
  timing.workingSetBytes = workingSet_;
  return true;
}

}  // namespace play
