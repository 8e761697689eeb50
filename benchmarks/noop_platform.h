// The no-op platform of the micro benchmark: Direct3D 9, the window system and
// the renderer, every call doing nothing and answering at once. Only what the
// call must hand back is written (an out-parameter, a fixed rectangle); nothing
// is logged, counted or checked. Unlike the test fakes it keeps no state but one:
// the objects are never destroyed and AddRef/Release only answer a number; only
// which L8 plane texture CreateTexture handed out last is remembered, so that
// each of a YUV frame's three planes has memory of its own.
//
// The classes are defined in noop_platform.cpp alone, so that neither the
// library nor the floor loops can see past the interfaces: every call stays a
// virtual call, as it is on Windows.
#pragma once

#include "platform/platform.h"

namespace vexturn::bench {

// The client area that GetClientRect reports for the window, every time.
inline constexpr RECT kClientRect{0, 0, 800, 600};
// The size of the YUY2 frame in system memory that the library converts itself.
inline constexpr SIZE kSystemMemoryFrameSize{1280, 720};

struct NoopPlatform {
  // The device made for `window` converts YUV frames the way Wine's and DXVK's do
  // (pixel shader 3.0, dynamic textures, filterable dynamic L8 textures); the one
  // made for `windowWithoutDynamicTextures` makes no dynamic textures, so the
  // library leaves YUV frames to the device's own conversion: the copy path.
  HWND window;
  HWND windowWithoutDynamicTextures;
  IDirect3D9* direct3d;
  IDirect3DDevice9* device;
  IDirect3DDevice9* deviceWithoutDynamicTextures;
  // The back buffer: the render target and what GetBackBuffer hands out.
  IDirect3DSurface9* backBuffer;
  IDirect3DVertexBuffer9* vertexBuffer;
  // Direct path: a video surface that is level 0 of `videoTexture`.
  IDirect3DSurface9* videoSurface;
  IDirect3DTexture9* videoTexture;
  // Copy path: an offscreen video surface (it has no container, and is what
  // CreateOffscreenPlainSurface hands out), the copy texture that CreateTexture
  // hands out and its level 0. Every lock hands out one shared buffer.
  IDirect3DSurface9* offscreenSurface;
  IDirect3DTexture9* copyTexture;
  IDirect3DSurface9* copyLevel;
  // Converted path: the YUY2 offscreen surface in system memory (1280 x 720,
  // kSystemMemoryFrameSize) that the renderer hands out when asked for that pool,
  // and the three dynamic L8 textures that CreateTexture hands out in turn for
  // its planes (luma, then the two chroma planes). Each has memory of its own,
  // so that the planes' copy reads and writes as much as on the real platform.
  IDirect3DSurface9* systemMemoryFrame;
  IDirect3DTexture9* planeTextures[3];
  // Renderers (each is its own IVMRSurfaceAllocatorNotify9). The first allocates
  // texture surfaces; the second refuses them, as the VMR-9 does for YUY2 on
  // many drivers, and allocates offscreen surfaces: the copy path, or the
  // system-memory frame where that pool is asked for.
  IVMRSurfaceAllocatorNotify9* textureRenderer;
  IVMRSurfaceAllocatorNotify9* offscreenRenderer;
  // What CreatePixelShader hands out.
  IDirect3DPixelShader9* pixelShader;
};

const NoopPlatform& Noop();

}  // namespace vexturn::bench
