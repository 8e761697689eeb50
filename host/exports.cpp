// LoadVexturn attaches a new allocator-presenter to a renderer; VexturnResize
// sends it a new bottom margin, VexturnRepaint has it draw its last frame again,
// VexturnRotate turns its picture, VexturnSetLayout lays it out and
// VexturnSetColorSpace says how its YUV frames are converted and VexturnCapture
// reads what it shows.
#include "host/exports.h"

#include <cstring>
#include <new>

#include "allocator/allocator.h"

using vexturn::allocator::CAllocator;
using vexturn::allocator::IHostControl;
using vexturn::platform::ComPtr;

namespace {

// The allocator's own interface, or nothing for a pointer that is not one of our
// allocators (another allocator, a wrapper): such a pointer is never used as one.
ComPtr<IHostControl> HostControlOf(IVMRSurfaceAllocator9* allocator) {
  ComPtr<IHostControl> control;
  vexturn::platform::QueryFor(allocator, vexturn::allocator::kIidHostControl, control);
  return control;
}

}  // namespace

extern "C" HRESULT WINAPI LoadVexturn(HWND window, INT rotation, INT bottomMargin, IUnknown* renderer,
                                      IVMRSurfaceAllocator9** allocator) {
  if (renderer == nullptr) return E_FAIL;

  ComPtr<IVMRSurfaceAllocatorNotify9> notify;
  if (const HRESULT hr = vexturn::platform::QueryFor(renderer, vexturn::platform::kIidSurfaceAllocatorNotify9, notify);
      FAILED(hr)) {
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
  if (!vexturn::allocator::IsMargin(bottomMargin)) return E_INVALIDARG;
  // Only our own allocator reads the number as a margin; any other object's
  // AdviseNotify would take it for a pointer to a renderer.
  if (!HostControlOf(allocator)) return E_NOINTERFACE;
  const auto request = static_cast<std::intptr_t>(bottomMargin);
  return allocator->AdviseNotify(reinterpret_cast<IVMRSurfaceAllocatorNotify9*>(request));
}

extern "C" HRESULT WINAPI VexturnRepaint(IVMRSurfaceAllocator9* allocator) {
  if (allocator == nullptr) return E_FAIL;
  const ComPtr<IHostControl> control = HostControlOf(allocator);
  if (!control) return E_NOINTERFACE;
  return control->Repaint();
}

extern "C" HRESULT WINAPI VexturnRotate(IVMRSurfaceAllocator9* allocator, INT rotation) {
  if (allocator == nullptr) return E_FAIL;
  const ComPtr<IHostControl> control = HostControlOf(allocator);
  if (!control) return E_NOINTERFACE;
  return control->Rotate(rotation);
}

extern "C" HRESULT WINAPI VexturnSetLayout(IVMRSurfaceAllocator9* allocator, const VexturnLayout* layout) {
  if (allocator == nullptr) return E_FAIL;
  const ComPtr<IHostControl> control = HostControlOf(allocator);
  if (!control) return E_NOINTERFACE;
  if (layout == nullptr) return E_POINTER;
  // The size says which version of the record the caller has: nothing past the
  // fields of the version it names is read.
  if (layout->size != vexturn::host::kLayoutSize) return E_INVALIDARG;
  // One read of the host's memory, so that what is checked is what is applied.
  VexturnLayout given{};
  std::memcpy(&given, layout, sizeof given);
  if (given.size != vexturn::host::kLayoutSize) return E_INVALIDARG;
  return control->SetLayout(vexturn::scene::Layout{given.fit, given.margin, given.mirror, given.background});
}

extern "C" HRESULT WINAPI VexturnSetColorSpace(IVMRSurfaceAllocator9* allocator, std::uint32_t matrix,
                                               std::uint32_t range) {
  if (allocator == nullptr) return E_FAIL;
  const ComPtr<IHostControl> control = HostControlOf(allocator);
  if (!control) return E_NOINTERFACE;
  return control->SetColourSpace(matrix, range);
}

extern "C" HRESULT WINAPI VexturnCapture(IVMRSurfaceAllocator9* allocator, std::uint32_t what, BYTE** dib) {
  // Whatever is answered, the caller finds no DIB but the one handed over.
  if (dib != nullptr) *dib = nullptr;
  if (allocator == nullptr) return E_FAIL;
  const ComPtr<IHostControl> control = HostControlOf(allocator);
  if (!control) return E_NOINTERFACE;
  if (dib == nullptr) return E_POINTER;
  return control->Capture(what, dib);
}
