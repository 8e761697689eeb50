// The frame rate and CPU cost of a playback, as the frames' producers see it, over
// one or more windows playing at once: the wall clock, the whole process's CPU time
// and its working set when every window has taken its last warm-up frame, and the
// wall clock and CPU time again when the first window takes its last frame. A
// window that has finished its warm-up waits for the others (the windows start one
// after another), so that between the two marks all windows play side by side.
#pragma once

#include "timing/process_clock.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace play {

struct FrameTiming {
  int windows = 0;
  int frames = 0;             // frames that all windows took between the marks
  int slowestFrames = 0;      // the fewest that one window took meanwhile
  double seconds = 0.0;       // wall time between the marks
  double cpuSeconds = 0.0;    // user and kernel time of the process meanwhile, all threads
  std::size_t workingSetBytes = 0;  // the process's resident memory at the first mark
};

class FrameTimer {
 public:
  // `warmup` frames of each window go untimed (at least 1); `frames` is each
  // window's whole stream.
  FrameTimer(int windows, int warmup, int frames);
  ~FrameTimer();
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  static constexpr DWORD kStartLineMs = 60000;

  // On the thread that produced it, once frame `index` (0-based) of `window`
  // (0-based) was taken. Counts may skip: a producer that reads a counter passes its
  // latest value. Safe from several threads at once. After its last warm-up frame
  // a window's producer is held here until every window has finished its warm-up
  // (at most kStartLineMs).
  void FrameTaken(int window, int index);
  // After the stream: false unless both marks were taken.
  bool Result(FrameTiming& timing) const;

 private:
  struct Mark {
    ProcessReading clock;
    std::vector<int> taken;  // frames taken by each window so far
  };
  Mark Now() const;

  const int warmup_;
  const int frames_;
  std::vector<std::atomic<int>> taken_;     // per window: frames taken so far
  std::vector<std::atomic<bool>> warmedUp_;  // per window: its warm-up is over
  std::atomic<int> windowsWarmedUp_{0};
  std::atomic<bool> ending_{false};  // claimed by the first window to end
  HANDLE allWarmedUp_ = nullptr;     // manual reset: set once the clock has started
  Mark start_;
  Mark end_;
  std::size_t workingSet_ = 0;
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
};

}  // namespace play
