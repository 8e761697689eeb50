/*
 * Plays a renderer's part towards a presenter without a filter graph, calling it directly with a
 * still test pattern. The allocator given to AdviseSurfaceAllocator also supplies the presenter,
 * and both must be there before Begin, which allocates and fills one surface and starts
 * presenting. PresentFrame then hands over that same surface each time. A device change during a
 * frame only sets a flag; the surfaces are rebuilt once PresentImage has returned. End stops and
 * terminates, and belongs before Detach, which drops the references End calls through.
 */
#include "scripted_renderer.h"

#include "presenter_tap.h"
#include "test_pattern.h"

namespace play {
namespace {

// Four-character codes pack ASCII into the value, so they lie far above the small numbers of the
// enumerated formats: YUY2 is 0x32595559, D3DFMT_X8R8G8B8 is 22. The bound is the code "0000".
bool IsFourCc(D3DFORMAT format) { return static_cast<long>(format) > 0x30303030L; }

}  // namespace

ScriptedRenderer* ScriptedRenderer::Create(const ScriptedSettings& settings) { return new ScriptedRenderer(settings); }

HRESULT ScriptedRenderer::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IVMRSurfaceAllocatorNotify9))) {
    *object = static_cast<IVMRSurfaceAllocatorNotify9*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ScriptedRenderer::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG ScriptedRenderer::Release() {
  // The count is kept in a local because refs_ is gone after the delete.
  const long left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// A null allocator detaches and succeeds. One that does not also offer the presenter interface is
// dropped again, so Begin then answers E_UNEXPECTED.
HRESULT ScriptedRenderer::AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) {
  userId_ = userId;
  presenter_.Reset();
  allocator_ = ComRef<IVMRSurfaceAllocator9>::Retain(allocator);
  if (!allocator_) return S_OK;
  const HRESULT hr = allocator_.As(presenter_);
  if (FAILED(hr)) allocator_.Reset();
  return hr;
}

HRESULT ScriptedRenderer::SetD3DDevice(IDirect3DDevice9* device, HMONITOR /*monitor*/) {
  if (device == nullptr) return E_POINTER;
  device_ = ComRef<IDirect3DDevice9>::Retain(device);
  return S_OK;
}

HRESULT ScriptedRenderer::ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR /*monitor*/) {
  if (device == nullptr) return E_POINTER;
  device_ = ComRef<IDirect3DDevice9>::Retain(device);
  deviceChanged_ = true;  // the surfaces are allocated again after this frame
  return S_OK;
}

// The texture flag is tested first, so a texture that is also a render target takes this branch.
// The level's surface keeps its texture alive after the local reference goes.
HRESULT ScriptedRenderer::CreateOneSurface(const VMR9AllocationInfo& info, IDirect3DSurface9** surface) {
  const UINT width = info.dwWidth;
  const UINT height = info.dwHeight;
  if ((info.dwFlags & VMR9AllocFlag_TextureSurface) != 0) {
    if (IsFourCc(info.Format) && settings_.refuseFourccTextures) {
      if (Verbose()) Log("scripted: refusing a %s texture surface", FormatText(info.Format));
      return E_FAIL;
    }
    const DWORD usage = (info.dwFlags & VMR9AllocFlag_3DRenderTarget) != 0 ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DYNAMIC;
    ComRef<IDirect3DTexture9> texture;
    HRESULT hr = device_->CreateTexture(width, height, 1, usage, info.Format, D3DPOOL_DEFAULT, texture.Put(), nullptr);
    if (FAILED(hr)) return hr;
    return texture->GetSurfaceLevel(0, surface);
  }
  if ((info.dwFlags & VMR9AllocFlag_3DRenderTarget) != 0) {
    // TRUE makes the target lockable, which FillSurface needs.
    return device_->CreateRenderTarget(width, height, info.Format, D3DMULTISAMPLE_NONE, 0, TRUE, surface, nullptr);
  }
  return device_->CreateOffscreenPlainSurface(width, height, info.Format, D3DPOOL_DEFAULT, surface, nullptr);
}

// All or nothing: if the third of three surfaces fails, the first two are released and all three
// entries end up null.
HRESULT ScriptedRenderer::AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                IDirect3DSurface9** surface) {
  if (allocInfo == nullptr || numBuffers == nullptr || surface == nullptr) return E_POINTER;
  if (!device_) return E_FAIL;
  if (*numBuffers == 0) return E_INVALIDARG;
  for (DWORD i = 0; i < *numBuffers; ++i) {
    // Cleared first, so the rollback can tell a slot that was never filled.
    surface[i] = nullptr;
    const HRESULT hr = CreateOneSurface(*allocInfo, &surface[i]);
    if (FAILED(hr)) {
      for (DWORD j = 0; j <= i; ++j) {
        if (surface[j] != nullptr) surface[j]->Release();
        surface[j] = nullptr;
      }
      return hr;
    }
  }
  return S_OK;
}

HRESULT ScriptedRenderer::NotifyEvent(LONG /*eventCode*/, LONG_PTR /*param1*/, LONG_PTR /*param2*/) { return S_OK; }

HRESULT ScriptedRenderer::FillSurface(IDirect3DSurface9* surface) {
  D3DLOCKED_RECT locked{};
  HRESULT hr = surface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  auto* const bits = static_cast<std::uint8_t*>(locked.pBits);
  // Any format other than YUY2 is written as 32-bit RGB, four bytes a pixel.
  if (settings_.format == D3DFMT_YUY2) {
    FillYuy2(bits, settings_.width, settings_.height, locked.Pitch);
  } else {
    FillRgb32(bits, settings_.width, settings_.height, locked.Pitch, RowOrder::TopDown);
  }
  return surface->UnlockRect();
}

HRESULT ScriptedRenderer::Allocate() {
  VMR9AllocationInfo info{};
  info.dwFlags = VMR9AllocFlag_TextureSurface;  // what the system's renderer asks for in renderless mode
  info.dwWidth = static_cast<DWORD>(settings_.width);
  info.dwHeight = static_cast<DWORD>(settings_.height);
  info.Format = settings_.format;
  info.Pool = D3DPOOL_DEFAULT;
  info.MinBuffers = settings_.buffers;
  info.szAspectRatio = settings_.aspect;
  info.szNativeSize = SIZE{settings_.width, settings_.height};
  DWORD buffers = settings_.buffers;
  // The allocator may alter info and buffers, hence the copy of the count and the log of the flags
  // afterwards.
  HRESULT hr = allocator_->InitializeDevice(userId_, &info, &buffers);
  if (FAILED(hr)) {
    Log("scripted: InitializeDevice failed: %s", HexResult(hr).c_str());
    return hr;
  }
  if (Verbose()) {
    Log("scripted: surfaces allocated as %s, %lux%lu", AllocationFlagsText(info.dwFlags),
        static_cast<unsigned long>(info.dwWidth), static_cast<unsigned long>(info.dwHeight));
  }
  // Only surface 0 is fetched, however many buffers were granted.
  hr = allocator_->GetSurface(userId_, 0, 0, surface_.Put());
  if (FAILED(hr)) {
    Log("scripted: GetSurface failed: %s", HexResult(hr).c_str());
    return hr;
  }
  hr = FillSurface(surface_.Get());
  if (FAILED(hr)) Log("scripted: the surface cannot be filled: %s", HexResult(hr).c_str());
  return hr;
}

HRESULT ScriptedRenderer::Begin() {
  if (!allocator_ || !presenter_) return E_UNEXPECTED;
  HRESULT hr = Allocate();
  if (FAILED(hr)) return hr;
  hr = presenter_->StartPresenting(userId_);
  // Remembered so that End calls StopPresenting only after a successful start.
  presenting_ = SUCCEEDED(hr);
  return hr;
}

HRESULT ScriptedRenderer::PresentFrame(int index, double fps) {
  if (!presenter_) return E_UNEXPECTED;
  VMR9PresentationInfo info{};
  info.dwFlags = VMR9Sample_SyncPoint | (fps > 0.0 ? VMR9Sample_TimeValid : 0);
  info.lpSurf = surface_.Get();
  if (fps > 0.0) {
    // Times are in 100 ns units: at 25 fps, frame 3 runs from 1200000 to 1600000. Without a rate
    // they stay zero and are not flagged valid.
    info.rtStart = static_cast<REFERENCE_TIME>(index * 10000000.0 / fps);
    info.rtEnd = static_cast<REFERENCE_TIME>((index + 1) * 10000000.0 / fps);
  }
  info.szAspectRatio = settings_.aspect;
  info.rcSrc = RECT{0, 0, settings_.width, settings_.height};
  info.rcDst = info.rcSrc;
  deviceChanged_ = false;
  const HRESULT hr = presenter_->PresentImage(userId_, &info);
  // Copied before Allocate, which calls into the allocator again and could set the flag anew.
  changedInFrame_ = deviceChanged_;
  if (deviceChanged_) {
    // The presenter made a new device: the old surfaces are gone with it.
    surface_.Reset();
    allocator_->TerminateDevice(userId_);
    const HRESULT allocated = Allocate();
    // A failed reallocation replaces the frame's own result; otherwise PresentImage's result is
    // returned, even after a device change.
    if (FAILED(allocated)) return allocated;
  }
  return hr;
}

void ScriptedRenderer::End() {
  if (presenting_ && presenter_) presenter_->StopPresenting(userId_);
  presenting_ = false;
  surface_.Reset();
  if (allocator_) allocator_->TerminateDevice(userId_);
}

// Releases what this object holds on the other side. If the presenter in turn holds this renderer,
// the cycle would otherwise keep both alive.
void ScriptedRenderer::Detach() {
  surface_.Reset();
  presenter_.Reset();
  allocator_.Reset();
  device_.Reset();
}

}  // namespace play
