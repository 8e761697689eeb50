// LoadVexturn attaches a new allocator-presenter to a renderer; VexturnResize
// sends it a new bottom margin.
#include "host/exports.h"

#include <new>

#include "allocator/allocator.h"

using vexturn::allocator::CAllocator;
using vexturn::platform::ComPtr;

extern "C" HRESULT WINAPI LoadVexturn(HWND window, INT rotation, INT bottomMargin, IUnknown* renderer,
                                      IVMRSurfaceAllocator9** allocator) {
  if (renderer == nullptr) return E_FAIL;

  ComPtr<IVMRSurfaceAllocatorNotify9> notify;
  if (const HRESULT hr = renderer->QueryInterface(vexturn::platform::kIidSurfaceAllocatorNotify9,
                                                  reinterpret_cast<void**>(notify.ReleaseAndGetAddressOf()));
      FAILED(hr)) {
    notify.Detach();  // A failed query hands out nothing to release.
    return hr;
  }

  HRESULT constructed = E_FAIL;
  auto* const created = new (std::nothrow) CAllocator(window, rotation, bottomMargin, constructed);
  if (created == nullptr) return E_OUTOFMEMORY;
  // Owns the reference the allocator was created with.
  ComPtr<IVMRSurfaceAllocator9> attached;
  *attached.ReleaseAndGetAddressOf() = created;
  if (FAILED(constructed)) return constructed;

  if (const HRESULT hr = notify->AdviseSurfaceAllocator(vexturn::host::kAllocatorUserId, attached.Get());
      FAILED(hr)) {
    return hr;
  }
  const HRESULT advised = attached->AdviseNotify(notify.Get());
  if (FAILED(advised)) return advised;

  if (allocator != nullptr) *allocator = attached.Detach();
  return advised;
}

extern "C" HRESULT WINAPI VexturnResize(IVMRSurfaceAllocator9* allocator, INT bottomMargin) {
  if (allocator == nullptr) return E_FAIL;
  // Any other value would reach AdviseNotify as an interface pointer.
  if (bottomMargin < 0 || bottomMargin > vexturn::host::kLargestMargin) return E_INVALIDARG;
  const auto request = static_cast<std::intptr_t>(bottomMargin);
  return allocator->AdviseNotify(reinterpret_cast<IVMRSurfaceAllocatorNotify9*>(request));
}
