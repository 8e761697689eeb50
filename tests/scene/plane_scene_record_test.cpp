// The scene record: what a new scene holds, the vertex layout that the vertex
// buffer relies on, and what its destruction releases.
#include "scene/plane_scene.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tests/fakes/fake_device.h"
#include "tests/support/call_log.h"
#include "tests/support/platform_test.h"

namespace vexturn::scene {
namespace {

constexpr RECT kClient{0, 0, 800, 600};

// One row of the offset table; the field name is there only to label a failed comparison.
struct FieldOffset {
  const char* field;
  std::size_t offset;
  std::size_t expected;
};

// FVF 0x104 (D3DFVF_XYZRHW | D3DFVF_TEX1) reads a pre-transformed position and one
// pair of texture coordinates at these offsets: 24 bytes a vertex.
TEST(SceneVertexTest, FieldsLieWhereTheVertexFormatReadsThem) {
  const FieldOffset offsets[] = {
      {"x", offsetof(SceneVertex, x), 0},     {"y", offsetof(SceneVertex, y), 4},
      {"z", offsetof(SceneVertex, z), 8},     {"rhw", offsetof(SceneVertex, rhw), 12},
      {"u", offsetof(SceneVertex, u), 16},    {"v", offsetof(SceneVertex, v), 20},
  };
  for (const FieldOffset& entry : offsets) EXPECT_EQ(entry.offset, entry.expected) << entry.field;
  EXPECT_EQ(kSceneFvf, 0x104u);
  EXPECT_EQ(sizeof(SceneVertex) * kSceneVertexCount, 96u);
}

// The fields that only Prepare and the first frame set still read as defined
// values before them.
TEST(PlaneSceneRecordTest, NewSceneReadsNeutralValuesBeforeItIsPrepared) {
  const CPlaneScene scene;
  EXPECT_FALSE(scene.HasVertexBuffer());
  EXPECT_EQ(scene.ShownHeightPerWidth(), 1.0f);
  EXPECT_EQ(scene.BottomMargin(), 0);
  EXPECT_EQ(scene.Rotation(), 0);
  EXPECT_TRUE(scene.DrawsUpright());
  EXPECT_EQ(scene.CurrentLayout(), Layout{});
}

class PlaneSceneDestructionTest : public testing::PlatformTest {
 protected:
  // Initialised while the fixture is constructed, after the base class that holds platform and
  // before SetUp runs.
  HWND window = platform.AddWindow(kClient);
};

TEST_F(PlaneSceneDestructionTest, SceneWithoutVertexBufferReleasesNothing) {
  // The optional lets the test end the scene's life at a chosen point with reset, and in_place
  // builds it without a copy or move.
  std::optional<CPlaneScene> scene(std::in_place);
  // Cleared after construction, so whatever is logged from here on comes from the destruction.
  platform.ClearLog();
  scene.reset();
  EXPECT_TRUE(platform.Calls().empty());
}

TEST_F(PlaneSceneDestructionTest, PreparedSceneReleasesItsVertexBufferOnce) {
  auto* const device = platform.Make<fakes::FakeDevice>(window, UINT{800}, UINT{600}, UINT{0});
  std::optional<CPlaneScene> scene(std::in_place);
  ASSERT_EQ(scene->Prepare(device, window, 0, 0), S_OK);
  // Must stop the test on failure, because front on an empty vector is undefined.
  ASSERT_EQ(device->vertexBuffersCreated.size(), 1u);
  fakes::FakeVertexBuffer* const buffer = device->vertexBuffersCreated.front();
  // With a single reference held, one Release is enough to destroy the buffer.
  ASSERT_EQ(buffer->References(), 1);

  platform.ClearLog();
  scene.reset();
  // The fake is still read here after its last reference has gone, so its storage has to outlast
  // the count reaching zero.
  EXPECT_EQ(testing::ReleaseCount(platform, buffer), 1);
  EXPECT_TRUE(buffer->Destroyed());
  device->Release();
}

}  // namespace
}  // namespace vexturn::scene
