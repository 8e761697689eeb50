// The player's stand-in for the video renderer: it implements
// IVMRSurfaceAllocatorNotify9 on the real Direct3D 9 device that the presenter
// hands it and drives the presenter from the host's thread in the order of the
// renderer contract, in full: AdviseSurfaceAllocator, SetD3DDevice,
// InitializeDevice, GetSurface for every buffer, StartPresenting, one PresentImage
// a frame from each buffer in turn, StopPresenting, TerminateDevice; and after a
// ChangeD3DDevice it allocates all the buffers again through InitializeDevice
// before the next frame.
//
// It asks as the system's renderer does: without its mixer, for the decoder's
// format (RGB32 as textures, the others as offscreen surfaces); in mixing mode,
// for render-target textures in the display's format. It fills every buffer with
// the test pattern in that format itself (render targets with ColorFill, as a
// mixer draws into them) and, with more than one buffer, marks each buffer on its
// top edge. Its AllocateSurfaceHelper makes the surfaces on the real device, in
// the pool the presenter's request names (render targets in the default pool),
// writes back the count it made, and can refuse texture surfaces of a
// four-character-code format or render targets.
//
// Standard output gets one line for the platform's answers about the format, one
// for every helper call and one for every allocation, for the end-to-end checker:
//   platform format=F display=F texture=0|1 offscreen=0|1 conversion=0|1 helper_refuses=0|1
//   probe format=F red=R,G,B ... (a YUV format: probe/platform_probe.h)
//   helper flags=0x.. asked=N made=N hr=0x.. size=WxH pool=P made_pool=P
//   allocation flags=0x.. asked=N made=N hr=0x..
#pragma once

#include "common/windows_headers.h"

#include <atomic>
#include <vector>

#include "common/com_ref.h"
#include "graph/video_formats.h"

namespace play {

struct ScriptedSettings {
  int width = 640;
  int height = 480;
  VideoFormat format = VideoFormat::Rgb32;  // without the mixer
  bool mixing = false;
  bool refuseRenderTargets = false;
  SIZE aspect{640, 480};  // szAspectRatio of every frame
  DWORD buffers = 1;
  DWORD minBuffers = 1;
};

class ScriptedRenderer final : public IVMRSurfaceAllocatorNotify9 {
 public:
  static ScriptedRenderer* Create(const ScriptedSettings& settings);  // one reference

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IVMRSurfaceAllocatorNotify9
  HRESULT STDMETHODCALLTYPE AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) override;
  HRESULT STDMETHODCALLTYPE SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
  HRESULT STDMETHODCALLTYPE ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
  HRESULT STDMETHODCALLTYPE AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                  IDirect3DSurface9** surface) override;
  HRESULT STDMETHODCALLTYPE NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

  // Playback, on the host's thread.
  HRESULT Begin();                    // InitializeDevice, GetSurface and fill each buffer, StartPresenting
  HRESULT PresentFrame(int index, double fps);  // one PresentImage; allocates again after a device change
  void End();                         // StopPresenting, TerminateDevice
  void Detach();                      // lets go of the presenter (the renderer's teardown)

 private:
  explicit ScriptedRenderer(const ScriptedSettings& settings)
      : settings_(settings), format_(FormatInfo(settings.format)) {}
  ~ScriptedRenderer() = default;
  HRESULT Allocate();
  HRESULT FetchAndFill(DWORD count, DWORD flags);
  HRESULT FillSurface(IDirect3DSurface9* surface, DWORD flags, int marker);
  HRESULT CreateOneSurface(const VMR9AllocationInfo& info, IDirect3DSurface9** surface);
  void ReportPlatformAnswers(D3DFORMAT format, DWORD textureUsage);

  std::atomic<long> refs_{1};
  const ScriptedSettings settings_;
  const VideoFormatInfo& format_;
  DWORD_PTR userId_ = 0;
  ComRef<IVMRSurfaceAllocator9> allocator_;
  ComRef<IVMRImagePresenter9> presenter_;
  ComRef<IDirect3DDevice9> device_;
  std::vector<ComRef<IDirect3DSurface9>> buffers_;
  bool deviceChanged_ = false;
  bool presenting_ = false;
};

}  // namespace play
