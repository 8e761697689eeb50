// Frame rendering: one frame from the renderer drawn by the scene and presented.
#include "allocator/allocator.h"
#include "allocator/aspect_compensation.h"

namespace vexturn::allocator {

using platform::ComPtr;
using platform::LockHolder;

namespace {

SIZE SizeOf(const RECT& rect) { return SIZE{rect.right - rect.left, rect.bottom - rect.top}; }

}  // namespace

HRESULT CAllocator::RenderFrame(const VMR9PresentationInfo* info, bool newFrame) noexcept {
  if (info == nullptr || info->lpSurf == nullptr) return E_POINTER;
  const LockHolder hold(lock);

  // Nothing is drawn for a window that is gone, and its device is not touched.
  RECT client{};
  if (!ReadClientRect(client)) return kWindowGone;
  const SIZE aspectRatio = CompensateAspect(info->szAspectRatio, rotation, SizeOf(deviceClientRect), SizeOf(client));

  device->SetRenderTarget(0, renderTarget.Get());
  // YUV frames are converted by the library wherever the device lets it: at every
  // rotation in one pass, in the colours the video was made in.
  if (yuvPicture.Available()) return RenderConverted(info->lpSurf, aspectRatio, newFrame);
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

HRESULT CAllocator::RenderConverted(IDirect3DSurface9* frame, SIZE aspectRatio, bool newFrame) noexcept {
  // A repaint draws the planes of the last frame again where they hold it.
  const bool planesReady = newFrame ? SUCCEEDED(yuvPicture.Upload(frame)) : yuvPicture.Filled();
  if (planesReady) {
    const scene::ColourSpace space = scene::ChooseColourSpace(colourMatrix, colourRange, colourHints);
    if (SUCCEEDED(scene.RenderYuv(device.Get(), yuvPicture, space, aspectRatio))) {
      return device->Present(nullptr, nullptr, nullptr, nullptr);
    }
  }
  // Never a black picture for good: the device's own conversion draws the frame.
  return RenderByDeviceConversion(frame, aspectRatio);
}

HRESULT CAllocator::RenderByDeviceConversion(IDirect3DSurface9* frame, SIZE aspectRatio) noexcept {
  D3DSURFACE_DESC description{};
  if (const HRESULT hr = frame->GetDesc(&description); FAILED(hr)) return hr;
  IDirect3DSurface9* source = frame;
  if (description.Pool != D3DPOOL_DEFAULT) {
    // StretchRect reads only the default pool.
    if (!stagingFrame) {
      if (const HRESULT hr =
              device->CreateOffscreenPlainSurface(description.Width, description.Height, description.Format,
                                                  D3DPOOL_DEFAULT, stagingFrame.ReleaseAndGetAddressOf(), nullptr);
          FAILED(hr)) {
        stagingFrame.Reset();
        return hr;
      }
    }
    if (const HRESULT hr = device->UpdateSurface(frame, nullptr, stagingFrame.Get(), nullptr); FAILED(hr)) return hr;
    source = stagingFrame.Get();
  }
  if (!copyTexture) {
    if (const HRESULT hr = MakeCopyTexture(description.Width, description.Height); FAILED(hr)) return hr;
  }
  if (const HRESULT hr = RenderFromCopyTexture(source, aspectRatio); FAILED(hr)) return hr;
  return device->Present(nullptr, nullptr, nullptr, nullptr);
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
