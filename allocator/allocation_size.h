// The video's own width and height as the renderer's allocation record gives
// them, before any rounding up to powers of two.
#pragma once

#include <algorithm>

#include "platform/platform.h"

namespace vexturn::allocator {

// The record's sides, each past the largest LONG (no device makes such a surface)
// taken as that.
inline SIZE AllocatedVideoSize(const VMR9AllocationInfo& allocation) noexcept {
  constexpr DWORD kLargestLong = 0x7FFFFFFFu;
  return SIZE{static_cast<LONG>(std::min<DWORD>(allocation.dwWidth, kLargestLong)),
              static_cast<LONG>(std::min<DWORD>(allocation.dwHeight, kLargestLong))};
}

}  // namespace vexturn::allocator
