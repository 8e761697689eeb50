// The null presenter, and attaching it to a renderer in place of vexturn.dll.
#include "stand_ins/null_presenter.h"

namespace play {
namespace {

// The identifier vexturn.dll registers itself under; the renderer only hands it back.
constexpr DWORD_PTR kUserId = 0xACDCACDC;

class Hold {
 public:
  explicit Hold(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~Hold() { LeaveCriticalSection(&section_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

DWORD NextPowerOfTwo(DWORD value) {
  DWORD side = 1;
  while (side < value && side < 0x80000000u) side *= 2;
  return side;
}

}  // namespace

HRESULT NullPresenter::Create(HWND window, NullPresenter** presenter) {
  auto* const created = new NullPresenter(window);
  *presenter = created;
  return created->OpenDevice();
}

NullPresenter::NullPresenter(HWND window) : window_(window) { InitializeCriticalSection(&lock_); }

NullPresenter::~NullPresenter() {
  ReleaseSurfaces();
  notify_.Reset();
  device_.Reset();
  direct3d_.Reset();
  DeleteCriticalSection(&lock_);
}

// The device vexturn.dll makes: windowed, copy swap effect, the desktop's format,
// a back buffer of the client size, software vertex processing, multithreaded.
HRESULT NullPresenter::OpenDevice() {
  direct3d_ = ComRef<IDirect3D9>::Adopt(Direct3DCreate9(D3D_SDK_VERSION));
  if (!direct3d_) return E_FAIL;
  D3DDISPLAYMODE mode{};
  direct3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  D3DPRESENT_PARAMETERS parameters{};
  parameters.Windowed = TRUE;
  parameters.hDeviceWindow = window_;
  parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  parameters.BackBufferFormat = mode.Format;
  return direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &parameters,
                                 device_.Put());
}

void NullPresenter::ReleaseSurfaces() {
  Hold hold(lock_);
  for (IDirect3DSurface9*& surface : surfaces_) {
    if (surface != nullptr) surface->Release();
    surface = nullptr;
  }
}

// The allocation vexturn.dll makes: power-of-two sizes where the device needs
// them, texture surfaces, and plain offscreen surfaces where textures are
// refused, asked for with the full count again (the renderer's helper writes
// back how many it made: none after a failure). Its copy texture is left out:
// nothing is drawn here.
HRESULT NullPresenter::InitializeDevice(DWORD_PTR /*userId*/, VMR9AllocationInfo* allocInfo, DWORD* numBuffers) {
  if (allocInfo == nullptr || numBuffers == nullptr) return E_POINTER;
  if (*numBuffers == 0) return E_INVALIDARG;
  if (!notify_ || !device_) return E_FAIL;
  D3DCAPS9 caps{};
  if (const HRESULT hr = device_->GetDeviceCaps(&caps); FAILED(hr)) return hr;
  if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0) {
    allocInfo->dwWidth = NextPowerOfTwo(allocInfo->dwWidth);
    allocInfo->dwHeight = NextPowerOfTwo(allocInfo->dwHeight);
  }
  allocInfo->dwFlags |= VMR9AllocFlag_TextureSurface;

  ReleaseSurfaces();
  const DWORD requested = *numBuffers;
  surfaces_.resize(requested, nullptr);
  const HRESULT asTextures = notify_->AllocateSurfaceHelper(allocInfo, numBuffers, surfaces_.data());
  if (SUCCEEDED(asTextures) || (allocInfo->dwFlags & VMR9AllocFlag_3DRenderTarget) != 0) return asTextures;
  ReleaseSurfaces();
  allocInfo->dwFlags &= ~static_cast<DWORD>(VMR9AllocFlag_TextureSurface);
  allocInfo->dwFlags |= VMR9AllocFlag_OffscreenSurface;
  *numBuffers = requested;
  return notify_->AllocateSurfaceHelper(allocInfo, numBuffers, surfaces_.data());
}

HRESULT NullPresenter::TerminateDevice(DWORD_PTR /*id*/) {
  ReleaseSurfaces();
  return S_OK;
}

HRESULT NullPresenter::GetSurface(DWORD_PTR /*userId*/, DWORD surfaceIndex, DWORD /*surfaceFlags*/,
                                  IDirect3DSurface9** surface) {
  if (surface == nullptr) return E_POINTER;
  Hold hold(lock_);
  if (surfaceIndex >= surfaces_.size() || surfaces_[surfaceIndex] == nullptr) return E_FAIL;
  *surface = surfaces_[surfaceIndex];
  (*surface)->AddRef();
  return S_OK;
}

HRESULT NullPresenter::AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) {
  if (notify == nullptr) return E_POINTER;
  Hold hold(lock_);
  notify_ = ComRef<IVMRSurfaceAllocatorNotify9>::Retain(notify);
  return notify_->SetD3DDevice(device_.Get(), direct3d_->GetAdapterMonitor(D3DADAPTER_DEFAULT));
}

HRESULT NullPresenter::StartPresenting(DWORD_PTR /*userId*/) { return device_ ? S_OK : E_FAIL; }
HRESULT NullPresenter::StopPresenting(DWORD_PTR /*userId*/) { return S_OK; }
HRESULT NullPresenter::PresentImage(DWORD_PTR /*userId*/, VMR9PresentationInfo* presInfo) {
  return presInfo != nullptr && presInfo->lpSurf != nullptr ? S_OK : E_POINTER;
}

// Registered as LoadVexturn registers vexturn.dll, then told its notification
// interface, which passes the device to the renderer.
HRESULT NullPresenter::Attach(HWND window, IVMRSurfaceAllocatorNotify9* renderer, IVMRSurfaceAllocator9** allocator) {
  NullPresenter* presenter = nullptr;
  HRESULT hr = Create(window, &presenter);
  if (SUCCEEDED(hr)) hr = renderer->AdviseSurfaceAllocator(kUserId, presenter);
  if (SUCCEEDED(hr)) hr = presenter->AdviseNotify(renderer);
  if (FAILED(hr)) {
    presenter->Release();
    return hr;
  }
  *allocator = presenter;
  return hr;
}

}  // namespace play
