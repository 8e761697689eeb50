// Taking the frame timer's two marks across the windows that play at once.
#include "timing/frame_timer.h"

#include <algorithm>

namespace play {

FrameTimer::FrameTimer(int windows, int warmup, int frames)
    : warmup_(warmup), frames_(frames), taken_(static_cast<std::size_t>(windows)),
      warmedUp_(static_cast<std::size_t>(windows)), allWarmedUp_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

FrameTimer::~FrameTimer() {
  if (allWarmedUp_ != nullptr) CloseHandle(allWarmedUp_);
}

FrameTimer::Mark FrameTimer::Now() const {
  Mark mark;
  mark.clock = ReadProcessClock();
  mark.taken.reserve(taken_.size());
  for (const auto& count : taken_) mark.taken.push_back(count.load());
  return mark;
}

void FrameTimer::FrameTaken(int window, int index) {
  if (window < 0 || static_cast<std::size_t>(window) >= taken_.size()) return;
  const auto slot = static_cast<std::size_t>(window);
  taken_[slot] = index + 1;
  // The last window to finish its warm-up starts the clock and lets the others go on.
  if (index >= warmup_ - 1 && !warmedUp_[slot].exchange(true)) {
    if (windowsWarmedUp_.fetch_add(1) + 1 == static_cast<int>(taken_.size())) {
      start_ = Now();
      workingSet_ = ProcessWorkingSetBytes();
      started_ = true;
      if (allWarmedUp_ != nullptr) SetEvent(allWarmedUp_);
    } else if (allWarmedUp_ != nullptr) {
      WaitForSingleObject(allWarmedUp_, kStartLineMs);
    }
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
  timing.windows = static_cast<int>(taken_.size());
  timing.frames = 0;
  timing.slowestFrames = frames_;
  for (std::size_t window = 0; window < taken_.size(); ++window) {
    const int frames = end_.taken[window] - start_.taken[window];
    timing.frames += frames;
    timing.slowestFrames = std::min(timing.slowestFrames, frames);
  }
  timing.seconds = WallSeconds(start_.clock, end_.clock);
  timing.cpuSeconds = CpuSeconds(start_.clock, end_.clock);
  timing.workingSetBytes = workingSet_;
  return true;
}

}  // namespace play
