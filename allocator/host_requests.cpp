/*
 * Keeps only the newest value of each kind: two margins recorded between two reads leave the
 * second value and a serial up by two.
 */
#include "allocator/host_requests.h"

namespace vexturn::allocator {

using platform::LockHolder;

void HostRequests::RequestMargin(std::int32_t margin) noexcept {
  const LockHolder hold(lock_);
  record_.margin = margin;
  ++record_.marginSerial;
}

void HostRequests::RequestRotation(std::int32_t rotation) noexcept {
  const LockHolder hold(lock_);
  record_.rotation = rotation;
  ++record_.rotationSerial;
}

void HostRequests::RequestLayout(const scene::Layout& layout) noexcept {
  const LockHolder hold(lock_);
  record_.layout = layout;
  ++record_.layoutSerial;
}

void HostRequests::RequestColourSpace(std::uint32_t matrix, std::uint32_t range) noexcept {
  const LockHolder hold(lock_);
  record_.colourMatrix = matrix;
  record_.colourRange = range;
  ++record_.colourSpaceSerial;
}

// Value and serial are copied under one lock, so a reader cannot pair a new serial with an old
// value.
HostRequestRecord HostRequests::Read() const noexcept {
  const LockHolder hold(lock_);
  return record_;
}

}  // namespace vexturn::allocator
