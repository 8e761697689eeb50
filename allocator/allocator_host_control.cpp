// The host's controls at run time: drawing the last frame again, and turning
// the picture or changing its layout without a new device.
#include "allocator/allocator.h"

namespace vexturn::allocator {

using platform::LockHolder;

namespace {

bool IsDrawnRotation(std::int32_t rotation) {
  return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
}

}  // namespace

HRESULT CAllocator::Repaint() {
  // Never waits for the lock: a host's WM_PAINT blocked here while the renderer's
  // thread holds it and makes a device (which sends the window messages) would
  // deadlock. A frame being presented draws the window anyway.
  const platform::TryLockHolder hold(lock);
  if (!hold.Entered() || framePresenting) return S_FALSE;
  // No frame yet, or the surfaces were let go (the device is being made anew or
  // the renderer terminated them).
  if (!lastFrame || !device) return S_FALSE;

  // A pending margin request is left to the next frame: it may need a new device.
  if (const HRESULT hr = TakeUpHostRequests(); FAILED(hr)) return hr;
  VMR9PresentationInfo info{};
  info.lpSurf = lastFrame.Get();
  info.szAspectRatio = lastAspectRatio;
  return RenderFrame(&info);
}

HRESULT CAllocator::Rotate(std::int32_t newRotation) {
  if (!IsDrawnRotation(newRotation)) return E_INVALIDARG;
  const LockHolder hold(requestLock);
  requestedRotation = newRotation;
  rotationPending = true;
  ++rotationSerial;
  return S_OK;
}

HRESULT CAllocator::SetLayout(const scene::Layout& layout) {
  if (!scene::IsValidLayout(layout)) return E_INVALIDARG;
  const LockHolder hold(requestLock);
  requestedLayout = layout;
  return S_OK;
}

HRESULT CAllocator::TakeUpHostRequests() noexcept {
  bool turn = false;
  std::int32_t turnTo = 0;
  std::uint32_t serial = 0;
  scene::Layout layout;
  {
    const LockHolder hold(requestLock);
    layout = requestedLayout;
    turn = rotationPending;
    turnTo = requestedRotation;
    serial = rotationSerial;
  }
  // Only recorded in the scene: the drawing acts on it.
  scene.SetLayout(layout);
  if (!turn) return S_OK;
  // The scene turns on the device: not for a window that is gone (kept pending).
  if (IsWindow(window) == FALSE) return kWindowGone;
  rotation = turnTo;
  // Kept pending if the scene could not turn: the next frame tries again.
  if (const HRESULT hr = scene.Rotate(device.Get(), rotation); FAILED(hr)) return hr;
  const LockHolder hold(requestLock);
  // A turn the host asked for meanwhile stays pending for the next frame.
  if (rotationSerial == serial) rotationPending = false;
  return S_OK;
}

void CAllocator::RememberFrame(const VMR9PresentationInfo& info) noexcept {
  // The renderer presents from the same surface frame after frame: the reference
  // already held serves, and a frame costs no AddRef and Release for it.
  if (lastFrame.Get() != info.lpSurf) lastFrame = platform::ComPtr<IDirect3DSurface9>::Retain(info.lpSurf);
  lastAspectRatio = info.szAspectRatio;
}

}  // namespace vexturn::allocator
