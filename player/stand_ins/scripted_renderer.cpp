// The scripted renderer: its surface helper, its allocations and its frames.
#include "stand_ins/scripted_renderer.h"

#include <string>

#include "common/log.h"
#include "common/surface_text.h"
#include "graph/test_pattern.h"
#include "probe/platform_probe.h"

namespace play {
namespace {

// A four-character code packs its letters into the value, last letter in the top byte: YUY2 is
// 0x32595559 and passes, while a plain enumerated format such as D3DFMT_X8R8G8B8 (22) stays far
// below the bound.
bool IsFourCc(D3DFORMAT format) { return static_cast<long>(format) > 0x30303030L; }

// What a helper answers when it cannot make render targets (no room for them).
constexpr HRESULT kRenderTargetsRefused = D3DERR_OUTOFVIDEOMEMORY;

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
  // The decremented value is kept in a local because no member may be read once the object has
  // deleted itself, and because only the thread that sees zero may delete.
  const long left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT ScriptedRenderer::AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) {
  userId_ = userId;
  presenter_.Reset();
  allocator_ = ComRef<IVMRSurfaceAllocator9>::Retain(allocator);
  if (!allocator_) return S_OK;
  // The allocator must also offer the presenter interface. If it doesn't, it is dropped again, so
  // the two references are either both set or both empty. A null allocator clears both and
  // succeeds.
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
  // Only the device is swapped here. The entries of buffers_ still belong to the former device
  // until PresentFrame sees the flag and drops them.
  device_ = ComRef<IDirect3DDevice9>::Retain(device);
  deviceChanged_ = true;  // the surfaces are allocated again after this frame
  return S_OK;
}

HRESULT ScriptedRenderer::CreateOneSurface(const VMR9AllocationInfo& info, IDirect3DSurface9** surface) {
  const UINT width = info.dwWidth;
  const UINT height = info.dwHeight;
  const bool renderTarget = (info.dwFlags & VMR9AllocFlag_3DRenderTarget) != 0;
  if (renderTarget && settings_.refuseRenderTargets) return kRenderTargetsRefused;
  // Tested before the plain render-target case, because mixing mode sets both flags and must get a
  // texture with render-target usage, not a bare render target.
  if ((info.dwFlags & VMR9AllocFlag_TextureSurface) != 0) {
    if (IsFourCc(info.Format) && format_.helperRefusesTextures) return E_FAIL;
    const DWORD usage = renderTarget ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DYNAMIC;
    ComRef<IDirect3DTexture9> texture;
    // Direct3D 9 allows render targets only in the default pool, so the requested pool counts only
    // for the other textures.
    const D3DPOOL pool = renderTarget ? D3DPOOL_DEFAULT : info.Pool;
    const HRESULT hr = device_->CreateTexture(width, height, 1, usage, info.Format, pool, texture.Put(), nullptr);
    if (FAILED(hr)) return hr;
    // The level surface keeps its parent texture alive, so the local texture reference can end
    // here.
    return texture->GetSurfaceLevel(0, surface);
  }
  if (renderTarget) {
    return device_->CreateRenderTarget(width, height, info.Format, D3DMULTISAMPLE_NONE, 0, TRUE, surface, nullptr);
  }
  return device_->CreateOffscreenPlainSurface(width, height, info.Format, info.Pool, surface, nullptr);
}

// Makes all the surfaces asked for or none, and writes back how many it made, as
// the system's renderer's helper does.
HRESULT ScriptedRenderer::AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                IDirect3DSurface9** surface) {
  if (allocInfo == nullptr || numBuffers == nullptr || surface == nullptr) return E_POINTER;
  const DWORD asked = *numBuffers;
  HRESULT hr = S_OK;
  // These failures set hr instead of returning, so that the caller's count is still written back
  // as 0 and the helper line is still printed.
  if (!device_) {
    hr = E_FAIL;
  } else if (asked == 0) {
    hr = E_INVALIDARG;
  }
  DWORD made = 0;
  // The break skips the increment, so made counts only finished surfaces. With three asked for and
  // the third failing, made is 2, entries 0 and 1 are released below, and entry 2 is already null.
  // The caller's array must have room for every surface asked for.
  for (; SUCCEEDED(hr) && made < asked; ++made) {
    surface[made] = nullptr;
    hr = CreateOneSurface(*allocInfo, &surface[made]);
    if (FAILED(hr)) break;
  }
  if (FAILED(hr)) {
    for (DWORD i = 0; i < made; ++i) {
      surface[i]->Release();
      surface[i] = nullptr;
    }
    made = 0;
  }
  *numBuffers = made;
  PrintHelperLine(*allocInfo, asked, made, hr, made > 0 ? surface[0] : nullptr);
  if (Verbose() && FAILED(hr)) {
    Log("scripted: no %s surfaces as %s: %s", FormatText(allocInfo->Format), AllocationFlagsText(allocInfo->dwFlags),
        HexResult(hr).c_str());
  }
  return hr;
}

HRESULT ScriptedRenderer::NotifyEvent(LONG /*eventCode*/, LONG_PTR /*param1*/, LONG_PTR /*param2*/) { return S_OK; }

// Whether the device's adapter can make the format a texture or an offscreen
// surface and convert it to the display's format: decided before the presenter is asked.
void ScriptedRenderer::ReportPlatformAnswers(D3DFORMAT format, DWORD textureUsage) {
  // The last argument repeats the condition under which CreateOneSurface turns down a texture, so
  // the two must change together for the printed answer to match the helper's behaviour.
  ReportPlatform(device_.Get(), format, textureUsage, format_.helperRefusesTextures && IsFourCc(format));
}

HRESULT ScriptedRenderer::FillSurface(IDirect3DSurface9* surface, DWORD flags, int marker) {
  if ((flags & VMR9AllocFlag_3DRenderTarget) != 0) {
    // A render target cannot be locked: filled as a mixer draws into it.
    HRESULT hr = S_OK;
    ForEachPatternRect(settings_.width, settings_.height, marker, [&](const CellRect& cell, std::uint32_t rgb) {
      const RECT rect{cell.left, cell.top, cell.right, cell.bottom};
      // The callback has no way to stop the walk over the rectangles, so after a failure the
      // remaining ones are skipped and the first error is the one returned.
      if (SUCCEEDED(hr)) hr = device_->ColorFill(surface, &rect, static_cast<D3DCOLOR>(0xFF000000u | rgb));
    });
    return hr;
  }
  D3DLOCKED_RECT locked{};
  const HRESULT hr = surface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  // Rows are laid out by the locked pitch, which the driver may make larger than the width needs.
  WritePattern(format_.layout, static_cast<std::uint8_t*>(locked.pBits), settings_.width, settings_.height,
               locked.Pitch, marker);
  return surface->UnlockRect();
}

// Every buffer fetched with GetSurface and filled; each marked when there are several.
HRESULT ScriptedRenderer::FetchAndFill(DWORD count, DWORD flags) {
  buffers_.clear();
  for (DWORD index = 0; index < count; ++index) {
    ComRef<IDirect3DSurface9> surface;
    HRESULT hr = allocator_->GetSurface(userId_, index, 0, surface.Put());
    if (FAILED(hr)) {
      Log("scripted: GetSurface(%lu) failed: %s", static_cast<unsigned long>(index), HexResult(hr).c_str());
      return hr;
    }
    // Three buffers get markers 0, 1 and 2; a single buffer gets none.
    const int marker = count > 1 ? static_cast<int>(index) : kNoMarker;
    hr = FillSurface(surface.Get(), flags, marker);
    if (FAILED(hr)) {
      Log("scripted: buffer %lu cannot be filled: %s", static_cast<unsigned long>(index), HexResult(hr).c_str());
      return hr;
    }
    // Stored in index order, which PresentFrame relies on when it takes the buffers in turn.
    buffers_.push_back(surface);
  }
  return S_OK;
}

HRESULT ScriptedRenderer::Allocate() {
  D3DDISPLAYMODE mode{};
  if (const HRESULT hr = device_->GetDisplayMode(0, &mode); FAILED(hr)) {
    Log("scripted: no display mode: %s", HexResult(hr).c_str());
    return hr;
  }
  VMR9AllocationInfo info{};
  if (settings_.mixing) {
    info.dwFlags = VMR9AllocFlag_3DRenderTarget | VMR9AllocFlag_TextureSurface;
    info.Format = mode.Format;
  } else {
    info.dwFlags = format_.allocationFlags;
    info.Format = format_.format;
  }
  ReportPlatformAnswers(info.Format, settings_.mixing ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DYNAMIC);
  info.dwWidth = static_cast<DWORD>(settings_.width);
  info.dwHeight = static_cast<DWORD>(settings_.height);
  info.Pool = D3DPOOL_DEFAULT;
  info.MinBuffers = settings_.minBuffers;
  info.szAspectRatio = settings_.aspect;
  info.szNativeSize = SIZE{settings_.width, settings_.height};
  // Passed in as the number wanted and read back as the number made; the configured value stays in
  // settings_ for the range check below.
  DWORD count = settings_.buffers;
  const HRESULT hr = allocator_->InitializeDevice(userId_, &info, &count);
  PrintLine("allocation flags=0x%lX asked=%lu made=%lu hr=%s", static_cast<unsigned long>(info.dwFlags),
            static_cast<unsigned long>(settings_.buffers), static_cast<unsigned long>(count), HexResult(hr).c_str());
  if (FAILED(hr)) {
    Log("scripted: InitializeDevice failed: %s", HexResult(hr).c_str());
    return hr;
  }
  if (Verbose()) {
    Log("scripted: %lu surfaces allocated as %s, %lux%lu", static_cast<unsigned long>(count),
        AllocationFlagsText(info.dwFlags), static_cast<unsigned long>(info.dwWidth),
        static_cast<unsigned long>(info.dwHeight));
  }
  // With 3 buffers configured and a minimum of 2, counts of 2 and 3 are accepted, while 1 or 4
  // ends in E_FAIL before any surface is fetched.
  if (count < settings_.minBuffers || count > settings_.buffers) {
    Log("scripted: the presenter made %lu buffers, not %lu..%lu", static_cast<unsigned long>(count),
        static_cast<unsigned long>(settings_.minBuffers), static_cast<unsigned long>(settings_.buffers));
    return E_FAIL;
  }
  // The flags are read after InitializeDevice, which gets a pointer to info, so filling follows
  // whatever they hold by then.
  return FetchAndFill(count, info.dwFlags);
}

HRESULT ScriptedRenderer::Begin() {
  // AdviseSurfaceAllocator and SetD3DDevice must both have succeeded before this call.
  if (!allocator_ || !presenter_ || !device_) return E_UNEXPECTED;
  HRESULT hr = Allocate();
  if (FAILED(hr)) return hr;
  hr = presenter_->StartPresenting(userId_);
  // Remembered so that End calls StopPresenting only after a successful start.
  presenting_ = SUCCEEDED(hr);
  return hr;
}

HRESULT ScriptedRenderer::PresentFrame(int index, double fps) {
  if (!presenter_ || buffers_.empty()) return E_UNEXPECTED;
  VMR9PresentationInfo info{};
  info.dwFlags = VMR9Sample_SyncPoint | (fps > 0.0 ? VMR9Sample_TimeValid : 0);
  // With 3 buffers, frame 4 shows buffer 1.
  info.lpSurf = buffers_[static_cast<std::size_t>(index) % buffers_.size()].Get();
  if (fps > 0.0) {
    // Times are in 100-nanosecond units and computed from the index rather than summed, so
    // rounding does not build up: at 25 fps, frame 2 runs from 800000 to 1200000. Without a
    // positive rate both stay 0 and the time-valid flag is left off.
    info.rtStart = static_cast<REFERENCE_TIME>(index * 10000000.0 / fps);
    info.rtEnd = static_cast<REFERENCE_TIME>((index + 1) * 10000000.0 / fps);
  }
  info.szAspectRatio = settings_.aspect;
  info.rcSrc = RECT{0, 0, settings_.width, settings_.height};
  info.rcDst = info.rcSrc;
  // Cleared just before the call, so the test after it reacts only to a ChangeD3DDevice that
  // arrived while this frame was being presented.
  deviceChanged_ = false;
  const HRESULT hr = presenter_->PresentImage(userId_, &info);
  if (deviceChanged_) {
    // The presenter made a new device: the old surfaces are gone with it.
    buffers_.clear();
    // Comes after the buffer references are released and before Allocate asks for new ones.
    // StartPresenting is not repeated, since presenting_ still holds.
    allocator_->TerminateDevice(userId_);
    const HRESULT allocated = Allocate();
    if (FAILED(allocated)) return allocated;
  }
  // After a successful reallocation the caller still gets PresentImage's own answer, even if that
  // was a failure.
  return hr;
}

void ScriptedRenderer::End() {
  if (presenting_ && presenter_) presenter_->StopPresenting(userId_);
  presenting_ = false;
  // The surfaces are let go before TerminateDevice, the same order as after a device change.
  buffers_.clear();
  if (allocator_) allocator_->TerminateDevice(userId_);
}

// Makes no call to StopPresenting or TerminateDevice, so End has to run first: once the references
// are gone, End skips both. Begin and PresentFrame answer E_UNEXPECTED from here on.
void ScriptedRenderer::Detach() {
  buffers_.clear();
  presenter_.Reset();
  allocator_.Reset();
  device_.Reset();
}

}  // namespace play
