// Presentation: every frame is drawn, or the device is made anew when the window's
// client area or the adapter's monitor has changed or the device was lost.
#include "allocator/allocator.h"
#include "allocator/connection_colour.h"
#include "allocator/scoped_flag.h"

namespace vexturn::allocator {

using platform::LockHolder;

HRESULT CAllocator::StartPresenting(DWORD_PTR /*userId*/) {
  // The system's renderer may allocate before its connection is complete (Wine's
  // answers "not connected" inside InitializeDevice); by the time it presents
  // the connection can be asked. Only what it says is taken: a refusal here keeps
  // the allocation's answer. Asked before the lock: it calls into the renderer.
  const FormatColour colour = ReadConnectionColour(notify.Get());
  const LockHolder hold(lock);
  if (colour != FormatColour{}) {
    colourHints.matrix = colour.matrix;
    colourHints.range = colour.range;
  }
  return device ? S_OK : E_FAIL;
}

HRESULT CAllocator::StopPresenting(DWORD_PTR /*userId*/) { return S_OK; }

HRESULT CAllocator::PresentImage(DWORD_PTR /*userId*/, VMR9PresentationInfo* presInfo) {
  const LockHolder hold(lock);
  const ScopedFlag presenting(framePresenting);
  // The host's requests, read once for the whole frame: one that comes while the
  // frame runs is the next frame's.
  const HostRequestRecord asked = requests.Read();

  bool marginNeedsDevice = false;
  if (const HRESULT hr = TakeUpMargin(asked, marginNeedsDevice); FAILED(hr)) return hr;

  // A device the renderer has not accepted, or none at all, is never drawn with:
  // the re-creation is tried again.
  const bool recreate = marginNeedsDevice || !device || recreationIncomplete || (notify && AdapterMonitorChanged());
  if (recreate) {
    // A window that is gone can take no device: nothing is released or made, on
    // this frame or on any that the renderer still presents before its graph ends.
    if (IsWindow(window) == FALSE) return kWindowGone;
    return RecreateDevice();
  }

  TakeUpPictureRequests(asked);
  const HRESULT hr = RenderFrame(presInfo, true);
  if (SUCCEEDED(hr)) RememberFrame(*presInfo);
  if (hr != D3DERR_DEVICELOST) return hr;
  if (device->TestCooperativeLevel() != D3DERR_DEVICENOTRESET) return S_OK;
  if (const HRESULT recreated = RecreateDevice(); FAILED(recreated)) return recreated;
  return S_OK;
}

bool CAllocator::ReadClientRect(RECT& client) const noexcept {
  if (GetClientRect(window, &client) != FALSE) return true;
  client = RECT{};
  // The host may destroy its window while the graph still runs.
  return IsWindow(window) != FALSE;
}

// The device is always made on the default adapter; what can change is the
// monitor of that adapter (the primary display switched, the displays
// rearranged). A monitor the platform cannot name is no change: an unanswered
// question never makes a device anew, let alone on every frame.
bool CAllocator::AdapterMonitorChanged() noexcept {
  HMONITOR const now = direct3d->GetAdapterMonitor(D3DADAPTER_DEFAULT);
  if (now == nullptr) return false;
  if (deviceMonitor == nullptr) {
    deviceMonitor = now;  // the renderer was told of none; this one is taken as the device's
    return false;
  }
  return now != deviceMonitor;
}

HRESULT CAllocator::RecreateDevice() noexcept {
  // The renderer must be told of the new device; without it nothing is released.
  if (!notify) return E_FAIL;
  ReleaseSurfaces();
  recreationIncomplete = true;
  if (const HRESULT hr = OpenDevice(); FAILED(hr)) return hr;
  deviceMonitor = direct3d->GetAdapterMonitor(D3DADAPTER_DEFAULT);
  if (const HRESULT hr = notify->ChangeD3DDevice(device.Get(), deviceMonitor); FAILED(hr)) return hr;
  recreationIncomplete = false;
  return S_OK;
}

}  // namespace vexturn::allocator
