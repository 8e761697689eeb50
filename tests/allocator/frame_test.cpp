// Frame rendering: the aspect compensation, the direct and copy paths, and
// what every path gives back when a step fails.
#include <chrono>
#include <future>
#include <thread>

#include "allocator/aspect_compensation.h"
#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeDevice;
using fakes::FakeTexture;
using fakes::RendererSession;

// --- aspect compensation --------------------------------------------------------

TEST(AspectCompensationTest, ScalesForTheStretchOfTheBackBufferOverTheClientArea) {
  struct Case {
    std::int32_t rotation;
    SIZE aspect;
    SIZE backBuffer;
    SIZE client;
    SIZE expected;
  };
  // Upright, each number is multiplied by the back buffer's side and divided by the client's: 16 *
  // 800 / 960 = 13.3, cut to 13. At 90 and 270 the ratio is the other way up, on the same axis: 16
  // * 960 / 800 = 19.2, cut to 19. An angle such as 45 counts as upright. One side of zero or less
  // leaves both numbers as they came. In the overflow rows 50000 * 50000 = 2500000000 wraps to
  // -1794967296, and divided by 25000 that gives -71798.
  const Case cases[] = {
      // The worked values.
      {0, {16, 9}, {800, 450}, {960, 450}, {13, 9}},
      {180, {16, 9}, {800, 450}, {800, 600}, {16, 6}},
      {90, {16, 9}, {450, 800}, {450, 960}, {16, 10}},
      {90, {16, 9}, {800, 450}, {960, 450}, {19, 9}},
      {270, {4, 3}, {600, 800}, {900, 800}, {6, 3}},
      {0, {4, 3}, {800, 600}, {640, 480}, {5, 3}},
      {45, {16, 9}, {800, 450}, {960, 450}, {13, 9}},
      {0, {-16, 9}, {800, 450}, {960, 450}, {-13, 9}},
      {90, {1, 1}, {100, 100}, {50, 50}, {0, 0}},
      {0, {16, 9}, {800, 450}, {800, 450}, {16, 9}},
      {0, {16, 9}, {0, 0}, {960, 450}, {16, 9}},
      // No size may be zero or negative: a minimised window, an inverted rectangle.
      {0, {16, 9}, {800, 450}, {960, 0}, {16, 9}},
      {90, {16, 9}, {800, 450}, {-960, 450}, {16, 9}},
      // The products keep their low 32 bits, then divide toward zero.
      {0, {100000, 9}, {100000, 450}, {50000, 450}, {28201, 9}},
      {0, {50000, 9}, {50000, 450}, {25000, 450}, {-71798, 9}},
      {270, {9, 50000}, {450, 25000}, {450, 50000}, {9, -71798}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rotation " << c.rotation << ", aspect " << c.aspect.cx << ":" << c.aspect.cy
                                      << ", back buffer " << c.backBuffer.cx << "x" << c.backBuffer.cy << ", client "
                                      << c.client.cx << "x" << c.client.cy);
    const SIZE scaled = CompensateAspect(c.aspect, c.rotation, c.backBuffer, c.client);
    EXPECT_EQ(scaled.cx, c.expected.cx);
    EXPECT_EQ(scaled.cy, c.expected.cy);
  }
}

class FrameTest : public AttachedAllocatorTest {
 protected:
  // Goes straight to the allocator's drawing, past the session, with only the surface and the
  // aspect filled in. A null frame is passed on as it is.
  HRESULT RenderFrame(IDirect3DSurface9* frame, SIZE aspect = kWide) {
    VMR9PresentationInfo info{};
    info.lpSurf = frame;
    info.szAspectRatio = aspect;
    return Access::RenderFrame(Allocator(), &info);
  }
};

TEST_F(FrameTest, SceneReceivesTheAspectCompensatedForTheCurrentClientSize) {
  struct Case {
    std::int32_t rotation;
    RECT client;
    float factor;  // the scene's aspect factor: cy / cx, or cx / cy at 90 and 270
  };
  // The factors are made of the whole numbers left after compensation: a 960 wide client turns
  // 16:9 into 13:9, so the scene gets 9/13 and not the exact 9/13.33. The third client is also 960
  // x 450, only moved by (40, 30).
  const Case cases[] = {
      {0, {0, 0, 800, 450}, 9.0f / 16.0f},
      {0, {0, 0, 960, 450}, 9.0f / 13.0f},
      {0, {40, 30, 1000, 480}, 9.0f / 13.0f},  // only the sizes count
      {90, {0, 0, 960, 450}, 19.0f / 9.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rotation " << c.rotation << ", client " << c.client.right << "x"
                                      << c.client.bottom);
    // Each case has its own window and session, so no client size or back buffer carries over from
    // the case before.
    HWND const local = platform.AddWindow(kClient);
    RendererSession driver(platform, local);
    ASSERT_EQ(driver.Attach(c.rotation, 0), S_OK);
    ASSERT_EQ(driver.Allocate(AllocationInfo(640, 360), 1), S_OK);
    // Changed only after the device and surfaces are made, so the back buffer keeps its old size
    // and the frame has a stretch to make up for. Set before the attach, the two sizes could agree
    // and the case would show nothing.
    platform.SetClientRect(local, c.client);
    VMR9PresentationInfo info{};
    info.lpSurf = driver.Surfaces().front().Get();
    info.szAspectRatio = kWide;
    CAllocator& allocator = Access::Of(driver.Allocator());
    ASSERT_EQ(Access::RenderFrame(allocator, &info), S_OK);
    EXPECT_FLOAT_EQ(Access::scene(allocator).ShownHeightPerWidth(), c.factor);
    driver.Teardown();
  }
}

// --- the two paths and their failures ------------------------------------------

struct PathCase {
  // Also the name of the generated test, so it must be unique and hold only letters and digits.
  const char* name;
  bool copyPath;
  const char* failing;  // the call made to fail, or null
  // Both the code the failing call is made to return and the one RenderFrame must answer: a
  // failure comes back unchanged. S_OK where nothing fails.
  HRESULT code;
};

// GoogleTest finds this by the argument's type and prints the name instead of the struct's raw
// bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class FramePathTest : public FrameTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(FramePathTest, DrawsFromTheRightTextureAndGivesBackEveryReference) {
  const PathCase& c = GetParam();
  Attach();
  WithoutOwnConversion();
  // With YUY2 refused as a texture format the renderer's surfaces cannot be drawn from, which
  // forces the copy into a texture of the device's own.
  if (c.copyPath) Renderer().formatsRefusedAsTextures.insert(D3DFMT_YUY2);
  ASSERT_EQ(session.Allocate(AllocationInfo(720, 576, D3DFMT_YUY2), 2), S_OK);
  FakeDevice& device = Device();
  IDirect3DSurface9* const frame = session.Surfaces().front().Get();
  // The copy path draws from the texture made on the device, the direct path from the texture that
  // contains the renderer's surface. Both surfaces come from the same allocation, and the frame is
  // the first of them.
  FakeTexture* const drawn =
      c.copyPath ? device.texturesCreated.front() : Renderer().surfacesMade.front()->Container();
  ASSERT_NE(drawn, nullptr);
  // References apart from the device's own binding of the texture.
  const auto held = [&device](FakeTexture* texture) {
    return texture->References() - (device.BoundTexture() == texture ? 1 : 0);
  };
  const long heldBefore = held(drawn);
  const long frameBefore = static_cast<fakes::FakeSurface*>(frame)->References();
  // Set up only after the allocation, so that the failure falls in the frame's own calls and not
  // in the preparation.
  if (c.failing != nullptr) platform.FailNth(c.failing, 1, c.code);
  // From here the log holds RenderFrame's calls alone, which the checks of names[0] and names[1]
  // depend on.
  platform.ClearLog();

  EXPECT_EQ(RenderFrame(frame), c.code);

  const auto names = platform.CallNames();
  ASSERT_FALSE(names.empty());
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "GetClientRect") << "the window is looked at before the device";
  EXPECT_EQ(names[1], "SetRenderTarget");
  ASSERT_EQ(device.renderTargetsSet.size(), 1u);
  EXPECT_EQ(device.renderTargetsSet.front(), device.BackBuffer()) << "the render target the device was made with";
  // A Present that fails was still called, so it counts as reached; a failure in any earlier step,
  // EndScene included, must leave the count at 0.
  const bool reachesPresent = c.failing == nullptr || std::string(c.failing) == "Present";
  EXPECT_EQ(platform.CountCalls("Present"), reachesPresent ? 1 : 0) << "presented only after drawing, never retried";
  if (reachesPresent) {
    const std::string arguments = platform.Calls()[static_cast<std::size_t>(IndexOfCall(platform, "Present"))].arguments;
    // rfind from position 0 is a test of the prefix: whatever the log writes after the four nulls
    // is ignored.
    EXPECT_EQ(arguments.rfind("null,null,null,null", 0), 0u) << "no rectangles, window or region";
  }
  if (c.failing == nullptr) {
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws.back().texture, static_cast<IDirect3DBaseTexture9*>(drawn));
    EXPECT_EQ(device.presents, 1);
  }
  // Without rectangles the whole surface is copied onto the whole level.
  if (c.copyPath && c.failing == nullptr) {
    ASSERT_EQ(device.stretches.size(), 1u);
    const fakes::StretchRecord& stretch = device.stretches.back();
    EXPECT_EQ(stretch.source, frame);
    EXPECT_EQ(stretch.dest, static_cast<IDirect3DSurface9*>(drawn->Level()));
    EXPECT_FALSE(stretch.sourceRect);
    EXPECT_FALSE(stretch.destRect);
    EXPECT_EQ(stretch.filter, D3DTEXF_NONE);
  }
  if (!c.copyPath) {
    EXPECT_EQ(platform.CountCalls("StretchRect"), 0);
  }

  // Checked for every case: the reference taken on the way to the texture has to go back on the
  // early returns too.
  EXPECT_EQ(held(drawn), heldBefore) << "the level surface or container reference was released";
  EXPECT_EQ(static_cast<fakes::FakeSurface*>(frame)->References(), frameBefore) << "the frame stays the renderer's";
  EXPECT_TRUE(Access::LockIsFree(Allocator()));
  platform.ClearFailures();
}

// The rows follow the order of the calls on each path. Only the start differs: GetContainer on the
// direct path, GetSurfaceLevel and StretchRect on the copy path. From BeginScene on, both run the
// same steps.
INSTANTIATE_TEST_SUITE_P(
    Paths, FramePathTest,
    ::testing::Values(PathCase{"DirectPath", false, nullptr, S_OK},
                      PathCase{"DirectContainerFails", false, "GetContainer", E_NOINTERFACE},
                      PathCase{"DirectBeginSceneFails", false, "BeginScene", D3DERR_INVALIDCALL},
                      PathCase{"DirectDrawLost", false, "DrawPrimitive", D3DERR_DEVICELOST},
                      PathCase{"DirectEndSceneFails", false, "EndScene", D3DERR_INVALIDCALL},
                      PathCase{"DirectPresentLost", false, "Present", D3DERR_DEVICELOST},
                      PathCase{"CopyPath", true, nullptr, S_OK},
                      PathCase{"CopyLevelFails", true, "GetSurfaceLevel", D3DERR_INVALIDCALL},
                      PathCase{"CopyStretchFails", true, "StretchRect", D3DERR_INVALIDCALL},
                      PathCase{"CopyBeginSceneFails", true, "BeginScene", D3DERR_INVALIDCALL},
                      PathCase{"CopyDrawLost", true, "DrawPrimitive", D3DERR_DEVICELOST},
                      PathCase{"CopyEndSceneFails", true, "EndScene", D3DERR_INVALIDCALL},
                      PathCase{"CopyPresentFails", true, "Present", E_FAIL}),
    [](const ::testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

TEST_F(FrameTest, MissingFrameIsRefusedWithoutTheLockOrTheDevice) {
  AttachAndAllocate();
  CAllocator& allocator = Allocator();
  // Another thread holds the lock until this one is done or two seconds pass:
  // a call that took the lock would only return after that.
  std::promise<void> entered;
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // Written by the holder and read here only after join, which orders the two accesses without a
  // lock.
  bool answeredWhileHeld = false;
  std::thread holder([&] {
    const platform::LockHolder hold(Access::lock(allocator));
    entered.set_value();
    // The time limit keeps a failing test from hanging: after two seconds the lock is let go, a
    // blocked call can return, and the flag stays false.
    answeredWhileHeld = finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  });
  // Without this wait the calls below could run before the holder has the lock, and the test would
  // pass without proving anything.
  entered.get_future().wait();
  platform.ClearLog();

  VMR9PresentationInfo noSurface{};
  noSurface.szAspectRatio = kWide;
  const HRESULT withoutInfo = Access::RenderFrame(allocator, nullptr);
  const HRESULT withoutSurface = Access::RenderFrame(allocator, &noSurface);
  // Must come after both calls: it is what lets the holder release the lock, so an earlier signal
  // would leave the second call untested.
  done.set_value();
  holder.join();

  EXPECT_EQ(withoutInfo, E_POINTER);
  EXPECT_EQ(withoutSurface, E_POINTER);
  EXPECT_TRUE(answeredWhileHeld);
  EXPECT_TRUE(platform.CallNames().empty());
}

}  // namespace
}  // namespace vexturn::allocator
