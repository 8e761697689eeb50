// The YUV quad's vertices, with no device: positions as the picture's quad has
// them, luma coordinates over the luma texture (its padding never shown), and the
// chroma coordinates of the same points as the chroma sits: left-co-sited for the
// limited range, centred for the full range, rows halved only for 4:2:0.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/placement.h"
#include "scene/yuv_picture.h"

namespace vexturn::scene {
namespace {

Placement PlacedAtOwnSize(SIZE video, std::int32_t rotation, std::uint32_t mirror) {
  const bool quarter = rotation == 90 || rotation == 270;
  const SIZE shown = quarter ? SIZE{video.cy, video.cx} : video;
  Layout layout;
  layout.mirror = mirror;
  const float heightPerWidth = static_cast<float>(shown.cy) / static_cast<float>(shown.cx);
  return Place(PlacementInput{shown, shown, video, heightPerWidth, rotation, layout, 0});
}

struct QuadCase {
  const char* name;
  SIZE video;
  std::int32_t rotation;
  std::uint32_t mirror;
  YuvFormat format;
  bool powerOfTwo;
  double sitingOffset;
};

void PrintTo(const QuadCase& c, std::ostream* out) { *out << c.name; }

class YuvQuad : public ::testing::TestWithParam<QuadCase> {};

TEST_P(YuvQuad, SamplesEachPlaneAtTheSamePointOfThePicture) {
  const QuadCase& c = GetParam();
  const Placement placement = PlacedAtOwnSize(c.video, c.rotation, c.mirror);
  const PlaneTextures textures = PlaneTexturesFor(PlaneSizesOf(c.format, c.video), c.powerOfTwo);
  YuvVertex vertices[kYuvVertexCount];
  MakeYuvVertices(placement, YuvQuadInput{textures, HalvesChromaRows(c.format), c.sitingOffset}, vertices);

  for (UINT index = 0; index < kYuvVertexCount; ++index) {
    const YuvVertex& vertex = vertices[index];
    SCOPED_TRACE(index);
    // The picture covers the back buffer exactly: its corners on pixel edges.
    EXPECT_TRUE(vertex.x == -0.5f || vertex.x == static_cast<float>(placement.covered.right) - 0.5f) << vertex.x;
    EXPECT_TRUE(vertex.y == -0.5f || vertex.y == static_cast<float>(placement.covered.bottom) - 0.5f) << vertex.y;
    EXPECT_EQ(vertex.rhw, 1.0f);
    // Back into texels: every corner of the picture is a corner of the video.
    const double lumaX = double{vertex.lumaU} * textures.luma.cx;
    const double lumaY = double{vertex.lumaV} * textures.luma.cy;
    EXPECT_TRUE(std::fabs(lumaX) < 1e-4 || std::fabs(lumaX - c.video.cx) < 1e-3) << lumaX;
    EXPECT_TRUE(std::fabs(lumaY) < 1e-4 || std::fabs(lumaY - c.video.cy) < 1e-3) << lumaY;
    // The chroma texel under the same point: half the luma's columns, shifted by
    // the siting; half its rows for 4:2:0.
    const double chromaX = double{vertex.chromaU} * textures.chroma.cx;
    const double chromaY = double{vertex.chromaV} * textures.chroma.cy;
    EXPECT_NEAR(chromaX, lumaX / 2.0 - c.sitingOffset, 1e-3);
    EXPECT_NEAR(chromaY, HalvesChromaRows(c.format) ? lumaY / 2.0 : lumaY, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    YuvPicture, YuvQuad,
    ::testing::Values(QuadCase{"yv12_upright_limited", {640, 360}, 0, 0, YuvFormat::kYv12, false, -0.25},
                      QuadCase{"yv12_upright_full", {640, 360}, 0, 0, YuvFormat::kYv12, false, 0.0},
                      QuadCase{"nv12_turned_90", {640, 360}, 90, 0, YuvFormat::kNv12, false, -0.25},
                      QuadCase{"yuy2_turned_270_mirrored", {320, 240}, 270, 1, YuvFormat::kYuy2, false, -0.25},
                      QuadCase{"uyvy_turned_180", {320, 240}, 180, 0, YuvFormat::kUyvy, false, 0.0},
                      QuadCase{"yv12_odd_size", {321, 241}, 0, 0, YuvFormat::kYv12, false, -0.25},
                      QuadCase{"yv12_power_of_two_textures", {640, 360}, 90, 0, YuvFormat::kYv12, true, -0.25},
                      QuadCase{"yv12_1920_full_precision", {1920, 1080}, 0, 1, YuvFormat::kYv12, false, -0.25}));

// The turn is the luma's and the chroma's alike: the corner that shows the
// video's top-left texel is the same for both.
TEST(YuvQuadTurn, PutsTheVideosTopLeftAtTheCornerTheTurnTakesItTo) {
  struct Turn {
    std::int32_t rotation;
    UINT corner;  // strip order: top-left, bottom-left, top-right, bottom-right
  };
  for (const Turn turn : {Turn{0, 0}, Turn{90, 2}, Turn{180, 3}, Turn{270, 1}}) {
    SCOPED_TRACE(turn.rotation);
    const SIZE video{64, 36};
    const Placement placement = PlacedAtOwnSize(video, turn.rotation, 0);
    const PlaneTextures textures = PlaneTexturesFor(PlaneSizesOf(YuvFormat::kYv12, video), false);
    YuvVertex vertices[kYuvVertexCount];
    MakeYuvVertices(placement, YuvQuadInput{textures, true, -0.25}, vertices);
    const YuvVertex& topLeft = vertices[turn.corner];
    EXPECT_NEAR(topLeft.lumaU, 0.0f, 1e-6);
    EXPECT_NEAR(topLeft.lumaV, 0.0f, 1e-6);
    EXPECT_NEAR(double{topLeft.chromaU} * textures.chroma.cx, 0.25, 1e-4);
    EXPECT_NEAR(topLeft.chromaV, 0.0f, 1e-6);
  }
}

TEST(PlaneTexturesFor, PadsEachPlaneToPowersOfTwoOnlyWhereTheDeviceNeedsThem) {
  const PlaneSizes planes = PlaneSizesOf(YuvFormat::kYv12, SIZE{1281, 721});
  const PlaneTextures exact = PlaneTexturesFor(planes, false);
  EXPECT_EQ(exact.luma.cx, 1281);
  EXPECT_EQ(exact.luma.cy, 721);
  EXPECT_EQ(exact.chroma.cx, 641);
  EXPECT_EQ(exact.chroma.cy, 361);
  const PlaneTextures padded = PlaneTexturesFor(planes, true);
  EXPECT_EQ(padded.luma.cx, 2048);
  EXPECT_EQ(padded.luma.cy, 1024);
  EXPECT_EQ(padded.chroma.cx, 1024);
  EXPECT_EQ(padded.chroma.cy, 512);
}

}  // namespace
}  // namespace vexturn::scene
