// A scripted renderer over the fake platform: it drives the allocator in the
// order a VMR-9 renderer keeps (attach, allocate, fetch every surface, present,
// stop, terminate), holds the surfaces it fetched as a renderer does, and
// allocates again after the allocator hands it a new device. Each step answers
// the HRESULT that the allocator (or the export) gave, so a caller can check it.
// No test framework inside: failure-injection runs and fuzzers use it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/platform.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_renderer.h"
#include "tests/fakes/surface_memory.h"

struct VexturnLayout;

namespace vexturn::fakes {

// One call the session made into the allocator or an export, with the range of
// failable platform calls it made: calls failableBefore+1 .. failableAfter.
struct SessionCall {
  const char* name;  // "LoadVexturn", "InitializeDevice", "PresentImage", ...
  int failableBefore;
  int failableAfter;
  HRESULT result;
};

// The renderer's record for a video of this size and format; no flags unless given.
VMR9AllocationInfo AllocationInfo(DWORD width, DWORD height, D3DFORMAT format = D3DFMT_X8R8G8B8, DWORD flags = 0);

// A frame's sample at (x, y) of one plane, in that plane's own coordinates.
using FrameSampler = std::function<BYTE(FramePlane plane, UINT x, UINT y)>;
// A pattern in which neighbouring samples and the three planes all differ, so
// that a copy that swaps planes, drops a row or misses an offset shows.
BYTE TestPatternSample(FramePlane plane, UINT x, UINT y);
// Writes every sample of a fake surface's frame as the renderer does: through
// LockRect (no flags) and UnlockRect. An RGB or L8 surface takes kY for each of
// its bytes (x counting bytes). Answers the lock's or the unlock's failure.
HRESULT WriteFrame(IDirect3DSurface9* surface, const FrameSampler& sample = TestPatternSample);

class RendererSession {
 public:
  // The user identifier the session passes on every call; the allocator ignores it.
  static constexpr DWORD_PTR kUserId = 0x5E55;

  // Makes the fake renderer; its creation reference is the session's until Teardown.
  RendererSession(FakePlatform& platform, HWND window);
  // Runs Teardown if the caller has not.
  ~RendererSession();
  RendererSession(const RendererSession&) = delete;
  RendererSession& operator=(const RendererSession&) = delete;

  // --- the host ---------------------------------------------------------------
  // LoadVexturn with the window and the renderer; the host keeps the allocator.
  HRESULT Attach(std::int32_t rotation, std::int32_t bottomMargin);
  HRESULT Resize(std::int32_t bottomMargin);  // VexturnResize
  HRESULT Repaint();                          // VexturnRepaint
  HRESULT Rotate(std::int32_t rotation);      // VexturnRotate
  HRESULT SetLayout(const VexturnLayout& layout);  // VexturnSetLayout
  HRESULT SetColorSpace(std::uint32_t matrix, std::uint32_t range);  // VexturnSetColorSpace
  HRESULT Capture(std::uint32_t what, BYTE** dib);                     // VexturnCapture
  // References the host takes and drops on top of the one LoadVexturn gave it.
  // Safe to call from another thread while the renderer side runs.
  ULONG HostAddRef();
  ULONG HostRelease();

  // --- the renderer -------------------------------------------------------------
  // InitializeDevice with a copy of `info` and `count`, then GetSurface for every
  // index. Surfaces held from before are released first. The request is kept for
  // the re-allocation after ChangeD3DDevice.
  HRESULT Allocate(const VMR9AllocationInfo& info, DWORD count);
  HRESULT StartPresenting();
  // One PresentImage of the next surface in turn. After a ChangeD3DDevice the
  // surfaces are dropped at once and allocated again before the next frame, as
  // they are after a failed allocation; a failed re-allocation is answered
  // instead of presenting.
  HRESULT PresentFrame(SIZE aspectRatio);
  // `frames` frames; answers the first failure, or the last result.
  HRESULT PresentFrames(int frames, SIZE aspectRatio);
  HRESULT StopPresenting();
  // Releases the surfaces held, then TerminateDevice.
  HRESULT Terminate();

  // The host's remaining references, then the renderer lets go of the allocator
  // and the device and drops its own creation reference. Idempotent.
  void Teardown();

  // Told of every call into the allocator or the exports once it has returned, so
  // that a failure-injection run can tell which call met the failure. Set it
  // only where the session runs on one thread.
  std::function<void(const SessionCall&)> onCall;
  // When set, PresentFrame first writes these samples into the surface it hands
  // over (WriteFrame), as the renderer writes each decoded frame.
  FrameSampler frameSamples;

  // --- what it holds and saw ----------------------------------------------------
  FakeRenderer& Renderer() const { return *renderer_; }
  IVMRSurfaceAllocator9* Allocator() const { return allocator_; }
  IVMRImagePresenter9* Presenter() const { return presenter_.Get(); }
  // The record as InitializeDevice left it at the last allocation.
  const VMR9AllocationInfo& AllocatedRecord() const { return allocated_; }
  const std::vector<platform::ComPtr<IDirect3DSurface9>>& Surfaces() const { return surfaces_; }
  int Allocations() const { return allocations_; }
  int FramesPresented() const { return framesPresented_; }
  bool ReallocationPending() const { return reallocationPending_; }

 private:
  // Makes one call into the allocator or an export and tells onCall of it.
  template <class Call>
  HRESULT Observed(const char* name, Call&& call);
  // True once when the renderer was told of a new device since the last look.
  bool DeviceChanged();
  void DropSurfaces();
  // The host's pointer while it holds a reference; null once it let go.
  IVMRSurfaceAllocator9* HostPointer() const;

  HWND window_;
  FakeRenderer* renderer_;
  bool rendererHeld_ = true;
  IVMRSurfaceAllocator9* allocator_ = nullptr;  // the host's pointer
  std::atomic<int> hostReferences_{0};
  platform::ComPtr<IVMRImagePresenter9> presenter_;  // the renderer's presenter reference
  std::vector<platform::ComPtr<IDirect3DSurface9>> surfaces_;
  VMR9AllocationInfo request_{};
  DWORD requestCount_ = 0;
  VMR9AllocationInfo allocated_{};
  int changesSeen_ = 0;
  bool reallocationPending_ = false;
  std::size_t nextSurface_ = 0;
  int allocations_ = 0;
  int framesPresented_ = 0;
};

}  // namespace vexturn::fakes
