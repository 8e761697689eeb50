// The additional swap chain of the video's size: made once per allocation, drawn
// into by the scene, presented with rectangles.
#include "scene/video_chain.h"

#include <utility>

namespace vexturn::scene {

HRESULT VideoChain::Create(IDirect3DDevice9* device, HWND window, SIZE video, D3DFORMAT format) noexcept {
  // Runs before the argument checks, so even a call refused for a null device or an empty size
  // drops the old chain.
  Release();
  if (device == nullptr) return E_POINTER;
  // In a windowed chain Direct3D reads a zero side as the window's client size, and a negative one
  // would turn into a huge UINT in the casts below.
  if (video.cx < 1 || video.cy < 1) return E_INVALIDARG;
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = static_cast<UINT>(video.cx);
  parameters.BackBufferHeight = static_cast<UINT>(video.cy);
  parameters.BackBufferFormat = format;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  platform::ComPtr<IDirect3DSwapChain9> chain;
  if (const HRESULT hr = device->CreateAdditionalSwapChain(&parameters, chain.ReleaseAndGetAddressOf()); FAILED(hr)) {
    return hr;
  }
  platform::ComPtr<IDirect3DSurface9> backBuffer;
  if (const HRESULT hr = chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.ReleaseAndGetAddressOf());
      FAILED(hr)) {
    return hr;
  }
  // Members are set only once both calls have succeeded, so Available(), which looks at the back
  // buffer alone, implies a chain to present.
  chain_ = std::move(chain);
  backBuffer_ = std::move(backBuffer);
  return S_OK;
}

HRESULT VideoChain::Present(const RECT& source, const RECT& dest) const noexcept {
  if (!chain_) return D3DERR_INVALIDCALL;
  // The null window override presents to the hDeviceWindow given in Create.
  return chain_->Present(&source, &dest, nullptr, nullptr, 0);
}

}  // namespace vexturn::scene
