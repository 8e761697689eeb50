// The fixture of the fakes' own rules: one fake Direct3D object and one device
// on a window of its own, and the surfaces a rule is tried on.
#pragma once

#include "platform/com_ptr.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/support/platform_test.h"

namespace vexturn::testing {

class FakeDeviceTest : public PlatformTest {
 protected:
  void SetUp() override { MakeDevice(D3DFMT_X8R8G8B8, RECT{0, 0, 64, 64}); }
  void TearDown() override {
    ReleaseDevice();
    PlatformTest::TearDown();
  }

  // A windowed device on a desktop of `desktop`'s format, its back buffer the client's size.
  void MakeDevice(D3DFORMAT desktop, RECT client) {
    direct3d = platform.Make<fakes::FakeDirect3D>();
    direct3d->displayFormat = desktop;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.hDeviceWindow = platform.AddWindow(client);
    IDirect3DDevice9* made = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, parameters.hDeviceWindow, 0, &parameters, &made), S_OK);
    device = static_cast<fakes::FakeDevice*>(made);
    device->keepsPixels = true;  // the rules of what Clear and a plain blit write
  }
  void ReleaseDevice() {
    if (device != nullptr) device->Release();
    if (direct3d != nullptr) direct3d->Release();
    device = nullptr;
    direct3d = nullptr;
  }

  platform::ComPtr<IDirect3DSurface9> Offscreen(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
    platform::ComPtr<IDirect3DSurface9> surface;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, format, pool, surface.ReleaseAndGetAddressOf(), nullptr),
              S_OK);
    return surface;
  }
  platform::ComPtr<IDirect3DTexture9> Texture(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    platform::ComPtr<IDirect3DTexture9> texture;
    EXPECT_EQ(device->CreateTexture(width, height, 1, usage, format, pool, texture.ReleaseAndGetAddressOf(), nullptr),
              S_OK);
    return texture;
  }

  fakes::FakeDirect3D* direct3d = nullptr;
  fakes::FakeDevice* device = nullptr;
};

}  // namespace vexturn::testing
