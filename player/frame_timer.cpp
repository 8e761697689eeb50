#include "frame_timer.h"

namespace play {
namespace {

ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

FrameTimer::Mark FrameTimer::Now() {
  Mark mark;
  QueryPerformanceCounter(&mark.wall);
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) mark.cpu = Ticks(kernel) + Ticks(user);
  return mark;
}

void FrameTimer::FrameTaken(int index) {
  if (index == warmup_ - 1) {
    start_ = Now();
    started_ = true;
  } else if (index == frames_ - 1) {
    end_ = Now();
    ended_ = true;
  }
}

bool FrameTimer::Result(FrameTiming& timing) const {
  if (!started_ || !ended_) return false;
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  timing.frames = frames_ - warmup_;
  timing.seconds = static_cast<double>(end_.wall.QuadPart - start_.wall.QuadPart) / static_cast<double>(frequency.QuadPart);
  timing.cpuSeconds = static_cast<double>(end_.cpu - start_.cpu) / 1e7;
  return true;
}

}  // namespace play
