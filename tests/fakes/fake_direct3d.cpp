/*
 * Answers the IDirect3D9 calls from settings a test can change, and hands out fake devices. The
 * interface calls go through FakePlatform::Enter before they check their pointers, so even a call
 * with bad arguments is counted and can be made to fail. Format questions look at the test's own
 * tables first and fall back to built-in answers. CreateDevice copies the device settings onto
 * each device as it is made, so changing them later does not reach devices already handed out.
 */
#include "tests/fakes/fake_direct3d.h"

namespace vexturn::fakes {

HMONITOR DefaultMonitor() { return reinterpret_cast<HMONITOR>(std::uintptr_t{0x5000}); }

FakeDirect3D::FakeDirect3D() : FakeCom("direct3d") { monitors[D3DADAPTER_DEFAULT] = DefaultMonitor(); }

HRESULT FakeDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (const auto failed = FakePlatform::Current().Enter("GetAdapterDisplayMode", this, std::to_string(adapter),
                                                         D3DERR_INVALIDCALL)) {
    return *failed;
  }
  if (mode == nullptr) return D3DERR_INVALIDCALL;
  *mode = D3DDISPLAYMODE{1920, 1080, 60, displayFormat};
  return S_OK;
}

HMONITOR FakeDirect3D::GetAdapterMonitor(UINT adapter) {
  if (FakePlatform::Current().Enter("GetAdapterMonitor", this, std::to_string(adapter))) return nullptr;
  const auto found = monitors.find(adapter);
  // An adapter listed with a null monitor answers null; only one missing from the map falls back
  // to the default adapter's entry. With just the default listed, adapter 2 gets the default's
  // monitor, including any value a test has since put there.
  return found != monitors.end() ? found->second : monitors[D3DADAPTER_DEFAULT];
}

HRESULT FakeDirect3D::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                                   D3DFORMAT targetFormat) {
  if (const auto failed = FakePlatform::Current().Enter(
          "CheckDeviceFormatConversion", this,
          std::to_string(adapter) + "," + std::to_string(deviceType) + "," + std::to_string(sourceFormat) + "," +
              std::to_string(targetFormat),
          D3DERR_NOTAVAILABLE)) {
    return *failed;
  }
  return Converts(sourceFormat, targetFormat) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT DefaultFormatAnswer(DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT format) {
  const bool yuv = IsPlanarYuv(format) || IsPackedYuv(format);
  // One-byte formats such as L8 are not counted as RGB, which is what keeps them from being render
  // targets below.
  const bool rgb = BytesPerPixel(format) >= 2 && !yuv;
  if (resourceType == D3DRTYPE_SURFACE) {
    const DWORD allowed = rgb ? D3DUSAGE_RENDERTARGET : 0u;
    // Clearing the allowed bits must leave nothing: an RGB surface passes with usage 0 or
    // D3DUSAGE_RENDERTARGET, but D3DUSAGE_DYNAMIC survives the mask and is refused. YUV surfaces
    // pass with usage 0 alone, provided they have a byte size.
    return BytesPerPixel(format) != 0 && (usage & ~allowed) == 0 ? S_OK : D3DERR_NOTAVAILABLE;
  }
  if (resourceType != D3DRTYPE_TEXTURE || yuv || BytesPerPixel(format) == 0) return D3DERR_NOTAVAILABLE;
  const DWORD allowed = D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER | (rgb ? D3DUSAGE_RENDERTARGET : 0u);
  return (usage & ~allowed) == 0 ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT FakeDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (const auto failed = FakePlatform::Current().Enter(
          "CheckDeviceFormat", this,
          std::to_string(adapter) + "," + std::to_string(deviceType) + "," + std::to_string(adapterFormat) + "," +
              std::to_string(usage) + "," + std::to_string(resourceType) + "," + std::to_string(checkFormat),
          D3DERR_NOTAVAILABLE)) {
    return *failed;
  }
  // The key must match exactly, usage bits included: an answer given for D3DUSAGE_DYNAMIC does not
  // cover D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER. Adapter, device type and adapter format are
  // logged but play no part in the answer.
  const auto given = formatAnswers.find({usage, resourceType, checkFormat});
  if (given != formatAnswers.end()) return given->second;
  return DefaultFormatAnswer(usage, resourceType, checkFormat);
}

HRESULT FakeDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
  // The violation is only recorded; the call then carries on as usual, so the test learns of it
  // from Violations() and not from the result.
  if (Destroyed()) FakePlatform::Current().ReportViolation("CreateDevice on a released Direct3D object");
  if (const auto failed = FakePlatform::Current().Enter(
          "CreateDevice", this, std::to_string(adapter) + "," + std::to_string(behaviorFlags), D3DERR_NOTAVAILABLE)) {
    return *failed;
  }
  if (parameters == nullptr || device == nullptr) return D3DERR_INVALIDCALL;
  // Runs before the window is looked up, so a callback that removes the window makes this creation
  // fail. Enter has already let go of the platform's mutex, so another thread can use the platform
  // meanwhile.
  if (onCreateDevice) onCreateDevice();
  // Recorded before the window check, so an attempt on a missing window appears in creations but
  // adds nothing to devices. The parameters are copied, as the caller's structure may not outlive
  // the call.
  creations.push_back({adapter, deviceType, focusWindow, behaviorFlags, *parameters});

  // A window that is gone takes no device, as on the real platform.
  HWND const window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
  const auto client = FakePlatform::Current().ClientRectOf(window);
  if (!client) return D3DERR_INVALIDCALL;
  const UINT width = WindowedBackBufferSide(parameters->BackBufferWidth, client->right - client->left);
  const UINT height = WindowedBackBufferSide(parameters->BackBufferHeight, client->bottom - client->top);
  // A windowed device asked for D3DFMT_UNKNOWN takes the desktop's format.
  const D3DFORMAT format =
      parameters->BackBufferFormat == D3DFMT_UNKNOWN ? displayFormat : parameters->BackBufferFormat;
  // The platform owns the device; the pointers kept in devices and given to the caller do not.
  // FakeObject starts its count at one, and that reference is the caller's to release.
  FakeDevice* const made = FakePlatform::Current().Make<FakeDevice>(window, width, height, adapter, format);
  made->textureCaps = deviceTextureCaps;
  made->devCaps2 = deviceDevCaps2;
  made->stretchRectFilterCaps = deviceStretchRectFilterCaps;
  made->caps2 = deviceCaps2;
  made->lockPitchPadding = deviceLockPitchPadding;
  made->keepsPixels = deviceKeepsPixels;
  made->oddChromaRows = deviceOddChromaRows;
  made->direct3d = this;
  made->displayFormat = displayFormat;
  devices.push_back(made);
  *device = made;
  return S_OK;
}

}  // namespace vexturn::fakes
