// Preparing a device for the quad and drawing one frame where the placement puts
// the picture, laid out as the host chose.
#include <cstring>

#include "scene/plane_scene.h"
#include "scene/rotation.h"

namespace vexturn::scene {
namespace {

// The window shows no transparency: the background is drawn opaque whatever
// alpha the host gave it.
constexpr D3DCOLOR kOpaque = 0xFF000000u;

struct RenderStateValue {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// No culling (a mirrored quad winds the other way), no lighting, alpha blending
// with an alpha test.
constexpr RenderStateValue kRenderStates[] = {
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHAREF, 0x10},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
};

struct SamplerStateValue {
  D3DSAMPLERSTATETYPE state;
  DWORD value;
};

// Clamped linear sampling, so the picture's edges do not wrap; a picture whose
// texels each land on one pixel is sampled by point instead (SetSampling).
constexpr SamplerStateValue kSamplerStates[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},  {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},    {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
};

struct TextureStageValue {
  D3DTEXTURESTAGESTATETYPE state;
  DWORD value;
};

// The texture's colour and alpha as they are: the vertices carry no colour.
constexpr TextureStageValue kTextureStages[] = {
    {D3DTSS_COLOROP, D3DTOP_SELECTARG1},
    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
};

bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

// Whether two placements are made from the same inputs (a NaN factor never is).
bool SameInput(const PlacementInput& a, const PlacementInput& b) {
  return SameSize(a.backBuffer, b.backBuffer) && SameSize(a.client, b.client) && SameSize(a.video, b.video) &&
         a.heightPerWidth == b.heightPerWidth && a.rotation == b.rotation && a.layout == b.layout &&
         a.margin == b.margin;
}

}  // namespace

HRESULT CPlaneScene::Prepare(IDirect3DDevice9* device, HWND window, std::int32_t rotation,
                             std::int32_t bottomMargin) noexcept {
  if (device == nullptr) return E_POINTER;
  window_ = window;
  rotation_ = DrawnRotation(rotation);
  bottomMargin_ = bottomMargin;
  shownHeightPerWidth_ = 1.0f;
  placementKnown_ = false;

  if (const HRESULT hr = SetFixedStates(device); FAILED(hr)) return hr;

  // Made anew with the buffer: Prepare may be handed another device.
  const bool shaderWasBound = shader_.Available();
  ReleaseDeviceResources();
  platform::ComPtr<IDirect3DSurface9> backBuffer;
  if (const HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.ReleaseAndGetAddressOf());
      FAILED(hr)) {
    return hr;
  }
  // The picture is placed in the back buffer's own pixels: a size guessed from
  // the window (which may have changed since the device was made) could put a
  // blit outside it.
  D3DSURFACE_DESC description{};
  if (const HRESULT hr = backBuffer->GetDesc(&description); FAILED(hr)) return hr;
  backBuffer_ = SIZE{static_cast<LONG>(description.Width), static_cast<LONG>(description.Height)};

  // Dynamic, in the default pool, and not write-only: Wine's Direct3D then
  // serves it from the block of memory that the texture uploads use, instead of
  // filling a block of its own (tens of megabytes) for these 96 bytes on every
  // device. A default-pool buffer belongs to its device, and goes with it: the
  // library makes a new device rather than resetting one.
  if (const HRESULT hr = device->CreateVertexBuffer(kSceneVertexBytes, D3DUSAGE_DYNAMIC, kSceneFvf, D3DPOOL_DEFAULT,
                                                    vertexBuffer_.ReleaseAndGetAddressOf(), nullptr);
      FAILED(hr)) {
    return hr;
  }
  void* data = nullptr;
  if (const HRESULT hr = vertexBuffer_->Lock(0, kSceneVertexBytes, &data, D3DLOCK_DISCARD); FAILED(hr)) return hr;
  std::memcpy(data, vertices_, kSceneVertexBytes);
  RememberBufferContents();
  if (const HRESULT hr = vertexBuffer_->Unlock(); FAILED(hr)) return hr;
  PrepareShader(device, shaderWasBound);
  return S_OK;
}

void CPlaneScene::PrepareShader(IDirect3DDevice9* device, bool shaderWasBound) noexcept {
  if (pictureShaded_) {
    // Unreadable caps are caps without pixel shaders.
    D3DCAPS9 caps{};
    if (FAILED(device->GetDeviceCaps(&caps))) caps = D3DCAPS9{};
    if (shader_.Create(device, caps) == S_OK && SUCCEEDED(shader_.Bind(device))) return;
  }
  shader_.Release();
  // The shader of an earlier Prepare on this device must not stay bound in
  // place of the fixed-function stage.
  if (shaderWasBound) PictureShader::Unbind(device);
}

HRESULT CPlaneScene::SetFixedStates(IDirect3DDevice9* device) noexcept {
  for (RenderStateValue entry : kRenderStates) {
    // Blending and the alpha test cannot change an opaque picture; without them
    // a software rasteriser also skips the cleared pixels under it.
    if (pictureOpaque_ && (entry.state == D3DRS_ALPHABLENDENABLE || entry.state == D3DRS_ALPHATESTENABLE)) {
      entry.value = FALSE;
    }
    if (const HRESULT hr = device->SetRenderState(entry.state, entry.value); FAILED(hr)) return hr;
  }
  // Luma at sampler 0 as any picture; a YUV picture's chroma planes at samplers 1
  // and 2 the same way, and always linear (SetSampling changes only sampler 0).
  const DWORD samplers = yuvPlanes_ ? 3 : 1;
  for (DWORD sampler = 0; sampler < samplers; ++sampler) {
    for (const SamplerStateValue& entry : kSamplerStates) {
      if (const HRESULT hr = device->SetSamplerState(sampler, entry.state, entry.value); FAILED(hr)) return hr;
    }
  }
  pointSampling_ = false;
  return S_OK;
}

const Placement& CPlaneScene::LayOut(SIZE aspectRatio) noexcept {
  // A ratio that is no shape (a side of zero or less) would collapse or flip the
  // picture: it keeps the factor of the frames before it.
  if (aspectRatio.cy >= 1 && aspectRatio.cx >= 1) {
    const float cx = static_cast<float>(aspectRatio.cx);
    const float cy = static_cast<float>(aspectRatio.cy);
    shownHeightPerWidth_ = IsQuarterTurn(rotation_) ? cx / cy : cy / cx;
  }
  RECT client{};
  const bool clientRead = GetClientRect(window_, &client) != FALSE;
  const SIZE clientSize = clientRead ? SIZE{client.right - client.left, client.bottom - client.top} : SIZE{0, 0};
  const PlacementInput input{backBuffer_, clientSize, video_, shownHeightPerWidth_, rotation_, layout_, bottomMargin_};
  if (!placementKnown_ || !SameInput(input, placedFrom_)) {
    placedFrom_ = input;
    placement_ = Place(input);
    placementKnown_ = true;
    MakeVertices(placement_);
  }
  return placement_;
}

void CPlaneScene::MakeVertices(const Placement& placement) noexcept {
  // Texture coordinates of the video's texels: a larger texture's padding is never shown.
  const float perTexelU = video_.cx > 0 ? extentU_ / static_cast<float>(video_.cx) : 0.0f;
  const float perTexelV = video_.cy > 0 ? extentV_ / static_cast<float>(video_.cy) : 0.0f;
  QuadCorner corners[kSceneVertexCount];
  StripCorners(placement, corners);
  for (UINT index = 0; index < kSceneVertexCount; ++index) {
    const QuadCorner& corner = corners[index];
    // Direct3D 9 puts pixel centres on whole numbers: a span coordinate less 0.5.
    vertices_[index] = SceneVertex{static_cast<float>(corner.x - 0.5), static_cast<float>(corner.y - 0.5), 0.0f, 1.0f,
                                   static_cast<float>(corner.texel.x) * perTexelU,
                                   static_cast<float>(corner.texel.y) * perTexelV};
  }
}

HRESULT CPlaneScene::SetSampling(IDirect3DDevice9* device, bool point) noexcept {
  if (point == pointSampling_) return S_OK;
  const DWORD filter = point ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  if (const HRESULT hr = device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter); FAILED(hr)) return hr;
  if (const HRESULT hr = device->SetSamplerState(0, D3DSAMP_MINFILTER, filter); FAILED(hr)) return hr;
  pointSampling_ = point;
  return S_OK;
}

HRESULT CPlaneScene::Render(IDirect3DDevice9* device, IDirect3DTexture9* texture, SIZE aspectRatio) noexcept {
  if (device == nullptr || texture == nullptr) return E_POINTER;
  if (!vertexBuffer_) return D3DERR_INVALIDCALL;
  return DrawPlaced(device, LayOut(aspectRatio), texture);
}

HRESULT CPlaneScene::RenderYuv(IDirect3DDevice9* device, YuvPicture& picture, const ColourSpace& space,
                               SIZE aspectRatio) noexcept {
  if (device == nullptr) return E_POINTER;
  if (!vertexBuffer_) return D3DERR_INVALIDCALL;
  return DrawPlaced(device, LayOut(aspectRatio), picture, space);
}

HRESULT CPlaneScene::DrawPlaced(IDirect3DDevice9* device, const Placement& placement,
                                IDirect3DTexture9* texture) noexcept {
  UploadVertices();
  if (const HRESULT hr = SetSampling(device, placement.texelForPixel); FAILED(hr)) return hr;
  // The whole back buffer, margin strip included: render target 0 was just set,
  // so the viewport is all of it. (Filling only around an opaque quad saved
  // nothing measurable on Wine's Direct3D.)
  FillAll(device);
  return DrawQuad(device, texture);
}

HRESULT CPlaneScene::DrawPlaced(IDirect3DDevice9* device, const Placement& placement, YuvPicture& picture,
                                const ColourSpace& space) noexcept {
  if (const HRESULT hr = SetSampling(device, placement.texelForPixel); FAILED(hr)) return hr;
  FillAll(device);
  // The picture's own shader, where it is bound for the device's life, is bound
  // again after the conversion's.
  return picture.Draw(device, placement, space, shader_.Get());
}

Placement CPlaneScene::AsDecoded(SIZE target) const noexcept {
  Layout stretched;
  stretched.fit = kFitStretch;
  stretched.background = layout_.background;
  const float heightPerWidth =
      video_.cx > 0 && video_.cy > 0 ? static_cast<float>(video_.cy) / static_cast<float>(video_.cx) : 1.0f;
  return Place(PlacementInput{target, target, video_, heightPerWidth, 0, stretched, 0});
}

HRESULT CPlaneScene::RenderAsDecoded(IDirect3DDevice9* device, IDirect3DTexture9* texture, SIZE target) noexcept {
  if (device == nullptr || texture == nullptr) return E_POINTER;
  if (!vertexBuffer_) return D3DERR_INVALIDCALL;
  const Placement placement = AsDecoded(target);
  // The frames' vertices give way to these; the next frame makes its own again.
  MakeVertices(placement);
  placementKnown_ = false;
  return DrawPlaced(device, placement, texture);
}

HRESULT CPlaneScene::RenderAsDecoded(IDirect3DDevice9* device, YuvPicture& picture, const ColourSpace& space,
                                     SIZE target) noexcept {
  if (device == nullptr) return E_POINTER;
  if (!vertexBuffer_) return D3DERR_INVALIDCALL;
  return DrawPlaced(device, AsDecoded(target), picture, space);
}

HRESULT CPlaneScene::RenderUprightBlit(IDirect3DDevice9* device, IDirect3DSurface9* frame, IDirect3DSurface9* target,
                                       SIZE aspectRatio) noexcept {
  UprightDrawing drawing{};
  return RenderUpright(device, frame, target, nullptr, aspectRatio, true, drawing);
}

HRESULT CPlaneScene::RenderUpright(IDirect3DDevice9* device, IDirect3DSurface9* frame, IDirect3DSurface9* target,
                                   IDirect3DSurface9* videoTarget, SIZE aspectRatio, bool scaledBlit,
                                   UprightDrawing& drawing) noexcept {
  drawing = UprightDrawing{};
  if (device == nullptr || frame == nullptr || target == nullptr) return E_POINTER;
  if (!vertexBuffer_ || !DrawsUpright() || video_.cx < 1 || video_.cy < 1) return D3DERR_INVALIDCALL;
  const Placement& placement = LayOut(aspectRatio);
  if (!scaledBlit && !placement.texelForPixel) return D3DERR_INVALIDCALL;
  // The whole frame, each texel onto its own place: Present's filter reaches past
  // the edges of the texels that show.
  if (const RECT video{0, 0, video_.cx, video_.cy};
      videoTarget != nullptr && PresentCanScale(placement, placedFrom_) &&
      SUCCEEDED(device->StretchRect(frame, &video, videoTarget, &video, D3DTEXF_NONE))) {
    drawing = UprightDrawing{true, placement.source, RECT{0, 0, placedFrom_.client.cx, placedFrom_.client.cy}};
    return S_OK;
  }
  return BlitUpright(device, frame, target, placement);
}

HRESULT CPlaneScene::BlitUpright(IDirect3DDevice9* device, IDirect3DSurface9* frame, IDirect3DSurface9* target,
                                 const Placement& placement) noexcept {
  if (!placement.upright) return D3DERR_INVALIDCALL;
  const D3DCOLOR colour = layout_.background | kOpaque;
  if (placement.bandCount != 0) device->Clear(placement.bandCount, placement.bands, D3DCLEAR_TARGET, colour, 1.0f, 0);
  const RECT& covered = placement.covered;
  if (covered.right <= covered.left || covered.bottom <= covered.top) return S_OK;
  const RECT& source = placement.source;
  // Texel for pixel, a blit needs no filter: Wine's Direct3D filters a YUV frame's
  // last row with what lies below it, and copies an unfiltered picture of the back
  // buffer's format as plain memory.
  const bool sameSize = source.right - source.left == covered.right - covered.left &&
                        source.bottom - source.top == covered.bottom - covered.top;
  return device->StretchRect(frame, &source, target, &covered, sameSize ? D3DTEXF_NONE : D3DTEXF_LINEAR);
}

bool CPlaneScene::DrawsUpright() const noexcept { return rotation_ == 0 && layout_.mirror == 0; }

void CPlaneScene::FillAll(IDirect3DDevice9* device) noexcept {
  // The window shows no transparency: opaque whatever alpha the host gave.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, layout_.background | kOpaque, 1.0f, 0);
}

HRESULT CPlaneScene::DrawQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture) noexcept {
  if (const HRESULT hr = device->BeginScene(); FAILED(hr)) return hr;

  // Once inside the scene, always unbind the texture and end the scene: a device
  // left inside a scene fails every later BeginScene and the video freezes.
  HRESULT first = device->SetTexture(0, texture);
  // The shader, bound since Prepare, reads the texture itself: the stage is not used.
  for (const TextureStageValue& entry : kTextureStages) {
    if (FAILED(first) || shader_.Available()) break;
    first = device->SetTextureStageState(0, entry.state, entry.value);
  }
  if (SUCCEEDED(first)) first = device->SetStreamSource(0, vertexBuffer_.Get(), 0, sizeof(SceneVertex));
  if (SUCCEEDED(first)) first = device->SetFVF(kSceneFvf);
  if (SUCCEEDED(first)) first = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

  const HRESULT unbound = device->SetTexture(0, nullptr);
  if (SUCCEEDED(first)) first = unbound;
  const HRESULT ended = device->EndScene();
  return FAILED(first) ? first : ended;
}

void CPlaneScene::UploadVertices() noexcept {
  if (!vertexBuffer_) return;
  if (bufferFilled_ && std::memcmp(bufferVertices_, vertices_, kSceneVertexBytes) == 0) return;
  void* data = nullptr;
  // A fresh buffer each time: never a wait for the draw that still reads the old one.
  if (FAILED(vertexBuffer_->Lock(0, kSceneVertexBytes, &data, D3DLOCK_DISCARD))) return;
  std::memcpy(data, vertices_, kSceneVertexBytes);
  RememberBufferContents();
  vertexBuffer_->Unlock();
}

void CPlaneScene::RememberBufferContents() noexcept {
  std::memcpy(bufferVertices_, vertices_, kSceneVertexBytes);
  bufferFilled_ = true;
}

}  // namespace vexturn::scene
