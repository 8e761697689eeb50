// Lets a test reach the allocator's private state and operations. CAllocator
// names this struct its friend.
#pragma once

#include <cstdint>
#include <thread>

#include "allocator/allocator.h"

namespace vexturn::allocator {

struct AllocatorTestAccess {
  // The object behind the pointer that LoadVexturn hands out.
  static CAllocator& Of(IVMRSurfaceAllocator9* allocator) { return *static_cast<CAllocator*>(allocator); }

  // The presenter interface, which outside code reaches only through QueryInterface.
  static IVMRImagePresenter9* presenter(CAllocator& a) { return &a; }
  static HWND window(CAllocator& a) { return a.window; }
  static std::int32_t rotation(CAllocator& a) { return a.rotation; }
  // The margin the scene was last given: LoadVexturn's, then the host's latest when
  // the surfaces are allocated or a frame takes a request up.
  static std::int32_t bottomMargin(CAllocator& a) { return a.bottomMargin; }
  static RECT& lastClientRect(CAllocator& a) { return a.lastClientRect; }
  static RECT& deviceClientRect(CAllocator& a) { return a.deviceClientRect; }
  static platform::ComPtr<IDirect3D9>& direct3d(CAllocator& a) { return a.direct3d; }
  static platform::ComPtr<IDirect3DDevice9>& device(CAllocator& a) { return a.device; }
  static platform::ComPtr<IVMRSurfaceAllocatorNotify9>& notify(CAllocator& a) { return a.notify; }
  static platform::ComPtr<IDirect3DSurface9>& renderTarget(CAllocator& a) { return a.renderTarget; }
  static platform::ComPtr<IDirect3DTexture9>& copyTexture(CAllocator& a) { return a.copyTexture; }
  static scene::YuvPicture& yuvPicture(CAllocator& a) { return a.yuvPicture; }
  static platform::ComPtr<IDirect3DSurface9>& stagingFrame(CAllocator& a) { return a.stagingFrame; }
  static scene::VideoChain& videoChain(CAllocator& a) { return a.videoChain; }
  // Whether the next allocation leaves scaled upright pictures to Present.
  static bool& presentScales(CAllocator& a) { return a.presentScales; }
  static SurfaceList& surfaces(CAllocator& a) { return a.surfaces; }
  static scene::CPlaneScene& scene(CAllocator& a) { return a.scene; }
  static const scene::ColourHints& colourHints(CAllocator& a) { return a.colourHints; }
  static bool& recreationIncomplete(CAllocator& a) { return a.recreationIncomplete; }
  static platform::ComPtr<IDirect3DSurface9>& lastFrame(CAllocator& a) { return a.lastFrame; }
  // The host's record as it stands, and whether each kind of request in it is
  // still waiting for a frame (or a repaint) to take it up.
  static HostRequestRecord requested(CAllocator& a) { return a.requests.Read(); }
  static bool marginPending(CAllocator& a) { return a.requests.Read().marginSerial != a.takenUp.margin; }
  static bool rotationPending(CAllocator& a) { return a.requests.Read().rotationSerial != a.takenUp.rotation; }
  static bool layoutPending(CAllocator& a) { return a.requests.Read().layoutSerial != a.takenUp.layout; }
  static bool colourSpacePending(CAllocator& a) {
    return a.requests.Read().colourSpaceSerial != a.takenUp.colourSpace;
  }
  // The matrix and range the drawing converts YUV frames with, as frames took them up.
  static std::uint32_t colourMatrix(CAllocator& a) { return a.colourMatrix; }
  static std::uint32_t colourRange(CAllocator& a) { return a.colourRange; }
  static RequestSerials takenUp(CAllocator& a) { return a.takenUp; }
  static platform::CriticalSection& lock(CAllocator& a) { return a.lock; }

  // The caller holds the lock, as every caller of OpenDevice does.
  static HRESULT OpenDevice(CAllocator& a) { return a.OpenDevice(); }
  static void ReleaseSurfaces(CAllocator& a) { a.ReleaseSurfaces(); }
  static HRESULT RenderFrame(CAllocator& a, const VMR9PresentationInfo* info, bool newFrame = true) {
    return a.RenderFrame(info, newFrame);
  }
  static HRESULT RecreateDevice(CAllocator& a) { return a.RecreateDevice(); }
  static bool AdapterMonitorChanged(CAllocator& a) { return a.AdapterMonitorChanged(); }

  // True when no thread holds the lock. Asked from another thread, because the
  // lock is re-entrant and would always let its holder in again.
  static bool LockIsFree(CAllocator& a) {
    bool free = false;
    std::thread probe([&a, &free] {
      free = a.lock.TryEnter();
      if (free) a.lock.Leave();
    });
    probe.join();
    return free;
  }
};

}  // namespace vexturn::allocator
