// Frame rendering: one frame from the renderer drawn by the scene and presented.
#include "allocator/allocator.h"
#include "allocator/aspect_compensation.h"

namespace vexturn::allocator {

using platform::ComPtr;
using platform::LockHolder;

namespace {

SIZE SizeOf(const RECT& rect) { return SIZE{rect.right - rect.left, rect.bottom - rect.top}; }

}  // namespace

HRESULT CAllocator::RenderFrame(const VMR9PresentationInfo* info) noexcept {
  if (info == nullptr || info->lpSurf == nullptr) return E_POINTER;
  const LockHolder hold(lock);

  // Nothing is drawn for a window that is gone, and its device is not touched.
  RECT client{};
  if (!ReadClientRect(client)) return kWindowGone;
  const SIZE aspectRatio = CompensateAspect(info->szAspectRatio, rotation, SizeOf(deviceClientRect), SizeOf(client));

  device->SetRenderTarget(0, renderTarget.Get());
  // The upright picture is blitted where the device can (a YUV frame only at its
  // own size); a frame that is not blitted, or whose blit is refused, is drawn as
  // the quad: never lost.
  if (HRESULT presented = S_OK; framesBlittable && scene.DrawsUpright() &&
                                PresentUpright(info->lpSurf, aspectRatio, presented)) {
    return presented;
  }
  const HRESULT drawn = copyTexture ? RenderFromCopyTexture(info->lpSurf, aspectRatio)
                                    : RenderFromContainer(info->lpSurf, aspectRatio);
  if (FAILED(drawn)) return drawn;
  return device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Formats that cannot be textures are converted into the copy texture first.
HRESULT CAllocator::RenderFromCopyTexture(IDirect3DSurface9* frame, SIZE aspectRatio) noexcept {
  ComPtr<IDirect3DSurface9> level;
  if (const HRESULT hr = copyTexture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  if (const HRESULT hr = device->StretchRect(frame, nullptr, level.Get(), nullptr, D3DTEXF_NONE); FAILED(hr)) {
    return hr;
  }
  return scene.Render(device.Get(), copyTexture.Get(), aspectRatio);
}

// Straight from the renderer's surface (a texture's level or, on the copy-texture
// path, its offscreen surface, converted by the blit): scaled over the whole
// window, into the video chain for its Present to stretch; otherwise onto the
// back buffer.
bool CAllocator::PresentUpright(IDirect3DSurface9* frame, SIZE aspectRatio, HRESULT& presented) noexcept {
  scene::UprightDrawing drawing{};
  if (FAILED(scene.RenderUpright(device.Get(), frame, renderTarget.Get(), videoChain.BackBuffer(), aspectRatio,
                                 framesScaledByBlit, drawing))) {
    return false;
  }
  presented = drawing.intoVideoTarget ? videoChain.Present(drawing.source, drawing.dest)
                                      : device->Present(nullptr, nullptr, nullptr, nullptr);
  return true;
}

HRESULT CAllocator::RenderFromContainer(IDirect3DSurface9* frame, SIZE aspectRatio) noexcept {
  ComPtr<IDirect3DTexture9> texture;
  if (const HRESULT hr =
          frame->GetContainer(platform::kIidDirect3DTexture9, reinterpret_cast<void**>(texture.ReleaseAndGetAddressOf()));
      FAILED(hr)) {
    return hr;
  }
  return scene.Render(device.Get(), texture.Get(), aspectRatio);
}

}  // namespace vexturn::allocator
