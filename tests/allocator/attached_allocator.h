// The fixture of the allocator's tests: an allocator attached to a fake
// renderer for one window, driven through the scripted renderer session.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/fakes/renderer_session.h"
#include "tests/support/call_log.h"
#include "tests/support/allocator_access.h"
#include "tests/support/platform_test.h"

namespace vexturn::allocator {

inline constexpr RECT kClient{0, 0, 800, 450};
inline constexpr SIZE kWide{16, 9};

class AttachedAllocatorTest : public testing::PlatformTest {
 protected:
  using Access = AllocatorTestAccess;

  // The session goes first: the fixture's end then sees every reference back.
  void TearDown() override {
    session.Teardown();
    PlatformTest::TearDown();
  }

  void Attach(std::int32_t rotation = 0, std::int32_t bottomMargin = 0) {
    ASSERT_EQ(session.Attach(rotation, bottomMargin), S_OK);
  }
  // Attaches and has `count` surfaces of `format` made and fetched.
  void AttachAndAllocate(std::int32_t rotation = 0, D3DFORMAT format = D3DFMT_X8R8G8B8, DWORD count = 3) {
    Attach(rotation);
    ASSERT_EQ(session.Allocate(fakes::AllocationInfo(640, 360, format), count), S_OK);
  }

  // A device without dynamic textures, on which the library cannot convert YUV
  // frames itself: they take the device's conversion (a blit, or the copy texture),
  // what these tests of that path need. For every Direct3D object and device, those
  // made already and those made later.
  void WithoutOwnConversion() {
    for (fakes::FakeDirect3D* direct3d : platform.Direct3DObjects()) {
      direct3d->deviceCaps2 = 0;
      for (fakes::FakeDevice* device : direct3d->devices) device->caps2 = 0;
    }
    platform.onDirect3DCreated = [earlier = platform.onDirect3DCreated](fakes::FakeDirect3D& made) {
      if (earlier) earlier(made);
      made.deviceCaps2 = 0;
    };
  }

  CAllocator& Allocator() { return Access::Of(session.Allocator()); }
  IVMRImagePresenter9& Presenter() { return *session.Presenter(); }
  fakes::FakeRenderer& Renderer() { return session.Renderer(); }
  fakes::FakeDirect3D& Direct3D() { return *platform.Direct3DObjects().front(); }
  fakes::FakeDevice& Device() { return *Direct3D().LastDevice(); }
  std::size_t DevicesMade() { return Direct3D().devices.size(); }

  HWND window = platform.AddWindow(kClient);
  fakes::RendererSession session{platform, window};
};

using vexturn::testing::IndexOfCall;
using vexturn::testing::IndexOfFinalRelease;

}  // namespace vexturn::allocator
