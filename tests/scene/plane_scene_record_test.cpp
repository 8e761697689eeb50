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

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr RECT kClient{0, 0, 800, 600};

struct FieldOffset {
  const char* field;
  std::size_t offset;
  std::size_t expected;
};

// FVF 0x142 reads position, colour and texture coordinates at these offsets.
TEST(SceneVertexTest, FieldsLieWhereTheVertexFormatReadsThem) {
  const FieldOffset offsets[] = {
      {"x", offsetof(SceneVertex, x), 0},         {"y", offsetof(SceneVertex, y), 4},
      {"z", offsetof(SceneVertex, z), 8},         {"diffuse", offsetof(SceneVertex, diffuse), 12},
      {"u", offsetof(SceneVertex, u), 16},        {"v", offsetof(SceneVertex, v), 20},
  };
  for (const FieldOffset& entry : offsets) EXPECT_EQ(entry.offset, entry.expected) << entry.field;
  EXPECT_EQ(sizeof(SceneVertex) * kSceneVertexCount, 96u);
}

struct DefaultVertex {
  const char* corner;
  SceneVertex expected;
};

TEST(PlaneSceneRecordTest, NewSceneHoldsTheWholeSquareAndNoVertexBuffer) {
  const DefaultVertex vertices[] = {
      {"top left", {-1.0f, 1.0f, 0.0f, kOpaqueWhite, 0.0f, 0.0f}},
      {"bottom left", {-1.0f, -1.0f, 0.0f, kOpaqueWhite, 0.0f, 1.0f}},
      {"top right", {1.0f, 1.0f, 0.0f, kOpaqueWhite, 1.0f, 0.0f}},
      {"bottom right", {1.0f, -1.0f, 0.0f, kOpaqueWhite, 1.0f, 1.0f}},
  };
  const CPlaneScene scene;
  for (std::size_t index = 0; index < kSceneVertexCount; ++index) {
    SCOPED_TRACE(vertices[index].corner);
    const SceneVertex& actual = scene.Vertices()[index];
    const SceneVertex& expected = vertices[index].expected;
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
    EXPECT_EQ(actual.diffuse, expected.diffuse);
    EXPECT_EQ(actual.u, expected.u);
    EXPECT_EQ(actual.v, expected.v);
  }
  EXPECT_FALSE(scene.HasVertexBuffer());
}

// The fields that only Prepare sets still read as defined values before it.
TEST(PlaneSceneRecordTest, NewSceneReadsNeutralValuesBeforeItIsPrepared) {
  const CPlaneScene scene;
  EXPECT_EQ(scene.ShownHeightPerWidth(), 1.0f);
  EXPECT_EQ(scene.BackBufferAspect(), 1.0f);
  EXPECT_EQ(scene.BottomMargin(), 0);
}

class PlaneSceneDestructionTest : public testing::PlatformTest {
 protected:
  HWND window = platform.AddWindow(kClient);
};

TEST_F(PlaneSceneDestructionTest, SceneWithoutVertexBufferReleasesNothing) {
  std::optional<CPlaneScene> scene(std::in_place);
  platform.ClearLog();
  scene.reset();
  EXPECT_TRUE(platform.Calls().empty());
}

TEST_F(PlaneSceneDestructionTest, PreparedSceneReleasesItsVertexBufferOnce) {
  auto* const device = platform.Make<fakes::FakeDevice>(window, UINT{800}, UINT{600}, UINT{0});
  std::optional<CPlaneScene> scene(std::in_place);
  ASSERT_EQ(scene->Prepare(device, window, 0, 0), S_OK);
  ASSERT_EQ(device->vertexBuffersCreated.size(), 1u);
  fakes::FakeVertexBuffer* const buffer = device->vertexBuffersCreated.front();
  ASSERT_EQ(buffer->References(), 1);

  platform.ClearLog();
  scene.reset();
  EXPECT_EQ(testing::ReleaseCount(platform, buffer), 1);
  EXPECT_TRUE(buffer->Destroyed());
  device->Release();
}

}  // namespace
}  // namespace vexturn::scene
