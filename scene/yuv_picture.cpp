#include "scene/yuv_picture.h"

#include <cstring>

#include "scene/power_of_two.h"
#include "scene/surface_read_lock.h"

namespace vexturn::scene {
namespace {

// A side past 2^30 has no power of two in a LONG: it is kept, and the device
// refuses the texture (the frames are then the device's to convert).
LONG Padded(LONG side) {
  if (side < 1 || side > (LONG{1} << 30)) return side;
  return static_cast<LONG>(PowerOfTwoAtLeast(static_cast<std::uint32_t>(side)));
}

SIZE Padded(SIZE size, bool powerOfTwo) {
  if (!powerOfTwo) return size;
  return SIZE{Padded(size.cx), Padded(size.cy)};
}

constexpr DWORD kPlaneSamplers[3] = {kLumaSampler, kCbSampler, kCrSampler};

// A plane texture's level 0 locked for writing, its old contents discarded, for
// as long as this lives.
class DiscardLock {
 public:
  DiscardLock() noexcept = default;
  DiscardLock(const DiscardLock&) = delete;
  DiscardLock& operator=(const DiscardLock&) = delete;
  ~DiscardLock() {
    if (texture_ != nullptr) texture_->UnlockRect(0);
  }
  HRESULT Lock(IDirect3DTexture9* texture) noexcept {
    const HRESULT hr = texture->LockRect(0, &locked_, nullptr, D3DLOCK_DISCARD);
    if (SUCCEEDED(hr)) texture_ = texture;
    return hr;
  }
  PlaneMemory Memory() const noexcept { return PlaneMemory{static_cast<BYTE*>(locked_.pBits), locked_.Pitch}; }

 private:
  IDirect3DTexture9* texture_ = nullptr;
  D3DLOCKED_RECT locked_{};
};

}  // namespace

PlaneTextures PlaneTexturesFor(const PlaneSizes& planes, bool powerOfTwo) noexcept {
  return PlaneTextures{Padded(planes.luma, powerOfTwo), Padded(planes.chroma, powerOfTwo)};
}

void MakeYuvVertices(const Placement& placement, const YuvQuadInput& input,
                     YuvVertex (&vertices)[kYuvVertexCount]) noexcept {
  const PlaneTextures& textures = input.textures;
  const double lumaU = textures.luma.cx > 0 ? 1.0 / textures.luma.cx : 0.0;
  const double lumaV = textures.luma.cy > 0 ? 1.0 / textures.luma.cy : 0.0;
  const double chromaU = textures.chroma.cx > 0 ? 1.0 / textures.chroma.cx : 0.0;
  const double chromaV = textures.chroma.cy > 0 ? 1.0 / textures.chroma.cy : 0.0;
  QuadCorner corners[kYuvVertexCount];
  StripCorners(placement, corners);
  for (UINT index = 0; index < kYuvVertexCount; ++index) {
    const QuadCorner& corner = corners[index];
    // A luma point x lies at chroma x / 2 less the siting offset (both in their
    // own texels); rows are halved for 4:2:0, whose chroma sits between two rows.
    const double chromaX = corner.texel.x / 2.0 - input.sitingOffset;
    const double chromaY = input.halvesRows ? corner.texel.y / 2.0 : corner.texel.y;
    // Direct3D 9 puts pixel centres on whole numbers: a span coordinate less 0.5.
    vertices[index] = YuvVertex{static_cast<float>(corner.x - 0.5),
                                static_cast<float>(corner.y - 0.5),
                                0.0f,
                                1.0f,
                                static_cast<float>(corner.texel.x * lumaU),
                                static_cast<float>(corner.texel.y * lumaV),
                                static_cast<float>(chromaX * chromaU),
                                static_cast<float>(chromaY * chromaV)};
  }
}

HRESULT YuvPicture::Create(IDirect3DDevice9* device, const D3DCAPS9& caps, YuvFormat format, SIZE video) noexcept {
  Release();
  if (device == nullptr) return E_POINTER;
  if (!CapsAllowYuvConversion(caps)) return D3DERR_NOTAVAILABLE;
  if (video.cx < 1 || video.cy < 1) return E_INVALIDARG;
  format_ = format;
  video_ = video;
  textures_ = PlaneTexturesFor(PlaneSizesOf(format, video), (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0);

  const HRESULT made = [&]() noexcept -> HRESULT {
    const SIZE sizes[3] = {textures_.luma, textures_.chroma, textures_.chroma};
    for (int plane = 0; plane < 3; ++plane) {
      // Dynamic, so that each frame's copy takes a fresh texture (D3DLOCK_DISCARD)
      // instead of waiting for the draw that still reads the last one.
      if (const HRESULT hr = device->CreateTexture(static_cast<UINT>(sizes[plane].cx),
                                                   static_cast<UINT>(sizes[plane].cy), 1, D3DUSAGE_DYNAMIC, D3DFMT_L8,
                                                   D3DPOOL_DEFAULT, planes_[plane].ReleaseAndGetAddressOf(), nullptr);
          FAILED(hr)) {
        return hr;
      }
    }
    if (const HRESULT hr = shader_.Create(device, caps, YuvShaderBytecode()); hr != S_OK) {
      return FAILED(hr) ? hr : D3DERR_NOTAVAILABLE;
    }
    if (const HRESULT hr = device->CreateVertexBuffer(kYuvVertexBytes, D3DUSAGE_DYNAMIC, kYuvFvf, D3DPOOL_DEFAULT,
                                                      vertexBuffer_.ReleaseAndGetAddressOf(), nullptr);
        FAILED(hr)) {
      return hr;
    }
    return S_OK;
  }();
  if (FAILED(made)) Release();
  return made;
}

HRESULT YuvPicture::Upload(IDirect3DSurface9* frame) noexcept {
  filled_ = false;
  if (frame == nullptr) return E_POINTER;
  if (!Available()) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC description{};
  if (const HRESULT hr = frame->GetDesc(&description); FAILED(hr)) return hr;
  // A frame of another format than the planes were made for is not split.
  if (YuvFormatOf(description.Format) != format_) return D3DERR_INVALIDCALL;

  const SurfaceReadLock source(frame);
  if (FAILED(source.Result())) return source.Result();
  DiscardLock planes[3];
  for (int plane = 0; plane < 3; ++plane) {
    if (const HRESULT hr = planes[plane].Lock(planes_[plane].Get()); FAILED(hr)) return hr;
  }
  const FrameMemory memory{source.Bits(), source.Pitch(), description.Height};
  if (!SplitPlanes(format_, memory, video_, planes[0].Memory(), planes[1].Memory(), planes[2].Memory())) {
    return D3DERR_INVALIDCALL;
  }
  filled_ = true;
  return S_OK;
}

HRESULT YuvPicture::Draw(IDirect3DDevice9* device, const Placement& placement, const ColourSpace& space,
                         IDirect3DPixelShader9* restore) noexcept {
  if (device == nullptr) return E_POINTER;
  if (!Available() || !filled_) return D3DERR_INVALIDCALL;
  YuvVertex vertices[kYuvVertexCount];
  MakeYuvVertices(placement, YuvQuadInput{textures_, HalvesChromaRows(format_), ChromaSitingOffset(space)}, vertices);
  if (const HRESULT hr = UploadVertices(vertices); FAILED(hr)) return hr;
  const ColourRows rows = ConversionRows(space);

  if (const HRESULT hr = device->BeginScene(); FAILED(hr)) return hr;
  // Once inside the scene, always unbind and end it: a device left inside a scene
  // fails every later BeginScene and the video freezes.
  HRESULT first = device->SetPixelShader(shader_.Get());
  if (SUCCEEDED(first)) first = device->SetPixelShaderConstantF(0, &rows.rows[0][0], 3);
  for (int plane = 0; plane < 3 && SUCCEEDED(first); ++plane) {
    first = device->SetTexture(kPlaneSamplers[plane], planes_[plane].Get());
  }
  if (SUCCEEDED(first)) first = device->SetStreamSource(0, vertexBuffer_.Get(), 0, sizeof(YuvVertex));
  if (SUCCEEDED(first)) first = device->SetFVF(kYuvFvf);
  if (SUCCEEDED(first)) first = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

  for (const DWORD sampler : kPlaneSamplers) {
    const HRESULT unbound = device->SetTexture(sampler, nullptr);
    if (SUCCEEDED(first)) first = unbound;
  }
  const HRESULT restored = device->SetPixelShader(restore);
  if (SUCCEEDED(first)) first = restored;
  const HRESULT ended = device->EndScene();
  return FAILED(first) ? first : ended;
}

HRESULT YuvPicture::UploadVertices(const YuvVertex (&vertices)[kYuvVertexCount]) noexcept {
  if (bufferFilled_ && std::memcmp(bufferVertices_, vertices, kYuvVertexBytes) == 0) return S_OK;
  bufferFilled_ = false;
  void* data = nullptr;
  // A fresh buffer each time: never a wait for the draw that still reads the old one.
  if (const HRESULT hr = vertexBuffer_->Lock(0, kYuvVertexBytes, &data, D3DLOCK_DISCARD); FAILED(hr)) return hr;
  std::memcpy(data, vertices, kYuvVertexBytes);
  if (const HRESULT hr = vertexBuffer_->Unlock(); FAILED(hr)) return hr;
  std::memcpy(bufferVertices_, vertices, kYuvVertexBytes);
  bufferFilled_ = true;
  return S_OK;
}

void YuvPicture::Release() noexcept {
  for (auto& plane : planes_) plane.Reset();
  shader_.Release();
  vertexBuffer_.Reset();
  bufferFilled_ = false;
  filled_ = false;
}

}  // namespace vexturn::scene
