// A fake IDirect3D9: the display mode, adapter monitors and device creation.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_object.h"

namespace vexturn::fakes {

struct CreateDeviceRecord {
  UINT adapter;
  D3DDEVTYPE type;
  HWND focusWindow;
  DWORD behaviorFlags;
  D3DPRESENT_PARAMETERS parameters;
};

class FakeDirect3D : public FakeCom<IDirect3D9> {
 public:
  FakeDirect3D();

  // --- knobs --------------------------------------------------------------
  D3DFORMAT displayFormat = D3DFMT_X8R8G8B8;
  // The monitor of each adapter; adapters not listed answer the default one's.
  // A test changes the default adapter's entry between frames, as when the
  // primary display is switched; null stands for a monitor the platform cannot name.
  std::map<UINT, HMONITOR> monitors;
  // Applied to every device made, before it is handed out. No copy from textures
  // and no filtered copy unless a test says so: devices without them exist, and
  // the quad's tests keep the quad. (Wine's and DXVK's devices report DevCaps2
  // 0x51, D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES among them, and
  // StretchRectFilterCaps 0x03000300: point and linear both ways.)
  DWORD deviceTextureCaps = 0;
  DWORD deviceDevCaps2 = 0;
  DWORD deviceStretchRectFilterCaps = 0;
  DWORD deviceCaps2 = D3DCAPS2_DYNAMICTEXTURES;
  UINT deviceLockPitchPadding = 0;
  bool deviceKeepsPixels = false;
  OddChromaRows deviceOddChromaRows = OddChromaRows::kRoundDown;
  // CheckDeviceFormat's answer for a (usage, resource type, format), over the
  // default one (see DefaultFormatAnswer).
  std::map<std::tuple<DWORD, D3DRESOURCETYPE, D3DFORMAT>, HRESULT> formatAnswers;
  // Format conversions the devices refuse (source, target); all others they make.
  std::set<std::pair<D3DFORMAT, D3DFORMAT>> refusedConversions;
  // Runs inside every CreateDevice, before the device is made: a real device's
  // creation sends the window messages, which its thread must answer.
  std::function<void()> onCreateDevice;

  // --- what it saw ----------------------------------------------------------
  std::vector<CreateDeviceRecord> creations;
  std::vector<FakeDevice*> devices;

  FakeDevice* LastDevice() const { return devices.empty() ? nullptr : devices.back(); }

  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override;
  HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                                        D3DFORMAT targetFormat) override;
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                              DWORD usage, D3DRESOURCETYPE resourceType,
                                              D3DFORMAT checkFormat) override;
  bool Converts(D3DFORMAT sourceFormat, D3DFORMAT targetFormat) const {
    return sourceFormat == targetFormat || refusedConversions.count({sourceFormat, targetFormat}) == 0;
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;
};

// What CheckDeviceFormat answers unless a test says otherwise: S_OK for the
// surfaces the fakes make (every format they lay out), for textures of L8 and
// the RGB formats (dynamic, filterable, and render targets for RGB), as both
// Wine's Direct3D 9 and DXVK answer for L8 dynamic and filtered; YUV textures
// D3DERR_NOTAVAILABLE, as Wine's Direct3D 9 answers (DXVK makes YV12 and YUY2
// ones); the rest D3DERR_NOTAVAILABLE.
HRESULT DefaultFormatAnswer(DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT format);

// The monitor every adapter reports unless a test says otherwise.
HMONITOR DefaultMonitor();

}  // namespace vexturn::fakes
