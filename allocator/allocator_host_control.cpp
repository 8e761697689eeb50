// The host's controls at run time: drawing the last frame again, and recording a
// turn, a layout or a colour space for the next frame or repaint.
#include "allocator/allocator.h"
#include "scene/colour_space.h"
#include "scene/rotation.h"

namespace vexturn::allocator {

HRESULT CAllocator::Repaint() {
  // Never waits for the lock: a host's WM_PAINT blocked here while the renderer's
  // thread holds it and makes a device (which sends the window messages) would
  // deadlock. A frame being presented draws the window anyway.
  const platform::TryLockHolder hold(lock);
  if (!hold.Entered() || framePresenting || frameDrawing) return S_FALSE;
  // No frame yet, or the surfaces were let go (the device is being made anew or
  // the renderer terminated them).
  if (!lastFrame || !device) return S_FALSE;

  // A pending margin request is left to the next frame: it may need a new device.
  TakeUpPictureRequests(requests.Read());
  VMR9PresentationInfo info{};
  info.lpSurf = lastFrame.Get();
  info.szAspectRatio = lastAspectRatio;
  return RenderFrame(&info, false);
}

HRESULT CAllocator::Rotate(std::int32_t newRotation) {
  if (!scene::IsDrawnRotation(newRotation)) return E_INVALIDARG;
  requests.RequestRotation(newRotation);
  return S_OK;
}

HRESULT CAllocator::SetLayout(const scene::Layout& layout) {
  if (!scene::IsValidLayout(layout)) return E_INVALIDARG;
  requests.RequestLayout(layout);
  return S_OK;
}

HRESULT CAllocator::SetColourSpace(std::uint32_t matrix, std::uint32_t range) {
  if (!scene::IsColourMatrix(matrix) || !scene::IsColourRange(range)) return E_INVALIDARG;
  requests.RequestColourSpace(matrix, range);
  return S_OK;
}

void CAllocator::RememberFrame(const VMR9PresentationInfo& info) noexcept {
  // The renderer presents from the same surface frame after frame: the reference
  // already held serves, and a frame costs no AddRef and Release for it.
  if (lastFrame.Get() != info.lpSurf) lastFrame = platform::ComPtr<IDirect3DSurface9>::Retain(info.lpSurf);
  lastAspectRatio = info.szAspectRatio;
}

}  // namespace vexturn::allocator
