// A surface locked for reading for as long as a SurfaceReadLock lives: the
// renderer's frame whose planes are copied, or the system-memory copy of a
// capture that is packed into the host's DIB.
#pragma once

#include "platform/platform.h"

namespace vexturn::scene {

class SurfaceReadLock {
 public:
  explicit SurfaceReadLock(IDirect3DSurface9* surface) noexcept : surface_(surface) {
    result_ = surface_->LockRect(&locked_, nullptr, D3DLOCK_READONLY);
  }
  ~SurfaceReadLock() {
    if (SUCCEEDED(result_)) surface_->UnlockRect();
  }
  SurfaceReadLock(const SurfaceReadLock&) = delete;
  SurfaceReadLock& operator=(const SurfaceReadLock&) = delete;

  // LockRect's answer: the memory below is the surface's only when it succeeded.
  HRESULT Result() const noexcept { return result_; }
  const BYTE* Bits() const noexcept { return static_cast<const BYTE*>(locked_.pBits); }
  INT Pitch() const noexcept { return locked_.Pitch; }

 private:
  IDirect3DSurface9* surface_;
  D3DLOCKED_RECT locked_{};
  HRESULT result_ = E_FAIL;
};

}  // namespace vexturn::scene
