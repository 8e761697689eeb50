// CAllocator: the VMR-9 allocator-presenter. It owns the Direct3D device, the
// video surfaces and the copy texture, and draws every frame with its scene.
#pragma once

#include <cstdint>

#include "allocator/host_control.h"
#include "allocator/host_requests.h"
#include "allocator/surface_list.h"
#include "platform/com_ptr.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "scene/colour_space.h"
#include "scene/plane_scene.h"
#include "scene/yuv_picture.h"
#include "scene/video_chain.h"

namespace vexturn::allocator {

struct AllocatorTestAccess;

// What a frame answers once the host's window is gone: the HRESULT of the window
// system's own error for it, ERROR_INVALID_WINDOW_HANDLE (1400).
inline constexpr HRESULT kWindowGone = static_cast<HRESULT>(0x80070578);

class CAllocator : public IVMRSurfaceAllocator9, private IVMRImagePresenter9, private IHostControl {
 public:
  // The object is complete whatever `result` says; a failed one is only released.
  CAllocator(HWND window, std::int32_t rotation, std::int32_t bottomMargin, HRESULT& result) noexcept;
  virtual ~CAllocator();
  CAllocator(const CAllocator&) = delete;
  CAllocator& operator=(const CAllocator&) = delete;

  // IUnknown, shared by both interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IVMRSurfaceAllocator9
  HRESULT STDMETHODCALLTYPE InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* allocInfo,
                                             DWORD* numBuffers) override;
  HRESULT STDMETHODCALLTYPE TerminateDevice(DWORD_PTR id) override;
  HRESULT STDMETHODCALLTYPE GetSurface(DWORD_PTR userId, DWORD surfaceIndex, DWORD surfaceFlags,
                                       IDirect3DSurface9** surface) override;
  // Either the renderer's notification interface or, for a value that is a
  // margin (0..kLargestMargin), a margin request from the host, recorded like
  // every other host request without waiting for a frame.
  HRESULT STDMETHODCALLTYPE AdviseNotify(IVMRSurfaceAllocatorNotify9* notifyOrMargin) override;

 private:
  friend struct AllocatorTestAccess;

  // IVMRImagePresenter9, reached only through QueryInterface.
  HRESULT STDMETHODCALLTYPE StartPresenting(DWORD_PTR userId) override;
  HRESULT STDMETHODCALLTYPE StopPresenting(DWORD_PTR userId) override;
  HRESULT STDMETHODCALLTYPE PresentImage(DWORD_PTR userId, VMR9PresentationInfo* presInfo) override;

  // IHostControl, the exports' own interface, reached only through QueryInterface.
  HRESULT STDMETHODCALLTYPE Repaint() override;
  HRESULT STDMETHODCALLTYPE Rotate(std::int32_t newRotation) override;
  HRESULT STDMETHODCALLTYPE SetLayout(const scene::Layout& layout) override;
  HRESULT STDMETHODCALLTYPE SetColourSpace(std::uint32_t matrix, std::uint32_t range) override;
  HRESULT STDMETHODCALLTYPE Capture(std::uint32_t what, BYTE** dib) override;

  // Replaces `device` with a new windowed device for the window; caller holds lock.
  HRESULT OpenDevice() noexcept;
  // Releases the copy texture and empties every surface entry; takes lock.
  void ReleaseSurfaces() noexcept;
  HRESULT AllocateSurfaces(VMR9AllocationInfo* allocInfo, DWORD* numBuffers) noexcept;
  HRESULT PrepareTextureExtent(VMR9AllocationInfo* allocInfo, const D3DCAPS9& caps) noexcept;
  // Where the device converts YUV frames itself (ConvertsYuvFrames), makes the
  // conversion's resources and has the renderer's helper make the surfaces for
  // it; false, with neither, where it does not or a step fails: the frames are
  // then allocated the device's way. Caller holds no lock.
  bool AllocateForConversion(const D3DCAPS9& caps, VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                             SIZE video) noexcept;
  // Whether the device offers all the conversion needs: pixel shader 2.0, dynamic
  // textures, and dynamic L8 textures that it can filter.
  bool ConvertsYuvFrames(const D3DCAPS9& caps) noexcept;
  // The copy texture, in the desktop's format, that frames the device converts are
  // drawn from.
  HRESULT MakeCopyTexture(UINT width, UINT height) noexcept;
  // Whether frames like `frame` (the first surface just allocated) can be blitted
  // onto the back buffer: asked of the device once per allocation, never per frame.
  bool CanBlitFrames(const D3DCAPS9& caps, const D3DSURFACE_DESC& frame) noexcept;
  // Makes the chain that Present scales pictures from, for frames of `video`'s
  // size; without it (a failure) frames are drawn onto the back buffer.
  void MakeVideoChain(SIZE video) noexcept;
  // The window's client rectangle; false when the window is gone. Any other
  // failed read leaves an empty rectangle, which the callers take as it is.
  bool ReadClientRect(RECT& client) const noexcept;
  bool AdapterMonitorChanged() noexcept;
  HRESULT RecreateDevice() noexcept;
  // Draws and presents a frame: `newFrame` for one the renderer presents, false
  // for a repaint of the last one.
  HRESULT RenderFrame(const VMR9PresentationInfo* info, bool newFrame) noexcept;
  // The aspect ratio a frame of `frameAspect` is laid out with for the window as it
  // is now (CompensateAspect); false when the window is gone.
  bool ShownAspect(SIZE frameAspect, SIZE& shown) const noexcept;
  // Where a frame was drawn: into `target`, or into the video chain with what its
  // Present stretches from and onto.
  struct FrameDrawn {
    bool intoVideoChain = false;
    RECT source{};
    RECT dest{};
  };
  // Draws a frame into `target` (render target 0 from then on) as the window shows
  // it, with the way the allocation chose: the library's own YUV conversion, a blit
  // of the upright picture (into `chainTarget` where Present scales it, when not
  // null), or the quad; a way that fails leaves the frame to the next. Does not
  // present. Caller holds lock.
  HRESULT DrawFrame(IDirect3DSurface9* frame, SIZE aspectRatio, bool newFrame, IDirect3DSurface9* target,
                    IDirect3DSurface9* chainTarget, FrameDrawn& drawn) noexcept;
  // The texture a frame is drawn from as the quad: its own texture for a texture's
  // level (held in `container`), else the copy texture, into which the device
  // converts it (a system-memory frame through a default-pool surface of its
  // format); both made on first need for frames the library converts itself.
  HRESULT TextureOf(IDirect3DSurface9* frame, platform::ComPtr<IDirect3DTexture9>& container,
                    IDirect3DTexture9*& texture) noexcept;
  // A capture's drawing into `target`, render target 0 from then on: the picture
  // as the last frame was shown, or that frame as decoded at `size`, the video's.
  HRESULT DrawPictureAgain(IDirect3DSurface9* target) noexcept;
  HRESULT DrawAsDecoded(IDirect3DSurface9* target, SIZE size) noexcept;
  // Reads `target` (`size` in `format`, a render target) into a packed DIB.
  HRESULT ReadBack(IDirect3DSurface9* target, SIZE size, D3DFORMAT format, BYTE** dib) noexcept;
  // The matrix and range YUV frames are converted with now: the host's, else what
  // the connection says, else the size's.
  scene::ColourSpace ColourSpaceNow() const noexcept;
  // What the host asked for, acted on by a frame: a margin request not yet taken
  // up goes into the scene, and `newDevice` says whether it needs a new device;
  // kWindowGone (the request kept) for a window that is gone. Caller holds lock.
  HRESULT TakeUpMargin(const HostRequestRecord& asked, bool& newDevice) noexcept;
  // A turn, a layout and a colour space not yet taken up, acted on by a frame or
  // a repaint: none needs a device. Caller holds lock.
  void TakeUpPictureRequests(const HostRequestRecord& asked) noexcept;
  // Keeps the frame just presented for repaints; caller holds lock.
  void RememberFrame(const VMR9PresentationInfo& info) noexcept;

  platform::CriticalSection lock;
  const HWND window;
  platform::AtomicCount refCount{1};
  // The rotation (always one that is drawn) and the bottom margin that the scene
  // was last given: LoadVexturn's, then those that frames took up (and, for the
  // margin, the host's latest when the surfaces are allocated).
  std::int32_t rotation;
  std::int32_t bottomMargin;
  // The window's client rectangle when the surfaces were last allocated or a
  // margin request was last taken up: a margin request that finds another one
  // needs a new device.
  RECT lastClientRect{};
  platform::ComPtr<IDirect3D9> direct3d;
  platform::ComPtr<IDirect3DDevice9> device;
  platform::ComPtr<IVMRSurfaceAllocatorNotify9> notify;
  SurfaceList surfaces;
  platform::ComPtr<IDirect3DSurface9> renderTarget;
  platform::ComPtr<IDirect3DTexture9> copyTexture;
  // Whether a scaled upright picture of RGB frames that covers the whole window
  // is left to Present, from `videoChain`. Off: Wine's Direct3D 9 stretches
  // linearly when it presents, and saves a fifth of such a frame's CPU that way,
  // but DXVK stretches by point sampling, the picture blocky and aliased (a mean
  // error of half a level a pixel against the bilinear picture, and up to 50), and
  // nothing a device answers tells the two apart (docs/performance.md, "Scaled by
  // Present").
  bool presentScales = false;
  // Made with the surfaces of RGB frames that can be blitted, where Present
  // scales pictures, and let go with them: what such a picture is presented from.
  scene::VideoChain videoChain;
  // Set once per allocation: whether the frames may be blitted onto the back
  // buffer while the picture is upright (they are drawn as the quad otherwise),
  // and whether also where it is scaled. A YUV frame is blitted only texel for
  // pixel: converted and scaled in one blit, Wine's Direct3D 9 draws dark fringes
  // along its colour edges (up to 157 levels off the picture scaled bilinearly),
  // where converted at its own size into the copy texture and drawn as the quad it
  // is right.
  bool framesBlittable = false;
  bool framesScaledByBlit = false;
  D3DFORMAT copyTextureFormat = D3DFMT_UNKNOWN;
  // Made with the surfaces where the device converts YUV frames itself (then in
  // system memory), and let go with them: the frames' planes, the conversion's
  // shader and its quad.
  scene::YuvPicture yuvPicture;
  // A default-pool surface of the frames' format, for a frame in system memory
  // that the conversion could not draw: the device converts it from there.
  platform::ComPtr<IDirect3DSurface9> stagingFrame;
  // The surface of the last frame presented, and its aspect ratio: what a repaint
  // draws. Let go with the surfaces, so it is never one of another device.
  platform::ComPtr<IDirect3DSurface9> lastFrame;
  SIZE lastAspectRatio{};
  scene::CPlaneScene scene;
  // The host's matrix and range for YUV frames as frames last took them up (a
  // scene::kMatrix* and a scene::kRange*; AUTO until the host chooses): what the
  // drawing converts with, AUTO resolved against the renderer's connection.
  std::uint32_t colourMatrix = scene::kMatrixAuto;
  std::uint32_t colourRange = scene::kRangeAuto;
  // What the renderer's connection says of the video's colours (AUTO where it
  // says nothing) and the video's native size: read with every allocation, what
  // the host's AUTO choices are made from.
  scene::ColourHints colourHints{};
  RECT deviceClientRect{};
  // The default adapter's monitor as handed to the renderer with the current
  // device; null while the platform could not say.
  HMONITOR deviceMonitor = nullptr;
  // Set while the renderer has not accepted the current device: a re-creation
  // that failed after its device was made, or a SetD3DDevice it refused. Frames
  // then retry the re-creation.
  bool recreationIncomplete = false;
  // The host's requests, recorded under a lock of their own: a frame holds `lock`
  // for its whole length, device re-creation included, and the host's window
  // thread must never wait for it. Frames and repaints read the record under
  // `lock`; `takenUp` holds the serials of the requests they have acted on, so
  // that a request that comes while a frame runs is left for the next one.
  HostRequests requests;
  RequestSerials takenUp;
  // Set for the whole of PresentImage: a repaint that the presenting thread
  // itself causes (a window message dispatched inside a device call) keeps out.
  bool framePresenting = false;
  // Set while a frame or a repaint draws: a capture that the drawing thread itself
  // causes keeps out of the half-drawn picture.
  bool frameDrawing = false;
};

}  // namespace vexturn::allocator
