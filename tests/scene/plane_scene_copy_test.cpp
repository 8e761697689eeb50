// The upright picture by copy: the destination is exactly the back-buffer pixels
// whose centres the quad would cover (Direct3D's top-left rule), worked out here
// from the quad the same scene draws for the same frame; the source is the
// picture's texels under them, never a larger texture's padding; only the rest of
// the back buffer is filled; and nothing is copied where the picture is turned or
// mirrored.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scene/layout.h"
#include "scene/plane_scene.h"
#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_resources.h"
#include "tests/support/picture_on_screen.h"
#include "tests/support/platform_test.h"

namespace vexturn::scene {
namespace {

using testing::Box;
using testing::Drawn;
using testing::DrawnOn;

Layout Make(std::uint32_t fit, std::uint32_t margin, std::uint32_t mirror = 0, D3DCOLOR background = 0xFF000000u) {
  return Layout{fit, margin, mirror, background};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// The pixels whose centres (whole numbers) lie in the box, left and top edges
// included, right and bottom ones not, within the viewport. Edges are taken to a
// rasteriser's 1/256 of a pixel first: a float's rounding error off a pixel
// centre is on it there.
RECT CoveredByTopLeftRule(const Box& box, const D3DVIEWPORT9& viewport) {
  const auto first = [](double edge, LONG low, LONG high) {
    const double snapped = std::nearbyint(edge * 256.0) / 256.0;
    return std::max(low, std::min(high, static_cast<LONG>(std::ceil(snapped))));
  };
  const LONG left = static_cast<LONG>(viewport.X), top = static_cast<LONG>(viewport.Y);
  const LONG right = left + static_cast<LONG>(viewport.Width), bottom = top + static_cast<LONG>(viewport.Height);
  return {first(box.left, left, right), first(box.top, top, bottom), first(box.right, left, right),
          first(box.bottom, top, bottom)};
}

// Every pixel of the back buffer is in exactly one of the picture and the filled areas.
void ExpectFilledExactlyAround(const fakes::FakeDevice& device, const RECT& picture, std::size_t clearsBefore) {
  const LONG width = static_cast<LONG>(device.BackBuffer()->Width());
  const LONG height = static_cast<LONG>(device.BackBuffer()->Height());
  std::vector<int> cover(static_cast<std::size_t>(width * height), 0);
  const auto add = [&](const RECT& r) {
    for (LONG y = std::max(r.top, LONG{0}); y < std::min(r.bottom, height); ++y) {
      for (LONG x = std::max(r.left, LONG{0}); x < std::min(r.right, width); ++x) ++cover[y * width + x];
    }
  };
  add(picture);
  for (std::size_t i = clearsBefore; i < device.clearsDone.size(); ++i) {
    for (const RECT& area : device.clearsDone[i].areas) add(area);
  }
  int wrong = 0;
  for (const int count : cover) wrong += count != 1 ? 1 : 0;
  EXPECT_EQ(wrong, 0) << "pixels filled twice or not at all, of " << width << "x" << height;
}

class PlaneSceneCopyTest : public testing::PlatformTest {
 protected:
  void TearDown() override {
    scene.reset();
    if (texture != nullptr) texture->Release();
    if (device != nullptr) device->Release();
    PlatformTest::TearDown();
  }

  // A window and a back buffer of the same size, a device that copies from
  // textures with a linear filter, and a frame texture of the given size.
  void MakeDevice(LONG width, LONG height, UINT textureWidth = 640, UINT textureHeight = 360) {
    window = platform.AddWindow(RECT{0, 0, width, height});
    device = platform.Make<fakes::FakeDevice>(window, static_cast<UINT>(width), static_cast<UINT>(height), 0);
    device->devCaps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    device->stretchRectFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    texture = platform.Make<fakes::FakeTexture>(device, textureWidth, textureHeight, 0, D3DFMT_X8R8G8B8,
                                                D3DPOOL_DEFAULT);
    // The video fills the texture unless a test gives it a size of its own.
    scene->SetVideoSize(SIZE{static_cast<LONG>(textureWidth), static_cast<LONG>(textureHeight)});
  }
  HRESULT Copy(SIZE picture, SIZE aspectRatio) {
    device->SetRenderTarget(0, device->BackBuffer());
    scene->SetVideoSize(picture);
    return scene->RenderUprightBlit(device, texture->Level(), device->BackBuffer(), aspectRatio);
  }
  HRESULT Draw(SIZE aspectRatio) {
    device->SetRenderTarget(0, device->BackBuffer());
    return scene->Render(device, texture, aspectRatio);
  }

  HWND window = nullptr;
  fakes::FakeDevice* device = nullptr;
  fakes::FakeTexture* texture = nullptr;
  std::unique_ptr<CPlaneScene> scene = std::make_unique<CPlaneScene>();
};

struct CopyCase {
  const char* name;
  LONG width;  // the window and back buffer
  LONG height;
  std::int32_t margin;
  Layout layout;
  SIZE aspect;
  RECT dest;    // the pixels the quad covers
  RECT source;  // the texels of the 640 x 360 picture shown on them
};

class PlaneSceneCopyRects : public PlaneSceneCopyTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(PlaneSceneCopyRects, CopiesOntoThePixelsTheQuadCoversAndFillsOnlyTheRest) {
  const CopyCase& c = GetParam();
  MakeDevice(c.width, c.height);
  ASSERT_EQ(scene->Prepare(device, window, 0, c.margin), S_OK);
  scene->SetLayout(c.layout);

  // The quad the scene draws for this frame, and the pixels it covers.
  ASSERT_EQ(Draw(c.aspect), S_OK);
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  // The quad itself: the picture as far as it shows.
  const RECT covered = CoveredByTopLeftRule(drawn.shown, drawn.viewport);
  EXPECT_TRUE(SameRect(covered, c.dest)) << "the case's own figure " << Text(c.dest) << ", the quad's "
                                         << Text(covered);

  const std::size_t clearsBefore = device->clearsDone.size();
  const std::size_t drawsBefore = device->draws.size();
  ASSERT_EQ(Copy(SIZE{640, 360}, c.aspect), S_OK);
  ASSERT_EQ(device->stretches.size(), 1u);
  const fakes::StretchRecord& copy = device->stretches.back();
  EXPECT_EQ(copy.source, texture->Level());
  EXPECT_EQ(copy.dest, device->BackBuffer());
  // Filtered linearly where scaled; texel for pixel, unfiltered.
  const bool sameSize = c.source.right - c.source.left == c.dest.right - c.dest.left &&
                        c.source.bottom - c.source.top == c.dest.bottom - c.dest.top;
  EXPECT_EQ(copy.filter, sameSize ? D3DTEXF_NONE : D3DTEXF_LINEAR);
  EXPECT_TRUE(SameRect(copy.destArea, covered)) << Text(copy.destArea) << " against " << Text(covered);
  EXPECT_TRUE(SameRect(copy.sourceArea, c.source)) << Text(copy.sourceArea) << " against " << Text(c.source);
  EXPECT_EQ(device->draws.size(), drawsBefore) << "nothing drawn";
  EXPECT_EQ(device->scenesBegun, device->scenesEnded);
  ExpectFilledExactlyAround(*device, copy.destArea, clearsBefore);
  for (std::size_t i = clearsBefore; i < device->clearsDone.size(); ++i) {
    EXPECT_EQ(device->clearsDone[i].colour, c.layout.background | 0xFF000000u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneCopyRects,
    ::testing::Values(
        // At its own size: every texel onto its own pixel, nothing to fill.
        CopyCase{"OwnSize", 640, 360, 0, Make(kFitLetterbox, kMarginSqueeze), {640, 360}, {0, 0, 640, 360},
                 {0, 0, 640, 360}},
        // Letterboxed in whole rows: 60 rows of background above and below.
        CopyCase{"LetterboxWholeRows", 640, 480, 0, Make(kFitLetterbox, kMarginSqueeze), {16, 9}, {0, 60, 640, 420},
                 {0, 0, 640, 360}},
        // Filling a window of its own width but taller: scaled up, 106.7 texels cut each side.
        CopyCase{"FillTallerWindow", 640, 480, 0, Make(kFitFill, kMarginSqueeze), {16, 9}, {0, 0, 640, 480},
                 {80, 0, 560, 360}},
        // 700 x 393.75 from row 53.125: rows 53 to 446 have their centres in it.
        CopyCase{"LetterboxFractionalEdges", 700, 500, 0, Make(kFitLetterbox, kMarginSqueeze), {16, 9},
                 {0, 53, 700, 447}, {0, 0, 640, 360}},
        // Filling 800 x 600 cuts 133.3 pixels off each side: 80 texels of the picture's 640.
        CopyCase{"FillCutsTheOverflow", 800, 600, 0, Make(kFitFill, kMarginSqueeze), {16, 9}, {0, 0, 800, 600},
                 {80, 0, 560, 360}},
        CopyCase{"StretchCoversAll", 800, 600, 0, Make(kFitStretch, kMarginSqueeze), {16, 9}, {0, 0, 800, 600},
                 {0, 0, 640, 360}},
        // Above a margin of 100: 800 x 450 from row 25 of the 500 rows, the strip filled.
        CopyCase{"AboveTheMargin", 800, 600, 100, Make(kFitLetterbox, kMarginFit), {16, 9}, {0, 25, 800, 475},
                 {0, 0, 640, 360}},
        // Filling the 800 x 500 above the margin: 888.9 wide, 44.4 pixels cut each side.
        CopyCase{"FillAboveTheMargin", 800, 600, 100, Make(kFitFill, kMarginFit), {16, 9}, {0, 0, 800, 500},
                 {32, 0, 608, 360}},
        // Upright, the squeeze leaves the margin alone.
        CopyCase{"SqueezeHasNoEffectUpright", 800, 600, 100, Make(kFitLetterbox, kMarginSqueeze), {16, 9},
                 {0, 75, 800, 525}, {0, 0, 640, 360}},
        // A 9:8 picture pillarboxed, 675 wide from 62.5: its left edge on the centre
        // of column 62 (covered), its right edge on that of column 737 (not).
        CopyCase{"PillarboxEdgesOnPixelCentres", 800, 600, 0, Make(kFitLetterbox, kMarginSqueeze), {9, 8},
                 {62, 0, 737, 600}, {0, 0, 640, 360}}),
    [](const ::testing::TestParamInfo<CopyCase>& param) { return std::string(param.param.name); });

// A power-of-two texture holds the 640 x 360 picture at its top-left: only the
// picture is copied, never the padding beyond it.
TEST_F(PlaneSceneCopyTest, NeverCopiesThePaddingOfALargerTexture) {
  MakeDevice(800, 600, 1024, 512);
  scene->SetTextureExtent(640.0f / 1024.0f, 360.0f / 512.0f);
  ASSERT_EQ(scene->Prepare(device, window, 0, 0), S_OK);
  ASSERT_EQ(Copy(SIZE{640, 360}, SIZE{16, 9}), S_OK);
  ASSERT_EQ(device->stretches.size(), 1u);
  EXPECT_TRUE(SameRect(device->stretches.back().sourceArea, RECT{0, 0, 640, 360}))
      << Text(device->stretches.back().sourceArea);
  EXPECT_TRUE(SameRect(device->stretches.back().destArea, RECT{0, 75, 800, 525}));
}

// Turned or mirrored, the copy cannot show the picture: refused before anything
// is filled or copied, and the caller draws the quad.
TEST_F(PlaneSceneCopyTest, RefusesATurnedOrMirroredPicture) {
  struct Case {
    const char* name;
    std::int32_t rotation;
    std::uint32_t mirror;
  };
  const Case cases[] = {{"clockwise", 90, 0}, {"upside down", 180, 0}, {"anticlockwise", 270, 0}, {"mirrored", 0, 1}};
  MakeDevice(800, 600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(scene->Prepare(device, window, c.rotation, 0), S_OK);
    scene->SetLayout(Make(kFitLetterbox, kMarginSqueeze, c.mirror));
    EXPECT_FALSE(scene->DrawsUpright());
    const std::size_t clears = device->clearsDone.size();
    EXPECT_EQ(Copy(SIZE{640, 360}, SIZE{16, 9}), D3DERR_INVALIDCALL);
    EXPECT_TRUE(device->stretches.empty());
    EXPECT_EQ(device->clearsDone.size(), clears);
  }
  ASSERT_EQ(scene->Prepare(device, window, 45, 0), S_OK);  // drawn as 0
  scene->SetLayout(Make(kFitLetterbox, kMarginSqueeze));
  EXPECT_TRUE(scene->DrawsUpright());
}

// A window resized without a new device: Present stretches the 800 x 450 back
// buffer over 960 x 450, and the compensated aspect (13, 9) narrows the copy as
// it narrows the quad, to 650 x 450 from column 75.
TEST_F(PlaneSceneCopyTest, FollowsTheCompensatedAspectAfterAResize) {
  MakeDevice(800, 450);
  ASSERT_EQ(scene->Prepare(device, window, 0, 0), S_OK);
  ASSERT_EQ(Copy(SIZE{640, 360}, SIZE{16, 9}), S_OK);
  EXPECT_TRUE(SameRect(device->stretches.back().destArea, RECT{0, 0, 800, 450}));
  platform.SetClientRect(window, RECT{0, 0, 960, 450});
  ASSERT_EQ(Copy(SIZE{640, 360}, SIZE{13, 9}), S_OK);
  EXPECT_TRUE(SameRect(device->stretches.back().destArea, RECT{75, 0, 725, 450}))
      << Text(device->stretches.back().destArea);
  EXPECT_TRUE(SameRect(device->stretches.back().sourceArea, RECT{0, 0, 640, 360}));
}

// The rectangles are worked out again for a new back buffer: above a margin the
// picture's area can stay the same while the strip below it grows.
TEST_F(PlaneSceneCopyTest, FillsTheBandsOfEachNewBackBuffer) {
  MakeDevice(800, 600);
  ASSERT_EQ(scene->Prepare(device, window, 0, 100), S_OK);
  scene->SetLayout(Make(kFitLetterbox, kMarginFit));
  ASSERT_EQ(Copy(SIZE{640, 360}, SIZE{16, 9}), S_OK);
  EXPECT_TRUE(SameRect(device->stretches.back().destArea, RECT{0, 25, 800, 475}));

  // A taller window and back buffer with a margin as much taller: the same 800 x 500 area.
  fakes::FakeDevice* const taller = platform.Make<fakes::FakeDevice>(window, 800u, 700u, 0);
  taller->devCaps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
  taller->stretchRectFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
  fakes::FakeTexture* const frame = platform.Make<fakes::FakeTexture>(taller, 640, 360, 0, D3DFMT_X8R8G8B8,
                                                                      D3DPOOL_DEFAULT);
  platform.SetClientRect(window, RECT{0, 0, 800, 700});
  ASSERT_EQ(scene->Prepare(taller, window, 0, 200), S_OK);
  const std::size_t clearsBefore = taller->clearsDone.size();
  taller->SetRenderTarget(0, taller->BackBuffer());
  scene->SetVideoSize(SIZE{640, 360});
  ASSERT_EQ(scene->RenderUprightBlit(taller, frame->Level(), taller->BackBuffer(), SIZE{16, 9}), S_OK);
  ASSERT_EQ(taller->stretches.size(), 1u);
  EXPECT_TRUE(SameRect(taller->stretches.back().destArea, RECT{0, 25, 800, 475}));
  ExpectFilledExactlyAround(*taller, taller->stretches.back().destArea, clearsBefore);
  scene.reset();
  frame->Release();
  taller->Release();
}

// The copy's failure is the device's answer, after the bands were filled: the
// caller then draws the quad, which fills the whole back buffer again.
TEST_F(PlaneSceneCopyTest, PassesARefusedCopyBack) {
  MakeDevice(640, 480);
  ASSERT_EQ(scene->Prepare(device, window, 0, 0), S_OK);
  platform.FailNth("StretchRect", 1, D3DERR_INVALIDCALL);
  EXPECT_EQ(Copy(SIZE{640, 360}, SIZE{16, 9}), D3DERR_INVALIDCALL);
  EXPECT_TRUE(device->stretches.empty());
}

// The quad's states follow the picture's format: blending and the alpha test
// only for a picture with alpha, which an opaque one cannot need.
TEST_F(PlaneSceneCopyTest, BlendsAndTestsAlphaOnlyForAPictureWithAlpha) {
  MakeDevice(640, 480);
  for (const bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "opaque" : "with alpha");
    device->renderStates.clear();
    scene->SetPictureOpaque(opaque);
    ASSERT_EQ(scene->Prepare(device, window, 0, 0), S_OK);
    const auto last = [&](D3DRENDERSTATETYPE state) {
      DWORD value = 0xFFFFFFFFu;
      for (const fakes::StateValue& entry : device->renderStates) {
        if (entry.state == state) value = entry.value;
      }
      return value;
    };
    EXPECT_EQ(last(D3DRS_ALPHABLENDENABLE), opaque ? FALSE : TRUE);
    EXPECT_EQ(last(D3DRS_ALPHATESTENABLE), opaque ? FALSE : TRUE);
  }
}

}  // namespace
}  // namespace vexturn::scene
