// The no-op platform: see noop_platform.h.
#include "benchmarks/noop_platform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace vexturn::bench {
namespace {

// AddRef and Release of an object that is never destroyed.
constexpr ULONG kReferences = 1;

// What every lock hands out: room for the largest surface any object reports
// (the client area, 4 bytes a pixel), shared by all, never read.
constexpr INT kLockPitch = kClientRect.right * 4;
alignas(16) unsigned char lockBytes[static_cast<std::size_t>(kLockPitch) * kClientRect.bottom];

HRESULT HandOutLock(D3DLOCKED_RECT* lockedRect) {
  lockedRect->Pitch = kLockPitch;
  lockedRect->pBits = lockBytes;
  return S_OK;
}

template <class T>
T* FixedHandle(std::uintptr_t value) {
  return reinterpret_cast<T*>(value);
}

template <class T>
class NoopUnknown : public T {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = static_cast<T*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return kReferences; }
  ULONG STDMETHODCALLTYPE Release() override { return kReferences; }
};

class NoopTexture;

class NoopSurface final : public NoopUnknown<IDirect3DSurface9> {
 public:
  // `container` is null for a surface that belongs to no texture.
  NoopSurface(IDirect3DTexture9* container, D3DFORMAT format) : container_(container), format_(format) {}

  HRESULT STDMETHODCALLTYPE GetContainer(REFIID, void** container) override {
    *container = container_;
    return container_ != nullptr ? S_OK : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override {
    *desc = D3DSURFACE_DESC{};
    desc->Format = format_;
    desc->Pool = D3DPOOL_DEFAULT;
    desc->Width = static_cast<UINT>(kClientRect.right);
    desc->Height = static_cast<UINT>(kClientRect.bottom);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT*, DWORD) override {
    return HandOutLock(lockedRect);
  }
  HRESULT STDMETHODCALLTYPE UnlockRect() override { return S_OK; }

 private:
  IDirect3DTexture9* const container_;
  const D3DFORMAT format_;
};

class NoopTexture final : public NoopUnknown<IDirect3DTexture9> {
 public:
  void SetLevel(IDirect3DSurface9* level) { level_ = level; }
  HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT, IDirect3DSurface9** surface) override {
    *surface = level_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LockRect(UINT, D3DLOCKED_RECT* lockedRect, const RECT*, DWORD) override {
    return HandOutLock(lockedRect);
  }
  HRESULT STDMETHODCALLTYPE UnlockRect(UINT) override { return S_OK; }

 private:
  IDirect3DSurface9* level_ = nullptr;
};

class NoopVertexBuffer final : public NoopUnknown<IDirect3DVertexBuffer9> {
 public:
  HRESULT STDMETHODCALLTYPE Lock(UINT, UINT, void** data, DWORD) override {
    *data = bytes_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }

 private:
  alignas(16) unsigned char bytes_[256] = {};
};

class NoopPixelShader final : public NoopUnknown<IDirect3DPixelShader9> {};

class NoopSwapChain final : public NoopUnknown<IDirect3DSwapChain9> {
 public:
  explicit NoopSwapChain(IDirect3DSurface9* backBuffer) : backBuffer_(backBuffer) {}

  HRESULT STDMETHODCALLTYPE Present(const RECT*, const RECT*, HWND, const RGNDATA*, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override {
    *surface = backBuffer_;
    return S_OK;
  }

 private:
  IDirect3DSurface9* const backBuffer_;
};

class NoopDevice final : public NoopUnknown<IDirect3DDevice9> {
 public:
  NoopDevice(IDirect3DSurface9* backBuffer, IDirect3DTexture9* copyTexture, IDirect3DSurface9* offscreenSurface,
             IDirect3DVertexBuffer9* vertexBuffer, IDirect3DPixelShader9* pixelShader, IDirect3DSwapChain9* swapChain)
      : backBuffer_(backBuffer),
        copyTexture_(copyTexture),
        offscreenSurface_(offscreenSurface),
        vertexBuffer_(vertexBuffer),
        pixelShader_(pixelShader),
        swapChain_(swapChain) {}

  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return S_OK; }
  // A device that copies from textures with a linear filter, makes dynamic
  // textures and runs pixel shader model 3.0, as Wine's and DXVK's do.
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override {
    *caps = D3DCAPS9{};
    caps->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps->DevCaps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    caps->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    *mode = D3DDISPLAYMODE{};
    mode->Format = D3DFMT_X8R8G8B8;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
    *parameters = D3DDEVICE_CREATION_PARAMETERS{};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** chain) override {
    *chain = swapChain_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override {
    *surface = backBuffer_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9** texture,
                                          HANDLE*) override {
    *texture = copyTexture_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** vertexBuffer,
                                               HANDLE*) override {
    *vertexBuffer = vertexBuffer_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                                        D3DTEXTUREFILTERTYPE) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9** surface,
                                                        HANDLE*) override {
    *surface = offscreenSurface_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD, IDirect3DSurface9*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD, IDirect3DSurface9** surface) override {
    *surface = backBuffer_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginScene() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndScene() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD, IDirect3DBaseTexture9*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetFVF(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD*, IDirect3DPixelShader9** shader) override {
    *shader = pixelShader_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT, const float*, UINT) override { return S_OK; }

 private:
  IDirect3DSurface9* const backBuffer_;
  IDirect3DTexture9* const copyTexture_;
  IDirect3DSurface9* const offscreenSurface_;
  IDirect3DVertexBuffer9* const vertexBuffer_;
  IDirect3DPixelShader9* const pixelShader_;
  IDirect3DSwapChain9* const swapChain_;
};

class NoopDirect3D final : public NoopUnknown<IDirect3D9> {
 public:
  explicit NoopDirect3D(IDirect3DDevice9* device) : device_(device) {}

  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    *mode = D3DDISPLAYMODE{};
    mode->Format = D3DFMT_X8R8G8B8;
    return S_OK;
  }
  // One monitor for every adapter.
  HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT) override { return FixedHandle<HMONITOR__>(0x10000); }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                         IDirect3DDevice9** device) override {
    *device = device_;
    return S_OK;
  }

 private:
  IDirect3DDevice9* const device_;
};

class NoopRenderer final : public NoopUnknown<IVMRSurfaceAllocatorNotify9> {
 public:
  NoopRenderer(IDirect3DSurface9* surface, bool refusesTextures) : surface_(surface), refusesTextures_(refusesTextures) {}

  HRESULT STDMETHODCALLTYPE AdviseSurfaceAllocator(DWORD_PTR, IVMRSurfaceAllocator9*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetD3DDevice(IDirect3DDevice9*, HMONITOR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ChangeD3DDevice(IDirect3DDevice9*, HMONITOR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                  IDirect3DSurface9** surfaces) override {
    if (refusesTextures_ && (allocInfo->dwFlags & VMR9AllocFlag_TextureSurface) != 0) {
      *numBuffers = 0;  // as the system's renderer: none made
      return E_FAIL;
    }
    for (DWORD index = 0; index < *numBuffers; ++index) surfaces[index] = surface_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyEvent(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

 private:
  IDirect3DSurface9* const surface_;
  const bool refusesTextures_;
};

struct Objects {
  NoopSurface backBuffer{nullptr, D3DFMT_X8R8G8B8};
  NoopVertexBuffer vertexBuffer;
  NoopTexture videoTexture;
  NoopSurface videoSurface{&videoTexture, D3DFMT_X8R8G8B8};
  NoopSurface offscreenSurface{nullptr, D3DFMT_YUY2};
  NoopTexture copyTexture;
  NoopSurface copyLevel{&copyTexture, D3DFMT_X8R8G8B8};
  NoopPixelShader pixelShader;
  NoopSurface chainBackBuffer{nullptr, D3DFMT_X8R8G8B8};
  NoopSwapChain swapChain{&chainBackBuffer};
  NoopDevice device{&backBuffer, &copyTexture, &offscreenSurface, &vertexBuffer, &pixelShader, &swapChain};
  NoopDirect3D direct3d{&device};
  NoopRenderer textureRenderer{&videoSurface, false};
  NoopRenderer offscreenRenderer{&offscreenSurface, true};

  Objects() {
    videoTexture.SetLevel(&videoSurface);
    copyTexture.SetLevel(&copyLevel);
  }
};

Objects& TheObjects() {
  static Objects objects;
  return objects;
}

}  // namespace

const NoopPlatform& Noop() {
  static const NoopPlatform platform = [] {
    Objects& objects = TheObjects();
    return NoopPlatform{
        FixedHandle<HWND__>(0x20000), &objects.direct3d,    &objects.device,           &objects.backBuffer,
        &objects.vertexBuffer,        &objects.videoSurface, &objects.videoTexture,    &objects.offscreenSurface,
        &objects.copyTexture,         &objects.copyLevel,    &objects.textureRenderer, &objects.offscreenRenderer,
        &objects.pixelShader,
    };
  }();
  return platform;
}

}  // namespace vexturn::bench

// The window functions and Direct3DCreate9 that the native link leaves to the
// program: one window that always exists, with a fixed client area.
BOOL WINAPI IsWindow(HWND) { return TRUE; }

BOOL WINAPI GetClientRect(HWND, RECT* rect) {
  *rect = vexturn::bench::kClientRect;
  return TRUE;
}

IDirect3D9* WINAPI Direct3DCreate9(UINT) { return &vexturn::bench::TheObjects().direct3d; }

// COM's task allocator over the C heap: the renderer stand-in offers no filter,
// so what is freed is only what the library itself asked for.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes != 0 ? bytes : 1); }

void WINAPI CoTaskMemFree(void* block) { std::free(block); }

// A real wait and a steady clock: the library waits only while its lock is held
// elsewhere, which the benchmark never does.
void WINAPI Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

ULONGLONG WINAPI GetTickCount64() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
