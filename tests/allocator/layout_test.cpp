// The host's layout through the allocator: recorded at once without waiting for
// a frame, taken up by the next frame or repaint, kept across a new device, a turn
// and a stretch of the back buffer. Where the picture lands is worked out from
// what the fake device held at the draw (tests/support/picture_on_screen.h).
#include <chrono>
#include <future>
#include <thread>

#include "host/exports.h"
#include "tests/allocator/attached_allocator.h"
#include "tests/support/picture_on_screen.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using testing::Box;
using testing::Drawn;
using testing::DrawnOn;
using testing::ExpectBackgroundEverywhere;
using testing::ExpectPicture;
using testing::PixelArea;

constexpr std::int32_t kMargin = 100;
constexpr VexturnLayout kAboveTheMarginOnBlack{host::kLayoutSize, 0, 1, 0, 0xFF000000u};
constexpr VexturnLayout kMirroredAboveTheMarginOnBlack{host::kLayoutSize, 0, 1, 1, 0xFF000000u};
// 16:9 letterboxed in the 800 x 350 above a margin of 100 on the 800 x 450 back buffer.
const Box kAboveTheMargin = PixelArea(800.0 / 9.0, 0, 5600.0 / 9.0, 350);

class LayoutTest : public AttachedAllocatorTest {
 protected:
  void StartPlaying(std::int32_t rotation, const VexturnLayout* layout = nullptr) {
    Attach(rotation, kMargin);
    if (layout != nullptr) {
      ASSERT_EQ(session.SetLayout(*layout), S_OK);
    }
    ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), 3), S_OK);
    ASSERT_EQ(session.StartPresenting(), S_OK);
    ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  }
  Drawn LastDraw() {
    Drawn drawn{};
    EXPECT_TRUE(DrawnOn(Device(), drawn));
    return drawn;
  }
};

TEST_F(LayoutTest, LayoutAndTurnAreRecordedWhileAFrameHoldsTheLock) {
  StartPlaying(0);
  CAllocator& allocator = Allocator();
  std::promise<void> held;
  std::promise<void> letGo;
  std::thread frame([&] {
    const platform::LockHolder hold(Access::lock(allocator));
    held.set_value();
    letGo.get_future().wait();
  });
  held.get_future().wait();

  std::future<HRESULT> layout =
      std::async(std::launch::async, [&] { return session.SetLayout(kMirroredAboveTheMarginOnBlack); });
  std::future<HRESULT> turn = std::async(std::launch::async, [&] { return session.Rotate(270); });
  const bool layoutReturned = layout.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const bool turnReturned = turn.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  letGo.set_value();
  frame.join();

  ASSERT_TRUE(layoutReturned) << "VexturnSetLayout waited for the frame";
  ASSERT_TRUE(turnReturned) << "VexturnRotate waited for the frame";
  EXPECT_EQ(layout.get(), S_OK);
  EXPECT_EQ(turn.get(), S_OK);

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Access::scene(allocator).CurrentLayout(), (scene::Layout{0, 1, 1, 0xFF000000u}));
  EXPECT_EQ(Access::scene(allocator).Rotation(), 270);
}

// The margin is kept clear by the quad's vertices: drawn with the whole back
// buffer as the viewport, the quad never reaches below the rows above the margin.
void ExpectClearOf(const Drawn& drawn, double rowsAbove) {
  EXPECT_EQ(drawn.viewport.Y, 0u);
  EXPECT_EQ(drawn.viewport.Height, 450u);
  EXPECT_LE(drawn.shown.bottom, rowsAbove - 0.5 + testing::kTolerance);
}

TEST_F(LayoutTest, ALayoutBeforeTheFirstFrameIsTheFirstFramesLayout) {
  StartPlaying(0, &kAboveTheMarginOnBlack);

  const Drawn drawn = LastDraw();
  ExpectPicture(drawn, kAboveTheMargin, 0, false);
  ExpectClearOf(drawn, 350);
  ExpectBackgroundEverywhere(Device(), 0xFF000000u);
}

TEST_F(LayoutTest, TheLayoutIsKeptAcrossANewDevice) {
  StartPlaying(0, &kAboveTheMarginOnBlack);
  platform.SetClientRect(window, RECT{0, 0, 960, 450});
  ASSERT_EQ(session.Resize(kMargin), S_OK);
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);  // re-created, then allocated again and drawn
  ASSERT_EQ(DevicesMade(), 2u);

  // 16:9 in the 960 x 350 above the margin.
  const Drawn drawn = LastDraw();
  EXPECT_EQ(drawn.viewport.Width, 960u);
  ExpectClearOf(drawn, 350);
  ExpectPicture(drawn, PixelArea(1520.0 / 9.0, 0, 5600.0 / 9.0, 350), 0, false);
  ExpectBackgroundEverywhere(Device(), 0xFF000000u);
}

TEST_F(LayoutTest, ATurnKeepsTheLayoutAndTheMirrorStaysLeftRightOnScreen) {
  StartPlaying(0, &kMirroredAboveTheMarginOnBlack);
  ASSERT_EQ(session.Rotate(270), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);

  // Standing 9 wide to 16 high in the 800 x 350 above the margin: 196.875 x 350.
  const Drawn drawn = LastDraw();
  const Box picture = PixelArea(301.5625, 0, 196.875, 350);
  ExpectPicture(drawn, picture, 270, true);
  // Turned anticlockwise the video's top-left is at the bottom-left; mirrored, bottom-right.
  EXPECT_NEAR(drawn.corners[0].x, picture.right, testing::kTolerance);
  EXPECT_NEAR(drawn.corners[0].y, picture.bottom, testing::kTolerance);
  EXPECT_EQ(DevicesMade(), 1u);
}

TEST_F(LayoutTest, ARepaintShowsANewLayoutAtOnce) {
  StartPlaying(0);
  const VexturnLayout stretched{host::kLayoutSize, 2, 1, 0, 0x00000000u};
  ASSERT_EQ(session.SetLayout(stretched), S_OK);
  platform.ClearLog();

  EXPECT_EQ(session.Repaint(), S_OK);
  EXPECT_EQ(platform.CountCalls("Present"), 1);
  ExpectPicture(LastDraw(), PixelArea(0, 0, 800, 350), 0, false);
  ExpectBackgroundEverywhere(Device(), 0xFF000000u);
  EXPECT_EQ(session.FramesPresented(), 1) << "the renderer presented nothing more";
  EXPECT_EQ(DevicesMade(), 1u);
}

TEST_F(LayoutTest, ARefusedLayoutLeavesTheLastOneDrawn) {
  StartPlaying(0, &kAboveTheMarginOnBlack);
  const VexturnLayout refused{host::kLayoutSize, 3, 0, 0, 0xFFFFFFFFu};
  EXPECT_EQ(session.SetLayout(refused), E_INVALIDARG);

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  ExpectPicture(LastDraw(), kAboveTheMargin, 0, false);
  ExpectBackgroundEverywhere(Device(), 0xFF000000u);
}

// The window made half as tall without a margin request keeps its device: Present
// stretches the 800 x 450 back buffer over 800 x 225. The margin of 100 window
// pixels is 200 rows of it, and the aspect ratio, compensated to (16, 18), keeps
// the picture 16:9 on screen: 222.2 x 250 rows, 222.2 x 125 pixels.
TEST_F(LayoutTest, AStretchedBackBufferKeepsTheMarginInWindowPixelsAndTheAspect) {
  StartPlaying(0, &kAboveTheMarginOnBlack);
  platform.SetClientRect(window, RECT{0, 0, 800, 225});
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);

  const Drawn drawn = LastDraw();
  ExpectClearOf(drawn, 250);
  ExpectPicture(drawn, PixelArea(2600.0 / 9.0, 0, 2000.0 / 9.0, 250), 0, false);
  ExpectBackgroundEverywhere(Device(), 0xFF000000u);
  EXPECT_EQ(DevicesMade(), 1u);
}

TEST_F(LayoutTest, EveryFrameClearsTheWholeBackBufferAndKeepsTheMarginClear) {
  StartPlaying(0, &kAboveTheMarginOnBlack);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(session.PresentFrame(kWide), S_OK);
    ExpectBackgroundEverywhere(Device(), 0xFF000000u);
    ExpectClearOf(LastDraw(), 350);
    EXPECT_EQ(platform.CountCalls("SetViewport"), 0);
  }
}

}  // namespace
}  // namespace vexturn::allocator
