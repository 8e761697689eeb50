// Preparing a device for the quad and drawing one frame, laid out as the host chose.
#include <cstring>
#include <limits>

#include "scene/matrices.h"
#include "scene/picture_rect.h"
#include "scene/plane_scene.h"
#include "scene/rotation.h"

namespace vexturn::scene {
namespace {

constexpr float kFieldOfViewY = 0.7853982f;  // pi/4
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 100.0f;
// The window shows no transparency: the background is drawn opaque whatever
// alpha the host gave it.
constexpr D3DCOLOR kOpaque = 0xFF000000u;

struct RenderStateValue {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// No culling, no lighting, alpha blending with an alpha test.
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

// Clamped linear sampling, so the picture's edges do not wrap.
constexpr SamplerStateValue kSamplerStates[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},  {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},    {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
};

struct TextureStageValue {
  D3DTEXTURESTAGESTATETYPE state;
  DWORD value;
};

constexpr TextureStageValue kTextureStages[] = {
    {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
};

// Direct3D 9 puts pixel centres on integer coordinates, so a quad that covers the
// viewport exactly would sample every texel at its corner (linear filtering then
// averages four) and its top and left edges would fall between pixels. Moving the
// picture half a pixel left and up, -1/width and +1/height in normalised device
// coordinates, puts every texel centre on a pixel centre. With w = view depth
// (_34 = 1), the third-row terms scale with depth and the divide by w leaves a
// constant shift. A side of 0 pixels has no pixels to line up: no shift, and the
// matrix stays finite.
void AddHalfPixelOffset(D3DMATRIX& projection, UINT width, UINT height) {
  if (width != 0) projection._31 = -1.0f / static_cast<float>(width);
  if (height != 0) projection._32 = 1.0f / static_cast<float>(height);
}

// The rows of a back buffer `height` rows high above a margin of `margin` window
// pixels: Present stretches the back buffer over a client area `clientHeight`
// high, so on screen the strip is the margin's height. At least one row is left,
// as for the squeezed quad; an unknown client height takes the margin as rows.
UINT RowsAboveMargin(UINT height, std::int32_t margin, std::int32_t clientHeight) {
  const std::int64_t rows =
      clientHeight >= 1 ? static_cast<std::int64_t>(margin) * height / clientHeight : static_cast<std::int64_t>(margin);
  std::int64_t above = static_cast<std::int64_t>(height) - rows;
  if (above < 1) above = 1;
  if (above > static_cast<std::int64_t>(height)) above = height;
  return static_cast<UINT>(above);
}

// The camera's up vector gives the picture's rotation on screen (one of the
// drawn angles).
D3DVECTOR UpVectorFor(std::int32_t rotation) {
  switch (rotation) {
    case 90:
      return {-1.0f, 0.0f, 0.0f};
    case 270:
      return {1.0f, 0.0f, 0.0f};
    case 180:
      return {0.0f, -1.0f, 0.0f};
    default:
      return {0.0f, 1.0f, 0.0f};
  }
}

}  // namespace

HRESULT CPlaneScene::Prepare(IDirect3DDevice9* device, HWND window, std::int32_t rotation,
                             std::int32_t bottomMargin) noexcept {
  if (device == nullptr) return E_POINTER;
  window_ = window;
  rotation_ = DrawnRotation(rotation);
  bottomMargin_ = bottomMargin;

  if (const HRESULT hr = SetFixedStates(device); FAILED(hr)) return hr;

  ReleaseVertexBuffer();
  platform::ComPtr<IDirect3DSurface9> backBuffer;
  if (const HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.ReleaseAndGetAddressOf());
      FAILED(hr)) {
    return hr;
  }
  D3DSURFACE_DESC description{};
  backBuffer->GetDesc(&description);  // A failed read leaves the zeros: aspect 1.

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

  backBufferWidth_ = description.Width;
  backBufferHeight_ = description.Height;
  backBufferAspect_ =
      description.Height == 0 ? 1.0f : static_cast<float>(description.Width) / static_cast<float>(description.Height);

  if (const HRESULT hr = SetInitialProjection(device); FAILED(hr)) return hr;
  return SetCamera(device);
}

HRESULT CPlaneScene::Rotate(IDirect3DDevice9* device, std::int32_t rotation) noexcept {
  rotation_ = DrawnRotation(rotation);
  RestoreSquareEdges();
  if (device == nullptr || !vertexBuffer_) return S_OK;
  UploadVertices();
  // The aspect factor is formed the other way about after a quarter turn: start
  // from the back buffer's, as Prepare does; the next Render lays the picture out.
  if (const HRESULT hr = SetInitialProjection(device); FAILED(hr)) return hr;
  return SetCamera(device);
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
  for (const SamplerStateValue& entry : kSamplerStates) {
    if (const HRESULT hr = device->SetSamplerState(0, entry.state, entry.value); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CPlaneScene::SetInitialProjection(IDirect3DDevice9* device) noexcept {
  shownHeightPerWidth_ = 1.0f;
  const ProjectionShape shape{1.0f,          backBufferWidth_, backBufferHeight_, backBufferWidth_,
                              backBufferHeight_, kFitLetterbox, 0};
  // Until the device has it, no frame takes the device's projection for this one.
  projected_ = shape;
  projected_.factor = std::numeric_limits<float>::quiet_NaN();
  if (const HRESULT hr = SetProjection(device, shape); FAILED(hr)) return hr;
  projected_ = shape;
  return S_OK;
}

HRESULT CPlaneScene::SetProjection(IDirect3DDevice9* device, const ProjectionShape& shape) noexcept {
  const float areaAspect =
      shape.areaHeight == 0 ? 1.0f : static_cast<float>(shape.areaWidth) / static_cast<float>(shape.areaHeight);
  const float aspect = shape.factor * areaAspect;
  D3DMATRIX projection;
  if (shape.fit == kFitFill) {
    MakeCoverPerspective(projection, kFieldOfViewY, aspect, kNearPlane, kFarPlane);
  } else if (shape.fit == kFitStretch) {
    // The quad covers the area exactly, whatever the picture's own aspect.
    MakeFitPerspective(projection, kFieldOfViewY, 1.0f, kNearPlane, kFarPlane);
  } else {
    MakeFitPerspective(projection, kFieldOfViewY, aspect, kNearPlane, kFarPlane);
  }
  // The projection's x is the screen's: flipping it mirrors the turned picture
  // left to right on screen. The half-pixel offset is not flipped, since the
  // pixel centres stay where they are.
  if (shape.mirror != 0) projection._11 = -projection._11;
  AddHalfPixelOffset(projection, shape.mappedWidth, shape.mappedHeight);
  if (const HRESULT hr = device->SetTransform(D3DTS_PROJECTION, &projection); FAILED(hr)) return hr;
  projection_ = projection;
  return S_OK;
}

CPlaneScene::ProjectionShape CPlaneScene::ShapeFor(float factor, std::int32_t clientHeight) const noexcept {
  ProjectionShape shape{factor,           backBufferWidth_, backBufferHeight_, backBufferWidth_,
                        backBufferHeight_, layout_.fit,      layout_.mirror};
  if (layout_.margin == kMarginFit) {
    // The picture's area is the part above the margin, at every rotation.
    shape.areaHeight = RowsAboveMargin(backBufferHeight_, bottomMargin_, clientHeight);
    shape.mappedHeight = shape.areaHeight;
  } else if (IsQuarterTurn(rotation_) && !SqueezesQuad()) {
    // Laid out over the whole back buffer, then squeezed into the rows above the
    // margin: what covers the area stays above the margin, the overflow cut.
    shape.mappedHeight = RowsAboveMargin(backBufferHeight_, bottomMargin_, clientHeight);
  }
  return shape;
}

bool CPlaneScene::SqueezesQuad() const noexcept {
  return layout_.margin == kMarginSqueeze && layout_.fit == kFitLetterbox;
}

HRESULT CPlaneScene::SetCamera(IDirect3DDevice9* device) noexcept {
  // At this distance the quad (half-size 1) exactly fills the projection's shorter
  // side: the same float as the projection's scale, so a video at the window's own
  // size maps one texel to one pixel.
  const D3DVECTOR eye{0.0f, 0.0f, -FitScale(kFieldOfViewY)};
  const D3DVECTOR target{0.0f, 0.0f, 0.0f};
  D3DMATRIX view;
  MakeLookAt(view, eye, target, UpVectorFor(rotation_));
  const HRESULT hr = device->SetTransform(D3DTS_VIEW, &view);
  if (SUCCEEDED(hr)) view_ = view;
  return hr;
}

HRESULT CPlaneScene::Render(IDirect3DDevice9* device, IDirect3DTexture9* texture, SIZE aspectRatio) noexcept {
  if (device == nullptr || texture == nullptr) return E_POINTER;
  if (!vertexBuffer_) return D3DERR_INVALIDCALL;

  ProjectionShape shape{};
  if (const HRESULT hr = LayOut(device, aspectRatio, shape); FAILED(hr)) return hr;
  const D3DVIEWPORT9 viewport{0, 0, shape.mappedWidth, shape.mappedHeight, 0.0f, 1.0f};

  // The whole back buffer, margin strip included: render target 0 was just set,
  // so the viewport is all of it, and a Clear covers only the viewport. (Filling
  // only around an opaque quad saved nothing measurable on Wine's Direct3D.)
  FillAll(device);
  if (shape.mappedHeight < backBufferHeight_) {
    if (const HRESULT hr = device->SetViewport(&viewport); FAILED(hr)) return hr;
  }
  return DrawQuad(device, texture);
}

HRESULT CPlaneScene::RenderUprightBlit(IDirect3DDevice9* device, IDirect3DSurface9* frame, SIZE picture,
                                  IDirect3DSurface9* target, SIZE aspectRatio) noexcept {
  if (device == nullptr || frame == nullptr || target == nullptr) return E_POINTER;
  if (!vertexBuffer_ || !DrawsUpright() || picture.cx < 1 || picture.cy < 1) return D3DERR_INVALIDCALL;

  ProjectionShape shape{};
  if (const HRESULT hr = LayOut(device, aspectRatio, shape); FAILED(hr)) return hr;
  const D3DVIEWPORT9 viewport{0, 0, shape.mappedWidth, shape.mappedHeight, 0.0f, 1.0f};
  const BlitGeometry& geometry = BlitGeometryFor(viewport, picture);
  if (!geometry.upright) return D3DERR_INVALIDCALL;

  const D3DCOLOR colour = layout_.background | kOpaque;
  if (geometry.bandCount != 0) device->Clear(geometry.bandCount, geometry.bands, D3DCLEAR_TARGET, colour, 1.0f, 0);
  if (geometry.covered.right <= geometry.covered.left || geometry.covered.bottom <= geometry.covered.top) return S_OK;
  return device->StretchRect(frame, &geometry.source, target, &geometry.covered, geometry.filter);
}

const CPlaneScene::BlitGeometry& CPlaneScene::BlitGeometryFor(const D3DVIEWPORT9& viewport, SIZE picture) noexcept {
  BlitGeometry& g = blitGeometry_;
  if (blitGeometryKnown_ && std::memcmp(&g.projection, &projection_, sizeof projection_) == 0 &&
      std::memcmp(&g.view, &view_, sizeof view_) == 0 && std::memcmp(g.vertices, vertices_, kSceneVertexBytes) == 0 &&
      std::memcmp(&g.viewport, &viewport, sizeof viewport) == 0 && g.picture.cx == picture.cx &&
      g.picture.cy == picture.cy && g.backBufferWidth == backBufferWidth_ && g.backBufferHeight == backBufferHeight_) {
    return g;
  }
  g.projection = projection_;
  g.view = view_;
  std::memcpy(g.vertices, vertices_, kSceneVertexBytes);
  g.viewport = viewport;
  g.picture = picture;
  g.backBufferWidth = backBufferWidth_;
  g.backBufferHeight = backBufferHeight_;
  // The pixels the quad would cover and the texels it would show on them; the
  // background only around them.
  const QuadOnScreen quad = ProjectQuad(view_, projection_, vertices_, viewport);
  g.upright = quad.upright;
  g.covered = CoveredPixels(quad, viewport);
  g.source = SourceFor(quad, g.covered, static_cast<UINT>(picture.cx), static_cast<UINT>(picture.cy));
  g.bandCount = BandsAround(g.covered, backBufferWidth_, backBufferHeight_, g.bands);
  // Texel for pixel, a blit needs no filter: Wine's Direct3D filters a YUV frame's
  // last row with what lies below it, and copies an unfiltered picture of the back
  // buffer's format as plain memory.
  const bool sameSize = g.source.right - g.source.left == g.covered.right - g.covered.left &&
                        g.source.bottom - g.source.top == g.covered.bottom - g.covered.top;
  g.filter = sameSize ? D3DTEXF_NONE : D3DTEXF_LINEAR;
  blitGeometryKnown_ = true;
  return g;
}

bool CPlaneScene::DrawsUpright() const noexcept { return rotation_ == 0 && layout_.mirror == 0; }

HRESULT CPlaneScene::LayOut(IDirect3DDevice9* device, SIZE aspectRatio, ProjectionShape& shape) noexcept {
  // A zero cx would give an infinite or zero factor and collapse the picture to a
  // line, so such a ratio keeps the factor, as a zero cy does.
  float factor = shownHeightPerWidth_;
  if (aspectRatio.cy >= 1 && aspectRatio.cx != 0) {
    const float cx = static_cast<float>(aspectRatio.cx);
    const float cy = static_cast<float>(aspectRatio.cy);
    factor = IsQuarterTurn(rotation_) ? cx / cy : cy / cx;
  }

  RECT client{};
  const bool clientRead = GetClientRect(window_, &client) != FALSE;
  const std::int32_t clientHeight = clientRead ? client.bottom - client.top : 0;

  shape = ShapeFor(factor, clientHeight);
  if (!(shape == projected_)) {
    // Remembered only once the device has it: a failed set is tried again
    // next frame instead of leaving a stale projection for good.
    if (const HRESULT hr = SetProjection(device, shape); FAILED(hr)) return hr;
    projected_ = shape;
    shownHeightPerWidth_ = factor;
  }

  if (clientRead) ApplyBottomMargin(clientHeight);
  return S_OK;
}

void CPlaneScene::FillAll(IDirect3DDevice9* device) noexcept {
  // The window shows no transparency: opaque whatever alpha the host gave.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, layout_.background | kOpaque, 1.0f, 0);
}

HRESULT CPlaneScene::DrawQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture) noexcept {
  if (const HRESULT hr = device->BeginScene(); FAILED(hr)) return hr;

  // Once inside the scene, always unbind the texture and end the scene: a device
  // left inside a scene fails every later BeginScene and the video freezes.
  HRESULT first = device->SetTexture(0, texture);
  for (const TextureStageValue& entry : kTextureStages) {
    if (FAILED(first)) break;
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

void CPlaneScene::ApplyBottomMargin(std::int32_t clientHeight) noexcept {
  if (clientHeight < 1) return;
  // In 64 bits: any 32-bit margin may arrive from the host. Where the layout
  // keeps the margin clear by the viewport, the quad stays the whole square.
  std::int64_t kept = static_cast<std::int64_t>(clientHeight) - (SqueezesQuad() ? bottomMargin_ : 0);
  if (kept <= 0) kept = 1;
  const float fraction = static_cast<float>(2 * kept) / static_cast<float>(clientHeight);
  if (rotation_ == 270) {
    vertices_[0].x = 1.0f - fraction;
    vertices_[1].x = 1.0f - fraction;
  } else if (rotation_ == 90) {
    vertices_[2].x = fraction - 1.0f;
    vertices_[3].x = fraction - 1.0f;
  }
  UploadVertices();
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
