// No frame draws a resource that another device made: the old device's vertex
// buffer goes with the old device, and surfaces that a renderer made after it
// refused the allocator's device are never drawn on it. Both were found by the
// fuzzer; the fixture fails any test in which a device was handed a resource of
// another device.
#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeDevice;
using fakes::FakeRenderer;
using fakes::FakeVertexBuffer;

constexpr RECT kWiderClient{0, 0, 960, 450};
HMONITOR const kOtherMonitor = reinterpret_cast<HMONITOR>(std::uintptr_t{0x7100});

class DeviceHandoverTest : public AttachedAllocatorTest {
 public:
  // Each makes the next frame replace the device.
  void ResizeWithARequest() {
    platform.SetClientRect(window, kWiderClient);
    ASSERT_EQ(session.Resize(24), S_OK);
  }
  void LoseTheDevice() {
    Device().cooperativeLevels = {D3DERR_DEVICENOTRESET};
    platform.FailNth("Present", 1, D3DERR_DEVICELOST);
  }
  void MoveToAnotherMonitor() { Direct3D().monitors[D3DADAPTER_DEFAULT] = kOtherMonitor; }

 protected:
  // Presents the surface at `index` of the allocator's list, whatever the session holds.
  HRESULT PresentEntry(DWORD index) {
    IDirect3DSurface9* surface = nullptr;
    if (const HRESULT hr = Allocator().GetSurface(0, index, 0, &surface); FAILED(hr)) return hr;
    VMR9PresentationInfo info{};
    info.lpSurf = surface;
    info.szAspectRatio = kWide;
    const HRESULT hr = Presenter().PresentImage(0, &info);
    surface->Release();
    return hr;
  }
};

struct ReplacementCase {
  const char* name;
  void (DeviceHandoverTest::*replace)();
};

class OldVertexBufferTest : public DeviceHandoverTest, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(OldVertexBufferTest, GoesWithTheOldDeviceAndNoFrameDrawsFromIt) {
  AttachAndAllocate(90);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  FakeVertexBuffer* const oldBuffer = Device().vertexBuffersCreated.back();

  (this->*GetParam().replace)();
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  ASSERT_EQ(DevicesMade(), 2u);
  EXPECT_TRUE(oldBuffer->Destroyed()) << "released with the device that made it";
  EXPECT_FALSE(Access::scene(Allocator()).HasVertexBuffer());

  // The preparation on the new device fails before it makes a buffer, and the
  // renderer presents the surfaces it was given all the same.
  platform.FailNth("SetRenderState", 1, D3DERR_INVALIDCALL);
  ASSERT_EQ(session.PresentFrame(kWide), D3DERR_INVALIDCALL);
  EXPECT_EQ(PresentEntry(0), D3DERR_INVALIDCALL) << "nothing to draw with until a preparation succeeds";
  EXPECT_TRUE(Device().draws.empty());

  // The next allocation prepares the scene, and frames draw from the new buffer.
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  ASSERT_EQ(Device().draws.size(), 1u);
  EXPECT_EQ(Device().draws.back().stream, Device().vertexBuffersCreated.back());
}

INSTANTIATE_TEST_SUITE_P(DeviceReplacements, OldVertexBufferTest,
                         ::testing::Values(ReplacementCase{"ResizeRequest", &DeviceHandoverTest::ResizeWithARequest},
                                           ReplacementCase{"LostDevice", &DeviceHandoverTest::LoseTheDevice},
                                           ReplacementCase{"MonitorChange", &DeviceHandoverTest::MoveToAnotherMonitor}),
                         [](const auto& param) { return std::string(param.param.name); });

// The allocator is advised to a second renderer object, which is handed a new
// device; advised back to the first, that renderer refuses the device and still
// makes its surfaces, on the device it held before.
TEST_F(DeviceHandoverTest, SurfacesOfARendererThatRefusedTheDeviceAreNeverDrawnOnIt) {
  AttachAndAllocate();
  ASSERT_EQ(session.StartPresenting(), S_OK);
  FakeDevice& first = Device();
  FakeRenderer& other = *platform.Make<FakeRenderer>();
  ASSERT_EQ(Allocator().AdviseNotify(other.Notify()), S_OK);
  platform.SetClientRect(window, kWiderClient);
  ASSERT_EQ(session.Resize(24), S_OK);
  ASSERT_EQ(Presenter().PresentImage(0, nullptr), S_OK) << "a new device, handed to the other renderer";
  ASSERT_EQ(other.changeDeviceCalls, 1);
  ASSERT_EQ(session.Terminate(), S_OK);

  platform.FailNth("SetD3DDevice", 1, E_FAIL);
  ASSERT_EQ(Allocator().AdviseNotify(Renderer().Notify()), E_FAIL);
  ASSERT_EQ(Renderer().Device(), &first) << "the first renderer still has the first device";
  ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), 3), S_OK);

  // The frame makes a device anew and hands it over instead of drawing.
  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Renderer().changeDeviceCalls, 1);
  EXPECT_EQ(Renderer().Device(), Access::device(Allocator()).Get());
  // Allocated again on that device, the next frame is drawn.
  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Device().draws.size(), 1u);

  other.ReleaseHeld();
  other.Release();
}

}  // namespace
}  // namespace vexturn::allocator
