// The renderer's video surfaces: allocation on the device, hand-out and release.
#include <optional>

#include "allocator/allocation_size.h"
#include "allocator/allocator.h"
#include "scene/power_of_two.h"
#include "scene/yuv_frame_layout.h"
#include "allocator/connection_colour.h"

namespace vexturn::allocator {

using platform::LockHolder;

namespace {

using scene::kLargestPowerOfTwo;


// The formats without alpha that the renderer's frames and the copy texture come
// in: a picture in one of them is opaque. Any other is taken to have alpha.
bool IsOpaqueFormat(D3DFORMAT format) {
  switch (static_cast<DWORD>(format)) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
      return true;
    default:
      return scene::YuvFormatOf(format).has_value();
  }
}

// The RGB formats of the renderer's frames: what a blit copies as it stands,
// with no conversion of colours.
bool IsRgbFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT CAllocator::InitializeDevice(DWORD_PTR /*userId*/, VMR9AllocationInfo* allocInfo, DWORD* numBuffers) {
  if (numBuffers == nullptr || allocInfo == nullptr) return E_POINTER;
  // There is no first entry to hand over for zero buffers.
  if (*numBuffers == 0) return E_INVALIDARG;
  if (!notify || !device) return E_FAIL;
  // Asked of the renderer before the lock is taken: it calls into the renderer's filter.
  const scene::ColourHints hints = AllocationColourHints(notify.Get(), *allocInfo);
  {
    // The scene changes below without the lock; a repaint from the host's thread
    // must find no frame to draw from then on.
    const LockHolder hold(lock);
    lastFrame.Reset();
    colourHints = hints;
  }

  D3DCAPS9 caps{};
  if (const HRESULT hr = device->GetDeviceCaps(&caps); FAILED(hr)) return hr;
  // The video's own size, before any rounding up to powers of two.
  const SIZE picture = AllocatedVideoSize(*allocInfo);
  if (const HRESULT hr = PrepareTextureExtent(allocInfo, caps); FAILED(hr)) return hr;
  allocInfo->dwFlags |= VMR9AllocFlag_TextureSurface;

  ReleaseSurfaces();
  if (!surfaces.Resize(*numBuffers)) return E_OUTOFMEMORY;

  if (!AllocateForConversion(caps, allocInfo, numBuffers, picture)) {
    if (const HRESULT hr = AllocateSurfaces(allocInfo, numBuffers); FAILED(hr)) return hr;
  }

  // What the frames are drawn with: read here, once for the allocation.
  D3DSURFACE_DESC frame{};
  IDirect3DSurface9* const first = surfaces[0].Get();
  const bool described = first != nullptr && SUCCEEDED(first->GetDesc(&frame));
  const bool copyable = described && CanBlitFrames(caps, frame);
  // Only RGB frames are blitted however they are scaled (framesScaledByBlit).
  const bool scaledByBlit = copyable && IsRgbFormat(frame.Format);
  // Where Present scales pictures, a scaled picture of RGB frames is left to it
  // where a chain of the video's size can be made. Never a YUV frame: Wine's
  // Direct3D 9 scales a converted YUV surface wrongly when it presents it.
  if (presentScales && scaledByBlit) MakeVideoChain(picture);
  // The quad draws the copy texture (the display's format) or the frames themselves.
  scene.SetPictureOpaque(copyTexture ? IsOpaqueFormat(copyTextureFormat) : described && IsOpaqueFormat(frame.Format));

  RECT client{};
  GetClientRect(window, &client);
  std::int32_t margin = 0;
  std::int32_t turn = 0;
  {
    // The scene is prepared with the host's latest margin, pending or not, and the
    // rotation that frames last took up (LoadVexturn's until then). A pending
    // margin request stays the next frame's to take up: it compares the client
    // area with the one captured here, so it makes no new device for this one.
    const LockHolder hold(lock);
    lastClientRect = client;
    framesBlittable = copyable;
    framesScaledByBlit = scaledByBlit;
    if (const HostRequestRecord asked = requests.Read(); asked.marginSerial != takenUp.margin) {
      bottomMargin = asked.margin;
    }
    margin = bottomMargin;
    turn = rotation;
  }
  scene.SetVideoSize(picture);
  scene.SetYuvPlanes(yuvPicture.Available());
  return scene.Prepare(device.Get(), window, turn, margin);
}

void CAllocator::MakeVideoChain(SIZE video) noexcept {
  // In the back buffer's format, so that Present copies without a conversion.
  D3DSURFACE_DESC target{};
  if (!renderTarget || FAILED(renderTarget->GetDesc(&target))) return;
  // Without the chain every frame is drawn onto the device's back buffer.
  videoChain.Create(device.Get(), window, video, target.Format);
}

// On a device that needs power-of-two textures, rounds the record's sizes up and
// shows only the part of the texture that holds the picture; otherwise the whole.
HRESULT CAllocator::PrepareTextureExtent(VMR9AllocationInfo* allocInfo, const D3DCAPS9& caps) noexcept {
  if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) == 0) {
    scene.SetTextureExtent(1.0f, 1.0f);
    return S_OK;
  }
  // Doubling past 2^31 would wrap to 0 and never end.
  if (allocInfo->dwWidth > kLargestPowerOfTwo || allocInfo->dwHeight > kLargestPowerOfTwo) return E_INVALIDARG;

  const DWORD textureWidth = scene::PowerOfTwoAtLeast(allocInfo->dwWidth);
  const DWORD textureHeight = scene::PowerOfTwoAtLeast(allocInfo->dwHeight);
  const float u = static_cast<float>(allocInfo->dwWidth) / static_cast<float>(textureWidth);
  const float v = static_cast<float>(allocInfo->dwHeight) / static_cast<float>(textureHeight);
  scene.SetTextureExtent(u, v);
  allocInfo->dwWidth = textureWidth;
  allocInfo->dwHeight = textureHeight;
  return S_OK;
}

bool CAllocator::ConvertsYuvFrames(const D3DCAPS9& caps) noexcept {
  if (!scene::CapsAllowYuvConversion(caps)) return false;
  D3DDEVICE_CREATION_PARAMETERS parameters{};
  D3DDISPLAYMODE mode{};
  if (FAILED(device->GetCreationParameters(&parameters)) ||
      FAILED(direct3d->GetAdapterDisplayMode(parameters.AdapterOrdinal, &mode))) {
    return false;
  }
  for (const DWORD usage : {DWORD{D3DUSAGE_DYNAMIC}, DWORD{D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER}}) {
    if (FAILED(direct3d->CheckDeviceFormat(parameters.AdapterOrdinal, parameters.DeviceType, mode.Format, usage,
                                           D3DRTYPE_TEXTURE, D3DFMT_L8))) {
      return false;
    }
  }
  return true;
}

bool CAllocator::AllocateForConversion(const D3DCAPS9& caps, VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                       SIZE video) noexcept {
  const std::optional<scene::YuvFormat> format = scene::YuvFormatOf(allocInfo->Format);
  // Mixing mode's render targets and a decoder's DXVA surfaces must stay in video
  // memory, where the device converts them.
  constexpr DWORD kVideoMemoryOnly = VMR9AllocFlag_3DRenderTarget | VMR9AllocFlag_DXVATarget;
  if (!format || (allocInfo->dwFlags & kVideoMemoryOnly) != 0) return false;
  // Frames of an odd side are left to the device: where a planar surface of one
  // keeps its chroma rows, Wine's Direct3D 9 and DXVK do not agree, and neither
  // copies a packed one of an odd width (UpdateSurface splits no pixel pair), which
  // the way a frame takes when its conversion fails needs.
  if ((allocInfo->dwWidth % 2) != 0 || (allocInfo->dwHeight % 2) != 0) return false;
  if (!ConvertsYuvFrames(caps)) return false;
  if (FAILED(yuvPicture.Create(device.Get(), caps, *format, video))) return false;

  // Offscreen surfaces in system memory: the CPU reads every frame to copy its
  // planes, and on a real GPU a CPU read of a default-pool surface is uncached and
  // slow. The renderer's helper makes YUV surfaces there, and its renderer plays
  // into them.
  const VMR9AllocationInfo asked = *allocInfo;
  const DWORD requested = *numBuffers;
  allocInfo->dwFlags = (allocInfo->dwFlags & ~static_cast<DWORD>(VMR9AllocFlag_TextureSurface)) |
                       VMR9AllocFlag_OffscreenSurface;
  allocInfo->Pool = D3DPOOL_SYSTEMMEM;
  if (SUCCEEDED(notify->AllocateSurfaceHelper(allocInfo, numBuffers, surfaces.FirstEntry()))) return true;

  // The frames are allocated the device's way from the record as it was.
  ReleaseSurfaces();
  *allocInfo = asked;
  *numBuffers = requested;
  return false;
}

HRESULT CAllocator::MakeCopyTexture(UINT width, UINT height) noexcept {
  D3DDISPLAYMODE mode{};
  if (const HRESULT hr = device->GetDisplayMode(0, &mode); FAILED(hr)) return hr;
  copyTextureFormat = mode.Format;
  if (const HRESULT hr = device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, mode.Format, D3DPOOL_DEFAULT,
                                               copyTexture.ReleaseAndGetAddressOf(), nullptr);
      FAILED(hr)) {
    copyTexture.Reset();
    return hr;
  }
  return S_OK;
}

// Textures where the device allows them; otherwise offscreen surfaces and a copy
// texture in the desktop's format, into which every frame is converted before it
// is drawn: an offscreen surface has no texture to draw from, whatever its format.
HRESULT CAllocator::AllocateSurfaces(VMR9AllocationInfo* allocInfo, DWORD* numBuffers) noexcept {
  // The renderer's service writes back how many surfaces it made: none after a failure.
  const DWORD requested = *numBuffers;
  const HRESULT asTextures = notify->AllocateSurfaceHelper(allocInfo, numBuffers, surfaces.FirstEntry());
  if (SUCCEEDED(asTextures)) return asTextures;
  if ((allocInfo->dwFlags & VMR9AllocFlag_3DRenderTarget) != 0) return asTextures;

  ReleaseSurfaces();
  if (const HRESULT hr = MakeCopyTexture(allocInfo->dwWidth, allocInfo->dwHeight); FAILED(hr)) return hr;
  allocInfo->dwFlags &= ~static_cast<DWORD>(VMR9AllocFlag_TextureSurface);
  allocInfo->dwFlags |= VMR9AllocFlag_OffscreenSurface;
  *numBuffers = requested;
  return notify->AllocateSurfaceHelper(allocInfo, numBuffers, surfaces.FirstEntry());
}

// Only where Direct3D 9 says the blit is allowed: a linear filter both ways, a
// source in the default pool (the renderer chooses the pool), a texture's level
// only where the device copies from textures, and a format other than the back
// buffer's only where the device converts it. A format with alpha is blended over
// the background by the quad instead.
bool CAllocator::CanBlitFrames(const D3DCAPS9& caps, const D3DSURFACE_DESC& frame) noexcept {
  constexpr DWORD kLinearBothWays = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
  if ((caps.StretchRectFilterCaps & kLinearBothWays) != kLinearBothWays) return false;
  if (!IsOpaqueFormat(frame.Format) || frame.Pool != D3DPOOL_DEFAULT) return false;
  if (!copyTexture && (caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES) == 0) return false;
  D3DSURFACE_DESC target{};
  if (!renderTarget || FAILED(renderTarget->GetDesc(&target))) return false;
  if (frame.Format == target.Format) return true;
  D3DDEVICE_CREATION_PARAMETERS parameters{};
  if (FAILED(device->GetCreationParameters(&parameters))) return false;
  return SUCCEEDED(
      direct3d->CheckDeviceFormatConversion(parameters.AdapterOrdinal, parameters.DeviceType, frame.Format, target.Format));
}

HRESULT CAllocator::TerminateDevice(DWORD_PTR /*id*/) {
  const LockHolder hold(lock);
  ReleaseSurfaces();
  return S_OK;
}

HRESULT CAllocator::GetSurface(DWORD_PTR /*userId*/, DWORD surfaceIndex, DWORD /*surfaceFlags*/,
                               IDirect3DSurface9** surface) {
  if (surface == nullptr) return E_POINTER;
  const LockHolder hold(lock);
  if (surfaceIndex >= surfaces.Size()) return E_FAIL;
  // An empty entry is never handed out as a null surface the renderer would use.
  IDirect3DSurface9* const entry = surfaces[surfaceIndex].Get();
  if (entry == nullptr) return E_FAIL;
  entry->AddRef();
  *surface = entry;
  return S_OK;
}

}  // namespace vexturn::allocator
