// Where the fake device put the picture: the last draw's vertices (the vertex
// buffer's bytes), pre-transformed, in Direct3D's pixel coordinates, whose pixel
// centres lie on integers: a picture covering pixel columns a to b - 1 spans
// a - 0.5 to b - 0.5. The quad shows only the part of the picture inside the
// target; where the whole picture lies (its overflow included) is read off the
// vertices' texture coordinates, which map linearly onto the screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "scene/plane_scene.h"
#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_resources.h"

namespace vexturn::testing {

using scene::kSceneVertexBytes;
using scene::kSceneVertexCount;
using scene::SceneVertex;

struct Point {
  double x;
  double y;
};

struct Box {
  double left;
  double top;
  double right;
  double bottom;
};

// A rows-and-columns rectangle of whole pixels as Direct3D's pixel coordinates see it.
inline Box PixelArea(double left, double top, double width, double height) {
  return {left - 0.5, top - 0.5, left + width - 0.5, top + height - 0.5};
}

// Where the picture's corner (u, v) (0 or 1 each, v down) goes on screen: turned
// first, then flipped left to right when mirrored.
inline Point PictureCorner(const Box& box, std::int32_t rotation, bool mirrored, double u, double v) {
  const double w = box.right - box.left;
  const double h = box.bottom - box.top;
  Point p{};
  switch (rotation) {
    case 90:  // a quarter-turn clockwise: the picture's top edge runs down the right side
      p = {box.right - v * w, box.top + u * h};
      break;
    case 180:
      p = {box.right - u * w, box.bottom - v * h};
      break;
    case 270:  // a quarter-turn anticlockwise: its top edge runs up the left side
      p = {box.left + v * w, box.bottom - u * h};
      break;
    default:
      p = {box.left + u * w, box.top + v * h};
      break;
  }
  if (mirrored) p.x = box.left + box.right - p.x;
  return p;
}

// What the last draw put on the back buffer, from what the device held then.
struct Drawn {
  Point corners[kSceneVertexCount];  // where texture corners 0 to 3 (kVertexU, kVertexV) landed
  Box box;                           // the picture's rectangle, its overflow included
  Box shown;                         // the quad itself: the part of the picture drawn
  D3DVIEWPORT9 viewport;
};

// Vertex i carries texture corner (u, v): 0 (0, 0), 1 (0, 1), 2 (1, 0), 3 (1, 1).
inline constexpr double kVertexU[kSceneVertexCount] = {0.0, 0.0, 1.0, 1.0};
inline constexpr double kVertexV[kSceneVertexCount] = {0.0, 1.0, 0.0, 1.0};

// Solves x (or y) = a u + b v + c from three vertices; false when they do not span
// an area of the texture.
inline bool AffineFrom(const SceneVertex (&v)[kSceneVertexCount], bool forX, double (&coefficients)[3]) {
  // Vertices 0, 1 and 2: top-left, bottom-left and top-right of the quad.
  const double u0 = v[0].u, v0 = v[0].v, u1 = v[1].u, v1 = v[1].v, u2 = v[2].u, v2 = v[2].v;
  const double p0 = forX ? v[0].x : v[0].y, p1 = forX ? v[1].x : v[1].y, p2 = forX ? v[2].x : v[2].y;
  const double det = (u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0);
  if (det == 0.0) return false;
  const double a = ((p1 - p0) * (v2 - v0) - (p2 - p0) * (v1 - v0)) / det;
  const double b = ((u1 - u0) * (p2 - p0) - (u2 - u0) * (p1 - p0)) / det;
  coefficients[0] = a;
  coefficients[1] = b;
  coefficients[2] = p0 - a * u0 - b * v0;
  return true;
}

// `extentU` and `extentV`: the texture coordinates of the picture's far corner (a
// larger power-of-two texture shows only its top-left part).
inline ::testing::AssertionResult DrawnOn(const fakes::FakeDevice& device, Drawn& drawn, double extentU = 1.0,
                                          double extentV = 1.0) {
  if (device.draws.empty()) return ::testing::AssertionFailure() << "nothing drawn";
  const auto* const buffer = dynamic_cast<const fakes::FakeVertexBuffer*>(device.draws.back().stream);
  if (buffer == nullptr || buffer->Bytes().size() != kSceneVertexBytes) {
    return ::testing::AssertionFailure() << "no quad in the stream";
  }
  SceneVertex vertices[kSceneVertexCount];
  std::memcpy(vertices, buffer->Bytes().data(), kSceneVertexBytes);
  drawn.viewport = device.draws.back().viewport;
  drawn.shown = {1e30, 1e30, -1e30, -1e30};
  for (const SceneVertex& vertex : vertices) {
    if (vertex.rhw != 1.0f || vertex.z != 0.0f) return ::testing::AssertionFailure() << "not a pre-transformed vertex";
    drawn.shown = {std::min(drawn.shown.left, double{vertex.x}), std::min(drawn.shown.top, double{vertex.y}),
                   std::max(drawn.shown.right, double{vertex.x}), std::max(drawn.shown.bottom, double{vertex.y})};
  }
  double ax[3], ay[3];
  if (!AffineFrom(vertices, true, ax) || !AffineFrom(vertices, false, ay)) {
    return ::testing::AssertionFailure() << "the quad shows no area of the texture";
  }
  drawn.box = {1e30, 1e30, -1e30, -1e30};
  for (std::size_t i = 0; i < kSceneVertexCount; ++i) {
    const double u = kVertexU[i] * extentU, v = kVertexV[i] * extentV;
    const Point p{ax[0] * u + ax[1] * v + ax[2], ay[0] * u + ay[1] * v + ay[2]};
    drawn.corners[i] = p;
    drawn.box = {std::min(drawn.box.left, p.x), std::min(drawn.box.top, p.y), std::max(drawn.box.right, p.x),
                 std::max(drawn.box.bottom, p.y)};
  }
  return ::testing::AssertionSuccess();
}


// The vertices are floats: their rounding moves a corner by well under a
// thousandth of a pixel, while the faults these guard against are half a pixel
// and more.
inline constexpr double kTolerance = 1e-3;

// The picture's rectangle, and each corner where the rotation and the mirror put it.
inline void ExpectPicture(const Drawn& drawn, const Box& want, std::int32_t rotation, bool mirrored) {
  EXPECT_NEAR(drawn.box.left, want.left, kTolerance);
  EXPECT_NEAR(drawn.box.top, want.top, kTolerance);
  EXPECT_NEAR(drawn.box.right, want.right, kTolerance);
  EXPECT_NEAR(drawn.box.bottom, want.bottom, kTolerance);
  for (std::size_t i = 0; i < kSceneVertexCount; ++i) {
    const Point corner = PictureCorner(want, rotation, mirrored, kVertexU[i], kVertexV[i]);
    EXPECT_NEAR(drawn.corners[i].x, corner.x, kTolerance) << "vertex " << i;
    EXPECT_NEAR(drawn.corners[i].y, corner.y, kTolerance) << "vertex " << i;
  }
}

// The last Clear covered the whole back buffer, in `colour`.
inline void ExpectBackgroundEverywhere(const fakes::FakeDevice& device, D3DCOLOR colour) {
  ASSERT_FALSE(device.clearsDone.empty());
  const fakes::ClearRecord& clear = device.clearsDone.back();
  EXPECT_EQ(clear.colour, colour);
  ASSERT_EQ(clear.areas.size(), 1u);
  EXPECT_EQ(clear.areas[0].left, 0);
  EXPECT_EQ(clear.areas[0].top, 0);
  EXPECT_EQ(clear.areas[0].right, static_cast<LONG>(device.BackBuffer()->Width()));
  EXPECT_EQ(clear.areas[0].bottom, static_cast<LONG>(device.BackBuffer()->Height()));
}

}  // namespace vexturn::testing
