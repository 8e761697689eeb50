/*
 * Makes a pixel shader at most once per hold, then sets or clears it as the device's current one;
 * Bind fails until Create has returned S_OK.
 */
#include "scene/picture_shader.h"

namespace vexturn::scene {

HRESULT PictureShader::Create(IDirect3DDevice9* device, const D3DCAPS9& caps, std::span<const DWORD> tokens) noexcept {
  if (shader_) return S_OK;
  // S_FALSE still passes SUCCEEDED, so a caller must ask Available() or compare with S_OK before
  // binding.
  if (!RunsPictureShader(caps)) return S_FALSE;
  if (device == nullptr) return D3DERR_INVALIDCALL;
  // A refusal leaves nothing held, whatever the device wrote.
  IDirect3DPixelShader9* made = nullptr;
  if (const HRESULT hr = device->CreatePixelShader(tokens.data(), &made); FAILED(hr)) return hr;
  *shader_.ReleaseAndGetAddressOf() = made;
  return S_OK;
}

HRESULT PictureShader::Bind(IDirect3DDevice9* device) const noexcept {
  if (!shader_ || device == nullptr) return D3DERR_INVALIDCALL;
  return device->SetPixelShader(shader_.Get());
}

HRESULT PictureShader::Unbind(IDirect3DDevice9* device) noexcept {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  return device->SetPixelShader(nullptr);
}

}  // namespace vexturn::scene
