// Asking the adapter about a format and converting the pattern's colours with it.
#include "probe/platform_probe.h"

#include <cstdint>
#include <atomic>
#include <cstdio>
#include <string>

#include "common/com_ref.h"
#include "common/log.h"
#include "common/surface_text.h"
#include "graph/test_pattern.h"
#include "probe/frame_samples.h"

namespace play {
namespace {

// The pattern's quadrants at this size are 8x8 pixels: their centres lie far from
// every edge of the subsampled chroma.
constexpr int kProbeSize = 16;

// The colours at the quadrants' centres of a render target, read back through a
// system-memory surface.
HRESULT ReadQuadrants(IDirect3DDevice9* device, IDirect3DSurface9* target, D3DFORMAT display,
                      std::uint32_t (&colours)[4]) {
  ComRef<IDirect3DSurface9> readBack;
  HRESULT hr = device->CreateOffscreenPlainSurface(kProbeSize, kProbeSize, display, D3DPOOL_SYSTEMMEM,
                                                   readBack.Put(), nullptr);
  if (SUCCEEDED(hr)) hr = device->GetRenderTargetData(target, readBack.Get());
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(hr)) hr = readBack->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  if (FAILED(hr)) return hr;
  const int half = kProbeSize / 2;
  const POINT centres[4] = {{half / 2, half / 2}, {half + half / 2, half / 2}, {half / 2, half + half / 2},
                            {half + half / 2, half + half / 2}};
  for (int i = 0; i < 4; ++i) {
    const auto* const row = static_cast<const std::uint8_t*>(locked.pBits) + centres[i].y * locked.Pitch;
    colours[i] = reinterpret_cast<const std::uint32_t*>(row)[centres[i].x] & 0xFFFFFFu;
  }
  return readBack->UnlockRect();
}

HRESULT FillPattern(IDirect3DSurface9* surface, PixelLayout layout) {
  D3DLOCKED_RECT locked{};
  const HRESULT hr = surface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  WritePattern(layout, static_cast<std::uint8_t*>(locked.pBits), kProbeSize, kProbeSize, locked.Pitch, kNoMarker);
  return surface->UnlockRect();
}

// The copy path: the pattern in an offscreen surface of `format`, StretchRect to a
// render target of the display's format.
HRESULT ConvertPattern(IDirect3DDevice9* device, D3DFORMAT format, PixelLayout layout, D3DFORMAT display,
                       std::uint32_t (&colours)[4]) {
  ComRef<IDirect3DSurface9> source, target;
  HRESULT hr = device->CreateOffscreenPlainSurface(kProbeSize, kProbeSize, format, D3DPOOL_DEFAULT, source.Put(),
                                                   nullptr);
  if (SUCCEEDED(hr)) hr = FillPattern(source.Get(), layout);
  if (SUCCEEDED(hr)) {
    hr = device->CreateRenderTarget(kProbeSize, kProbeSize, display, D3DMULTISAMPLE_NONE, 0, FALSE, target.Put(),
                                    nullptr);
  }
  if (SUCCEEDED(hr)) hr = device->StretchRect(source.Get(), nullptr, target.Get(), nullptr, D3DTEXF_NONE);
  return SUCCEEDED(hr) ? ReadQuadrants(device, target.Get(), display, colours) : hr;
}

// The direct path: a texture of `format` holding the pattern, drawn onto a render
// target texel for pixel by the fixed-function pipeline. The device is the
// presenter's: its states and render target are put back as they were.
HRESULT SamplePattern(IDirect3DDevice9* device, D3DFORMAT format, PixelLayout layout, D3DFORMAT display,
                      std::uint32_t (&colours)[4]) {
  ComRef<IDirect3DTexture9> texture;
  ComRef<IDirect3DSurface9> level, target, previousTarget;
  ComRef<IDirect3DStateBlock9> saved;
  HRESULT hr = device->CreateTexture(kProbeSize, kProbeSize, 1, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT,
                                     texture.Put(), nullptr);
  if (SUCCEEDED(hr)) hr = texture->GetSurfaceLevel(0, level.Put());
  if (SUCCEEDED(hr)) hr = FillPattern(level.Get(), layout);
  if (SUCCEEDED(hr)) {
    hr = device->CreateRenderTarget(kProbeSize, kProbeSize, display, D3DMULTISAMPLE_NONE, 0, FALSE, target.Put(),
                                    nullptr);
  }
  if (SUCCEEDED(hr)) hr = device->CreateStateBlock(D3DSBT_ALL, saved.Put());
  if (SUCCEEDED(hr)) hr = device->GetRenderTarget(0, previousTarget.Put());
  if (FAILED(hr)) return hr;
  struct Vertex {
    float x, y, z, rhw, u, v;
  };
  // Pixel centres on texel centres: the corners half a pixel up and left.
  const float side = static_cast<float>(kProbeSize) - 0.5f;
  const Vertex quad[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
                          {side, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
                          {-0.5f, side, 0.0f, 1.0f, 0.0f, 1.0f},
                          {side, side, 0.0f, 1.0f, 1.0f, 1.0f}};
  hr = device->SetRenderTarget(0, target.Get());
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } states[] = {{D3DRS_LIGHTING, FALSE}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, D3DZB_FALSE},
                {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_ALPHATESTENABLE, FALSE}};
  for (const auto& entry : states) {
    if (SUCCEEDED(hr)) hr = device->SetRenderState(entry.state, entry.value);
  }
  if (SUCCEEDED(hr)) hr = device->SetTexture(0, texture.Get());
  if (SUCCEEDED(hr)) hr = device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  if (SUCCEEDED(hr)) hr = device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  if (SUCCEEDED(hr)) hr = device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  if (SUCCEEDED(hr)) hr = device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  if (SUCCEEDED(hr)) hr = device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  if (SUCCEEDED(hr)) hr = device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  if (SUCCEEDED(hr)) hr = device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  if (SUCCEEDED(hr)) hr = device->BeginScene();
  if (SUCCEEDED(hr)) {
    hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    const HRESULT ended = device->EndScene();
    if (SUCCEEDED(hr)) hr = ended;
  }
  // Put back whatever happened above.
  device->SetRenderTarget(0, previousTarget.Get());
  saved->Apply();
  return SUCCEEDED(hr) ? ReadQuadrants(device, target.Get(), display, colours) : hr;
}

void PrintColours(D3DFORMAT format, const char* path, HRESULT hr, const std::uint32_t (&colours)[4]);

std::string RgbText(std::uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%u,%u,%u", (colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu);
  return text;
}

void PrintColours(D3DFORMAT format, const char* path, HRESULT hr, const std::uint32_t (&colours)[4]) {
  if (FAILED(hr)) {
    PrintLine("probe format=%s path=%s failed=%s", FormatText(format), path, HexResult(hr).c_str());
    return;
  }
  PrintLine("probe format=%s path=%s red=%s green=%s blue=%s yellow=%s", FormatText(format), path,
            RgbText(colours[0]).c_str(), RgbText(colours[1]).c_str(), RgbText(colours[2]).c_str(),
            RgbText(colours[3]).c_str());
}

// What a YUV frame converted by the presenter itself in a pixel shader needs of the
// device: dynamic textures, L8 textures (one a plane) that are dynamic and can be
// filtered, and the pixel shader version. Each CheckDeviceFormat's answer as it
// stands, so that a refusal is seen for what it is.
void PrintDeviceAnswers(IDirect3DDevice9* device, IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type,
                        D3DFORMAT display) {
  D3DCAPS9 caps{};
  const HRESULT capsHr = device->GetDeviceCaps(&caps);
  if (FAILED(capsHr)) {
    PrintLine("device caps_hr=%s", HexResult(capsHr).c_str());
    return;
  }
  const auto l8 = [&](DWORD usage) {
    return HexResult(direct3d->CheckDeviceFormat(adapter, type, display, usage, D3DRTYPE_TEXTURE, D3DFMT_L8));
  };
  const std::string dynamic = l8(D3DUSAGE_DYNAMIC), filter = l8(D3DUSAGE_QUERY_FILTER),
                    dynamicFilter = l8(D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER);
  PrintLine("device caps2=0x%08lX dynamic_textures=%d texture_caps=0x%08lX pow2=%d pixel_shader=%lu.%lu "
            "l8_dynamic=%s l8_filter=%s l8_dynamic_filter=%s",
            static_cast<unsigned long>(caps.Caps2), (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0 ? 1 : 0,
            static_cast<unsigned long>(caps.TextureCaps), (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 ? 1 : 0,
            static_cast<unsigned long>(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion)),
            static_cast<unsigned long>(D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion)), dynamic.c_str(),
            filter.c_str(), dynamicFilter.c_str());
}

// Once a process for each format: the colours are the adapter's, whatever the
// device, and a playlist of a hundred cycles need not draw them a hundred times.
bool FirstProbeOf(PixelLayout layout) {
  static std::atomic<bool> probed[static_cast<int>(PixelLayout::Nv12) + 1];
  return !probed[static_cast<int>(layout)].exchange(true);
}

}  // namespace

void ReportPlatform(IDirect3DDevice9* device, D3DFORMAT format, DWORD textureUsage, bool helperRefuses) {
  ComRef<IDirect3D9> direct3d;
  D3DDEVICE_CREATION_PARAMETERS parameters{};
  D3DDISPLAYMODE mode{};
  if (device == nullptr || FAILED(device->GetDirect3D(direct3d.Put())) ||
      FAILED(device->GetCreationParameters(&parameters)) || FAILED(device->GetDisplayMode(0, &mode))) {
    Log("probe: the device does not tell its adapter or display mode");
    return;
  }
  const UINT adapter = parameters.AdapterOrdinal;
  const D3DDEVTYPE type = parameters.DeviceType;
  const D3DFORMAT display = mode.Format;
  const bool texture =
      SUCCEEDED(direct3d->CheckDeviceFormat(adapter, type, display, textureUsage, D3DRTYPE_TEXTURE, format));
  const bool offscreen = SUCCEEDED(direct3d->CheckDeviceFormat(adapter, type, display, 0, D3DRTYPE_SURFACE, format));
  const bool conversion = SUCCEEDED(direct3d->CheckDeviceFormatConversion(adapter, type, format, display));
  const std::string displayName = FormatText(display);
  PrintLine("platform format=%s display=%s texture=%d offscreen=%d conversion=%d helper_refuses=%d",
            FormatText(format), displayName.c_str(), texture ? 1 : 0, offscreen ? 1 : 0, conversion ? 1 : 0,
            helperRefuses ? 1 : 0);
  PrintDeviceAnswers(device, direct3d.Get(), adapter, type, display);
  PixelLayout layout{};
  if (!YuvLayoutOf(format, layout) || !FirstProbeOf(layout)) return;
  std::uint32_t colours[4] = {};
  // The probe draws and copies on the presenter's device: a Direct3D 9 call trace
  // of the run (the end-to-end checker's count of each frame's calls) leaves out
  // what lies between these two lines.
  Log("probe: begin");
  if (texture) PrintColours(format, "texture", SamplePattern(device, format, layout, display, colours), colours);
  // Probed whatever the conversion's answer: a platform may convert where it says
  // it cannot (DXVK 2.6 with YV12), and the presenter then takes that way.
  if (offscreen) {
    PrintColours(format, "copy", ConvertPattern(device, format, layout, display, colours), colours);
  }
  Log("probe: end");
}

bool ReportPlatformOnOwnDevice(HWND window, D3DFORMAT format) {
  ComRef<IDirect3D9> direct3d = ComRef<IDirect3D9>::Adopt(Direct3DCreate9(D3D_SDK_VERSION));
  if (!direct3d) {
    Log("probe: Direct3DCreate9 failed");
    return false;
  }
  D3DPRESENT_PARAMETERS present{};
  present.Windowed = TRUE;
  present.SwapEffect = D3DSWAPEFFECT_DISCARD;
  present.BackBufferFormat = D3DFMT_UNKNOWN;
  present.BackBufferWidth = 1;
  present.BackBufferHeight = 1;
  present.hDeviceWindow = window;
  ComRef<IDirect3DDevice9> device;
  const HRESULT hr = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &present, device.Put());
  if (FAILED(hr)) {
    Log("probe: no device of its own: %s", HexResult(hr).c_str());
    return false;
  }
  ReportPlatform(device.Get(), format, D3DUSAGE_DYNAMIC, false);
  return true;
}

}  // namespace play
