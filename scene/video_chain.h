// VideoChain: an additional swap chain of the video's own size on the device's
// window, for pictures that Present scales. A scaled upright picture that covers
// the whole window is copied into it texel for texel and presented with a source
// and a destination rectangle: Present's stretch then takes the place of a
// filtered blit of the whole window, and costs less on both implementations
// measured. The allocator makes one only where it is asked to leave scaling to
// Present, which the library does not do: DXVK's Present stretches by point
// sampling (docs/performance.md, "Scaled by Present").
#pragma once

#include "platform/com_ptr.h"
#include "platform/platform.h"

namespace vexturn::scene {

class VideoChain {
 public:
  VideoChain() noexcept = default;
  VideoChain(const VideoChain&) = delete;
  VideoChain& operator=(const VideoChain&) = delete;

  // Makes the chain on `device` for `window`: windowed, one back buffer of
  // `video`'s size in `format`, copied on Present (the only swap effect that takes
  // rectangles). Whatever was held goes first; a failure leaves none.
  HRESULT Create(IDirect3DDevice9* device, HWND window, SIZE video, D3DFORMAT format) noexcept;

  // Whether there is a chain to draw into; false: the picture goes the device's way.
  bool Available() const noexcept { return static_cast<bool>(backBuffer_); }
  IDirect3DSurface9* BackBuffer() const noexcept { return backBuffer_.Get(); }

  // Presents `source` of the back buffer stretched over `dest` of the window's
  // client area.
  HRESULT Present(const RECT& source, const RECT& dest) const noexcept;

  // Lets go of the chain with the surfaces of its allocation, before their device goes.
  void Release() noexcept {
    backBuffer_.Reset();
    chain_.Reset();
  }

 private:
  platform::ComPtr<IDirect3DSwapChain9> chain_;
  platform::ComPtr<IDirect3DSurface9> backBuffer_;
};

}  // namespace vexturn::scene
