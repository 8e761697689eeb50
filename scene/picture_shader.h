// The picture's pixel shader: one texture read, the sampled colour drawn as it
// stands, in place of the fixed-function stage where the device runs pixel
// shader model 2.0. Its bytecode is the library's own (picture_shader_bytecode.cpp),
// and PictureShader owns it on one device.
#pragma once

#include <span>

#include "platform/com_ptr.h"
#include "platform/platform.h"

namespace vexturn::scene {

// The shader's tokens, version token first and end token last, as
// CreatePixelShader reads them.
std::span<const DWORD> PictureShaderBytecode() noexcept;

// True where the device runs pixel shader model 2.0 or later, as its caps report it.
constexpr bool RunsPictureShader(const D3DCAPS9& caps) noexcept {
  return caps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
}

// The picture's shader on one device. Made once for the device that `caps`
// describe and bound while it draws the picture; let go of when that device
// goes, never handed to another. Without a shader (a device
// without pixel shader 2.0, or a creation that failed) the caller draws through
// the fixed-function stage.
class PictureShader {
 public:
  PictureShader() noexcept = default;
  PictureShader(const PictureShader&) = delete;
  PictureShader& operator=(const PictureShader&) = delete;

  // Makes the shader from `tokens` (the picture's own unless said) on `device`:
  // S_OK with a shader (also when one is held already: none is made again);
  // S_FALSE, with none, where `caps` offer no pixel shader 2.0;
  // CreatePixelShader's failure as it answered it, with none.
  HRESULT Create(IDirect3DDevice9* device, const D3DCAPS9& caps,
                 std::span<const DWORD> tokens = PictureShaderBytecode()) noexcept;

  // Whether there is a shader to bind; false: the fixed-function stage draws.
  bool Available() const noexcept { return static_cast<bool>(shader_); }

  // The shader, for a caller that binds it again after its own; null without one.
  IDirect3DPixelShader9* Get() const noexcept { return shader_.Get(); }

  // Binds the shader for the next draws; D3DERR_INVALIDCALL without one.
  HRESULT Bind(IDirect3DDevice9* device) const noexcept;

  // Unbinds any pixel shader: the next draws go through the fixed-function stage.
  static HRESULT Unbind(IDirect3DDevice9* device) noexcept;

  // Lets go of the shader when the device that made it goes.
  void Release() noexcept { shader_.Reset(); }

 private:
  platform::ComPtr<IDirect3DPixelShader9> shader_;
};

}  // namespace vexturn::scene
