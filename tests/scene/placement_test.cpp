// The picture's placement in back-buffer pixels, worked out with no device: the
// rectangles of each fit and margin mode at each turn, whether each texel lands on
// one pixel, the texel under each corner for the eight orientations, and the
// covered pixels, bands and source texels a blit uses. Expected values are worked
// out by hand in the comments, in span coordinates (pixel i spans i to i + 1).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "scene/placement.h"
#include "tests/support/rect_text.h"

namespace vexturn::scene {
namespace {

using vexturn::testing::Describe;

constexpr double kTolerance = 1e-3;

Layout Make(std::uint32_t fit, std::uint32_t margin, std::uint32_t mirror = 0) {
  Layout layout;
  layout.fit = fit;
  layout.margin = margin;
  layout.mirror = mirror;
  return layout;
}

PlacementInput Input(SIZE backBuffer, SIZE video, std::int32_t rotation, const Layout& layout, std::int32_t margin,
                     SIZE client = {0, 0}) {
  if (client.cx == 0) client = backBuffer;
  const bool quarter = rotation == 90 || rotation == 270;
  const float heightPerWidth = quarter ? static_cast<float>(video.cx) / static_cast<float>(video.cy)
                                       : static_cast<float>(video.cy) / static_cast<float>(video.cx);
  return PlacementInput{backBuffer, client, video, heightPerWidth, rotation, layout, margin};
}

void ExpectSpan(const SpanRect& actual, const SpanRect& expected) {
  EXPECT_NEAR(actual.left, expected.left, kTolerance);
  EXPECT_NEAR(actual.top, expected.top, kTolerance);
  EXPECT_NEAR(actual.right, expected.right, kTolerance);
  EXPECT_NEAR(actual.bottom, expected.bottom, kTolerance);
}

// --- where each layout puts the picture -------------------------------------------

struct RectCase {
  const char* name;
  PlacementInput input;
  SpanRect picture;  // x, y, right, bottom
  LONG areaRows;
  bool texelForPixel;
};

void PrintTo(const RectCase& c, std::ostream* out) { *out << c.name; }

class PlacementRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(PlacementRect, PutsThePictureWhereTheLayoutSays) {
  const RectCase& c = GetParam();
  const Placement placement = Place(c.input);
  ExpectSpan(placement.picture, c.picture);
  EXPECT_EQ(Describe(placement.area), Describe(RECT{0, 0, c.input.backBuffer.cx, c.areaRows}));
  EXPECT_EQ(placement.texelForPixel, c.texelForPixel);
}

// An 800 x 600 back buffer and window, a 16:9 video (1280 x 720), a margin of 100:
// 500 rows above it. Letterboxed upright: 800 x 450 from row 75. Turned: 337.5 x 600
// from column 231.25 (9:16), squeezed towards its top to 500 rows.
constexpr SIZE kBack{800, 600};
constexpr SIZE kWide{1280, 720};
// Filled at 90: 800 wide, 800 * 16 / 9 = 1422.2 high, centred on 600 rows.
constexpr double kFilledTurnedHeight = 12800.0 / 9.0;

INSTANTIATE_TEST_SUITE_P(
    Placement, PlacementRect,
    ::testing::Values(
        RectCase{"LetterboxUpright", Input(kBack, kWide, 0, Make(kFitLetterbox, kMarginSqueeze), 100),
                 {0, 75, 800, 525}, 600, false},
        // 1066.67 wide, centred: 133.33 cut off each side.
        RectCase{"FillUpright", Input(kBack, kWide, 0, Make(kFitFill, kMarginSqueeze), 100),
                 {-400.0 / 3.0, 0, 800 + 400.0 / 3.0, 600}, 600, false},
        RectCase{"StretchUpright", Input(kBack, kWide, 0, Make(kFitStretch, kMarginSqueeze), 100), {0, 0, 800, 600},
                 600, false},
        RectCase{"LetterboxUpsideDown", Input(kBack, kWide, 180, Make(kFitLetterbox, kMarginSqueeze), 100),
                 {0, 75, 800, 525}, 600, false},
        // Squeezed by 500 / 600 towards its own top edge.
        RectCase{"LetterboxClockwiseSqueezed", Input(kBack, kWide, 90, Make(kFitLetterbox, kMarginSqueeze), 100),
                 {231.25, 0, 568.75, 500}, 600, false},
        RectCase{"LetterboxAnticlockwiseSqueezed", Input(kBack, kWide, 270, Make(kFitLetterbox, kMarginSqueeze), 100),
                 {231.25, 0, 568.75, 500}, 600, false},
        // Laid out over 800 x 600, then squeezed into the 500 rows about the top.
        RectCase{"FillClockwiseSqueezed", Input(kBack, kWide, 90, Make(kFitFill, kMarginSqueeze), 100),
                 {0, (600.0 - kFilledTurnedHeight) / 2.0 * 5.0 / 6.0, 800,
                  (600.0 + kFilledTurnedHeight) / 2.0 * 5.0 / 6.0},
                 500, false},
        RectCase{"StretchClockwiseSqueezed", Input(kBack, kWide, 90, Make(kFitStretch, kMarginSqueeze), 100),
                 {0, 0, 800, 500}, 500, false},
        // Laid out in the 800 x 500 above the margin.
        RectCase{"LetterboxUprightAboveTheMargin", Input(kBack, kWide, 0, Make(kFitLetterbox, kMarginFit), 100),
                 {0, 25, 800, 475}, 500, false},
        RectCase{"LetterboxAnticlockwiseAboveTheMargin", Input(kBack, kWide, 270, Make(kFitLetterbox, kMarginFit), 100),
                 {259.375, 0, 540.625, 500}, 500, false},
        RectCase{"FillClockwiseAboveTheMargin", Input(kBack, kWide, 90, Make(kFitFill, kMarginFit), 100),
                 {0, (500.0 - kFilledTurnedHeight) / 2.0, 800, (500.0 + kFilledTurnedHeight) / 2.0}, 500, false},
        RectCase{"StretchClockwiseAboveTheMargin", Input(kBack, kWide, 90, Make(kFitStretch, kMarginFit), 100),
                 {0, 0, 800, 500}, 500, false},
        // A margin as tall as the window or taller leaves one row: squeezed to 1/600
        // of its height, or the area one row high.
        RectCase{"MarginAsTallAsTheWindowSqueezed", Input(kBack, kWide, 90, Make(kFitLetterbox, kMarginSqueeze), 600),
                 {231.25, 0, 568.75, 1}, 600, false},
        RectCase{"MarginBeyondTheWindowAboveIt", Input(kBack, kWide, 0, Make(kFitStretch, kMarginFit), 9999),
                 {0, 0, 800, 1}, 1, false},
        // The margin's rows are counted on the back buffer: 600 rows stretched over
        // a client 450 high, a margin of 100 window pixels takes 133 rows (133.3
        // truncated).
        RectCase{"MarginRowsOfAStretchedBackBuffer",
                 Input(kBack, kWide, 0, Make(kFitStretch, kMarginFit), 100, SIZE{800, 450}), {0, 0, 800, 467}, 467,
                 false},
        // At its own size: a 640 x 480 video in 640 x 480, and turned in 480 x 640.
        RectCase{"OwnSizeUpright", Input(SIZE{640, 480}, SIZE{640, 480}, 0, Make(kFitLetterbox, kMarginSqueeze), 0),
                 {0, 0, 640, 480}, 480, true},
        RectCase{"OwnSizeClockwise", Input(SIZE{480, 640}, SIZE{640, 480}, 90, Make(kFitFill, kMarginSqueeze), 0),
                 {0, 0, 480, 640}, 640, true},
        RectCase{"OwnSizeAnticlockwiseMirrored",
                 Input(SIZE{480, 640}, SIZE{640, 480}, 270, Make(kFitStretch, kMarginSqueeze, 1), 0), {0, 0, 480, 640},
                 640, true},
        // 640 x 360 letterboxed in 640 x 480: rows 60 to 420, texel for pixel.
        RectCase{"OwnSizeLetterboxed", Input(SIZE{640, 480}, SIZE{640, 360}, 0, Make(kFitLetterbox, kMarginSqueeze), 0),
                 {0, 60, 640, 420}, 480, true},
        // Odd: 321 x 241 in 322 x 242 at its own size: centred half a pixel in,
        // put on whole pixels (the first column and row are the background).
        RectCase{"OddSizesOnWholePixels",
                 Input(SIZE{322, 242}, SIZE{321, 241}, 0, Make(kFitStretch, kMarginSqueeze), 0), {0, 0, 322, 242}, 242,
                 false},
        RectCase{"OddOffsetOnWholePixels",
                 Input(SIZE{322, 243}, SIZE{322, 242}, 0, Make(kFitLetterbox, kMarginSqueeze), 0), {0, 0, 322, 242},
                 243, true},
        // Near misses: a window one pixel wider and taller scales the picture; an odd
        // margin squeezes a turned one.
        RectCase{"OnePixelWiderIsScaled",
                 Input(SIZE{641, 481}, SIZE{640, 480}, 0, Make(kFitLetterbox, kMarginSqueeze), 0),
                 {0, (481.0 - 480.75) / 2.0, 641, (481.0 + 480.75) / 2.0}, 481, false},
        RectCase{"OddMarginSqueezesATurnedOwnSize",
                 Input(SIZE{480, 640}, SIZE{640, 480}, 90, Make(kFitLetterbox, kMarginSqueeze), 1),
                 {0, 0, 480, 639}, 640, false},
        // The same odd margin above the margin: 639 rows, the picture scaled into them.
        RectCase{"OddMarginAboveTheMarginScales",
                 Input(SIZE{480, 640}, SIZE{640, 480}, 90, Make(kFitLetterbox, kMarginFit), 1),
                 {(480.0 - 639.0 * 0.75) / 2.0, 0, (480.0 + 639.0 * 0.75) / 2.0, 639}, 639, false}),
    [](const ::testing::TestParamInfo<RectCase>& param) { return std::string(param.param.name); });

// --- which texel lands on which corner ------------------------------------------------

struct CornerCase {
  const char* name;
  std::int32_t rotation;
  std::uint32_t mirror;
  // The video's corner (as fractions of its width and height) under the screen's
  // top-left, top-right and bottom-left corners.
  SpanPoint topLeft;
  SpanPoint topRight;
  SpanPoint bottomLeft;
};

void PrintTo(const CornerCase& c, std::ostream* out) { *out << c.name; }

class PlacementCorners : public ::testing::TestWithParam<CornerCase> {};

// Turned clockwise by the rotation, then mirrored left to right as seen on screen.
TEST_P(PlacementCorners, TurnsAndMirrorsTheTexels) {
  const CornerCase& c = GetParam();
  constexpr SIZE kVideo{640, 480};
  const bool quarter = c.rotation == 90 || c.rotation == 270;
  const SIZE back = quarter ? SIZE{480, 640} : SIZE{640, 480};
  const Placement placement = Place(Input(back, kVideo, c.rotation, Make(kFitLetterbox, kMarginSqueeze, c.mirror), 0));
  const SpanPoint expected[3] = {c.topLeft, c.topRight, c.bottomLeft};
  for (int corner = 0; corner < 3; ++corner) {
    SCOPED_TRACE(corner);
    EXPECT_NEAR(placement.texels[corner].x, expected[corner].x * kVideo.cx, kTolerance);
    EXPECT_NEAR(placement.texels[corner].y, expected[corner].y * kVideo.cy, kTolerance);
  }
  // The fourth corner is across from the first.
  EXPECT_NEAR(placement.texels[3].x, (1.0 - c.topLeft.x) * kVideo.cx, kTolerance);
  EXPECT_NEAR(placement.texels[3].y, (1.0 - c.topLeft.y) * kVideo.cy, kTolerance);
  EXPECT_EQ(placement.upright, c.rotation == 0 && c.mirror == 0);
}

INSTANTIATE_TEST_SUITE_P(Placement, PlacementCorners,
                         ::testing::Values(CornerCase{"Upright", 0, 0, {0, 0}, {1, 0}, {0, 1}},
                                           // A quarter turn clockwise: the video's top edge down the right.
                                           CornerCase{"Clockwise", 90, 0, {0, 1}, {0, 0}, {1, 1}},
                                           CornerCase{"UpsideDown", 180, 0, {1, 1}, {0, 1}, {1, 0}},
                                           CornerCase{"Anticlockwise", 270, 0, {1, 0}, {1, 1}, {0, 0}},
                                           CornerCase{"UprightMirrored", 0, 1, {1, 0}, {0, 0}, {1, 1}},
                                           CornerCase{"ClockwiseMirrored", 90, 1, {0, 0}, {0, 1}, {1, 0}},
                                           CornerCase{"UpsideDownMirrored", 180, 1, {0, 1}, {1, 1}, {0, 0}},
                                           CornerCase{"AnticlockwiseMirrored", 270, 1, {1, 1}, {1, 0}, {0, 1}}),
                         [](const ::testing::TestParamInfo<CornerCase>& param) { return std::string(param.param.name); });

// --- what shows, and what a blit copies -----------------------------------------------

TEST(Placement, FilledOverflowShowsOnlyWhatIsInTheAreaAndItsTexels) {
  // 1066.67 x 600 from column -133.33 (see FillUpright): the texels from
  // 133.33 / 1066.67 = 1/8 of the width to 7/8 show.
  const Placement placement = Place(Input(kBack, kWide, 0, Make(kFitFill, kMarginSqueeze), 0));
  ExpectSpan(placement.shown, {0, 0, 800, 600});
  EXPECT_NEAR(placement.texels[0].x, 1280.0 / 8.0, kTolerance);
  EXPECT_NEAR(placement.texels[3].x, 1280.0 * 7.0 / 8.0, kTolerance);
  EXPECT_NEAR(placement.texels[3].y, 720.0, kTolerance);
  EXPECT_EQ(Describe(placement.covered), "0,0,800,600");
  EXPECT_EQ(Describe(placement.source), "160,0,1120,720");
  EXPECT_EQ(placement.bandCount, 0u);
}

struct BlitCase {
  const char* name;
  PlacementInput input;
  RECT covered;
  RECT source;
  std::vector<RECT> bands;
};

void PrintTo(const BlitCase& c, std::ostream* out) { *out << c.name; }

class PlacementBlit : public ::testing::TestWithParam<BlitCase> {};

// The pixels whose centres the picture covers (top-left rule), the texels they show,
// and the background around them: the same rectangles a quad on them would cover.
TEST_P(PlacementBlit, CoversPixelsByTheTopLeftRule) {
  const BlitCase& c = GetParam();
  const Placement placement = Place(c.input);
  EXPECT_EQ(Describe(placement.covered), Describe(c.covered));
  EXPECT_EQ(Describe(placement.source), Describe(c.source));
  ASSERT_EQ(placement.bandCount, c.bands.size());
  for (std::size_t band = 0; band < c.bands.size(); ++band) {
    const D3DRECT& b = placement.bands[band];
    EXPECT_EQ(Describe(RECT{b.x1, b.y1, b.x2, b.y2}), Describe(c.bands[band])) << band;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Placement, PlacementBlit,
    ::testing::Values(
        // Rows 75 to 525: their centres 75.5 .. 524.5 lie within 75 .. 525.
        BlitCase{"Letterboxed", Input(kBack, kWide, 0, Make(kFitLetterbox, kMarginSqueeze), 0),
                 RECT{0, 75, 800, 525}, RECT{0, 0, 1280, 720},
                 {RECT{0, 0, 800, 75}, RECT{0, 525, 800, 600}}},
        // 4:3 in 800 x 450: 600 x 450 from column 100.
        BlitCase{"Pillarboxed", Input(SIZE{800, 450}, SIZE{640, 480}, 0, Make(kFitLetterbox, kMarginSqueeze), 0),
                 RECT{100, 0, 700, 450}, RECT{0, 0, 640, 480},
                 {RECT{0, 0, 100, 450}, RECT{700, 0, 800, 450}}},
        // A picture's edge half-way into a pixel: 4:3 in 801 x 450 runs from
        // 100.5 to 700.5; the centres 100.5 (on the left edge: covered) to 699.5.
        BlitCase{"EdgesOnPixelCentres", Input(SIZE{801, 450}, SIZE{640, 480}, 0, Make(kFitLetterbox, kMarginSqueeze), 0),
                 RECT{100, 0, 700, 450}, RECT{0, 0, 639, 480},
                 {RECT{0, 0, 100, 450}, RECT{700, 0, 801, 450}}},
        // Above the margin: rows 25 to 475 of 500, the strip below it a band.
        BlitCase{"AboveTheMargin", Input(kBack, kWide, 0, Make(kFitLetterbox, kMarginFit), 100),
                 RECT{0, 25, 800, 475}, RECT{0, 0, 1280, 720},
                 {RECT{0, 0, 800, 25}, RECT{0, 475, 800, 600}}},
        // Nothing left of the area but a row: the whole picture squeezed into it.
        BlitCase{"OneRow", Input(kBack, kWide, 0, Make(kFitStretch, kMarginFit), 9999), RECT{0, 0, 800, 1},
                 RECT{0, 0, 1280, 720}, {RECT{0, 1, 800, 600}}}),
    [](const ::testing::TestParamInfo<BlitCase>& param) { return std::string(param.param.name); });

// --- whether Present can scale the picture over the window ------------------------

struct PresentScalingCase {
  const char* name;
  PlacementInput input;
  bool scales;
};

void PrintTo(const PresentScalingCase& c, std::ostream* out) { *out << c.name; }

class PlacementPresentScaling : public ::testing::TestWithParam<PresentScalingCase> {};

// Only an upright, unmirrored picture that is scaled and leaves no pixel of the
// back buffer to the background (no band, no margin strip), on a known client area.
TEST_P(PlacementPresentScaling, OnlyForAScaledUprightPictureOverTheWholeBackBuffer) {
  const PresentScalingCase& c = GetParam();
  EXPECT_EQ(PresentCanScale(Place(c.input), c.input), c.scales);
}

PlacementInput WithoutClient(PlacementInput input) {
  input.client = SIZE{0, 0};
  return input;
}

INSTANTIATE_TEST_SUITE_P(
    Placement, PlacementPresentScaling,
    ::testing::Values(
        // 1280 x 720 into 800 x 450, each fit: the whole back buffer.
        PresentScalingCase{"LetterboxOfTheWindowsShape",
                           Input(SIZE{800, 450}, kWide, 0, Make(kFitLetterbox, kMarginSqueeze), 0), true},
        PresentScalingCase{"Fill", Input(kBack, kWide, 0, Make(kFitFill, kMarginSqueeze), 0), true},
        PresentScalingCase{"Stretch", Input(kBack, kWide, 0, Make(kFitStretch, kMarginSqueeze), 0), true},
        // An upright picture squeezes nothing for a margin.
        PresentScalingCase{"MarginAtZeroDegrees", Input(kBack, kWide, 0, Make(kFitFill, kMarginSqueeze), 100), true},
        // A back buffer stretched over a resized client: still all picture.
        PresentScalingCase{"StretchedBackBuffer",
                           Input(kBack, kWide, 0, Make(kFitStretch, kMarginSqueeze), 0, SIZE{1000, 500}), true},
        // Bands, a strip, no scaling, a turn, a mirror, an unknown client: not.
        PresentScalingCase{"LetterboxWithBands", Input(kBack, kWide, 0, Make(kFitLetterbox, kMarginSqueeze), 0), false},
        PresentScalingCase{"OneColumnOfBand",
                           Input(SIZE{801, 450}, kWide, 0, Make(kFitLetterbox, kMarginSqueeze), 0), false},
        PresentScalingCase{"AboveTheMargin", Input(kBack, kWide, 0, Make(kFitFill, kMarginFit), 100), false},
        PresentScalingCase{"OwnSize", Input(SIZE{1280, 720}, kWide, 0, Make(kFitFill, kMarginSqueeze), 0), false},
        PresentScalingCase{"Turned", Input(kBack, kWide, 90, Make(kFitFill, kMarginSqueeze), 0), false},
        PresentScalingCase{"UpsideDown", Input(kBack, kWide, 180, Make(kFitStretch, kMarginSqueeze), 0), false},
        PresentScalingCase{"Mirrored", Input(kBack, kWide, 0, Make(kFitFill, kMarginSqueeze, 1), 0), false},
        PresentScalingCase{"ClientUnknown",
                           WithoutClient(Input(kBack, kWide, 0, Make(kFitStretch, kMarginSqueeze), 0)), false}),
    [](const ::testing::TestParamInfo<PresentScalingCase>& param) { return std::string(param.param.name); });

TEST(Placement, AnEmptyBackBufferShowsNothingAndLeavesOneBand) {
  const Placement placement = Place(Input(SIZE{0, 0}, kWide, 0, Make(kFitLetterbox, kMarginSqueeze), 0));
  EXPECT_EQ(Describe(placement.covered), "0,0,0,0");
  EXPECT_EQ(placement.bandCount, 1u);
  EXPECT_FALSE(placement.texelForPixel);
}

TEST(Placement, AFactorThatIsNoHeightLaysOutASquare) {
  for (const float factor : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(factor);
    PlacementInput input = Input(kBack, kWide, 0, Make(kFitLetterbox, kMarginSqueeze), 0);
    input.heightPerWidth = factor;
    ExpectSpan(Place(input).picture, {100, 0, 700, 600});
  }
}

}  // namespace
}  // namespace vexturn::scene
