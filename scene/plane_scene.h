// CPlaneScene: the video quad and the camera that shows it turned, laid out as
// the host chose (fitted, filling or stretched, mirrored or not) and kept clear
// of the bottom margin.
#pragma once

#include <cstdint>

#include "platform/com_ptr.h"
#include "platform/platform.h"
#include "scene/layout.h"

namespace vexturn::scene {

// One vertex of the quad, in the vertex buffer's layout (FVF 0x142).
struct SceneVertex {
  float x;
  float y;
  float z;
  std::uint32_t diffuse;
  float u;
  float v;
};
static_assert(sizeof(SceneVertex) == 24, "the vertex buffer's stride is 24 bytes");

inline constexpr DWORD kSceneFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
inline constexpr UINT kSceneVertexCount = 4;
inline constexpr UINT kSceneVertexBytes = sizeof(SceneVertex) * kSceneVertexCount;

class CPlaneScene {
 public:
  CPlaneScene() noexcept;
  virtual ~CPlaneScene();
  CPlaneScene(const CPlaneScene&) = delete;
  CPlaneScene& operator=(const CPlaneScene&) = delete;

  // Sets the fixed device state, uploads the quad into a new vertex buffer and
  // builds the camera for `rotation` (an angle that is not drawn is kept as 0).
  HRESULT Prepare(IDirect3DDevice9* device, HWND window, std::int32_t rotation, std::int32_t bottomMargin) noexcept;

  // Draws one frame of `texture` into render target 0; does not present.
  HRESULT Render(IDirect3DDevice9* device, IDirect3DTexture9* texture, SIZE aspectRatio) noexcept;

  // Draws one upright frame without the quad: `frame`'s texels that the quad
  // would show (of a picture `picture` texels wide and high at its top-left)
  // blitted (filtered linearly where it is scaled) onto exactly the pixels of `target`, the back
  // buffer, that the quad would cover, and only the rest filled with the
  // background. Outside any scene; does not present. Fails (and the caller draws
  // the quad instead) where the picture is not shown upright, or where the device
  // refuses the blit.
  HRESULT RenderUprightBlit(IDirect3DDevice9* device, IDirect3DSurface9* frame, SIZE picture, IDirect3DSurface9* target,
                       SIZE aspectRatio) noexcept;

  // True while the picture needs no turn and no mirror: what RenderUprightBlit can draw.
  bool DrawsUpright() const noexcept;

  // Whether the pictures of the next Prepare are opaque (a format without alpha):
  // they are then drawn without alpha blending and alpha test, and only what they
  // leave uncovered is filled.
  void SetPictureOpaque(bool opaque) noexcept { pictureOpaque_ = opaque; }

  // Moves the quad's bottom edge for the margin where the layout squeezes the
  // quad (letterboxed, squeezed, at 90 and 270), back to the square elsewhere, and
  // uploads the vertices if the buffer does not hold them already.
  void ApplyBottomMargin(std::int32_t clientHeight) noexcept;

  // Turns the picture to `rotation`: the quad goes back to the full square (the
  // new rotation's margin is applied by the next Render) and a prepared scene gets
  // the camera and the projection for it. An unprepared one keeps the angle for
  // its Prepare.
  HRESULT Rotate(IDirect3DDevice9* device, std::int32_t rotation) noexcept;

  // Texture coordinates of the used part of a larger texture: vertex 0 (0, 0),
  // 1 (0, v), 2 (u, 0), 3 (u, v).
  void SetTextureExtent(float u, float v) noexcept;

  // Lets go of the vertex buffer when the device that made it goes: it is never
  // handed to another device. Render then answers D3DERR_INVALIDCALL until the
  // next Prepare.
  void ReleaseVertexBuffer() noexcept {
    vertexBuffer_.Reset();
    bufferFilled_ = false;
  }

  // Takes effect at the next Render; the layout outlives Prepare and Rotate.
  void SetLayout(const Layout& layout) noexcept { layout_ = layout; }
  const Layout& CurrentLayout() const noexcept { return layout_; }

  void SetBottomMargin(std::int32_t bottomMargin) noexcept { bottomMargin_ = bottomMargin; }
  std::int32_t BottomMargin() const noexcept { return bottomMargin_; }
  std::int32_t Rotation() const noexcept { return rotation_; }
  const SceneVertex* Vertices() const noexcept { return vertices_; }
  bool HasVertexBuffer() const noexcept { return static_cast<bool>(vertexBuffer_); }
  // The picture's height over its width as it lies on the screen, turned: the
  // frame's aspect ratio cy/cx upright, cx/cy after a quarter turn; 1 until a
  // frame has laid it out.
  float ShownHeightPerWidth() const noexcept { return shownHeightPerWidth_; }
  float BackBufferAspect() const noexcept { return backBufferAspect_; }

 private:
  // What the projection is made from: the picture's aspect factor, the area the
  // fit lays the picture out over, the viewport that area is mapped onto (whose
  // pixels the half-pixel offset lines up with), the fit and the mirror.
  struct ProjectionShape {
    float factor;
    UINT areaWidth;
    UINT areaHeight;
    UINT mappedWidth;
    UINT mappedHeight;
    std::uint32_t fit;
    std::uint32_t mirror;
    bool operator==(const ProjectionShape&) const = default;
  };

  HRESULT SetFixedStates(IDirect3DDevice9* device) noexcept;
  HRESULT SetCamera(IDirect3DDevice9* device) noexcept;
  // The back buffer's own projection, letterboxed, for a square picture: what a
  // new device or a turn starts from.
  HRESULT SetInitialProjection(IDirect3DDevice9* device) noexcept;
  HRESULT SetProjection(IDirect3DDevice9* device, const ProjectionShape& shape) noexcept;
  // The shape for this frame: `factor` laid out by the layout for the back buffer,
  // a client area `clientHeight` high and the bottom margin.
  ProjectionShape ShapeFor(float factor, std::int32_t clientHeight) const noexcept;
  // True where the margin moves the quad's edge instead of narrowing the viewport.
  bool SqueezesQuad() const noexcept;
  // What Render and RenderUprightBlit share: the projection for the frame's aspect and
  // the layout, and the quad's edge for the margin. Sets `shape`.
  HRESULT LayOut(IDirect3DDevice9* device, SIZE aspectRatio, ProjectionShape& shape) noexcept;
  // Fills the whole back buffer with the background; its viewport must be all of it.
  void FillAll(IDirect3DDevice9* device) noexcept;
  HRESULT DrawQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture) noexcept;
  struct BlitGeometry;
  // The blit's rectangles for the device's transforms, the quad and `viewport`.
  const BlitGeometry& BlitGeometryFor(const D3DVIEWPORT9& viewport, SIZE picture) noexcept;
  // Fills the vertex buffer with the vertices unless it holds them already.
  void UploadVertices() noexcept;
  void RememberBufferContents() noexcept;
  // The x of every vertex back to the square's, undoing any moved edge.
  void RestoreSquareEdges() noexcept;

  SceneVertex vertices_[kSceneVertexCount];
  platform::ComPtr<IDirect3DVertexBuffer9> vertexBuffer_;
  // What the vertex buffer holds, once filled. A frame whose vertices are the
  // same locks nothing: locking a buffer that the last frame's draw still reads
  // makes the renderer's thread wait until the device has finished that draw, on
  // every frame, and that wait grows with every other device in the process.
  SceneVertex bufferVertices_[kSceneVertexCount] = {};
  bool bufferFilled_ = false;
  float shownHeightPerWidth_ = 1.0f;
  // What the device's projection was made from, and the matrices it holds: what
  // the blit of an upright frame and the fill around the quad are worked out from.
  ProjectionShape projected_{};
  D3DMATRIX projection_{};
  D3DMATRIX view_{};
  bool pictureOpaque_ = false;
  // The blit's rectangles and what they were worked out from: a frame like the
  // last one reuses them.
  struct BlitGeometry {
    D3DMATRIX projection;
    D3DMATRIX view;
    SceneVertex vertices[kSceneVertexCount];
    D3DVIEWPORT9 viewport;
    SIZE picture;
    UINT backBufferWidth;
    UINT backBufferHeight;
    bool upright;
    RECT covered;
    RECT source;
    D3DTEXTUREFILTERTYPE filter;
    D3DRECT bands[4];
    UINT bandCount;
  };
  BlitGeometry blitGeometry_{};
  bool blitGeometryKnown_ = false;
  Layout layout_;
  float backBufferAspect_ = 1.0f;
  // The back buffer the device was made with, for the projection's half-pixel offset.
  UINT backBufferWidth_ = 0;
  UINT backBufferHeight_ = 0;
  std::int32_t rotation_ = 0;  // always one of the drawn angles
  std::int32_t bottomMargin_ = 0;
  HWND window_ = nullptr;
};

}  // namespace vexturn::scene
