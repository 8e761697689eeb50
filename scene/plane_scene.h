// CPlaneScene: the video quad, drawn from pre-transformed vertices where the
// placement puts the picture: turned, laid out as the host chose (fitted, filling
// or stretched, mirrored or not) and kept clear of the bottom margin.
#pragma once

#include <cstdint>

#include "platform/com_ptr.h"
#include "platform/platform.h"
#include "scene/layout.h"
#include "scene/picture_shader.h"
#include "scene/placement.h"
#include "scene/yuv_picture.h"

namespace vexturn::scene {

// One vertex of the quad, in the vertex buffer's layout (FVF 0x104): a position
// already in render-target pixels (Direct3D 9's pixel centres on whole numbers)
// and a texture coordinate.
struct SceneVertex {
  float x;
  float y;
  float z;
  float rhw;
  float u;
  float v;
};
static_assert(sizeof(SceneVertex) == 24, "the vertex buffer's stride is 24 bytes");

// Where RenderUpright drew a frame: onto the back buffer, or into the video's
// own buffer with the rectangles that its Present stretches from and onto.
struct UprightDrawing {
  bool intoVideoTarget = false;
  RECT source{};
  RECT dest{};
};

inline constexpr DWORD kSceneFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
inline constexpr UINT kSceneVertexCount = 4;
inline constexpr UINT kSceneVertexBytes = sizeof(SceneVertex) * kSceneVertexCount;

class CPlaneScene {
 public:
  CPlaneScene() noexcept;
  virtual ~CPlaneScene();
  CPlaneScene(const CPlaneScene&) = delete;
  CPlaneScene& operator=(const CPlaneScene&) = delete;

  // Sets the fixed device state and makes a new vertex buffer for the quad; the
  // picture is turned by `rotation` (an angle that is not drawn is kept as 0).
  // With the picture shaded (SetPictureShaded), where the device's caps offer
  // pixel shader 2.0, it also makes the picture's shader and binds it for the
  // device's life; where they do not, or the device refuses the shader, the
  // fixed-function stage draws, and Prepare still succeeds.
  HRESULT Prepare(IDirect3DDevice9* device, HWND window, std::int32_t rotation, std::int32_t bottomMargin) noexcept;

  // Draws one frame of `texture` into render target 0 where the placement puts
  // it, after filling the back buffer with the background; does not present.
  HRESULT Render(IDirect3DDevice9* device, IDirect3DTexture9* texture, SIZE aspectRatio) noexcept;

  // Draws one upright frame without the quad: `frame`'s texels that the picture
  // shows (of the video's own width and height, at its top-left) blitted
  // (filtered linearly where it is scaled) onto exactly the pixels of `target`,
  // the back buffer, that the quad would cover, and only the rest filled with the
  // background. Outside any scene; does not present. Fails (and the caller draws
  // the quad instead) where the picture is not shown upright, or where the device
  // refuses the blit.
  HRESULT RenderUprightBlit(IDirect3DDevice9* device, IDirect3DSurface9* frame, IDirect3DSurface9* target,
                            SIZE aspectRatio) noexcept;

  // Draws one upright frame as RenderUprightBlit does, or, given `videoTarget` (a
  // back buffer of the video's own size) where the picture is scaled and covers
  // the whole back buffer (PresentCanScale), for Present to scale: the whole frame
  // copied texel for texel into `videoTarget` (Present's filter reads the texels
  // around those it shows), and `drawing` says so, with what Present stretches
  // onto what (the texels that show onto the whole client area). A copy into
  // `videoTarget` that the device refuses leaves the frame to the blit onto
  // `target`. Without `scaledBlit` a picture that is scaled is not blitted at all.
  // Outside any scene; does not present. Fails where no way draws the frame.
  HRESULT RenderUpright(IDirect3DDevice9* device, IDirect3DSurface9* frame, IDirect3DSurface9* target,
                        IDirect3DSurface9* videoTarget, SIZE aspectRatio, bool scaledBlit,
                        UprightDrawing& drawing) noexcept;

  // Draws the frame whose planes `picture` holds where the placement puts it,
  // converted as `space` says, in one pass at every rotation, after filling the
  // back buffer with the background; does not present. Luma is point-sampled
  // where each texel lands on one pixel.
  HRESULT RenderYuv(IDirect3DDevice9* device, YuvPicture& picture, const ColourSpace& space,
                    SIZE aspectRatio) noexcept;

  // Draw the frame as decoded, upright and unmirrored, over the whole of render
  // target 0 of `target`'s size (the video's own: each texel on its pixel), from
  // `texture` or from the planes of `picture` converted as `space` says: what a
  // capture of the frame reads. Nothing of the window's layout applies; the
  // frames' own placement is laid out anew at the next frame.
  HRESULT RenderAsDecoded(IDirect3DDevice9* device, IDirect3DTexture9* texture, SIZE target) noexcept;
  HRESULT RenderAsDecoded(IDirect3DDevice9* device, YuvPicture& picture, const ColourSpace& space,
                          SIZE target) noexcept;

  // True while the picture needs no turn and no mirror: what RenderUprightBlit can draw.
  bool DrawsUpright() const noexcept;

  // Whether the pictures of the next Prepare are opaque (a format without alpha):
  // they are then drawn without alpha blending and alpha test, and only what they
  // leave uncovered is filled.
  void SetPictureOpaque(bool opaque) noexcept { pictureOpaque_ = opaque; }

  // Whether the frames of the next Prepare are drawn from YUV planes
  // (RenderYuv): the chroma planes' samplers are then prepared too.
  void SetYuvPlanes(bool yuvPlanes) noexcept { yuvPlanes_ = yuvPlanes; }

  // Turns the picture to `rotation` from the next frame on (an angle that is not
  // drawn is kept as 0); nothing on the device changes.
  void Rotate(std::int32_t rotation) noexcept;

  // The video's own width and height, which the frames hold at their top-left, and
  // the texture coordinates of its far corner in a larger texture (1, 1 when the
  // texture is the video's size).
  void SetVideoSize(SIZE video) noexcept { video_ = video; }
  SIZE VideoSize() const noexcept { return video_; }
  void SetTextureExtent(float u, float v) noexcept {
    extentU_ = u;
    extentV_ = v;
    placementKnown_ = false;
  }

  // Lets go of the vertex buffer and the shader when the device that made them
  // goes: neither is ever handed to another device. Render then answers
  // D3DERR_INVALIDCALL until the next Prepare.
  void ReleaseDeviceResources() noexcept {
    vertexBuffer_.Reset();
    bufferFilled_ = false;
    shader_.Release();
  }

  // True while the picture's shader is bound on the device: the quad is drawn
  // through it, without the fixed-function texture stage.
  bool DrawsWithShader() const noexcept { return shader_.Available(); }

  // Whether the next Prepare draws the quad through the picture's shader where
  // the device runs it. Off unless asked: on Wine's Direct3D 9 and on DXVK the
  // shader saved no time over the fixed-function stage for the plain picture
  // (docs/performance.md, "The picture's shader against the fixed-function stage").
  void SetPictureShaded(bool shaded) noexcept { pictureShaded_ = shaded; }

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

 private:
  HRESULT SetFixedStates(IDirect3DDevice9* device) noexcept;
  // Makes and binds the picture's shader where it is wanted and the device runs
  // it; otherwise leaves the device on the fixed-function stage. Never fails:
  // without the shader the quad draws as it always could.
  void PrepareShader(IDirect3DDevice9* device, bool shaderWasBound) noexcept;
  // The placement of this frame's picture, worked out again only when what it is
  // made from changed.
  const Placement& LayOut(SIZE aspectRatio) noexcept;
  // The placement of the frame as decoded over a target of `target`'s size.
  Placement AsDecoded(SIZE target) const noexcept;
  // The quad's vertices for the placement: the part of the picture that shows,
  // its texels turned and mirrored.
  void MakeVertices(const Placement& placement) noexcept;
  // The blit of RenderUprightBlit for a placement already laid out.
  HRESULT BlitUpright(IDirect3DDevice9* device, IDirect3DSurface9* frame, IDirect3DSurface9* target,
                      const Placement& placement) noexcept;
  // Point sampling where each texel lands on one pixel, linear elsewhere.
  HRESULT SetSampling(IDirect3DDevice9* device, bool point) noexcept;
  // A placement's picture drawn: from `texture` as the quad (whose vertices are
  // made), or from the planes of `picture` converted as `space` says; the sampling
  // as its texels land, the background filled first.
  HRESULT DrawPlaced(IDirect3DDevice9* device, const Placement& placement, IDirect3DTexture9* texture) noexcept;
  HRESULT DrawPlaced(IDirect3DDevice9* device, const Placement& placement, YuvPicture& picture,
                     const ColourSpace& space) noexcept;
  // Fills the whole back buffer with the background; its viewport must be all of it.
  void FillAll(IDirect3DDevice9* device) noexcept;
  HRESULT DrawQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture) noexcept;
  // Fills the vertex buffer with the vertices unless it holds them already.
  void UploadVertices() noexcept;
  void RememberBufferContents() noexcept;

  SceneVertex vertices_[kSceneVertexCount] = {};
  platform::ComPtr<IDirect3DVertexBuffer9> vertexBuffer_;
  // Bound from Prepare on while held, so that a frame sets no texture stage.
  PictureShader shader_;
  // What the vertex buffer holds, once filled. A frame whose vertices are the
  // same locks nothing: locking a buffer that the last frame's draw still reads
  // makes the renderer's thread wait until the device has finished that draw, on
  // every frame, and that wait grows with every other device in the process.
  SceneVertex bufferVertices_[kSceneVertexCount] = {};
  bool bufferFilled_ = false;
  float shownHeightPerWidth_ = 1.0f;
  bool pictureOpaque_ = false;
  bool pictureShaded_ = false;
  bool yuvPlanes_ = false;
  // The last placement and what it was made from: a frame like the last one
  // reuses it.
  PlacementInput placedFrom_{};
  Placement placement_{};
  bool placementKnown_ = false;
  // The sampling the device has: point (true) or linear (false).
  bool pointSampling_ = false;
  Layout layout_;
  SIZE backBuffer_{};
  SIZE video_{};
  float extentU_ = 1.0f;
  float extentV_ = 1.0f;
  std::int32_t rotation_ = 0;  // always one of the drawn angles
  std::int32_t bottomMargin_ = 0;
  HWND window_ = nullptr;
};

}  // namespace vexturn::scene
