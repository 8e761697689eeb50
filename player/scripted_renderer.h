// The player's stand-in for the video renderer: it implements
// IVMRSurfaceAllocatorNotify9 on the real Direct3D 9 device that the presenter
// hands it and drives the presenter from the host's thread in the order of the
// renderer contract, in full: AdviseSurfaceAllocator, SetD3DDevice,
// InitializeDevice, GetSurface, StartPresenting, one PresentImage a frame,
// StopPresenting, TerminateDevice; and after a ChangeD3DDevice it allocates the
// surfaces again through InitializeDevice before the next frame.
//
// It fills its surfaces with the test pattern itself (RGB32 or YUY2) and can refuse
// texture surfaces for a four-character-code format, so that the presenter's copy
// texture path runs on the real device.
#pragma once

#include "windows_headers.h"


#include <atomic>

#include "com_ref.h"

namespace play {

struct ScriptedSettings {
  int width = 640;
  int height = 480;
  D3DFORMAT format = D3DFMT_X8R8G8B8;
  bool refuseFourccTextures = true;
  SIZE aspect{640, 480};  // szAspectRatio of every frame
  DWORD buffers = 1;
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
  HRESULT Begin();                    // InitializeDevice, GetSurface, fill, StartPresenting
  HRESULT PresentFrame(int index, double fps);  // one PresentImage; allocates again after a device change
  void End();                         // StopPresenting, TerminateDevice
  void Detach();                      // lets go of the presenter (the renderer's teardown)
  bool DeviceChangedLastFrame() const { return changedInFrame_; }

 private:
  explicit ScriptedRenderer(const ScriptedSettings& settings) : settings_(settings) {}
  ~ScriptedRenderer() = default;
  HRESULT Allocate();
  HRESULT FillSurface(IDirect3DSurface9* surface);
  HRESULT CreateOneSurface(const VMR9AllocationInfo& info, IDirect3DSurface9** surface);

  std::atomic<long> refs_{1};
  const ScriptedSettings settings_;
  DWORD_PTR userId_ = 0;
  ComRef<IVMRSurfaceAllocator9> allocator_;
  ComRef<IVMRImagePresenter9> presenter_;
  ComRef<IDirect3DDevice9> device_;
  ComRef<IDirect3DSurface9> surface_;
  bool deviceChanged_ = false;
  bool changedInFrame_ = false;
  bool presenting_ = false;
};

}  // namespace play
