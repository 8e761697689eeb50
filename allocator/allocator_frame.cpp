// Frame rendering: one frame from the renderer drawn by the scene and presented.
#include "allocator/allocator.h"
#include "allocator/aspect_compensation.h"
#include "allocator/scoped_flag.h"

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
  SIZE aspectRatio{};
  if (!ShownAspect(info->szAspectRatio, aspectRatio)) return kWindowGone;
  const ScopedFlag drawing(frameDrawing);
  FrameDrawn drawn{};
  if (const HRESULT hr = DrawFrame(info->lpSurf, aspectRatio, newFrame, renderTarget.Get(), videoChain.BackBuffer(), drawn);
      FAILED(hr)) {
    return hr;
  }
  return drawn.intoVideoChain ? videoChain.Present(drawn.source, drawn.dest)
                              : device->Present(nullptr, nullptr, nullptr, nullptr);
}

bool CAllocator::ShownAspect(SIZE frameAspect, SIZE& shown) const noexcept {
  RECT client{};
  if (!ReadClientRect(client)) return false;
  shown = CompensateAspect(frameAspect, rotation, SizeOf(deviceClientRect), SizeOf(client));
  return true;
}

HRESULT CAllocator::DrawFrame(IDirect3DSurface9* frame, SIZE aspectRatio, bool newFrame, IDirect3DSurface9* target,
                              IDirect3DSurface9* chainTarget, FrameDrawn& drawn) noexcept {
  drawn = FrameDrawn{};
  device->SetRenderTarget(0, target);
  // YUV frames are converted by the library wherever the device lets it: at every
  // rotation in one pass, in the colours the video was made in. A repaint draws
  // the planes of the last frame again where they hold it. Where a step fails the
  // device's own conversion draws the frame below: never a black picture for good.
  if (yuvPicture.Available()) {
    const bool planesReady = newFrame ? SUCCEEDED(yuvPicture.Upload(frame)) : yuvPicture.Filled();
    if (planesReady && SUCCEEDED(scene.RenderYuv(device.Get(), yuvPicture, ColourSpaceNow(), aspectRatio))) {
      return S_OK;
    }
  } else if (framesBlittable && scene.DrawsUpright()) {
    // The upright picture is blitted where the device can (a YUV frame only at its
    // own size): scaled over the whole window, into the video chain for its Present
    // to stretch; otherwise onto the target. A frame that is not blitted, or whose
    // blit is refused, is drawn as the quad: never lost.
    scene::UprightDrawing upright{};
    if (SUCCEEDED(scene.RenderUpright(device.Get(), frame, target, chainTarget, aspectRatio, framesScaledByBlit,
                                      upright))) {
      drawn = FrameDrawn{upright.intoVideoTarget, upright.source, upright.dest};
      return S_OK;
    }
  }
  ComPtr<IDirect3DTexture9> container;
  IDirect3DTexture9* texture = nullptr;
  if (const HRESULT hr = TextureOf(frame, container, texture); FAILED(hr)) return hr;
  return scene.Render(device.Get(), texture, aspectRatio);
}

scene::ColourSpace CAllocator::ColourSpaceNow() const noexcept {
  return scene::ChooseColourSpace(colourMatrix, colourRange, colourHints);
}

HRESULT CAllocator::TextureOf(IDirect3DSurface9* frame, ComPtr<IDirect3DTexture9>& container,
                              IDirect3DTexture9*& texture) noexcept {
  texture = nullptr;
  // A texture's level is drawn from its own texture.
  if (!copyTexture && !yuvPicture.Available()) {
    if (const HRESULT hr = frame->GetContainer(platform::kIidDirect3DTexture9,
                                               reinterpret_cast<void**>(container.ReleaseAndGetAddressOf()));
        FAILED(hr)) {
      return hr;
    }
    texture = container.Get();
    return S_OK;
  }
  // Formats that cannot be textures are converted into the copy texture first.
  IDirect3DSurface9* source = frame;
  if (yuvPicture.Available()) {
    // The frames the library converts itself are in system memory, where StretchRect
    // cannot read them: such a frame first goes through a default-pool surface of
    // its format. That surface and the copy texture are made on first need.
    D3DSURFACE_DESC description{};
    if (const HRESULT hr = frame->GetDesc(&description); FAILED(hr)) return hr;
    if (description.Pool != D3DPOOL_DEFAULT) {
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
  }
  ComPtr<IDirect3DSurface9> level;
  if (const HRESULT hr = copyTexture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  if (const HRESULT hr = device->StretchRect(source, nullptr, level.Get(), nullptr, D3DTEXF_NONE); FAILED(hr)) {
    return hr;
  }
  texture = copyTexture.Get();
  return S_OK;
}

}  // namespace vexturn::allocator
