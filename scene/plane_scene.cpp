/*
 * Holds the quad's corners in memory, starting as the full square; one setter rewrites only x and
 * the other only u and v, so neither undoes the other's work.
 */
#include "scene/plane_scene.h"

namespace vexturn::scene {
namespace {

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

}  // namespace

// The square from (-1, -1) to (1, 1) at z = 0, the texture's top row along its top.
CPlaneScene::CPlaneScene() noexcept
    : vertices_{
          {-1.0f, 1.0f, 0.0f, kOpaqueWhite, 0.0f, 0.0f},
          {-1.0f, -1.0f, 0.0f, kOpaqueWhite, 0.0f, 1.0f},
          {1.0f, 1.0f, 0.0f, kOpaqueWhite, 1.0f, 0.0f},
          {1.0f, -1.0f, 0.0f, kOpaqueWhite, 1.0f, 1.0f},
      } {}

CPlaneScene::~CPlaneScene() = default;

void CPlaneScene::RestoreSquareEdges() noexcept {
  vertices_[0].x = -1.0f;
  vertices_[1].x = -1.0f;
  vertices_[2].x = 1.0f;
  vertices_[3].x = 1.0f;
}

// A picture 1280 texels wide in a texture 2048 wide takes u = 0.625, which keeps the padding off
// the quad.
void CPlaneScene::SetTextureExtent(float u, float v) noexcept {
  vertices_[0].u = 0.0f;
  vertices_[0].v = 0.0f;
  vertices_[1].u = 0.0f;
  vertices_[1].v = v;
  vertices_[2].u = u;
  vertices_[2].v = 0.0f;
  vertices_[3].u = u;
  vertices_[3].v = v;
}

}  // namespace vexturn::scene
