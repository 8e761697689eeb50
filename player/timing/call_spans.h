// When calls began and ended on the performance counter: the presenter's
// PresentImage calls on the renderer's thread and the host's captures, so that a
// frame that waited for a capture can be told from one that did not.
#pragma once

#include "common/windows_headers.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace play {

struct CallSpan {
  LONGLONG start = 0;  // QueryPerformanceCounter ticks
  LONGLONG end = 0;
};

// The performance counter now.
LONGLONG CounterNow();

// Spans written by one thread while another may read those written so far. Keeps
// nothing (and costs a frame nothing) until Reserve; once full, later spans are
// counted as dropped rather than kept.
class CallSpanLog {
 public:
  // Before the writing thread starts.
  void Reserve(std::size_t capacity);
  bool Enabled() const { return capacity_ > 0; }
  void Record(const CallSpan& span);
  std::vector<CallSpan> Spans() const;
  long Dropped() const { return dropped_.load(); }

 private:
  std::unique_ptr<CallSpan[]> spans_;
  std::size_t capacity_ = 0;
  std::atomic<std::size_t> count_{0};
  std::atomic<long> dropped_{0};
};

}  // namespace play
