// The null presenter, and attaching it to a renderer in place of vexturn.dll.
#include "stand_ins/null_presenter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/log.h"
#include "common/surface_text.h"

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

// The bytes of a locked surface of that layout: the planar layouts' chroma planes
// follow their luma plane and take half as much again.
std::size_t LockedBytes(PixelLayout layout, long pitch, UINT height) {
  const std::size_t plane = static_cast<std::size_t>(pitch) * height;
  return layout == PixelLayout::Yv12 || layout == PixelLayout::Nv12 ? plane + plane / 2 : plane;
}

// Zero in every byte, so that a frame the renderer never wrote is told from one it did.
HRESULT ClearSurface(IDirect3DSurface9* surface) {
  D3DSURFACE_DESC desc{};
  HRESULT hr = surface->GetDesc(&desc);
  if (FAILED(hr)) return hr;
  PixelLayout layout{};
  const bool yuv = YuvLayoutOf(desc.Format, layout);
  D3DLOCKED_RECT locked{};
  hr = surface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  const std::size_t bytes =
      yuv ? LockedBytes(layout, locked.Pitch, desc.Height) : static_cast<std::size_t>(locked.Pitch) * desc.Height;
  std::memset(locked.pBits, 0, bytes);
  return surface->UnlockRect();
}

}  // namespace

HRESULT NullPresenter::Create(HWND window, std::optional<D3DPOOL> pool, NullPresenter** presenter) {
  auto* const created = new NullPresenter(window, pool);
  *presenter = created;
  return created->OpenDevice();
}

NullPresenter::NullPresenter(HWND window, std::optional<D3DPOOL> pool) : window_(window), pool_(pool) {
  InitializeCriticalSection(&lock_);
}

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
  PrintFrames();
  for (IDirect3DSurface9*& surface : surfaces_) {
    if (surface != nullptr) surface->Release();
    surface = nullptr;
  }
}

// The allocation vexturn.dll makes: power-of-two sizes where the device needs
// them, texture surfaces, and plain offscreen surfaces where textures are
// refused, asked for with the full count again (the renderer's helper writes
// back how many it made: none after a failure). Its copy texture is left out:
// nothing is drawn here. With a pool asked for, AllocateInPool instead.
HRESULT NullPresenter::InitializeDevice(DWORD_PTR /*userId*/, VMR9AllocationInfo* allocInfo, DWORD* numBuffers) {
  if (allocInfo == nullptr || numBuffers == nullptr) return E_POINTER;
  if (*numBuffers == 0) return E_INVALIDARG;
  if (!notify_ || !device_) return E_FAIL;
  const bool renderTargets = (allocInfo->dwFlags & VMR9AllocFlag_3DRenderTarget) != 0;
  if (pool_ && !renderTargets) return AllocateInPool(*pool_, allocInfo, numBuffers);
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
  if (SUCCEEDED(asTextures) || renderTargets) return asTextures;
  ReleaseSurfaces();
  allocInfo->dwFlags &= ~static_cast<DWORD>(VMR9AllocFlag_TextureSurface);
  allocInfo->dwFlags |= VMR9AllocFlag_OffscreenSurface;
  *numBuffers = requested;
  return notify_->AllocateSurfaceHelper(allocInfo, numBuffers, surfaces_.data());
}

// Plain offscreen surfaces (never textures: a surface read by the CPU is not drawn
// from) at the video's own size, in `pool`; where the helper refuses another pool,
// in the default one.
HRESULT NullPresenter::AllocateInPool(D3DPOOL pool, VMR9AllocationInfo* allocInfo, DWORD* numBuffers) {
  allocInfo->dwFlags &= ~static_cast<DWORD>(VMR9AllocFlag_TextureSurface);
  allocInfo->dwFlags |= VMR9AllocFlag_OffscreenSurface;
  const DWORD requested = *numBuffers;
  HRESULT hr = AskHelperInPool(pool, allocInfo, numBuffers);
  if (FAILED(hr) && pool != D3DPOOL_DEFAULT) {
    *numBuffers = requested;
    hr = AskHelperInPool(D3DPOOL_DEFAULT, allocInfo, numBuffers);
  }
  if (FAILED(hr)) return hr;

  Hold hold(lock_);
  FrameRecord record;
  record.format = allocInfo->Format;
  record.open = YuvLayoutOf(allocInfo->Format, record.layout);
  record.width = allocInfo->szNativeSize.cx > 0 ? allocInfo->szNativeSize.cx : static_cast<int>(allocInfo->dwWidth);
  record.height = allocInfo->szNativeSize.cy > 0 ? allocInfo->szNativeSize.cy : static_cast<int>(allocInfo->dwHeight);
  if (record.open) record.expected = PatternSamples(record.layout, record.width, record.height);
  D3DSURFACE_DESC desc{};
  if (!surfaces_.empty() && surfaces_[0] != nullptr && SUCCEEDED(surfaces_[0]->GetDesc(&desc))) {
    record.pool = PoolText(desc.Pool);
  }
  frames_ = record;
  return hr;
}

// One helper call for surfaces in `pool`, and its line. The surfaces of any earlier
// call are let go first.
HRESULT NullPresenter::AskHelperInPool(D3DPOOL pool, VMR9AllocationInfo* allocInfo, DWORD* numBuffers) {
  ReleaseSurfaces();
  surfaces_.assign(*numBuffers, nullptr);
  allocInfo->Pool = pool;
  const HRESULT hr = notify_->AllocateSurfaceHelper(allocInfo, numBuffers, surfaces_.data());
  const DWORD made = SUCCEEDED(hr) ? std::min<DWORD>(*numBuffers, static_cast<DWORD>(surfaces_.size())) : 0;
  std::string poolHeld = "-", size = "-", clearText = "-";
  HRESULT clearHr = S_OK;
  for (DWORD i = 0; i < made; ++i) {
    IDirect3DSurface9* const surface = surfaces_[i];
    D3DSURFACE_DESC desc{};
    if (surface == nullptr || FAILED(surface->GetDesc(&desc))) {
      poolHeld = "unknown";
      continue;
    }
    const std::string text = PoolText(desc.Pool);
    poolHeld = i == 0 ? text : (poolHeld == text ? poolHeld : "mixed");
    if (i == 0) size = std::to_string(desc.Width) + "x" + std::to_string(desc.Height);
    const HRESULT cleared = ClearSurface(surface);
    if (FAILED(cleared) && SUCCEEDED(clearHr)) clearHr = cleared;
  }
  if (made > 0) clearText = HexResult(clearHr);
  PrintLine("surface_pool format=%s flags=0x%lX pool_asked=%s hr=%s made=%lu pool=%s size=%s clear_hr=%s",
            FormatText(allocInfo->Format), static_cast<unsigned long>(allocInfo->dwFlags), PoolText(pool),
            HexResult(hr).c_str(), static_cast<unsigned long>(made), poolHeld.c_str(), size.c_str(), clearText.c_str());
  return hr;
}

// Under lock_.
void NullPresenter::ReadFrame(IDirect3DSurface9* surface) {
  ++frames_.presented;
  D3DSURFACE_DESC desc{};
  HRESULT hr = surface->GetDesc(&desc);
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(hr)) hr = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  if (FAILED(hr)) {
    if (SUCCEEDED(frames_.lockHr)) frames_.lockHr = hr;
    return;
  }
  // Never past the surface, whatever size the renderer said its video has.
  const int width = std::min(frames_.width, static_cast<int>(desc.Width));
  const int height = std::min(frames_.height, static_cast<int>(desc.Height));
  const QuadrantSamples seen = ReadQuadrantSamples(frames_.layout, static_cast<const std::uint8_t*>(locked.pBits),
                                                   locked.Pitch, static_cast<int>(desc.Height), width, height);
  surface->UnlockRect();
  ++frames_.read;
  const int difference = LargestDifference(seen, frames_.expected);
  if (difference <= kPatternTolerance) ++frames_.pattern;
  if (AllZero(seen)) {
    ++frames_.zero;
  } else {
    frames_.worst = std::max(frames_.worst, difference);
  }
  // Cleared again: the next frame holds the pattern only if the renderer wrote it.
  const HRESULT cleared = ClearSurface(surface);
  if (FAILED(cleared) && SUCCEEDED(frames_.clearHr)) frames_.clearHr = cleared;
}

// Under lock_: the frames line of the allocation being let go, once.
void NullPresenter::PrintFrames() {
  if (!frames_.open) return;
  frames_.open = false;
  PrintLine("surface_frames format=%s pool=%s presented=%ld read=%ld lock_hr=%s clear_hr=%s pattern=%ld zero=%ld "
            "worst=%d",
            FormatText(frames_.format), frames_.pool, frames_.presented, frames_.read,
            HexResult(frames_.lockHr).c_str(), HexResult(frames_.clearHr).c_str(), frames_.pattern, frames_.zero,
            frames_.worst);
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
  if (presInfo == nullptr || presInfo->lpSurf == nullptr) return E_POINTER;
  if (!pool_) return S_OK;  // nothing read, not even a lock taken: the benchmarks' ceiling
  Hold hold(lock_);
  if (frames_.open) ReadFrame(presInfo->lpSurf);
  return S_OK;
}

// Registered as LoadVexturn registers vexturn.dll, then told its notification
// interface, which passes the device to the renderer.
HRESULT NullPresenter::Attach(HWND window, IVMRSurfaceAllocatorNotify9* renderer, std::optional<D3DPOOL> pool,
                              IVMRSurfaceAllocator9** allocator) {
  NullPresenter* presenter = nullptr;
  HRESULT hr = Create(window, pool, &presenter);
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
