// The whole renderer session over the fakes: attach, allocate, present, stop,
// terminate and tear down, also across the device re-creations that a resize,
// a lost device and a monitor change bring. The fixture checks at its end that
// every reference was given back.
#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeDevice;
using fakes::FakeSurface;
using fakes::RendererSession;

constexpr RECT kWiderClient{0, 0, 960, 450};
constexpr DWORD kBuffers = 3;

class SessionTest : public AttachedAllocatorTest {
 protected:
  // Every surface the session holds was made on `device`.
  static void ExpectSurfacesOn(const RendererSession& driver, const FakeDevice& device) {
    ASSERT_FALSE(driver.Surfaces().empty());
    for (const auto& surface : driver.Surfaces()) {
      EXPECT_EQ(static_cast<FakeSurface*>(surface.Get())->Owner(), &device);
    }
  }
};

TEST_F(SessionTest, PlainSessionDrawsEveryFrameAndGivesEverythingBack) {
  ASSERT_EQ(session.Attach(0, 0), S_OK);
  ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), kBuffers), S_OK);
  EXPECT_EQ(session.Surfaces().size(), kBuffers);
  EXPECT_NE(session.AllocatedRecord().dwFlags & VMR9AllocFlag_TextureSurface, 0u);

  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrames(7, kWide), S_OK);
  EXPECT_EQ(session.StopPresenting(), S_OK);
  EXPECT_EQ(session.Terminate(), S_OK);

  FakeDevice& device = Device();
  EXPECT_EQ(device.presents, 7);
  ASSERT_EQ(device.draws.size(), 7u);
  // The frames cycle through the surfaces, each drawn from its own texture.
  for (std::size_t frame = 0; frame < device.draws.size(); ++frame) {
    const auto* const surface = session.Renderer().surfacesMade[frame % kBuffers];
    EXPECT_EQ(device.draws[frame].texture, static_cast<IDirect3DBaseTexture9*>(surface->Container()));
  }
  EXPECT_EQ(Direct3D().creations.size(), 1u);
  session.Teardown();
}

TEST_F(SessionTest, ResizeRecreatesTheDeviceAndTheSessionDrawsOnTheNewOne) {
  ASSERT_EQ(session.Attach(90, 0), S_OK);
  ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), kBuffers), S_OK);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);
  FakeDevice& first = Device();

  platform.SetClientRect(window, kWiderClient);
  ASSERT_EQ(session.Resize(40), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);  // dropped: a new device instead
  EXPECT_EQ(session.Renderer().changeDeviceCalls, 1);
  EXPECT_TRUE(session.ReallocationPending());
  EXPECT_EQ(first.presents, 2);
  EXPECT_TRUE(first.Destroyed()) << "the renderer and the allocator both let go of the old device";

  ASSERT_EQ(session.PresentFrames(3, kWide), S_OK);
  FakeDevice& second = Device();
  ASSERT_NE(&second, &first);
  EXPECT_EQ(session.Allocations(), 2);
  ExpectSurfacesOn(session, second);
  EXPECT_EQ(second.presents, 3);
  EXPECT_EQ(second.BackBuffer()->Width(), 960u);
  EXPECT_EQ(AllocatorTestAccess::scene(AllocatorTestAccess::Of(session.Allocator())).BottomMargin(), 40);

  EXPECT_EQ(session.Terminate(), S_OK);
  session.Teardown();
}

TEST_F(SessionTest, LostDeviceIsRecreatedOnceItCanBeReset) {
  ASSERT_EQ(session.Attach(0, 0), S_OK);
  ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), kBuffers), S_OK);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  FakeDevice& first = Device();
  first.cooperativeLevels = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
  platform.FailFrom("Present", 1, D3DERR_DEVICELOST);

  // Lost and not yet resettable: success, and the session keeps its surfaces.
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(session.Renderer().changeDeviceCalls, 0);
  EXPECT_EQ(session.Surfaces().size(), kBuffers);

  // Resettable now: a new device for the renderer.
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(session.Renderer().changeDeviceCalls, 1);
  platform.ClearFailures();

  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);
  FakeDevice& second = Device();
  ASSERT_NE(&second, &first);
  ExpectSurfacesOn(session, second);
  EXPECT_EQ(second.presents, 2);
  EXPECT_EQ(second.draws.size(), 2u);

  EXPECT_EQ(session.StopPresenting(), S_OK);
  EXPECT_EQ(session.Terminate(), S_OK);
  session.Teardown();
}

TEST_F(SessionTest, CopyPathSurvivesAMonitorChange) {
  ASSERT_EQ(session.Attach(270, 20), S_OK);
  WithoutOwnConversion();
  session.Renderer().formatsRefusedAsTextures.insert(D3DFMT_YUY2);
  ASSERT_EQ(session.Allocate(AllocationInfo(720, 576, D3DFMT_YUY2), kBuffers), S_OK);
  EXPECT_NE(session.AllocatedRecord().dwFlags & VMR9AllocFlag_OffscreenSurface, 0u);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);
  FakeDevice& first = Device();
  EXPECT_EQ(first.stretches.size(), 2u);

  // The default adapter now shows on another monitor (the primary display was switched).
  Direct3D().monitors[D3DADAPTER_DEFAULT] = reinterpret_cast<HMONITOR>(std::uintptr_t{0x7000});
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(session.Renderer().changeDeviceCalls, 1);
  EXPECT_EQ(first.presents, 2);

  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);
  FakeDevice& second = Device();
  ASSERT_NE(&second, &first);
  ExpectSurfacesOn(session, second);
  EXPECT_EQ(second.stretches.size(), 2u);
  EXPECT_EQ(second.presents, 2);

  EXPECT_EQ(session.Terminate(), S_OK);
  session.Teardown();
}

TEST_F(SessionTest, TeardownWithoutTerminateStillReleasesEverything) {
  // A renderer whose graph ends mid-stream: no StopPresenting, no TerminateDevice.
  ASSERT_EQ(session.Attach(0, 0), S_OK);
  ASSERT_EQ(session.Allocate(AllocationInfo(320, 240), 2), S_OK);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(session.HostAddRef(), 4u);  // the host's two, the renderer's, its presenter's
  EXPECT_EQ(session.HostRelease(), 3u);
  session.Teardown();
}

}  // namespace
}  // namespace vexturn::allocator
