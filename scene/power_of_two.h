// The side of a texture on a device that makes only powers of two.
#pragma once

#include <cstdint>

namespace vexturn::scene {

// The largest power of two a texture side can be.
inline constexpr std::uint32_t kLargestPowerOfTwo = 0x80000000u;

// The smallest power of two at least `side` (1 for 0); a side past
// kLargestPowerOfTwo has none, and is answered with kLargestPowerOfTwo (callers
// refuse such sides first).
constexpr std::uint32_t PowerOfTwoAtLeast(std::uint32_t side) noexcept {
  std::uint32_t power = 1;
  while (power < side && power < kLargestPowerOfTwo) power *= 2;
  return power;
}

}  // namespace vexturn::scene
