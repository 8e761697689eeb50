// The no-op platform: see noop_platform.h.
#include "benchmarks/noop_platform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vexturn::bench {
namespace {

// AddRef and Release of an object that is never destroyed.
constexpr ULONG kReferences = 1;

// What every lock hands out: room for the largest surface any object reports
// (the client area, 4 bytes a pixel), shared by all, never read.
constexpr INT kLockPitch = kClientRect.right * 4;
// The size comes to 3200 bytes a row times 600 rows, 1,920,000 bytes, widened to size_t before the
// multiplication. A 720-row frame at this pitch would need 2,304,000 bytes, so a surface larger
// than the client area has to bring memory of its own.
alignas(16) unsigned char lockBytes[static_cast<std::size_t>(kLockPitch) * kClientRect.bottom];

// Takes no rectangle or flags, so a lock of part of a surface also gets the first byte of the
// buffer.
HRESULT HandOutLock(D3DLOCKED_RECT* lockedRect) {
  lockedRect->Pitch = kLockPitch;
  lockedRect->pBits = lockBytes;
  return S_OK;
}

// Memory of an object's own, rows of `pitch` bytes, handed out by its locks.
class OwnMemory {
 public:
  // Widens both factors before multiplying and lets the vector zero the bytes, so the memory is
  // written once before any lock hands it out. The system-memory frame, for instance, takes 2560 *
  // 720 = 1,843,200 bytes.
  OwnMemory(INT pitch, LONG rows)
      : pitch_(pitch), bytes_(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(rows)) {}
  HRESULT HandOut(D3DLOCKED_RECT* lockedRect) {
    lockedRect->Pitch = pitch_;
    lockedRect->pBits = bytes_.data();
    return S_OK;
  }

 private:
  const INT pitch_;
  // Never resized after construction, so the pointer that HandOut gives stays the same for as long
  // as the object lives.
  std::vector<unsigned char> bytes_;
};

// A surface's description: its format, pool and size.
struct SurfaceShape {
  D3DFORMAT format;
  D3DPOOL pool;
  SIZE size;
};

// Right and bottom can serve as width and height only because kClientRect starts at (0, 0).
constexpr SIZE kClientSize{kClientRect.right, kClientRect.bottom};
// A packed YUY2 row: two bytes a pixel.
constexpr INT kSystemMemoryFramePitch = kSystemMemoryFrameSize.cx * 2;

// Turns a plain number into a handle. The result names no real object, so it may be passed around
// and compared but never dereferenced.
template <class T>
T* FixedHandle(std::uintptr_t value) {
  return reinterpret_cast<T*>(value);
}

template <class T>
class NoopUnknown : public T {
 public:
  // The interface id is ignored and the answer is the object as T, whatever was asked. A caller
  // may therefore ask only for T or one of its bases, or it would use the pointer as the wrong
  // type.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = static_cast<T*>(this);
    return S_OK;
  }
  // With a constant answer the count never reaches zero, and the interface pointers handed out in
  // this file need no matching AddRef.
  ULONG STDMETHODCALLTYPE AddRef() override { return kReferences; }
  ULONG STDMETHODCALLTYPE Release() override { return kReferences; }
};

class NoopTexture;

// A surface whose container, description and memory are settled at construction. All three methods
// that report them only read, so one surface can be handed out any number of times.
class NoopSurface final : public NoopUnknown<IDirect3DSurface9> {
 public:
  // `container` is null for a surface that belongs to no texture; `memory` null
  // for one whose locks hand out the shared buffer.
  NoopSurface(IDirect3DTexture9* container, D3DFORMAT format)
      : NoopSurface(container, {format, D3DPOOL_DEFAULT, kClientSize}) {}
  // A shape larger than the client area needs `memory` as well, because the shared buffer has room
  // for 800 x 600 pixels of 4 bytes and no more.
  NoopSurface(IDirect3DTexture9* container, SurfaceShape shape, OwnMemory* memory = nullptr)
      : container_(container), shape_(shape), memory_(memory) {}

  // The result separates a texture's level from a plain offscreen surface: without a container the
  // caller gets null and E_NOINTERFACE. The out-parameter is written in both cases.
  HRESULT STDMETHODCALLTYPE GetContainer(REFIID, void** container) override {
    *container = container_;
    return container_ != nullptr ? S_OK : E_NOINTERFACE;
  }
  // The description is cleared first, so the fields not set here, such as the usage, read as zero
  // rather than as whatever the caller's memory held.
  HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override {
    *desc = D3DSURFACE_DESC{};
    desc->Format = shape_.format;
    desc->Pool = shape_.pool;
    desc->Width = static_cast<UINT>(shape_.size.cx);
    desc->Height = static_cast<UINT>(shape_.size.cy);
    return S_OK;
  }
  // The rectangle and flags are ignored: the pointer is to the first row even when only a part is
  // locked.
  HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT*, DWORD) override {
    return memory_ != nullptr ? memory_->HandOut(lockedRect) : HandOutLock(lockedRect);
  }
  HRESULT STDMETHODCALLTYPE UnlockRect() override { return S_OK; }

 private:
  IDirect3DTexture9* const container_;
  const SurfaceShape shape_;
  // Not owned; it must outlive the surface, as Objects sees to by holding both.
  OwnMemory* const memory_;
};

// A texture with one level at most. Texture and level point at each other, so the level can't be a
// constructor argument and comes later through SetLevel.
class NoopTexture final : public NoopUnknown<IDirect3DTexture9> {
 public:
  // `memory` null: the texture's locks hand out the shared buffer.
  explicit NoopTexture(OwnMemory* memory = nullptr) : memory_(memory) {}
  void SetLevel(IDirect3DSurface9* level) { level_ = level; }
  // The level number is ignored. SetLevel must have run first, since until then the surface handed
  // out is null although the call succeeds.
  HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT, IDirect3DSurface9** surface) override {
    *surface = level_;
    return S_OK;
  }
  // Plane textures answer with their own memory and pitch, so a copy into the three planes touches
  // three separate blocks; the other textures share one buffer.
  HRESULT STDMETHODCALLTYPE LockRect(UINT, D3DLOCKED_RECT* lockedRect, const RECT*, DWORD) override {
    return memory_ != nullptr ? memory_->HandOut(lockedRect) : HandOutLock(lockedRect);
  }
  HRESULT STDMETHODCALLTYPE UnlockRect(UINT) override { return S_OK; }

 private:
  OwnMemory* const memory_;
  IDirect3DSurface9* level_ = nullptr;
};

class NoopVertexBuffer final : public NoopUnknown<IDirect3DVertexBuffer9> {
 public:
  // Offset, size and flags are ignored and the pointer is to the first byte, so a caller may write
  // no more than the 256 bytes of bytes_ in one lock.
  HRESULT STDMETHODCALLTYPE Lock(UINT, UINT, void** data, DWORD) override {
    *data = bytes_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }

 private:
  alignas(16) unsigned char bytes_[256] = {};
};

class NoopPixelShader final : public NoopUnknown<IDirect3DPixelShader9> {};

// A swap chain with a single back buffer: the index asked for makes no difference, and Present
// leaves the buffer as it is.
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

// Answers each creation call with an object made beforehand, so nothing is allocated while the
// benchmark runs. The arguments are ignored except for the texture format, and nextPlane_ is the
// only member that changes after construction.
class NoopDevice final : public NoopUnknown<IDirect3DDevice9> {
 public:
  // The planes come as a reference to an array of exactly three, so another count doesn't compile.
  // The pointers are copied one by one, because an array member can't be initialised from another
  // array.
  NoopDevice(IDirect3DSurface9* backBuffer, IDirect3DTexture9* copyTexture,
             IDirect3DTexture9* const (&planeTextures)[3], IDirect3DSurface9* offscreenSurface,
             IDirect3DVertexBuffer9* vertexBuffer, IDirect3DPixelShader9* pixelShader, IDirect3DSwapChain9* swapChain,
             bool dynamicTextures)
      : backBuffer_(backBuffer),
        copyTexture_(copyTexture),
        planeTextures_{planeTextures[0], planeTextures[1], planeTextures[2]},
        offscreenSurface_(offscreenSurface),
        vertexBuffer_(vertexBuffer),
        pixelShader_(pixelShader),
        swapChain_(swapChain),
        dynamicTextures_(dynamicTextures) {}

  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return S_OK; }
  // A device that copies from textures with a linear filter, makes dynamic
  // textures (unless made without) and runs pixel shader model 3.0, as Wine's and
  // DXVK's do.
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override {
    *caps = D3DCAPS9{};
    // The one answer in which the two devices differ; everything else they report is the same.
    caps->Caps2 = dynamicTextures_ ? D3DCAPS2_DYNAMICTEXTURES : 0;
    caps->DevCaps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    caps->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    // The macro packs the version as 0xFFFF0300, so a caller has to compare against another
    // D3DPS_VERSION value, not against a plain 3.
    caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
    return S_OK;
  }
  // Size and refresh rate stay zero; the format is that of the back buffer and has to agree with
  // NoopDirect3D::GetAdapterDisplayMode.
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    *mode = D3DDISPLAYMODE{};
    mode->Format = D3DFMT_X8R8G8B8;
    return S_OK;
  }
  // Cleared parameters mean adapter 0, the default one, and no focus window, also for the device
  // that CreateDevice picked by its window.
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
    *parameters = D3DDEVICE_CREATION_PARAMETERS{};
    return S_OK;
  }
  // Repeated calls hand out the same chain, so two sessions on one device share its back buffer.
  HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** chain) override {
    *chain = swapChain_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override {
    *surface = backBuffer_;
    return S_OK;
  }
  // An L8 texture is a YUV frame's plane: the three plane textures in turn.
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT format, D3DPOOL,
                                          IDirect3DTexture9** texture, HANDLE*) override {
    // Only the format decides; size, usage and pool are ignored. Any format but L8 gets the copy
    // texture and leaves the turn of the planes alone.
    if (format == D3DFMT_L8) {
      *texture = planeTextures_[nextPlane_];
      // The turn runs 0, 1, 2, 0 and is never reset, so L8 textures have to be created in threes,
      // luma first. After a count that is no multiple of three, the next luma plane would land in
      // a chroma plane's memory, with rows of 640 bytes instead of 1280.
      nextPlane_ = (nextPlane_ + 1) % 3;
      return S_OK;
    }
    *texture = copyTexture_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** vertexBuffer,
                                               HANDLE*) override {
    *vertexBuffer = vertexBuffer_;
    return S_OK;
  }
  // No pixels move in this call, GetRenderTargetData or StretchRect, so what is timed around them
  // is the caller's own work.
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                                        D3DTEXTUREFILTERTYPE) override {
    return S_OK;
  }
  // Format and pool are ignored: the surface is the YUY2 one in the default pool, whatever was
  // asked for.
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9** surface,
                                                        HANDLE*) override {
    *surface = offscreenSurface_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD, IDirect3DSurface9*) override { return S_OK; }
  // SetRenderTarget remembers nothing, so this reports the back buffer even after another target
  // was set. Code that saves and restores the target gets the back buffer to restore.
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
  IDirect3DTexture9* const planeTextures_[3];
  IDirect3DSurface9* const offscreenSurface_;
  IDirect3DVertexBuffer9* const vertexBuffer_;
  IDirect3DPixelShader9* const pixelShader_;
  IDirect3DSwapChain9* const swapChain_;
  const bool dynamicTextures_;
  // Stays within 0 to 2 and isn't guarded against use from several threads. Each device counts for
  // itself, although both hand out the same three textures.
  int nextPlane_ = 0;
};

// The entry point to the two devices. The focus window given to CreateDevice selects between them,
// so the conversion path is chosen by the window alone.
class NoopDirect3D final : public NoopUnknown<IDirect3D9> {
 public:
  NoopDirect3D(IDirect3DDevice9* device, HWND windowWithoutDynamicTextures,
               IDirect3DDevice9* deviceWithoutDynamicTextures)
      : device_(device),
        windowWithoutDynamicTextures_(windowWithoutDynamicTextures),
        deviceWithoutDynamicTextures_(deviceWithoutDynamicTextures) {}

  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    *mode = D3DDISPLAYMODE{};
    mode->Format = D3DFMT_X8R8G8B8;
    return S_OK;
  }
  // One monitor for every adapter.
  HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT) override { return FixedHandle<HMONITOR__>(0x10000); }
  // Every format and every conversion is supported, so a caller's choice of path can't depend on
  // these two queries.
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override {
    return S_OK;
  }
  // The device is the one made for the window it is asked for.
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT, D3DDEVTYPE, HWND focusWindow, DWORD, D3DPRESENT_PARAMETERS*,
                                         IDirect3DDevice9** device) override {
    *device = focusWindow == windowWithoutDynamicTextures_ ? deviceWithoutDynamicTextures_ : device_;
    return S_OK;
  }

 private:
  IDirect3DDevice9* const device_;
  // Compared by value in CreateDevice; any other window, null included, gets the device with
  // dynamic textures.
  const HWND windowWithoutDynamicTextures_;
  IDirect3DDevice9* const deviceWithoutDynamicTextures_;
};

// Stands in for the renderer's side of surface allocation. Its three constructor arguments decide
// which path a session takes: whether texture surfaces are refused, and which surface is handed
// out for which pool.
class NoopRenderer final : public NoopUnknown<IVMRSurfaceAllocatorNotify9> {
 public:
  // `systemMemorySurface`: what it hands out when that pool is asked for (null:
  // `surface` whatever the pool).
  NoopRenderer(IDirect3DSurface9* surface, bool refusesTextures, IDirect3DSurface9* systemMemorySurface = nullptr)
      : surface_(surface), refusesTextures_(refusesTextures), systemMemorySurface_(systemMemorySurface) {}

  HRESULT STDMETHODCALLTYPE AdviseSurfaceAllocator(DWORD_PTR, IVMRSurfaceAllocator9*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetD3DDevice(IDirect3DDevice9*, HMONITOR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ChangeD3DDevice(IDirect3DDevice9*, HMONITOR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                  IDirect3DSurface9** surfaces) override {
    // Only requests with the texture flag are refused, so a caller that asks again without it gets
    // its surfaces from the code below.
    if (refusesTextures_ && (allocInfo->dwFlags & VMR9AllocFlag_TextureSurface) != 0) {
      *numBuffers = 0;  // as the system's renderer: none made
      return E_FAIL;
    }
    // Both conditions are needed: a renderer without a system-memory surface hands out its
    // ordinary one even for that pool, never null.
    IDirect3DSurface9* const surface =
        allocInfo->Pool == D3DPOOL_SYSTEMMEM && systemMemorySurface_ != nullptr ? systemMemorySurface_ : surface_;
    // Every entry is the same surface, so asking for three buffers gives one pointer three times.
    // The array must have room for *numBuffers entries; the count is left as asked, and zero
    // writes nothing.
    for (DWORD index = 0; index < *numBuffers; ++index) surfaces[index] = surface;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyEvent(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

 private:
  IDirect3DSurface9* const surface_;
  const bool refusesTextures_;
  IDirect3DSurface9* const systemMemorySurface_;
};

// The two window values have to differ, since the comparison in NoopDirect3D::CreateDevice is all
// that tells the devices apart.
constexpr std::uintptr_t kWindow = 0x20000;
constexpr std::uintptr_t kWindowWithoutDynamicTextures = 0x20010;

struct Objects {
  NoopSurface backBuffer{nullptr, D3DFMT_X8R8G8B8};
  NoopVertexBuffer vertexBuffer;
  NoopTexture videoTexture;
  NoopSurface videoSurface{&videoTexture, D3DFMT_X8R8G8B8};
  NoopSurface offscreenSurface{nullptr, D3DFMT_YUY2};
  NoopTexture copyTexture;
  NoopSurface copyLevel{&copyTexture, D3DFMT_X8R8G8B8};
  OwnMemory frameMemory{kSystemMemoryFramePitch, kSystemMemoryFrameSize.cy};
  NoopSurface systemMemoryFrame{nullptr, {D3DFMT_YUY2, D3DPOOL_SYSTEMMEM, kSystemMemoryFrameSize}, &frameMemory};
  // Luma at the frame's size; each chroma plane of YUY2 half as wide. Sized for
  // that frame alone: the converted sessions ask for no other size or format.
  OwnMemory planeMemory[3] = {{kSystemMemoryFrameSize.cx, kSystemMemoryFrameSize.cy},
                              {kSystemMemoryFrameSize.cx / 2, kSystemMemoryFrameSize.cy},
                              {kSystemMemoryFrameSize.cx / 2, kSystemMemoryFrameSize.cy}};
  NoopTexture planeTextures[3] = {NoopTexture{&planeMemory[0]}, NoopTexture{&planeMemory[1]},
                                  NoopTexture{&planeMemory[2]}};
  // Has to stay above both devices: their constructors read the three pointers out of it rather
  // than keep its address.
  IDirect3DTexture9* const planeTextureList[3] = {&planeTextures[0], &planeTextures[1], &planeTextures[2]};
  NoopPixelShader pixelShader;
  // Separate from the device's back buffer, so the two have different addresses, as the buffers of
  // an additional swap chain do.
  NoopSurface chainBackBuffer{nullptr, D3DFMT_X8R8G8B8};
  NoopSwapChain swapChain{&chainBackBuffer};
  NoopDevice device{&backBuffer,   &copyTexture, planeTextureList, &offscreenSurface,
                    &vertexBuffer, &pixelShader, &swapChain,       true};
  // The same objects as for the first device, with only the last argument changed, so a difference
  // in timing comes from the path taken and not from other memory.
  NoopDevice deviceWithoutDynamicTextures{&backBuffer,   &copyTexture, planeTextureList, &offscreenSurface,
                                          &vertexBuffer, &pixelShader, &swapChain,       false};
  NoopDirect3D direct3d{&device, FixedHandle<HWND__>(kWindowWithoutDynamicTextures), &deviceWithoutDynamicTextures};
  NoopRenderer textureRenderer{&videoSurface, false};
  // Refuses texture surfaces, then hands out the YUY2 frame for the system-memory pool and the
  // offscreen surface for any other.
  NoopRenderer offscreenRenderer{&offscreenSurface, true, &systemMemoryFrame};

  // Closes the two loops between texture and level once both ends exist.
  Objects() {
    videoTexture.SetLevel(&videoSurface);
    copyTexture.SetLevel(&copyLevel);
  }
};

// Built on the first call, whether that comes from Noop or from Direct3DCreate9, so neither has to
// run before the other. The language makes this first construction safe between threads.
Objects& TheObjects() {
  static Objects objects;
  return objects;
}

}  // namespace

// Fills the table once and returns the same one from then on. The initialisers go by position, so
// they must follow the order of NoopPlatform's fields: swapping two of the same type, such as the
// two devices, would still compile.
const NoopPlatform& Noop() {
  static const NoopPlatform platform = [] {
    Objects& objects = TheObjects();
    return NoopPlatform{
        FixedHandle<HWND__>(kWindow),
        FixedHandle<HWND__>(kWindowWithoutDynamicTextures),
        &objects.direct3d,
        &objects.device,
        &objects.deviceWithoutDynamicTextures,
        &objects.backBuffer,
        &objects.vertexBuffer,
        &objects.videoSurface,
        &objects.videoTexture,
        &objects.offscreenSurface,
        &objects.copyTexture,
        &objects.copyLevel,
        &objects.systemMemoryFrame,
        {&objects.planeTextures[0], &objects.planeTextures[1], &objects.planeTextures[2]},
        &objects.textureRenderer,
        &objects.offscreenRenderer,
        &objects.pixelShader,
    };
  }();
  return platform;
}

}  // namespace vexturn::bench

// The window functions and Direct3DCreate9 that the native link leaves to the
// program: windows that always exist, each with the same fixed client area.
BOOL WINAPI IsWindow(HWND) { return TRUE; }

// The window is ignored, so both fixed windows, and any other value, report 800 x 600.
BOOL WINAPI GetClientRect(HWND, RECT* rect) {
  *rect = vexturn::bench::kClientRect;
  return TRUE;
}

// Hands out the very object that Noop() lists as direct3d, so a device created through either is
// one of the two in the table.
IDirect3D9* WINAPI Direct3DCreate9(UINT) { return &vexturn::bench::TheObjects().direct3d; }

// COM's task allocator over the C heap: the renderer stand-in offers no filter,
// so what is freed is only what the library itself asked for.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes != 0 ? bytes : 1); }

// Pairs with the malloc above, so only blocks from CoTaskMemAlloc belong here; null is allowed, as
// for free.
void WINAPI CoTaskMemFree(void* block) { std::free(block); }

// A real wait and a steady clock: the library waits only while its lock is held
// elsewhere, which the benchmark never does.
void WINAPI Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The clock never runs backwards, but its starting point is unspecified, so only differences
// between two readings mean anything. Parts of a millisecond are cut off: 1999 microseconds count
// as 1.
ULONGLONG WINAPI GetTickCount64() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
