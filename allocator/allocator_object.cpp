// The allocator object: construction, its Direct3D device, COM identity,
// reference counting and destruction.
#include "allocator/allocator.h"
#include "scene/rotation.h"

namespace vexturn::allocator {

using platform::LockHolder;

CAllocator::CAllocator(HWND window_, std::int32_t rotation_, std::int32_t bottomMargin_, HRESULT& result) noexcept
    : window(window_), rotation(scene::DrawnRotation(rotation_)), bottomMargin(bottomMargin_) {
  const LockHolder hold(lock);
  result = E_FAIL;
  if (IsWindow(window) == FALSE) {
    result = E_INVALIDARG;
    return;
  }
  *direct3d.ReleaseAndGetAddressOf() = Direct3DCreate9(D3D_SDK_VERSION);
  if (!direct3d) {
    result = E_FAIL;
    return;
  }
  result = OpenDevice();
}

CAllocator::~CAllocator() {
  // Everything the device made goes before the device; members then fall in
  // reverse order of declaration.
  ReleaseSurfaces();
}

HRESULT CAllocator::OpenDevice() noexcept {
  // The old device's vertex buffer and shader go with it, so that a frame on the
  // new one can never draw from them, not even after a failed preparation.
  scene.ReleaseDeviceResources();
  device.Reset();

  D3DDISPLAYMODE mode{};  // A failed query leaves D3DFMT_UNKNOWN: the desktop's format.
  direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);

  D3DPRESENT_PARAMETERS parameters{};
  parameters.Windowed = TRUE;
  parameters.hDeviceWindow = window;
  parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  parameters.BackBufferFormat = mode.Format;

  deviceClientRect = RECT{};
  GetClientRect(window, &deviceClientRect);

  if (const HRESULT hr = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                                &parameters, device.ReleaseAndGetAddressOf());
      FAILED(hr)) {
    device.Reset();
    return hr;
  }
  renderTarget.Reset();
  return device->GetRenderTarget(0, renderTarget.ReleaseAndGetAddressOf());
}

void CAllocator::ReleaseSurfaces() noexcept {
  const LockHolder hold(lock);
  lastFrame.Reset();
  copyTexture.Reset();
  yuvPicture.Release();
  stagingFrame.Reset();
  videoChain.Release();
  surfaces.EmptyAll();
}

HRESULT CAllocator::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  void* answer = nullptr;
  if (platform::SameGuid(riid, platform::kIidSurfaceAllocator9)) {
    answer = static_cast<IVMRSurfaceAllocator9*>(this);
  } else if (platform::SameGuid(riid, platform::kIidImagePresenter9)) {
    answer = static_cast<IVMRImagePresenter9*>(this);
  } else if (platform::SameGuid(riid, kIidHostControl)) {
    answer = static_cast<IHostControl*>(this);
  } else if (platform::SameGuid(riid, platform::kIidUnknown)) {
    answer = static_cast<IVMRSurfaceAllocator9*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = answer;
  AddRef();
  return S_OK;
}

ULONG CAllocator::AddRef() { return static_cast<ULONG>(refCount.Increment()); }

ULONG CAllocator::Release() {
  const LONG remaining = refCount.Decrement();
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

}  // namespace vexturn::allocator
