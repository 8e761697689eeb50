// The frame rate and CPU cost of a playback, as the source sees it: the wall clock
// and the whole process's CPU time when the renderer has taken the last warm-up
// frame and again when it has taken the last frame.
#pragma once

#include "windows_headers.h"

#include <atomic>

namespace play {

struct FrameTiming {
  int frames = 0;            // timed frames: those after the warm-up
  double seconds = 0.0;      // wall time they took
  double cpuSeconds = 0.0;   // user and kernel time of the process meanwhile, all threads
};

class FrameTimer {
 public:
  // `warmup` frames go untimed (at least 1: the clock starts when the last of them
  // is taken); `frames` is the whole stream.
  FrameTimer(int warmup, int frames) : warmup_(warmup), frames_(frames) {}
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  // On the source's thread, once the renderer has taken frame `index` (0-based).
  void FrameTaken(int index);
  // After the stream: false unless both marks were taken.
  bool Result(FrameTiming& timing) const;

 private:
  struct Mark {
    LARGE_INTEGER wall{};
    ULONGLONG cpu = 0;  // 100 ns units
  };
  static Mark Now();

  const int warmup_;
  const int frames_;
  Mark start_;
  Mark end_;
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
};

}  // namespace play
