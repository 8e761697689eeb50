/*
 * Plays the renderer's side of the talk with a surface allocator. AdviseSurfaceAllocator stores
 * the allocator, SetD3DDevice and ChangeD3DDevice store the device, and AllocateSurfaceHelper
 * makes surfaces on that stored device, so a device must be handed over before any surface can be
 * made. The interface calls report themselves to FakePlatform through Enter, and a failure it
 * returns becomes the call's own result. Allocator and device are held as counted references until
 * they are replaced or ReleaseHeld drops them.
 */
#include "tests/fakes/fake_renderer.h"

namespace vexturn::fakes {

FakeRenderer::FakeRenderer() : FakeObject("renderer") {}

HRESULT FakeRenderer::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (const auto failed = FakePlatform::Current().Enter("QueryInterface", this, {}, E_NOINTERFACE)) {
    *object = nullptr;
    return *failed;
  }
  // Each branch stores the pointer of exactly the interface asked for, since the caller casts the
  // void pointer back without any adjustment. IUnknown gets the same Identity pointer on every
  // call, which is how COM callers tell whether two interfaces belong to one object.
  if (platform::SameGuid(riid, platform::kIidUnknown)) {
    *object = Identity();
  } else if (offersNotify && platform::SameGuid(riid, platform::kIidSurfaceAllocatorNotify9)) {
    *object = Notify();
  } else if (offersFilter && platform::SameGuid(riid, platform::kIidBaseFilter)) {
    *object = static_cast<IBaseFilter*>(static_cast<IFakeRendererFilter*>(this));
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One count serves all three interfaces, so a single increment here covers whichever branch was
  // taken; the refusals above return before it.
  CountAddRef();
  return S_OK;
}

HRESULT FakeRenderer::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  *pins = nullptr;
  if (const auto failed = FakePlatform::Current().Enter("EnumPins", this, {})) return *failed;
  FakePlatform& platform = FakePlatform::Current();
  // Each pin arrives here with its creation reference, which passes to the enumerator. The input
  // pin gets the address of the connection knob, not a copy, so a test may change the knob after
  // the pin was listed; the pin takes no reference on the renderer for this.
  std::vector<FakeInputPin*> listed;
  if (outputPinFirst) listed.push_back(platform.Make<FakeInputPin>(nullptr, PINDIR_OUTPUT));
  listed.push_back(platform.Make<FakeInputPin>(&connection, PINDIR_INPUT));
  *pins = platform.Make<FakePinEnumerator>(std::move(listed), pinsNeverEnd);
  return S_OK;
}

// Each field is cleared before its object is released, so code run by that Release no longer finds
// the old pointer here. A second call finds nulls and does nothing, which lets OnFinalRelease
// follow an explicit call.
void FakeRenderer::ReleaseHeld() {
  IVMRSurfaceAllocator9* const allocator = allocator_;
  allocator_ = nullptr;
  if (allocator != nullptr) allocator->Release();
  HoldDevice(nullptr);
}

void FakeRenderer::HoldDevice(IDirect3DDevice9* device) {
  // The new device is counted before the old one is released. If the same device is given again
  // and this is its only reference, the count goes 1, 2, 1; the other order would take it to 0 and
  // destroy it.
  if (device != nullptr) device->AddRef();
  IDirect3DDevice9* const old = device_;
  device_ = device;
  if (old != nullptr) old->Release();
}

HRESULT FakeRenderer::AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) {
  if (const auto failed = FakePlatform::Current().Enter("AdviseSurfaceAllocator", this, std::to_string(userId))) {
    return *failed;
  }
  // Only calls that Enter lets through are recorded; a failed one also leaves the former allocator
  // in place. A null allocator is accepted and just drops the one held.
  userIds.push_back(userId);
  if (allocator != nullptr) allocator->AddRef();
  IVMRSurfaceAllocator9* const old = allocator_;
  allocator_ = allocator;
  if (old != nullptr) old->Release();
  return S_OK;
}

// Both hand-overs are recorded alike, and the renderer holds the device given.
void FakeRenderer::TakeDevice(IDirect3DDevice9* device, HMONITOR monitor) {
  devicesSeen.push_back(device);
  monitorsSeen.push_back(monitor);
  HoldDevice(device);
}

HRESULT FakeRenderer::SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) {
  if (const auto failed = FakePlatform::Current().Enter("SetD3DDevice", this, Describe(device))) return *failed;
  ++setDeviceCalls;
  TakeDevice(device, monitor);
  return S_OK;
}

HRESULT FakeRenderer::ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) {
  // A failure here returns before anything is counted or recorded, so the renderer goes on holding
  // its former device.
  if (const auto failed = FakePlatform::Current().Enter("ChangeD3DDevice", this, Describe(device))) return *failed;
  ++changeDeviceCalls;
  TakeDevice(device, monitor);
  if (onChangeD3DDevice) onChangeD3DDevice();
  return S_OK;
}

// As the system's renderer does, the service writes back through numBuffers how
// many surfaces it made: all of them, or none after a failure.
HRESULT FakeRenderer::AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                            IDirect3DSurface9** surface) {
  const std::string arguments = allocInfo == nullptr ? "null" : std::to_string(allocInfo->dwFlags);
  const auto failed = FakePlatform::Current().Enter("AllocateSurfaceHelper", this, arguments);
  // A failure from Enter takes precedence over E_POINTER, and with a null argument the count is
  // not written at all.
  if (allocInfo == nullptr || numBuffers == nullptr || surface == nullptr) return failed ? *failed : E_POINTER;
  // The requested number is saved before the count is zeroed, so that every failure from here on
  // reports no surfaces.
  const DWORD requested = *numBuffers;
  *numBuffers = 0;
  if (failed) return *failed;
  // Recorded before the checks below, so a request that is then refused for its count, device or
  // format still shows up in the lists.
  allocationRequests.push_back(*allocInfo);
  bufferCountsAsked.push_back(requested);
  if (requested == 0) return E_INVALIDARG;

  // The cast gives null both when no device is held and when the held one is not a FakeDevice;
  // either way there is nothing to make surfaces on.
  auto* const device = dynamic_cast<FakeDevice*>(device_);
  if (device == nullptr || device->Destroyed()) return E_FAIL;
  const bool asTextures = (allocInfo->dwFlags & VMR9AllocFlag_TextureSurface) != 0;
  if (asTextures && formatsRefusedAsTextures.count(allocInfo->Format) != 0) return D3DERR_NOTAVAILABLE;

  // In the pool the request names, as the system's renderer makes them.
  for (DWORD index = 0; index < requested; ++index) {
    FakeSurface* made = nullptr;
    if (asTextures) {
      // The level carries the texture's creation reference: the caller owns it.
      made = FakePlatform::Current()
                 .Make<FakeTexture>(device, allocInfo->dwWidth, allocInfo->dwHeight, DWORD{0}, allocInfo->Format,
                                    allocInfo->Pool)
                 ->Level();
    } else {
      made = FakePlatform::Current().Make<FakeSurface>(device, allocInfo->dwWidth, allocInfo->dwHeight,
                                                       allocInfo->Format, nullptr, allocInfo->Pool);
    }
    surfacesMade.push_back(made);
    // The caller's array needs room for the number it asked for: a request for 3 fills entries 0
    // to 2. Each entry carries one reference that the caller must release.
    surface[index] = made;
  }
  *numBuffers = requested;
  return S_OK;
}

HRESULT FakeRenderer::NotifyEvent(LONG eventCode, LONG_PTR /*param1*/, LONG_PTR /*param2*/) {
  if (const auto failed = FakePlatform::Current().Enter("NotifyEvent", this, std::to_string(eventCode))) {
    return *failed;
  }
  return S_OK;
}

}  // namespace vexturn::fakes
