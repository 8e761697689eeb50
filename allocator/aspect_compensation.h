// Scales a frame's aspect ratio for the stretch of the back buffer over a client
// area of another size, so that the picture keeps its proportions on screen.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vexturn::allocator {

// `backBuffer` is the client size when the device was made, `client` the present
// one. Integer arithmetic: each product keeps its low 32 bits, then divides
// with truncation toward zero.
SIZE CompensateAspect(SIZE aspectRatio, std::int32_t rotation, SIZE backBuffer, SIZE client) noexcept;

}  // namespace vexturn::allocator
