// YuvPicture: the library's own conversion of YUV frames on one device. Each frame
// is split into three L8 plane textures (luma, Cb, Cr); one draw of a quad, through
// the conversion shader, turns, mirrors and lays out the picture where the
// placement puts it and converts it with the chosen matrix and range. The
// device's own conversion (StretchRect from the renderer's YUV surface) is right
// on no Direct3D 9 implementation for the common videos: each one takes another
// matrix or range.
#pragma once

#include <span>

#include "platform/com_ptr.h"
#include "platform/platform.h"
#include "scene/colour_space.h"
#include "scene/picture_shader.h"
#include "scene/placement.h"
#include "scene/yuv_frame_layout.h"

namespace vexturn::scene {

// One vertex of the YUV quad (FVF XYZRHW | TEX2): a position in render-target
// pixels, the luma plane's texture coordinate, then the chroma planes'.
struct YuvVertex {
  float x;
  float y;
  float z;
  float rhw;
  float lumaU;
  float lumaV;
  float chromaU;
  float chromaV;
};
static_assert(sizeof(YuvVertex) == 32, "the YUV quad's stride is 32 bytes");

inline constexpr DWORD kYuvFvf = D3DFVF_XYZRHW | D3DFVF_TEX2;
inline constexpr UINT kYuvVertexCount = 4;
inline constexpr UINT kYuvVertexBytes = sizeof(YuvVertex) * kYuvVertexCount;
// The samplers the shader reads the planes from.
inline constexpr DWORD kLumaSampler = 0;
inline constexpr DWORD kCbSampler = 1;
inline constexpr DWORD kCrSampler = 2;

// The conversion shader's tokens, version token first and end token last. It
// reads its matrix and range as the constants c0, c1 and c2: ConversionRows.
std::span<const DWORD> YuvShaderBytecode() noexcept;

// What the caps say of converting on the device: pixel shader 2.0 and dynamic
// textures. (Whether it makes dynamic, filterable L8 textures is the Direct3D
// object's to answer: CheckDeviceFormat.)
constexpr bool CapsAllowYuvConversion(const D3DCAPS9& caps) noexcept {
  return caps.PixelShaderVersion >= D3DPS_VERSION(2, 0) && (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
}

// The planes' textures: each plane's size, padded to powers of two on a device
// that needs them.
struct PlaneTextures {
  SIZE luma;
  SIZE chroma;
};
PlaneTextures PlaneTexturesFor(const PlaneSizes& planes, bool powerOfTwo) noexcept;

// The quad's vertices for `placement`: the positions of the picture's quad, the
// luma coordinate of the texel under each corner over the luma texture's size,
// and the chroma coordinate of the same point as the chroma planes sit against
// the luma one (half as many columns, and rows for 4:2:0; shifted by
// `sitingOffset` chroma texels, ChromaSitingOffset), over their textures' size.
struct YuvQuadInput {
  PlaneTextures textures;
  bool halvesRows;
  double sitingOffset;
};
void MakeYuvVertices(const Placement& placement, const YuvQuadInput& input,
                     YuvVertex (&vertices)[kYuvVertexCount]) noexcept;

class YuvPicture {
 public:
  YuvPicture() noexcept = default;
  YuvPicture(const YuvPicture&) = delete;
  YuvPicture& operator=(const YuvPicture&) = delete;

  // Makes, on `device` as `caps` describe it, the plane textures for frames of
  // `format` holding a video of `video`'s size, the conversion shader and the
  // quad's vertex buffer (the samplers are the scene's: SetYuvPlanes). Everything or nothing:
  // on any failure nothing is held and the caller draws frames its other way.
  HRESULT Create(IDirect3DDevice9* device, const D3DCAPS9& caps, YuvFormat format, SIZE video) noexcept;

  // Whether Create made everything.
  bool Available() const noexcept { return static_cast<bool>(shader_.Get()); }

  // Copies `frame`'s planes (the renderer's surface, read-only) into the plane
  // textures, each locked with D3DLOCK_DISCARD. A failure leaves no plane
  // locked, and the planes no longer hold a frame (Filled).
  HRESULT Upload(IDirect3DSurface9* frame) noexcept;

  // Whether the planes hold the last frame uploaded: what a repaint draws again.
  bool Filled() const noexcept { return filled_; }

  // Draws the planes where `placement` puts the picture, converted as `space`
  // says, in a scene of its own; sampler 0's filter is the caller's (point where
  // each luma texel lands on one pixel). Leaves `restore` bound as the pixel shader
  // afterwards (null: the fixed-function stage) and no texture bound.
  HRESULT Draw(IDirect3DDevice9* device, const Placement& placement, const ColourSpace& space,
               IDirect3DPixelShader9* restore) noexcept;

  // Lets go of everything, when the surfaces or the device go.
  void Release() noexcept;

 private:
  // Fills the vertex buffer unless it holds `vertices` already; a failure leaves
  // the frame undrawn rather than drawn from what the buffer held.
  HRESULT UploadVertices(const YuvVertex (&vertices)[kYuvVertexCount]) noexcept;

  platform::ComPtr<IDirect3DTexture9> planes_[3];
  PictureShader shader_;
  platform::ComPtr<IDirect3DVertexBuffer9> vertexBuffer_;
  // What the vertex buffer holds, once filled: a frame like the last one locks nothing.
  YuvVertex bufferVertices_[kYuvVertexCount] = {};
  bool bufferFilled_ = false;
  bool filled_ = false;
  YuvFormat format_ = YuvFormat::kYv12;
  SIZE video_{};
  PlaneTextures textures_{};
};

}  // namespace vexturn::scene
