// The library's exports as the system's own code declares them. Hosts use
// include/vexturn.h, which declares the same functions from the Windows headers.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vexturn::host {

// The user identifier under which the allocator registers with the renderer.
inline constexpr DWORD_PTR kAllocatorUserId = 0xACDCACDCu;
// The one version of the host's layout record so far.
inline constexpr std::uint32_t kLayoutSize = 20;

}  // namespace vexturn::host

extern "C" {
// The host's layout record, as include/vexturn.h declares it.
struct VexturnLayout {
  std::uint32_t size;
  std::uint32_t fit;
  std::uint32_t margin;
  std::uint32_t mirror;
  D3DCOLOR background;
};
}
static_assert(sizeof(VexturnLayout) == vexturn::host::kLayoutSize, "the host's record is 20 bytes on every build");

extern "C" {
HRESULT WINAPI LoadVexturn(HWND window, INT rotation, INT bottomMargin, IUnknown* renderer,
                           IVMRSurfaceAllocator9** allocator);
HRESULT WINAPI VexturnResize(IVMRSurfaceAllocator9* allocator, INT bottomMargin);
HRESULT WINAPI VexturnRepaint(IVMRSurfaceAllocator9* allocator);
HRESULT WINAPI VexturnRotate(IVMRSurfaceAllocator9* allocator, INT rotation);
HRESULT WINAPI VexturnSetLayout(IVMRSurfaceAllocator9* allocator, const VexturnLayout* layout);
HRESULT WINAPI VexturnCapture(IVMRSurfaceAllocator9* allocator, std::uint32_t what, BYTE** dib);
HRESULT WINAPI VexturnSetColorSpace(IVMRSurfaceAllocator9* allocator, std::uint32_t matrix, std::uint32_t range);
}
