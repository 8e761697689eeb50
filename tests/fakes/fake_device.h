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
};

// What one Clear covered: its rectangles (or the whole viewport, for none)
// clipped to the viewport, as Direct3D 9 clears them, and the colour.
struct ClearRecord {
  std::vector<RECT> areas;
  D3DCOLOR colour;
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
  FakeDevice(HWND window, UINT backBufferWidth, UINT backBufferHeight, UINT adapter);

  // --- knobs --------------------------------------------------------------
  DWORD textureCaps = 0;
  DWORD devCaps2 = 0;
  DWORD stretchRectFilterCaps = 0;
  // What Wine's Direct3D 9 and DXVK report: pixel shader model 3.0.
  DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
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
  IDirect3DBaseTexture9* BoundTexture() const { return boundTexture_; }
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
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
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

  HWND window_;
  const UINT adapter_;  // the adapter it was made on, as its creation parameters report it
  FakeSurface* backBuffer_;
  IDirect3DSurface9* boundTarget_ = nullptr;
  IDirect3DBaseTexture9* boundTexture_ = nullptr;
  IDirect3DVertexBuffer9* boundStream_ = nullptr;
  IDirect3DPixelShader9* boundPixelShader_ = nullptr;
  // Set to the whole of render target 0 whenever a target is set, as Direct3D 9 does.
  D3DVIEWPORT9 viewport_{};
  UINT boundStride_ = 0;
  DWORD fvf_ = 0;
  std::size_t cooperativeCalls_ = 0;
};

}  // namespace vexturn::fakes
