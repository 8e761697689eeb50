// The video chain: where the allocator leaves scaled pictures to Present (not
// by default), an additional swap chain of the video's size, made with the
// surfaces of RGB frames that can be blitted, into which a scaled upright picture
// that covers the whole window is copied texel for texel and presented with
// rectangles, Present stretching it over the client area. Going to and from it
// never loses a frame, and it goes with the surfaces, before their device.
#include "host/exports.h"
#include "tests/allocator/attached_allocator.h"
#include "tests/support/rect_text.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeDevice;
using fakes::FakeSwapChain;
using vexturn::testing::Describe;

constexpr DWORD kLinearBothWays = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
constexpr DWORD kFromTextures = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
constexpr D3DFORMAT kYv12 = static_cast<D3DFORMAT>(MakeFourCc('Y', 'V', '1', '2'));
constexpr VexturnLayout kLetterbox{host::kLayoutSize, 0, 0, 0, 0xFFFFFFFFu};
constexpr VexturnLayout kFill{host::kLayoutSize, 1, 0, 0, 0xFFFFFFFFu};
constexpr VexturnLayout kAboveTheMargin{host::kLayoutSize, 0, 1, 0, 0xFFFFFFFFu};
constexpr VexturnLayout kMirrored{host::kLayoutSize, 0, 0, 1, 0xFFFFFFFFu};

class VideoChainTest : public AttachedAllocatorTest {
 protected:
  // A device that blits from textures, attached upright with a margin of 100
  // (which an upright picture keeps clear only above the margin), frames of
  // `info` allocated.
  void Start(VMR9AllocationInfo info, bool offscreen = false) {
    platform.onDirect3DCreated = [](fakes::FakeDirect3D& direct3d) {
      direct3d.deviceDevCaps2 = kFromTextures;
      direct3d.deviceStretchRectFilterCaps = kLinearBothWays;
    };
    Attach(0, 100);
    Access::presentScales(Allocator()) = presentScales;
    if (offscreen) Renderer().formatsRefusedAsTextures.insert(info.Format);
    ASSERT_EQ(session.Allocate(info, 2), S_OK);
    ASSERT_EQ(session.StartPresenting(), S_OK);
  }
  void Start() { Start(AllocationInfo(640, 360, D3DFMT_X8R8G8B8)); }

  bool presentScales = true;

  FakeSwapChain* Chain() {
    FakeDevice& device = Device();
    return device.swapChainsCreated.empty() ? nullptr : device.swapChainsCreated.back();
  }
};

// --- when it is made ------------------------------------------------------------

struct MadeCase {
  const char* name;
  D3DFORMAT format;
  bool offscreen;
  bool creationFails;
  bool made;
  bool presentScales = true;
};

void PrintTo(const MadeCase& c, std::ostream* out) { *out << c.name; }

class VideoChainMadeTest : public VideoChainTest, public ::testing::WithParamInterface<MadeCase> {};

TEST_P(VideoChainMadeTest, IsMadeOnlyForRgbFramesThatCanBeBlitted) {
  const MadeCase& c = GetParam();
  if (c.creationFails) platform.FailAlways("CreateAdditionalSwapChain", D3DERR_OUTOFVIDEOMEMORY);
  presentScales = c.presentScales;
  Start(AllocationInfo(640, 360, c.format), c.offscreen);
  FakeDevice& device = Device();
  EXPECT_EQ(Access::videoChain(Allocator()).Available(), c.made);
  if (c.made) {
    ASSERT_EQ(device.swapChainsCreated.size(), 1u);
    const D3DPRESENT_PARAMETERS& parameters = device.swapChainsCreated.front()->Parameters();
    EXPECT_EQ(parameters.BackBufferWidth, 640u);
    EXPECT_EQ(parameters.BackBufferHeight, 360u);
    // The back buffer's format, whatever the frames': Present copies without converting.
    EXPECT_EQ(parameters.BackBufferFormat, device.BackBuffer()->Format());
    EXPECT_EQ(parameters.BackBufferCount, 1u);
    EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(parameters.hDeviceWindow, window);
    EXPECT_EQ(parameters.Windowed, TRUE);
  } else if (!c.creationFails) {
    EXPECT_TRUE(device.swapChainsCreated.empty());
  }

  // Scaled over the whole window, the frame is presented once either way.
  device.stretches.clear();
  ASSERT_EQ(session.PresentFrame(SIZE{16, 9}), S_OK);
  EXPECT_EQ(Device().ChainPresents(), c.made ? 1u : 0u);
  EXPECT_EQ(device.presents, c.made ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, VideoChainMadeTest,
    ::testing::Values(MadeCase{"X8R8G8B8Textures", D3DFMT_X8R8G8B8, false, false, true},
                      MadeCase{"R5G6B5Textures", D3DFMT_R5G6B5, false, false, true},
                      MadeCase{"X8R8G8B8Offscreen", D3DFMT_X8R8G8B8, true, false, true},
                      // A YUV frame is never scaled by Present; a frame with alpha is
                      // blended by the quad.
                      MadeCase{"Yv12Offscreen", kYv12, true, false, false},
                      MadeCase{"Yuy2Offscreen", D3DFMT_YUY2, true, false, false},
                      MadeCase{"A8R8G8B8Textures", D3DFMT_A8R8G8B8, false, false, false},
                      // A chain the device cannot make: the frames are blitted onto the back buffer.
                      MadeCase{"CreationRefused", D3DFMT_X8R8G8B8, false, true, false},
                      // The allocator as it is made: scaled pictures are not left to Present.
                      MadeCase{"PresentScalingOff", D3DFMT_X8R8G8B8, false, false, false, false}),
    [](const ::testing::TestParamInfo<MadeCase>& param) { return std::string(param.param.name); });

// --- what a frame copies and presents --------------------------------------------

// FILL crops: a 4:3 picture filling 800 x 450 is 800 x 600 from row -75, so rows
// 75 to 525 of it show: texel rows 60 to 420 of 480. Present stretches those over
// the whole client area; the whole frame is copied, each texel to its own place,
// since Present's linear filter reads the rows just outside them too.
TEST_F(VideoChainTest, FillCopiesTheWholeFrameAndPresentsTheTexelsThatShow) {
  Start(AllocationInfo(640, 480, D3DFMT_X8R8G8B8));
  ASSERT_EQ(session.SetLayout(kFill), S_OK);
  FakeDevice& device = Device();
  ASSERT_NE(Chain(), nullptr);

  ASSERT_EQ(session.PresentFrame(SIZE{4, 3}), S_OK);
  ASSERT_EQ(device.stretches.size(), 1u);
  EXPECT_EQ(device.stretches.back().dest, Chain()->BackBuffer());
  EXPECT_EQ(Describe(device.stretches.back().sourceArea), "0,0,640,480");
  EXPECT_EQ(Describe(device.stretches.back().destArea), "0,0,640,480");
  ASSERT_EQ(Chain()->presents.size(), 1u);
  EXPECT_EQ(Describe(Chain()->presents.back().source), "0,60,640,420");
  EXPECT_EQ(Describe(Chain()->presents.back().dest), "0,0,800,450");
  EXPECT_EQ(device.presents, 0);
}

// A window resized without a margin request keeps its device: the chain's
// destination follows the client area where the picture still covers it all;
// where the aspect compensation leaves bands, the frame goes onto the back buffer.
// (The compensation truncates: the frame's ratio, 1600:900, scales exactly to
// these windows.)
TEST_F(VideoChainTest, AResizeMovesTheDestinationOrLeavesTheChain) {
  const struct {
    const char* name;
    RECT client;
    bool byTheChain;
    const char* dest;
  } cases[] = {{"same shape, larger", {0, 0, 1600, 900}, true, "0,0,1600,900"},
               {"same shape, smaller", {0, 0, 400, 225}, true, "0,0,400,225"},
               {"wider: bands at the sides", {0, 0, 960, 450}, false, ""}};
  Start();
  FakeDevice& device = Device();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.SetClientRect(window, c.client);
    const std::size_t chainBefore = device.ChainPresents();
    const int deviceBefore = device.presents;
    ASSERT_EQ(session.PresentFrame(SIZE{1600, 900}), S_OK);
    EXPECT_EQ(DevicesMade(), 1u);
    EXPECT_EQ(device.ChainPresents() - chainBefore, c.byTheChain ? 1u : 0u);
    EXPECT_EQ(device.presents - deviceBefore, c.byTheChain ? 0 : 1);
    if (c.byTheChain) {
      EXPECT_EQ(Describe(Chain()->presents.back().dest), c.dest);
    }
  }
}

// Each change of the layout or the turn while playing takes the next frame the
// way it asks for: every frame is presented exactly once, by the chain or by the
// device, and each frame on the back buffer is drawn whole (its bands filled).
TEST_F(VideoChainTest, LayoutsAndTurnsWhilePlayingSwitchWaysWithoutLosingAFrame) {
  enum class Way { kChain, kBlit, kQuad };
  const struct {
    const char* name;
    const VexturnLayout* layout;  // null: unchanged
    std::int32_t rotation;        // -1: unchanged
    Way way;
  } steps[] = {{"letterbox, no bands", nullptr, -1, Way::kChain},
               {"above the margin: a strip", &kAboveTheMargin, -1, Way::kBlit},
               {"letterbox again", &kLetterbox, -1, Way::kChain},
               {"turned", nullptr, 90, Way::kQuad},
               {"upright again", nullptr, 0, Way::kChain},
               {"mirrored", &kMirrored, -1, Way::kQuad},
               {"filled", &kFill, -1, Way::kChain}};
  Start();
  FakeDevice& device = Device();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.layout != nullptr) {
      ASSERT_EQ(session.SetLayout(*step.layout), S_OK);
    }
    if (step.rotation >= 0) {
      ASSERT_EQ(session.Rotate(step.rotation), S_OK);
    }
    const std::size_t chainBefore = device.ChainPresents();
    const int deviceBefore = device.presents;
    const std::size_t drawsBefore = device.draws.size();
    device.stretches.clear();
    device.clearsDone.clear();

    ASSERT_EQ(session.PresentFrame(SIZE{16, 9}), S_OK);
    EXPECT_EQ(device.ChainPresents() - chainBefore + static_cast<std::size_t>(device.presents - deviceBefore), 1u);
    EXPECT_EQ(device.ChainPresents() - chainBefore, step.way == Way::kChain ? 1u : 0u);
    EXPECT_EQ(device.CopiesOntoBackBuffer(), step.way == Way::kBlit ? 1u : 0u);
    EXPECT_EQ(device.draws.size() - drawsBefore, step.way == Way::kQuad ? 1u : 0u);
    // Off the chain the back buffer is drawn whole: its bands, or all of it, filled.
    EXPECT_EQ(device.clearsDone.empty(), step.way == Way::kChain);
  }
  EXPECT_EQ(DevicesMade(), 1u);
  EXPECT_EQ(device.swapChainsCreated.size(), 1u) << "the chain is kept while the video's size holds";
}

// A repaint of a picture scaled over the whole window is presented by the chain too.
TEST_F(VideoChainTest, ARepaintIsPresentedTheWayOfItsFrame) {
  Start();
  ASSERT_EQ(session.PresentFrame(SIZE{16, 9}), S_OK);
  ASSERT_EQ(session.Repaint(), S_OK);
  EXPECT_EQ(Device().ChainPresents(), 2u);
  EXPECT_EQ(Device().presents, 0);
}

// --- its life -------------------------------------------------------------------

// A chain's Present that finds the device lost is a lost device like the device's
// own: the chain goes with the surfaces before the new device is made, and the
// new allocation makes a chain on the new device.
TEST_F(VideoChainTest, GoesWithTheSurfacesBeforeTheNewDevice) {
  Start();
  FakeSwapChain* const old = Chain();
  ASSERT_NE(old, nullptr);
  FakeDevice& oldDevice = Device();
  oldDevice.cooperativeLevels = {D3DERR_DEVICENOTRESET};
  platform.FailNth("Present", 1, D3DERR_DEVICELOST);
  platform.ClearLog();

  ASSERT_EQ(session.PresentFrame(SIZE{16, 9}), S_OK);
  const int created = IndexOfCall(platform, "CreateDevice");
  ASSERT_GE(created, 0);
  const int released = IndexOfFinalRelease(platform, old);
  ASSERT_GE(released, 0);
  EXPECT_LT(released, created);
  EXPECT_TRUE(old->Destroyed());

  // The renderer allocates again on the new device, and the chain is made there.
  ASSERT_EQ(session.PresentFrames(2, SIZE{16, 9}), S_OK);
  ASSERT_EQ(DevicesMade(), 2u);
  ASSERT_NE(Chain(), nullptr);
  EXPECT_EQ(Chain()->Owner(), &Device());
  EXPECT_FALSE(Chain()->presents.empty());
}

TEST_F(VideoChainTest, GoesWithTheSurfacesWhenTheRendererTerminatesThem) {
  Start();
  FakeSwapChain* const chain = Chain();
  ASSERT_NE(chain, nullptr);
  ASSERT_EQ(session.Terminate(), S_OK);
  EXPECT_TRUE(chain->Destroyed());
  EXPECT_FALSE(Access::videoChain(Allocator()).Available());
}

}  // namespace
}  // namespace vexturn::allocator
