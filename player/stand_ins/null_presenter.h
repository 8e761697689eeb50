// The null presenter: an allocator-presenter that makes the renderer's surfaces
// exactly as vexturn.dll does (a device of the same kind for the window, the
// renderer's AllocateSurfaceHelper, the same allocation flags) and answers every
// PresentImage at once without drawing. Playing through it costs what the
// renderer's own per-frame work costs, and no more: the ceiling for a presenter.
//
// Asked for a pool (--surface-pool), it measures what a presenter that reads every
// frame with the CPU gets from the renderer instead: every request (but render
// targets) is asked for as plain offscreen surfaces in that pool, and where the
// helper refuses a pool other than the default one, in the default pool again.
// Each made surface is cleared to zero before the renderer gets it; every presented
// frame of a YUV format is locked read-only, held against the test pattern's
// samples (probe/frame_samples.h) and cleared again, so that a frame holds the
// pattern only where the renderer wrote it after the one before (the scripted
// renderer writes its buffers once, the system's renderer every frame). It prints,
// for the end-to-end checker:
//   surface_pool format=F flags=0x.. pool_asked=P hr=0x.. made=N pool=P size=WxH clear_hr=0x..
//     one helper call: the pool asked for, the helper's answer and count, the pool
//     the surfaces really have (GetDesc; "mixed" where they differ, "-" when none
//     was made), their size, and the first failing clear's answer (0 for none);
//   surface_frames format=F pool=P presented=N read=N lock_hr=0x.. clear_hr=0x.. pattern=N zero=N worst=D
//     the frames presented from one allocation of a YUV format, when it is let go:
//     how many were locked, the first failing lock's and clear's answers (0 for
//     none), how many held the pattern (every sample within kPatternTolerance), how
//     many were all zero where sampled, and the largest sample difference from the
//     pattern of those that were not (-1: none).
#pragma once

#include "common/windows_headers.h"

#include <atomic>
#include <optional>
#include <vector>

#include "common/com_ref.h"
#include "graph/test_pattern.h"
#include "probe/frame_samples.h"
#include "stand_ins/presenter_object.h"

namespace play {

// How far a sample of a presented frame may lie from the pattern's and still be it:
// a lossy decoder's flat colours come within a few levels of the source's.
constexpr int kPatternTolerance = 8;

class NullPresenter final : public PresenterObject {
 public:
  // One reference in `presenter`, also on failure (the object is then only released).
  // `pool`: the pool its surfaces are asked for in, and their frames read; none: as
  // vexturn.dll asks, nothing read.
  static HRESULT Create(HWND window, std::optional<D3DPOOL> pool, NullPresenter** presenter);
  // A new null presenter for `window` attached to `renderer` as LoadVexturn attaches
  // vexturn.dll; on success one reference in `allocator`.
  static HRESULT Attach(HWND window, IVMRSurfaceAllocatorNotify9* renderer, std::optional<D3DPOOL> pool,
                        IVMRSurfaceAllocator9** allocator);

  // IVMRSurfaceAllocator9
  HRESULT STDMETHODCALLTYPE InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* allocInfo,
                                             DWORD* numBuffers) override;
  HRESULT STDMETHODCALLTYPE TerminateDevice(DWORD_PTR id) override;
  HRESULT STDMETHODCALLTYPE GetSurface(DWORD_PTR userId, DWORD surfaceIndex, DWORD surfaceFlags,
                                       IDirect3DSurface9** surface) override;
  HRESULT STDMETHODCALLTYPE AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) override;

  // IVMRImagePresenter9
  HRESULT STDMETHODCALLTYPE StartPresenting(DWORD_PTR userId) override;
  HRESULT STDMETHODCALLTYPE StopPresenting(DWORD_PTR userId) override;
  HRESULT STDMETHODCALLTYPE PresentImage(DWORD_PTR userId, VMR9PresentationInfo* presInfo) override;

 private:
  // The frames presented from one allocation, read with the CPU (a pool asked for).
  struct FrameRecord {
    bool open = false;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    PixelLayout layout = PixelLayout::Yv12;
    const char* pool = "-";
    int width = 0, height = 0;  // the video's own size
    QuadrantSamples expected{};
    long presented = 0, read = 0, pattern = 0, zero = 0;
    int worst = -1;
    HRESULT lockHr = S_OK, clearHr = S_OK;
  };

  NullPresenter(HWND window, std::optional<D3DPOOL> pool);
  ~NullPresenter() override;
  HRESULT OpenDevice();
  void ReleaseSurfaces();
  HRESULT AllocateInPool(D3DPOOL pool, VMR9AllocationInfo* allocInfo, DWORD* numBuffers);
  HRESULT AskHelperInPool(D3DPOOL pool, VMR9AllocationInfo* allocInfo, DWORD* numBuffers);
  void ReadFrame(IDirect3DSurface9* surface);
  void PrintFrames();

  const HWND window_;
  const std::optional<D3DPOOL> pool_;
  CRITICAL_SECTION lock_;  // the surfaces, the frame record and the notification interface
  ComRef<IDirect3D9> direct3d_;
  ComRef<IDirect3DDevice9> device_;
  ComRef<IVMRSurfaceAllocatorNotify9> notify_;
  // Owned references, one per entry; the helper fills consecutive entries.
  std::vector<IDirect3DSurface9*> surfaces_;
  FrameRecord frames_;
};

}  // namespace play
