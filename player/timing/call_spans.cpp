#include "timing/call_spans.h"

namespace play {

LONGLONG CounterNow() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

void CallSpanLog::Reserve(std::size_t capacity) {
  // Default-initialised: pages that no span reaches are never touched, so the
  // player's memory figures do not grow by the room kept.
  spans_.reset(new CallSpan[capacity]);
  capacity_ = capacity;
  count_ = 0;
  dropped_ = 0;
}

void CallSpanLog::Record(const CallSpan& span) {
  const std::size_t index = count_.load(std::memory_order_relaxed);
  if (index >= capacity_) {
    ++dropped_;
    return;
  }
  spans_[index] = span;
  // Published after the span is written: a reader sees only whole spans.
  count_.store(index + 1, std::memory_order_release);
}

std::vector<CallSpan> CallSpanLog::Spans() const {
  const std::size_t count = count_.load(std::memory_order_acquire);
  return std::vector<CallSpan>(spans_.get(), spans_.get() + count);
}

}  // namespace play
