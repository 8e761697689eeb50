// The null presenter: an allocator-presenter that makes the renderer's surfaces
// exactly as vexturn.dll does (a device of the same kind for the window, the
// renderer's AllocateSurfaceHelper, the same allocation flags) and answers every
// PresentImage at once without drawing. Playing through it costs what the
// renderer's own per-frame work costs, and no more: the ceiling for a presenter.
#pragma once

#include "common/windows_headers.h"

#include <atomic>
#include <vector>

#include "common/com_ref.h"
#include "stand_ins/presenter_object.h"

namespace play {

class NullPresenter final : public PresenterObject {
 public:
  // One reference in `presenter`, also on failure (the object is then only released).
  static HRESULT Create(HWND window, NullPresenter** presenter);
  // A new null presenter for `window` attached to `renderer` as LoadVexturn attaches
  // vexturn.dll; on success one reference in `allocator`.
  static HRESULT Attach(HWND window, IVMRSurfaceAllocatorNotify9* renderer, IVMRSurfaceAllocator9** allocator);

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
  explicit NullPresenter(HWND window);
  ~NullPresenter() override;
  HRESULT OpenDevice();
  void ReleaseSurfaces();

  const HWND window_;
  CRITICAL_SECTION lock_;  // the surfaces and the notification interface
  ComRef<IDirect3D9> direct3d_;
  ComRef<IDirect3DDevice9> device_;
  ComRef<IVMRSurfaceAllocatorNotify9> notify_;
  // Owned references, one per entry; the helper fills consecutive entries.
  std::vector<IDirect3DSurface9*> surfaces_;
};

}  // namespace play
