// The COM identity of the player's own allocator-presenters: one count for both
// interfaces, with the surface allocator interface as the object's IUnknown.
#pragma once

#include "common/windows_headers.h"

#include <atomic>

namespace play {

class PresenterObject : public IVMRSurfaceAllocator9, public IVMRImagePresenter9 {
 public:
  PresenterObject(const PresenterObject&) = delete;
  PresenterObject& operator=(const PresenterObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 protected:
  PresenterObject() = default;
  virtual ~PresenterObject() = default;

 private:
  std::atomic<long> refs_{1};
};

}  // namespace play
