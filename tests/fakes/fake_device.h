// A fake Direct3D 9 device. It records every state, transform, upload and draw,
// holds a reference to what is bound to it until unbound or destroyed, and
// refuses (as a recorded violation) any resource another device made.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/fakes/fake_object.h"
#include "tests/fakes/fake_resources.h"
#include "tests/fakes/fake_swap_chain.h"

namespace vexturn::fakes {

struct StateValue {
  DWORD stage;  // sampler or texture stage; 0 for render states
  DWORD state;
  DWORD value;
  bool operator==(const StateValue&) const = default;
};

struct TransformRecord {
  D3DTRANSFORMSTATETYPE type;
  D3DMATRIX matrix;
};

using Vector4 = std::array<float, 4>;

// A sampler's filters and addressing as a draw saw them.
struct SamplerSnapshot {
  DWORD magFilter;
  DWORD minFilter;
  DWORD mipFilter;
  DWORD addressU;
  DWORD addressV;
  bool operator==(const SamplerSnapshot&) const = default;
};

// The samplers and texture stages a draw's snapshot covers.
inline constexpr std::size_t kDrawSnapshotStages = 3;
// The pixel shader constants a draw's snapshot covers: c0 .. c3.
inline constexpr std::size_t kDrawSnapshotConstants = 4;

struct DrawRecord {
  D3DPRIMITIVETYPE type;
  UINT startVertex;
  UINT primitiveCount;
  IDirect3DBaseTexture9* texture;  // bound at stage 0 when drawn
  IDirect3DVertexBuffer9* stream;  // bound at stream 0 when drawn
  UINT stride;
  DWORD fvf;
  D3DVIEWPORT9 viewport;  // in force when drawn
  IDirect3DPixelShader9* pixelShader;  // bound when drawn; null: the fixed-function stage
  std::array<IDirect3DBaseTexture9*, kDrawSnapshotStages> textures{};  // stages 0, 1, 2
  std::array<SamplerSnapshot, kDrawSnapshotStages> samplers{};         // samplers 0, 1, 2
  std::array<Vector4, kDrawSnapshotConstants> constants{};             // c0 .. c3
  // The vertices drawn, read from stream 0 (from its offset and the start
  // vertex, stride bytes each) as floats: stride/4 floats a vertex.
  std::vector<float> vertices;
};

// One lock of a surface or of a texture's level, in the order made.
struct LockRecord {
  const FakeSurface* surface;  // a texture's lock is its level's
  DWORD flags;
  bool whole;   // no rectangle given
  RECT area;    // the rectangle given, or the whole surface
  bool undone;  // an UnlockRect followed
};

struct UpdateRecord {
  IDirect3DSurface9* source;
  IDirect3DSurface9* dest;
  RECT sourceArea;  // the rectangle given, or the whole source
  POINT destPoint;  // the point given, or 0,0
};

struct PixelConstantRecord {
  UINT startRegister;
  std::vector<Vector4> values;
};

// What one Clear covered: its rectangles (or the whole viewport, for none)
// clipped to the viewport, as Direct3D 9 clears them, and the colour.
struct ClearRecord {
  std::vector<RECT> areas;
  D3DCOLOR colour;
};

struct RenderTargetDataRecord {
  IDirect3DSurface9* renderTarget;
  IDirect3DSurface9* dest;
};

struct StretchRecord {
  IDirect3DSurface9* source;
  IDirect3DSurface9* dest;
  bool sourceRect;
  bool destRect;
  D3DTEXTUREFILTERTYPE filter;
  RECT sourceArea;  // the rectangle given, or the whole surface
  RECT destArea;
};

class FakeDirect3D;

class FakeDevice : public FakeCom<IDirect3DDevice9> {
 public:
  // The back buffer takes `backBufferFormat`: the desktop's format where the
  // device was asked for D3DFMT_UNKNOWN, as a windowed device takes it.
  FakeDevice(HWND window, UINT backBufferWidth, UINT backBufferHeight, UINT adapter,
             D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8);

  // --- knobs --------------------------------------------------------------
  DWORD textureCaps = 0;
  DWORD devCaps2 = 0;
  DWORD stretchRectFilterCaps = 0;
  // What Wine's Direct3D 9 and DXVK report: pixel shader model 3.0.
  DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
  // Both report Caps2 0x60020000, D3DCAPS2_DYNAMICTEXTURES among them.
  DWORD caps2 = D3DCAPS2_DYNAMICTEXTURES;
  // Bytes added to every row of a surface this device makes from now on (the
  // pitch stays a multiple of 4): a pitch larger than the width, as drivers that
  // align rows further hand out.
  UINT lockPitchPadding = 0;
  // Whether Clear and a plain StretchRect write the target's memory, for a test
  // that reads back what was drawn (a capture). Off, they only record: a frame
  // then costs no pass over the back buffer's bytes, which the stress run and the
  // fuzzer, a hundred thousand frames, would feel.
  bool keepsPixels = false;
  // The chroma rows of a 4:2:0 surface of odd height: Wine's Direct3D 9 by default.
  OddChromaRows oddChromaRows = OddChromaRows::kRoundDown;
  // The Direct3D object that made the device: the conversions it answers for.
  const FakeDirect3D* direct3d = nullptr;
  D3DFORMAT displayFormat = D3DFMT_X8R8G8B8;
  // What TestCooperativeLevel answers, in turn; the last answer repeats.
  std::vector<HRESULT> cooperativeLevels{S_OK};

  // --- what it saw ----------------------------------------------------------
  std::vector<StateValue> renderStates;
  std::vector<StateValue> samplerStates;
  std::vector<StateValue> textureStageStates;
  std::vector<TransformRecord> transforms;
  std::vector<std::vector<std::uint8_t>> uploads;  // vertex bytes at each Unlock
  std::vector<DrawRecord> draws;
  std::vector<StretchRecord> stretches;
  std::vector<IDirect3DBaseTexture9*> texturesSet;  // stage 0, in order
  std::vector<IDirect3DSurface9*> renderTargetsSet;
  std::vector<D3DVIEWPORT9> viewportsSet;
  std::vector<ClearRecord> clearsDone;
  std::vector<LockRecord> locks;
  std::vector<UpdateRecord> updates;
  std::vector<RenderTargetDataRecord> renderTargetReads;  // GetRenderTargetData calls that copied
  std::vector<PixelConstantRecord> pixelConstantsSet;
  std::vector<FakeSurface*> offscreenSurfacesCreated;
  std::vector<FakeTexture*> texturesCreated;
  std::vector<FakeVertexBuffer*> vertexBuffersCreated;
  std::vector<FakePixelShader*> pixelShadersCreated;
  std::vector<FakeSwapChain*> swapChainsCreated;
  std::vector<IDirect3DPixelShader9*> pixelShadersSet;  // in order; null for an unbind
  int presents = 0;
  // Runs inside every Present, the frame's last call: what another thread does
  // then comes after the frame took up the host's requests.
  std::function<void()> onPresent;
  int clears = 0;
  bool inScene = false;
  int scenesBegun = 0;
  int scenesEnded = 0;

  FakeSurface* BackBuffer() const { return backBuffer_; }
  // The StretchRect calls that wrote onto the device's own back buffer.
  std::size_t CopiesOntoBackBuffer() const;
  // The presents of every additional chain the device made.
  std::size_t ChainPresents() const;
  IDirect3DBaseTexture9* BoundTexture() const { return boundTextures_[0]; }
  IDirect3DBaseTexture9* BoundTextureAt(DWORD stage) const {
    return stage < boundTextures_.size() ? boundTextures_[stage] : nullptr;
  }
  // A sampler's state as set (Direct3D 9's default where never set).
  DWORD SamplerStateOf(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
  // The value of pixel shader constant register c`index` the next draw sees.
  Vector4 PixelConstant(UINT index) const;
  // The locks of `surface` (a texture's: its level), in order.
  std::vector<LockRecord> LocksOf(const FakeSurface* surface) const;
  // Locks not undone by an UnlockRect.
  std::size_t LocksOutstanding() const;
  // Called by a surface of this device when locked and unlocked.
  std::size_t RecordLock(const FakeSurface* surface, DWORD flags, const RECT* rect);
  void RecordUnlock(std::size_t index);
  IDirect3DSurface9* BoundRenderTarget() const { return boundTarget_; }
  IDirect3DVertexBuffer9* BoundStream() const { return boundStream_; }
  IDirect3DPixelShader9* BoundPixelShader() const { return boundPixelShader_; }
  HWND Window() const { return window_; }
  const D3DVIEWPORT9& Viewport() const { return viewport_; }
  // The last matrix set for `type`, or null.
  const D3DMATRIX* LastTransform(D3DTRANSFORMSTATETYPE type) const;
  int TransformCount(D3DTRANSFORMSTATETYPE type) const;

  // Called by a vertex buffer of this device when unlocked.
  void RecordUpload(const std::vector<std::uint8_t>& bytes) { uploads.push_back(bytes); }

  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                                      IDirect3DSwapChain9** swapChain) override;
  HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                    const RGNDATA* dirtyRegion) override;
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                          IDirect3DSurface9** surface) override;
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                          const POINT* destPoint) override;
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                                IDirect3DSurface9* destSurface) override;
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT STDMETHODCALLTYPE BeginScene() override;
  HRESULT STDMETHODCALLTYPE EndScene() override;
  HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                  DWORD stencil) override;
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override;
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                                            UINT stride) override;
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;

 protected:
  void OnFinalRelease() override;

 private:
  // Logs the call, flags calls on a destroyed device, and answers an injected failure.
  std::optional<HRESULT> Enter(const char* name, std::string arguments, HRESULT natural = D3DERR_INVALIDCALL);
  // Records a violation unless `resource` is null or was made by this device.
  void CheckOwned(const char* call, const void* resource, FakeDevice* owner, bool gone);
  // Records a violation unless `resource` is null or a live `Fake` of this device;
  // `what` names the kind in the report ("surface", "texture", ...).
  template <class Fake, class Interface>
  void CheckHanded(const char* call, Interface* resource, const char* what);
  void CheckSurface(const char* call, IDirect3DSurface9* surface);
  // Which of Direct3D 9's rules for StretchRect a call breaks, or null.
  const char* BrokenStretchRule(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) const;
  // Which of Direct3D 9's rules for GetRenderTargetData a call breaks, or null.
  const char* BrokenRenderTargetDataRule(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) const;
  // Which of Direct3D 9's rules for UpdateSurface a call breaks, or null.
  const char* BrokenUpdateRule(IDirect3DSurface9* source, const RECT& sourceArea, IDirect3DSurface9* dest,
                               const POINT& destPoint) const;
  // The vertices a draw reads from stream 0, as floats; a violation where it
  // reads past the buffer or the buffer is locked.
  std::vector<float> VerticesDrawn(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) const;

  HWND window_;
  const UINT adapter_;  // the adapter it was made on, as its creation parameters report it
  FakeSurface* backBuffer_;
  IDirect3DSurface9* boundTarget_ = nullptr;
  // Direct3D 9's 16 pixel samplers; the fixed-function stages are the first 8.
  std::array<IDirect3DBaseTexture9*, 16> boundTextures_{};
  std::array<std::array<DWORD, 14>, 16> samplerStates_{};  // by sampler, then D3DSAMPLERSTATETYPE
  std::vector<Vector4> pixelConstants_;
  IDirect3DVertexBuffer9* boundStream_ = nullptr;
  UINT streamOffset_ = 0;
  IDirect3DPixelShader9* boundPixelShader_ = nullptr;
  // Set to the whole of render target 0 whenever a target is set, as Direct3D 9 does.
  D3DVIEWPORT9 viewport_{};
  UINT boundStride_ = 0;
  DWORD fvf_ = 0;
  std::size_t cooperativeCalls_ = 0;
};

}  // namespace vexturn::fakes
