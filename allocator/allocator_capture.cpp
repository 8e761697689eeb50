// Capturing what is shown, in the host's call: the last frame drawn again, as the
// window shows it or as decoded, into a render target of the capture's own, and
// read back into a packed DIB. Nothing is kept from frame to frame for it; the
// renderer's next frame waits for the call, which holds the frame lock.
#include <optional>

#include "allocator/allocator.h"
#include "allocator/packed_dib.h"
#include "allocator/scoped_flag.h"
#include "scene/surface_read_lock.h"

namespace vexturn::allocator {

using platform::ComPtr;

HRESULT CAllocator::Capture(std::uint32_t what, BYTE** dib) {
  if (dib == nullptr) return E_POINTER;
  *dib = nullptr;
  if (what != kCapturePicture && what != kCaptureFrame) return E_INVALIDARG;
  // Never an indefinite wait: the frame that holds the lock may be making a
  // device, which sends messages to the window's thread, the caller's.
  const platform::TimedLockHolder hold(lock, kCaptureWaitMilliseconds);
  if (!hold.Entered()) return E_PENDING;
  // The lock is re-entrant: a call from inside a frame, a repaint or a capture on
  // its own thread would find the picture half drawn.
  if (framePresenting || frameDrawing) return E_PENDING;
  // Nothing to capture: no frame presented yet, the surfaces let go, the device
  // being made anew, the window gone.
  if (!device || !renderTarget || !lastFrame || recreationIncomplete || IsWindow(window) == FALSE) {
    return VFW_E_WRONG_STATE;
  }

  D3DSURFACE_DESC back{};
  if (const HRESULT hr = renderTarget->GetDesc(&back); FAILED(hr)) return hr;
  if (!PacksFormat(back.Format)) return D3DERR_NOTAVAILABLE;
  const SIZE size = what == kCapturePicture
                        ? SIZE{static_cast<LONG>(back.Width), static_cast<LONG>(back.Height)}
                        : scene.VideoSize();
  if (size.cx < 1 || size.cy < 1) return VFW_E_WRONG_STATE;

  // A render target of the capture's own, in the back buffer's format: the back
  // buffer itself may hold a frame that failed half-way, and is never read.
  ComPtr<IDirect3DTexture9> targetTexture;
  if (const HRESULT hr = device->CreateTexture(static_cast<UINT>(size.cx), static_cast<UINT>(size.cy), 1,
                                               D3DUSAGE_RENDERTARGET, back.Format, D3DPOOL_DEFAULT,
                                               targetTexture.ReleaseAndGetAddressOf(), nullptr);
      FAILED(hr)) {
    return hr;
  }
  ComPtr<IDirect3DSurface9> target;
  if (const HRESULT hr = targetTexture->GetSurfaceLevel(0, target.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  HRESULT drawn = S_OK;
  {
    // A repaint or another capture that a message dispatched inside one of its
    // device calls makes keeps out.
    const ScopedFlag drawing(frameDrawing);
    drawn = what == kCapturePicture ? DrawPictureAgain(target.Get()) : DrawAsDecoded(target.Get(), size);
    // The frames draw into the back buffer again, whatever the capture met.
    device->SetRenderTarget(0, renderTarget.Get());
  }
  if (FAILED(drawn)) return drawn;
  return ReadBack(target.Get(), size, back.Format, dib);
}

HRESULT CAllocator::DrawPictureAgain(IDirect3DSurface9* target) noexcept {
  SIZE aspectRatio{};
  if (!ShownAspect(lastAspectRatio, aspectRatio)) return VFW_E_WRONG_STATE;
  // As a repaint draws it, at the back buffer's size: never scaled by Present.
  FrameDrawn drawn{};
  return DrawFrame(lastFrame.Get(), aspectRatio, false, target, nullptr, drawn);
}

HRESULT CAllocator::DrawAsDecoded(IDirect3DSurface9* target, SIZE size) noexcept {
  device->SetRenderTarget(0, target);
  // In the colours the picture is shown in: the library's own conversion from the
  // planes where it drew the frame so, else the device's.
  if (yuvPicture.Available() && yuvPicture.Filled() &&
      SUCCEEDED(scene.RenderAsDecoded(device.Get(), yuvPicture, ColourSpaceNow(), size))) {
    return S_OK;
  }
  ComPtr<IDirect3DTexture9> container;
  IDirect3DTexture9* texture = nullptr;
  if (const HRESULT hr = TextureOf(lastFrame.Get(), container, texture); FAILED(hr)) return hr;
  return scene.RenderAsDecoded(device.Get(), texture, size);
}

HRESULT CAllocator::ReadBack(IDirect3DSurface9* target, SIZE size, D3DFORMAT format, BYTE** dib) noexcept {
  const UINT width = static_cast<UINT>(size.cx);
  const UINT height = static_cast<UINT>(size.cy);
  const std::optional<std::size_t> bytes = PackedDibBytes(width, height);
  if (!bytes) return E_OUTOFMEMORY;
  ComPtr<IDirect3DSurface9> copy;
  if (const HRESULT hr = device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM,
                                                             copy.ReleaseAndGetAddressOf(), nullptr);
      FAILED(hr)) {
    return hr;
  }
  if (const HRESULT hr = device->GetRenderTargetData(target, copy.Get()); FAILED(hr)) return hr;
  const scene::SurfaceReadLock read(copy.Get());
  if (FAILED(read.Result())) return read.Result();
  auto* const block = static_cast<BYTE*>(CoTaskMemAlloc(*bytes));
  if (block == nullptr) return E_OUTOFMEMORY;
  if (!PackDib(read.Bits(), read.Pitch(), format, width, height, block)) {
    CoTaskMemFree(block);
    return E_FAIL;
  }
  *dib = block;
  return S_OK;
}

}  // namespace vexturn::allocator
