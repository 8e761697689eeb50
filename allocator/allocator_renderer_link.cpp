// The renderer link: the renderer's notification interface, and margin requests
// that the host sends through the same method.
#include "allocator/allocator.h"

namespace vexturn::allocator {

using platform::LockHolder;

namespace {

// A pointer-sized value that is a margin is never an interface.
bool IsMarginRequest(const IVMRSurfaceAllocatorNotify9* value, std::int32_t& margin) {
  const auto number = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(value));
  if (!IsMargin(number)) return false;
  margin = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace

HRESULT CAllocator::AdviseNotify(IVMRSurfaceAllocatorNotify9* notifyOrMargin) {
  if (std::int32_t margin = 0; IsMarginRequest(notifyOrMargin, margin)) {
    requests.RequestMargin(margin);
    return S_OK;
  }

  const LockHolder hold(lock);
  platform::AssignReference(notify, notifyOrMargin);
  deviceMonitor = direct3d ? direct3d->GetAdapterMonitor(D3DADAPTER_DEFAULT) : nullptr;
  const HRESULT hr = notify->SetD3DDevice(device.Get(), deviceMonitor);
  // A renderer that refused the device makes its surfaces on some other device,
  // or on none: frames make a device anew and hand it over before drawing.
  if (FAILED(hr)) recreationIncomplete = true;
  return hr;
}

}  // namespace vexturn::allocator
