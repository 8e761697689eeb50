// What the renderer's connection says of the video's colours, asked of the
// renderer's filter through its input pin. Anything that fails on the way means
// only that the connection says nothing: never a failure of the caller.
#pragma once

#include "allocator/format_colour.h"
#include "platform/platform.h"
#include "scene/colour_space.h"

namespace vexturn::allocator {

// `renderer`: any interface of the renderer object (its notification interface).
FormatColour ReadConnectionColour(IUnknown* renderer) noexcept;

// The video's native size as the allocation record gives it: szNativeSize, or
// the surfaces' own size where the renderer left that empty. Read before the
// record's sizes are rounded up for the device.
SIZE NativeVideoSize(const VMR9AllocationInfo& allocation) noexcept;

// An allocation's hints: the connection's colours and the video's native size.
scene::ColourHints AllocationColourHints(IUnknown* renderer, const VMR9AllocationInfo& allocation) noexcept;

}  // namespace vexturn::allocator
