// A flag set for as long as a ScopedFlag lives: what the allocator's re-entrant
// lock cannot tell, that the thread holding it is inside a frame or a drawing.
#pragma once

namespace vexturn::allocator {

class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) noexcept : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace vexturn::allocator
