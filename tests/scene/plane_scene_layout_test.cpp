// The host's layout as the scene draws it: where the picture lands for each fit,
// margin mode and mirror, worked out here from the pre-transformed vertices that
// the fake device drew, and what the background covers. The margin is kept clear
// by the vertices alone: the viewport stays the whole back buffer.
//
// Where the picture lands is worked out as tests/support/picture_on_screen.h says;
// the expected rectangles are the layout's rules in pixels, written out in each case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scene/layout.h"
#include "scene/plane_scene.h"
#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_resources.h"
#include "tests/support/call_log.h"
#include "tests/support/picture_on_screen.h"
#include "tests/support/platform_test.h"

namespace vexturn::scene {
namespace {

using testing::Box;
using testing::Drawn;
using testing::DrawnOn;
using testing::kTolerance;
using testing::PixelArea;
using testing::Point;

Layout Make(std::uint32_t fit, std::uint32_t margin, std::uint32_t mirror = 0, D3DCOLOR background = 0xFFFFFFFFu) {
  return Layout{fit, margin, mirror, background};
}

class PlaneSceneLayoutTest : public testing::PlatformTest {
 protected:
  void TearDown() override {
    scene.reset();
    if (texture != nullptr) texture->Release();
    if (device != nullptr) device->Release();
    PlatformTest::TearDown();
  }

  // A window and a back buffer of the same size, and a frame texture.
  void MakeDevice(LONG width, LONG height) {
    window = platform.AddWindow(RECT{0, 0, width, height});
    device = platform.Make<fakes::FakeDevice>(window, static_cast<UINT>(width), static_cast<UINT>(height), 0);
    texture = platform.Make<fakes::FakeTexture>(device, 640, 480, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    scene->SetVideoSize(SIZE{640, 480});
  }
  // One frame as the presenter draws it: render target 0 set first, which gives
  // the whole back buffer as the viewport.
  HRESULT DrawFrame(SIZE aspectRatio) {
    device->SetRenderTarget(0, device->BackBuffer());
    return scene->Render(device, texture, aspectRatio);
  }

  void ExpectPicture(const Drawn& drawn, const Box& want, std::int32_t rotation, bool mirrored) {
    testing::ExpectPicture(drawn, want, rotation, mirrored);
  }
  void ExpectBackgroundEverywhere(D3DCOLOR colour) { testing::ExpectBackgroundEverywhere(*device, colour); }

  HWND window = nullptr;
  fakes::FakeDevice* device = nullptr;
  fakes::FakeTexture* texture = nullptr;
  std::unique_ptr<CPlaneScene> scene = std::make_unique<CPlaneScene>();
};

// --- the combinations that differ ----------------------------------------------------

struct PlacementCase {
  const char* name;
  std::int32_t rotation;
  Layout layout;
  Box picture;           // on the 800 x 600 back buffer, overflow included
  Point topLeft;         // where the video's top-left corner lands
  DWORD rowsAbove;       // rows the picture may reach from the top; 600: the whole back buffer
};

// The quad is the picture clipped to the back buffer's top `rows` rows, drawn with
// the whole back buffer as the viewport.
void ExpectShownWithin(const Drawn& drawn, const Box& picture, double width, double rows) {
  EXPECT_EQ(drawn.viewport.X, 0u);
  EXPECT_EQ(drawn.viewport.Y, 0u);
  EXPECT_EQ(drawn.viewport.Width, static_cast<DWORD>(width));
  EXPECT_EQ(drawn.viewport.Height, 600u);
  EXPECT_NEAR(drawn.shown.left, std::max(picture.left, -0.5), kTolerance);
  EXPECT_NEAR(drawn.shown.top, std::max(picture.top, -0.5), kTolerance);
  EXPECT_NEAR(drawn.shown.right, std::min(picture.right, width - 0.5), kTolerance);
  EXPECT_NEAR(drawn.shown.bottom, std::min(picture.bottom, rows - 0.5), kTolerance);
}

class PlaneSceneLayoutPlacement : public PlaneSceneLayoutTest, public ::testing::WithParamInterface<PlacementCase> {};

// A 16:9 video in an 800 x 600 window with a bottom margin of 100. Turned a
// quarter, the picture stands 9 wide to 16 high.
TEST_P(PlaneSceneLayoutPlacement, PutsThePictureWhereTheLayoutSays) {
  const PlacementCase& c = GetParam();
  MakeDevice(800, 600);
  ASSERT_EQ(scene->Prepare(device, window, c.rotation, 100), S_OK);
  scene->SetLayout(c.layout);

  ASSERT_EQ(DrawFrame(SIZE{16, 9}), S_OK);

  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  ExpectPicture(drawn, c.picture, c.rotation, c.layout.mirror != 0);
  EXPECT_NEAR(drawn.corners[0].x, c.topLeft.x, kTolerance);
  EXPECT_NEAR(drawn.corners[0].y, c.topLeft.y, kTolerance);
  ExpectShownWithin(drawn, c.picture, 800, c.rowsAbove);
  EXPECT_EQ(platform.CountCalls("SetViewport"), 0);
  ExpectBackgroundEverywhere(c.layout.background | 0xFF000000u);
}

// Letterboxed at 0: 800 x 450 from row 75. Turned: 337.5 x 600 from column 231.25.
const Box kLetterboxed = PixelArea(0, 75, 800, 450);
const Box kTurnedSqueezed = PixelArea(231.25, 0, 337.5, 500);  // 600 rows squeezed to 500, top kept

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneLayoutPlacement,
    ::testing::Values(
        // Each fit, upright: the margin has no effect under squeeze.
        PlacementCase{"LetterboxUpright", 0, Make(kFitLetterbox, kMarginSqueeze), kLetterboxed, {-0.5, 74.5}, 600},
        // Covers 800 x 600: 1066.67 wide, centred, 133.33 cut off each side.
        PlacementCase{"FillUpright", 0, Make(kFitFill, kMarginSqueeze),
                      PixelArea(-800.0 / 6.0, 0, 3200.0 / 3.0, 600), {-800.0 / 6.0 - 0.5, -0.5}, 600},
        PlacementCase{"StretchUpright", 0, Make(kFitStretch, kMarginSqueeze), PixelArea(0, 0, 800, 600),
                      {-0.5, -0.5}, 600},
        // Each fit at 90 under squeeze: the video's top-left is the top-right corner.
        PlacementCase{"LetterboxClockwiseSqueezed", 90, Make(kFitLetterbox, kMarginSqueeze), kTurnedSqueezed,
                      {568.25, -0.5}, 600},
        // Covers 800 x 600 (1422.2 high from row -411.1), then squeezed into the 500
        // rows above the margin about the window's top; the overflow is cut there.
        PlacementCase{"FillClockwiseSqueezed", 90, Make(kFitFill, kMarginSqueeze),
                      PixelArea(0, (600.0 - 12800.0 / 9.0) / 2.0 * 5.0 / 6.0, 800, 12800.0 / 9.0 * 5.0 / 6.0),
                      {799.5, (600.0 - 12800.0 / 9.0) / 2.0 * 5.0 / 6.0 - 0.5}, 500},
        PlacementCase{"StretchClockwiseSqueezed", 90, Make(kFitStretch, kMarginSqueeze), PixelArea(0, 0, 800, 500),
                      {799.5, -0.5}, 500},
        // Each fit at 90 in the area above the margin (800 x 500).
        PlacementCase{"FillClockwiseAboveTheMargin", 90, Make(kFitFill, kMarginFit),
                      PixelArea(0, (500.0 - 12800.0 / 9.0) / 2.0, 800, 12800.0 / 9.0),
                      {799.5, (500.0 - 12800.0 / 9.0) / 2.0 - 0.5}, 500},
        PlacementCase{"StretchClockwiseAboveTheMargin", 90, Make(kFitStretch, kMarginFit), PixelArea(0, 0, 800, 500),
                      {799.5, -0.5}, 500},
        // Each margin mode upright and at 270 (top-left at the bottom-left corner).
        PlacementCase{"AboveTheMarginUpright", 0, Make(kFitLetterbox, kMarginFit), PixelArea(0, 25, 800, 450),
                      {-0.5, 24.5}, 500},
        PlacementCase{"SqueezedAnticlockwise", 270, Make(kFitLetterbox, kMarginSqueeze), kTurnedSqueezed,
                      {230.75, 499.5}, 600},
        // 281.25 x 500, aspect kept, centred above the margin.
        PlacementCase{"AboveTheMarginAnticlockwise", 270, Make(kFitLetterbox, kMarginFit),
                      PixelArea(259.375, 0, 281.25, 500), {258.875, 499.5}, 500},
        // Mirrored: the same rectangle, the video's top-left on the other side.
        PlacementCase{"MirroredUpright", 0, Make(kFitLetterbox, kMarginSqueeze, 1), kLetterboxed, {799.5, 74.5}, 600},
        PlacementCase{"MirroredClockwise", 90, Make(kFitLetterbox, kMarginSqueeze, 1), kTurnedSqueezed,
                      {230.75, -0.5}, 600},
        // The background, whatever its alpha, and mirrored above the margin.
        PlacementCase{"BlackBackgroundMirroredAboveTheMargin", 0, Make(kFitLetterbox, kMarginFit, 1, 0x00000000u),
                      PixelArea(0, 25, 800, 450), {799.5, 24.5}, 500},
        PlacementCase{"TransparentColourIsOpaque", 0, Make(kFitLetterbox, kMarginSqueeze, 0, 0x00336699u),
                      kLetterboxed, {-0.5, 74.5}, 600}),
    [](const ::testing::TestParamInfo<PlacementCase>& param) { return std::string(param.param.name); });

// --- pixel for pixel -----------------------------------------------------------------

struct OwnSizeCase {
  std::string name;
  std::int32_t rotation;
  LONG width;  // the window and back buffer
  LONG height;
  std::int32_t margin;
  Layout layout;
};

class PlaneSceneLayoutOwnSize : public PlaneSceneLayoutTest, public ::testing::WithParamInterface<OwnSizeCase> {};

// A 640 x 480 video whose area is its own size: each corner of the quad lands on
// the corner of a pixel's area, so every pixel centre is a texel centre, the first
// row and column included, mirrored or not, and the margin strip below is only
// background.
TEST_P(PlaneSceneLayoutOwnSize, MapsEveryTexelToOnePixel) {
  const OwnSizeCase& c = GetParam();
  MakeDevice(c.width, c.height);
  ASSERT_EQ(scene->Prepare(device, window, c.rotation, c.margin), S_OK);
  scene->SetLayout(c.layout);

  ASSERT_EQ(DrawFrame(SIZE{640, 480}), S_OK);

  const bool turned = c.rotation == 90 || c.rotation == 270;
  const double areaWidth = turned ? 480 : 640;
  const double areaHeight = turned ? 640 : 480;
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  ExpectPicture(drawn, PixelArea(0, 0, areaWidth, areaHeight), c.rotation, c.layout.mirror != 0);
  EXPECT_NEAR(drawn.shown.bottom, areaHeight - 0.5, kTolerance);
  EXPECT_NEAR(drawn.shown.right, areaWidth - 0.5, kTolerance);
  // Each texel on one pixel: sampled by point, so that each pixel shows its texel as it is.
  EXPECT_EQ(device->samplerStates.back(), (fakes::StateValue{0, D3DSAMP_MINFILTER, D3DTEXF_POINT}));
  ExpectBackgroundEverywhere(c.layout.background | 0xFF000000u);
}

std::vector<OwnSizeCase> OwnSizeCases() {
  std::vector<OwnSizeCase> cases;
  const char* const fitNames[] = {"Letterbox", "Fill", "Stretch"};
  for (const std::int32_t rotation : {0, 90, 180, 270}) {
    const bool turned = rotation == 90 || rotation == 270;
    for (std::uint32_t fit = kFitLetterbox; fit <= kFitStretch; ++fit) {
      for (std::uint32_t mirror = 0; mirror <= 1; ++mirror) {
        cases.push_back({std::string(fitNames[fit]) + (mirror != 0 ? "Mirrored" : "") + "At" + std::to_string(rotation),
                         rotation, turned ? 480 : 640, turned ? 640 : 480, 0,
                         Make(fit, kMarginSqueeze, mirror)});
      }
    }
    // Above a margin of 100: 640 x 580, or 480 x 740 turned.
    for (std::uint32_t mirror = 0; mirror <= 1; ++mirror) {
      cases.push_back({std::string("AboveTheMargin") + (mirror != 0 ? "Mirrored" : "") + "At" + std::to_string(rotation),
                       rotation, turned ? 480 : 640, turned ? 740 : 580, 100,
                       Make(kFitLetterbox, kMarginFit, mirror, 0xFF000000u)});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PlaneScene, PlaneSceneLayoutOwnSize, ::testing::ValuesIn(OwnSizeCases()),
                         [](const ::testing::TestParamInfo<OwnSizeCase>& param) { return param.param.name; });

// --- what a frame asks of the device --------------------------------------------------

using PlaneSceneLayout = PlaneSceneLayoutTest;

TEST_F(PlaneSceneLayout, ClearsTheWholeBackBufferAndKeepsTheMarginClearByTheVertices) {
  MakeDevice(800, 600);
  ASSERT_EQ(scene->Prepare(device, window, 0, 100), S_OK);
  scene->SetLayout(Make(kFitLetterbox, kMarginFit, 0, 0xFF102030u));
  platform.ClearLog();

  ASSERT_EQ(DrawFrame(SIZE{16, 9}), S_OK);
  const int clear = testing::IndexOfCall(platform, "Clear");
  ASSERT_GE(clear, 0);
  EXPECT_LT(clear, testing::IndexOfCall(platform, "BeginScene"));
  EXPECT_EQ(platform.CountCalls("SetViewport"), 0);
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  // 800 x 450 from row 25 of the 500 rows above the margin.
  ExpectShownWithin(drawn, PixelArea(0, 25, 800, 450), 800, 500);
  ExpectBackgroundEverywhere(0xFF102030u);
}

TEST_F(PlaneSceneLayout, TheDefaultLayoutSetsNoViewportAndClearsWhite) {
  MakeDevice(800, 600);
  for (const std::int32_t rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    ASSERT_EQ(scene->Prepare(device, window, rotation, 100), S_OK);
    scene->SetLayout(Layout{});
    platform.ClearLog();
    ASSERT_EQ(DrawFrame(SIZE{16, 9}), S_OK);
    EXPECT_EQ(platform.CountCalls("SetViewport"), 0);
    ExpectBackgroundEverywhere(0xFFFFFFFFu);
  }
}

// The placement is worked out again, and the vertex buffer filled, only when what
// it is made from changes: the background is no part of it.
TEST_F(PlaneSceneLayout, UploadsTheVerticesOnlyWhenTheLayoutMovesThem) {
  MakeDevice(800, 600);
  ASSERT_EQ(scene->Prepare(device, window, 90, 100), S_OK);
  struct Step {
    const char* what;
    Layout layout;
    bool uploads;
  };
  const Step steps[] = {
      {"the first frame", Layout{}, true},
      {"the same again", Layout{}, false},
      {"another background", Make(kFitLetterbox, kMarginSqueeze, 0, 0xFF000000u), false},
      {"mirrored", Make(kFitLetterbox, kMarginSqueeze, 1, 0xFF000000u), true},
      {"filling", Make(kFitFill, kMarginSqueeze, 1, 0xFF000000u), true},
      {"above the margin", Make(kFitFill, kMarginFit, 1, 0xFF000000u), true},
      {"the same again", Make(kFitFill, kMarginFit, 1, 0xFF000000u), false},
      {"back to the start", Layout{}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::size_t before = device->uploads.size();
    scene->SetLayout(step.layout);
    platform.ClearLog();
    ASSERT_EQ(DrawFrame(SIZE{16, 9}), S_OK);
    EXPECT_EQ(platform.CountCalls("Lock"), step.uploads ? 1 : 0);
    EXPECT_EQ(device->uploads.size(), before + (step.uploads ? 1u : 0u));
    EXPECT_EQ(device->uploads.back().size(), kSceneVertexBytes);
    EXPECT_EQ(0, std::memcmp(device->uploads.back().data(), scene->Vertices(), kSceneVertexBytes));
  }
}

struct MarginRowsCase {
  const char* name;
  LONG clientHeight;     // the back buffer stays 800 x 600
  std::int32_t margin;   // window pixels
  DWORD rowsAbove;       // back-buffer rows above the margin
};

class PlaneSceneLayoutMarginRows : public PlaneSceneLayoutTest,
                                   public ::testing::WithParamInterface<MarginRowsCase> {};

// The margin counts in window pixels: Present stretches the back buffer over the
// client area, so the strip is margin x 600 / clientHeight rows of the back buffer.
TEST_P(PlaneSceneLayoutMarginRows, ScalesTheMarginToBackBufferRows) {
  const MarginRowsCase& c = GetParam();
  MakeDevice(800, 600);
  ASSERT_EQ(scene->Prepare(device, window, 0, c.margin), S_OK);
  platform.SetClientRect(window, RECT{0, 0, 800, c.clientHeight});
  scene->SetLayout(Make(kFitStretch, kMarginFit));

  ASSERT_EQ(DrawFrame(SIZE{16, 9}), S_OK);
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  ExpectPicture(drawn, PixelArea(0, 0, 800, c.rowsAbove), 0, false);
  ExpectShownWithin(drawn, PixelArea(0, 0, 800, c.rowsAbove), 800, c.rowsAbove);
  ExpectBackgroundEverywhere(0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneLayoutMarginRows,
    ::testing::Values(MarginRowsCase{"SameSize", 600, 100, 500}, MarginRowsCase{"WindowTwiceAsTall", 1200, 100, 550},
                      MarginRowsCase{"WindowHalfAsTall", 300, 100, 400},
                      // 100 x 600 / 450 = 133.3: whole rows of the strip, truncated.
                      MarginRowsCase{"RowsTruncated", 450, 100, 467},
                      // A margin as tall as the window or taller leaves one row.
                      MarginRowsCase{"MarginAsTallAsTheWindow", 600, 600, 1},
                      MarginRowsCase{"LargestMargin", 600, 9999, 1}),
    [](const ::testing::TestParamInfo<MarginRowsCase>& param) { return std::string(param.param.name); });

TEST_F(PlaneSceneLayout, TheLayoutOutlivesANewDeviceAndATurn) {
  MakeDevice(800, 600);
  ASSERT_EQ(scene->Prepare(device, window, 0, 100), S_OK);
  const Layout chosen = Make(kFitLetterbox, kMarginFit, 1, 0xFF000000u);
  scene->SetLayout(chosen);
  ASSERT_EQ(DrawFrame(SIZE{16, 9}), S_OK);

  ASSERT_EQ(scene->Prepare(device, window, 0, 100), S_OK);
  EXPECT_EQ(scene->CurrentLayout(), chosen);
  ASSERT_EQ(DrawFrame(SIZE{16, 9}), S_OK);
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  ExpectPicture(drawn, PixelArea(0, 25, 800, 450), 0, true);

  scene->Rotate(270);
  EXPECT_EQ(scene->CurrentLayout(), chosen);
  ASSERT_EQ(DrawFrame(SIZE{16, 9}), S_OK);
  ASSERT_TRUE(DrawnOn(*device, drawn));
  // 281.25 x 500 above the margin; mirrored on screen after the turn.
  ExpectPicture(drawn, PixelArea(259.375, 0, 281.25, 500), 270, true);
  ExpectBackgroundEverywhere(0xFF000000u);
}

}  // namespace
}  // namespace vexturn::scene
