// The library's exports as the system's own code declares them. Hosts use
// include/vexturn.h, which declares the same functions from the Windows headers.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vexturn::host {

// The user identifier under which the allocator registers with the renderer.
inline constexpr DWORD_PTR kAllocatorUserId = 0xACDCACDCu;
inline constexpr std::int32_t kLargestMargin = 9999;

}  // namespace vexturn::host

extern "C" {
HRESULT WINAPI LoadVexturn(HWND window, INT rotation, INT bottomMargin, IUnknown* renderer,
                           IVMRSurfaceAllocator9** allocator);
HRESULT WINAPI VexturnResize(IVMRSurfaceAllocator9* allocator, INT bottomMargin);
HRESULT WINAPI VexturnRepaint(IVMRSurfaceAllocator9* allocator);
HRESULT WINAPI VexturnRotate(IVMRSurfaceAllocator9* allocator, INT rotation);
}
