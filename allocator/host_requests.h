// What the host asks of an allocator while it plays: a new bottom margin, a turn,
// a layout, a colour space. The host's threads record each request here; frames
// and repaints take the record up. Nothing here waits for a frame: the record has
// a small lock of its own, held only to copy a few words, never the allocator's
// frame lock.
#pragma once

#include <cstdint>

#include "platform/runtime.h"
#include "scene/colour_space.h"
#include "scene/layout.h"

namespace vexturn::allocator {

// A bottom margin is 0 to this many window pixels.
inline constexpr std::int32_t kLargestMargin = 9999;

// Whether `value` is a bottom margin. Wide enough for a pointer-sized value, so
// that the renderer link can tell a margin from an interface pointer.
constexpr bool IsMargin(std::int64_t value) { return value >= 0 && value <= kLargestMargin; }

// Everything the host has asked for so far. Each kind of request has a serial
// that counts up with every request of that kind (a request repeating the value
// before it counts too), so that whoever takes the record up can tell a request
// it has not acted on yet from one it has.
struct HostRequestRecord {
  std::uint32_t marginSerial = 0;
  std::int32_t margin = 0;
  std::uint32_t rotationSerial = 0;
  std::int32_t rotation = 0;
  std::uint32_t layoutSerial = 0;
  scene::Layout layout;
  // The matrix and range YUV frames are converted with (AUTO until the host chooses).
  std::uint32_t colourSpaceSerial = 0;
  std::uint32_t colourMatrix = scene::kMatrixAuto;
  std::uint32_t colourRange = scene::kRangeAuto;
};

// The serials of the requests someone has acted on, one per kind.
struct RequestSerials {
  std::uint32_t margin = 0;
  std::uint32_t rotation = 0;
  std::uint32_t layout = 0;
  std::uint32_t colourSpace = 0;
};

// The host's requests, recorded from any thread. Lock order: this lock is only
// ever taken alone or inside the allocator's lock, never the other way round, and
// nothing is called while it is held.
class HostRequests {
 public:
  void RequestMargin(std::int32_t margin) noexcept;
  void RequestRotation(std::int32_t rotation) noexcept;
  void RequestLayout(const scene::Layout& layout) noexcept;
  // Matrix and range travel together: a frame never sees one without the other.
  void RequestColourSpace(std::uint32_t matrix, std::uint32_t range) noexcept;
  // A copy of the record as it stands.
  HostRequestRecord Read() const noexcept;

 private:
  mutable platform::CriticalSection lock_;
  HostRequestRecord record_;
};

}  // namespace vexturn::allocator
