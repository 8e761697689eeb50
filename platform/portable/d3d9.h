// The part of Direct3D 9 that the system uses, for builds without Windows headers.
// Values are Direct3D 9's; only what the system calls is declared.
#pragma once

#include "platform/portable/types.h"

// Plain data and abstract interfaces with no behaviour of their own. Control starts at
// Direct3DCreate9, whose object answers capability questions and creates a device; the device then
// creates the textures, buffers, shaders and swap chains, and draws and presents with them.
// Objects are COM objects, shared by reference count and reached through virtual calls. The
// interfaces declare a subset of the Windows methods, so their virtual tables differ from the real
// ones: whatever implements them must be compiled against these same declarations.
constexpr HRESULT D3DERR_INVALIDCALL = MakeHresult(0x8876086Cu);
// A lost device cannot be restored yet, while D3DERR_DEVICENOTRESET says that it now can. The
// device interface here has no Reset, so recovery through these declarations means creating a new
// device.
constexpr HRESULT D3DERR_DEVICELOST = MakeHresult(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeHresult(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeHresult(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeHresult(0x8876017Cu);

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// Needed when a device is used from more than one thread, as when a host repaints or captures on
// its own thread while the renderer presents on another.
constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
// A set bit is a restriction, not an ability: sides must be powers of two. A 720x576 frame would
// then sit in a 1024x1024 texture and end at coordinates 720/1024 = 0.703 and 576/1024 = 0.5625.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
// A question for CheckDeviceFormat, whether the format can be sampled with filtering; it is not a
// usage to create a resource with.
constexpr DWORD D3DUSAGE_QUERY_FILTER = 0x00020000;
constexpr DWORD D3DLOCK_READONLY = 0x10;
// Valid only for resources made with D3DUSAGE_DYNAMIC. The old contents are given up, so the
// writer must fill everything that will be read later.
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES = 0x10;
// Shrinking and enlarging are reported apart. Linear filtering in both directions needs both
// linear bits, 0x200 | 0x2000000 = 0x2000200.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
constexpr DWORD D3DCLEAR_TARGET = 0x1;
// The FVF bits fix the vertex layout and so the stride: XYZ takes 12 bytes, XYZRHW 16, DIFFUSE 4
// and each two-float texture coordinate set 8. XYZ | DIFFUSE | TEX1 = 0x142 gives 12 + 4 + 8 = 24
// bytes. XYZ and XYZRHW exclude each other.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;
// The texture values are a count, not flags: TEX1 | TEX2 = 0x300 would mean three coordinate sets.
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_TEXTURE = 2;

// The version a device reports in D3DCAPS9::PixelShaderVersion, and the first token
// of a pixel shader's bytecode: 0xFFFF, then the major and the minor version.
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }

// The first character lands in the lowest byte, so YUY2 becomes 0x32595559. Going through BYTE
// first keeps a negative char from sign-extending into the higher bytes.
constexpr DWORD MakeFourCc(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// RGB names list channels from the highest bits down, so on a little-endian machine an X8R8G8B8
// pixel lies in memory as blue, green, red, unused.
enum D3DFORMAT : DWORD {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_X8B8G8R8 = 33,
  D3DFMT_L8 = 50,
  // Both packed YUV formats hold two pixels in four bytes with shared chroma: YUY2 as Y0 U Y1 V,
  // UYVY as U Y0 V Y1. A locked row must be stepped in pairs of pixels.
  D3DFMT_YUY2 = MakeFourCc('Y', 'U', 'Y', '2'),
  D3DFMT_UYVY = MakeFourCc('U', 'Y', 'V', 'Y'),
  D3DFMT_FORCE_DWORD = 0x7fffffff,
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DRESOURCETYPE : DWORD { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3, D3DRTYPE_VERTEXBUFFER = 6 };
enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };
// After presenting with DISCARD the back buffer's contents are undefined, so showing or reading a
// frame again means drawing it again. Only COPY allows source and destination rectangles in
// Present.
enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DTEXTUREFILTERTYPE : DWORD { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };
// A rectangle takes four vertices as a strip and six as a list; both count as two primitives in
// DrawPrimitive.
enum D3DPRIMITIVETYPE : DWORD { D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5 };
enum D3DTRANSFORMSTATETYPE : DWORD { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3 };
enum D3DCULL : DWORD { D3DCULL_NONE = 1 };
enum D3DBLEND : DWORD { D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6 };
enum D3DCMPFUNC : DWORD { D3DCMP_GREATER = 5 };
enum D3DTEXTUREADDRESS : DWORD { D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREOP : DWORD { D3DTOP_SELECTARG1 = 2, D3DTOP_MODULATE = 4 };

enum D3DRENDERSTATETYPE : DWORD {
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  // Culling is on by default and depends on winding order, which mirroring a quad reverses;
  // D3DCULL_NONE keeps both windings visible.
  D3DRS_CULLMODE = 22,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_ALPHABLENDENABLE = 27,
  // Lighting is on by default and would replace the vertices' diffuse colour for untransformed
  // vertices, so it must be turned off to draw them with their own colours.
  D3DRS_LIGHTING = 137,
};

enum D3DSAMPLERSTATETYPE : DWORD {
  // Addressing wraps by default; with linear filtering that blends the opposite edge into the
  // picture's border, which CLAMP prevents.
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
};

struct D3DVECTOR {
  float x;
  float y;
  float z;
};

// Vectors are rows multiplied from the left, so a translation sits in _41, _42 and _43.
struct D3DMATRIX {
  float _11, _12, _13, _14;
  float _21, _22, _23, _24;
  float _31, _32, _33, _34;
  float _41, _42, _43, _44;
};

struct D3DDISPLAYMODE {
  UINT Width;
  UINT Height;
  UINT RefreshRate;
  D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
  // In windowed mode a zero width or height takes the window's client size, and creation writes
  // the size used back into the structure.
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

struct D3DDEVICE_CREATION_PARAMETERS {
  UINT AdapterOrdinal;
  D3DDEVTYPE DeviceType;
  HWND hFocusWindow;
  DWORD BehaviorFlags;
};

// Only the capabilities the system reads.
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps2;
  DWORD DevCaps2;
  DWORD TextureCaps;
  DWORD StretchRectFilterCaps;
  DWORD PixelShaderVersion;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

struct D3DVIEWPORT9 {
  DWORD X;
  DWORD Y;
  DWORD Width;
  DWORD Height;
  float MinZ;
  float MaxZ;
};

struct D3DRECT {
  LONG x1;
  LONG y1;
  LONG x2;
  LONG y2;
};

struct D3DLOCKED_RECT {
  // Bytes from one row to the next, which may exceed width times pixel size; copy row by row and
  // step by this value.
  INT Pitch;
  void* pBits;
};

struct RGNDATA;

struct IDirect3DDevice9;

struct IDirect3DResource9 : IUnknown {
 protected:
  // Protected and non-virtual, so deleting through an interface pointer does not compile: lifetime
  // ends only through Release. The other interfaces follow the same rule.
  ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
  // Leads from a texture's level surface back to the texture when asked for its interface
  // identifier. Success adds a reference that the caller must release.
  virtual HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRect() = 0;

 protected:
  ~IDirect3DSurface9() = default;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
 protected:
  ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  // The surface comes with its own reference, to be released separately from the texture.
  virtual HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                             DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) = 0;

 protected:
  ~IDirect3DTexture9() = default;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  virtual HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;

 protected:
  ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DPixelShader9 : IUnknown {
 protected:
  ~IDirect3DPixelShader9() = default;
};

struct IDirect3DSwapChain9 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                            const RGNDATA* dirtyRegion, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                                  IDirect3DSurface9** surface) = 0;

 protected:
  ~IDirect3DSwapChain9() = default;
};

struct IDirect3DDevice9 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                                              IDirect3DSwapChain9** swapChain) = 0;
  virtual HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                            const RGNDATA* dirtyRegion) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                                  IDirect3DSurface9** surface) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                       IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) = 0;
  // Copies from system memory to the default pool, without stretching or format conversion.
  virtual HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                                  IDirect3DSurface9* dest, const POINT* destPoint) = 0;
  // The way to read back a target that cannot be locked: the destination must be in system memory
  // with the target's exact size and format, and is then locked itself.
  virtual HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                                        IDirect3DSurface9* destSurface) = 0;
  virtual HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                                IDirect3DSurface9* dest, const RECT* destRect,
                                                D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                                D3DPOOL pool, IDirect3DSurface9** surface,
                                                                HANDLE* sharedHandle) = 0;
  // Setting target 0 also resets the viewport to the whole surface, so a narrower viewport must be
  // set afterwards.
  virtual HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                          DWORD stencil) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  // The device keeps a reference to a bound texture; bind null to let go of it.
  virtual HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                                                    UINT stride) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
  // Null returns to the fixed-function stages, where the texture stage states count again.
  virtual HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  // The count is in registers of four floats, so two registers read eight floats from data.
  virtual HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT startRegister, const float* data,
                                                            UINT vector4fCount) = 0;

 protected:
  ~IDirect3DDevice9() = default;
};

struct IDirect3D9 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) = 0;
  virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                                      D3DFORMAT checkFormat) = 0;
  // Tells whether StretchRect can turn the source format, such as YUY2, into the target format.
  virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType,
                                                                D3DFORMAT sourceFormat, D3DFORMAT targetFormat) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                                 IDirect3DDevice9** device) = 0;

 protected:
  ~IDirect3D9() = default;
};

// Failure is a null pointer, not an HRESULT; on success the caller owns the reference.
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion);
