/*
 * Constructs the scene and stores its turn, passed through DrawnRotation first, without touching
 * the device.
 */
#include "scene/plane_scene.h"

#include "scene/rotation.h"

namespace vexturn::scene {

CPlaneScene::CPlaneScene() noexcept = default;

CPlaneScene::~CPlaneScene() = default;

void CPlaneScene::Rotate(std::int32_t rotation) noexcept { rotation_ = DrawnRotation(rotation); }

}  // namespace vexturn::scene
