// Where the fake device put the picture: each vertex of the last draw (the vertex
// buffer's bytes) carried through the view and projection the device held,
// divided by w and mapped by the viewport in force then, X = vx + (x + 1) vw / 2
// and Y = vy + (1 - y) vh / 2, in Direct3D's pixel coordinates, whose pixel
// centres lie on integers: a picture covering pixel columns a to b - 1 spans
// a - 0.5 to b - 0.5.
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

inline Point Project(const SceneVertex& vertex, const D3DMATRIX& view, const D3DMATRIX& projection,
              const D3DVIEWPORT9& viewport) {
  const double in[4] = {vertex.x, vertex.y, vertex.z, 1.0};
  const auto times = [](const double (&v)[4], const D3DMATRIX& m, double (&out)[4]) {
    const float* const e = &m._11;
    for (int column = 0; column < 4; ++column) {
      out[column] = 0.0;
      for (int row = 0; row < 4; ++row) out[column] += v[row] * static_cast<double>(e[row * 4 + column]);
    }
  };
  double eye[4], clip[4];
  times(in, view, eye);
  times(eye, projection, clip);
  return {viewport.X + (clip[0] / clip[3] + 1.0) * 0.5 * viewport.Width,
          viewport.Y + (1.0 - clip[1] / clip[3]) * 0.5 * viewport.Height};
}

// What the last draw put on the back buffer, from what the device held then.
struct Drawn {
  Point corners[kSceneVertexCount];  // where vertices 0 to 3 landed
  Box box;                           // the picture's rectangle, its overflow included
  D3DVIEWPORT9 viewport;
};

inline ::testing::AssertionResult DrawnOn(const fakes::FakeDevice& device, Drawn& drawn) {
  if (device.draws.empty()) return ::testing::AssertionFailure() << "nothing drawn";
  const D3DMATRIX* const view = device.LastTransform(D3DTS_VIEW);
  const D3DMATRIX* const projection = device.LastTransform(D3DTS_PROJECTION);
  if (view == nullptr || projection == nullptr) return ::testing::AssertionFailure() << "no camera set";
  const auto* const buffer = dynamic_cast<const fakes::FakeVertexBuffer*>(device.draws.back().stream);
  if (buffer == nullptr || buffer->Bytes().size() != kSceneVertexBytes) {
    return ::testing::AssertionFailure() << "no quad in the stream";
  }
  SceneVertex vertices[kSceneVertexCount];
  std::memcpy(vertices, buffer->Bytes().data(), kSceneVertexBytes);
  drawn.viewport = device.draws.back().viewport;
  drawn.box = {1e30, 1e30, -1e30, -1e30};
  for (std::size_t i = 0; i < kSceneVertexCount; ++i) {
    const Point p = Project(vertices[i], *view, *projection, drawn.viewport);
    drawn.corners[i] = p;
    drawn.box = {std::min(drawn.box.left, p.x), std::min(drawn.box.top, p.y), std::max(drawn.box.right, p.x),
                 std::max(drawn.box.bottom, p.y)};
  }
  return ::testing::AssertionSuccess();
}

// Vertex i carries texture corner (u, v): 0 (0, 0), 1 (0, 1), 2 (1, 0), 3 (1, 1).
inline constexpr double kVertexU[kSceneVertexCount] = {0.0, 0.0, 1.0, 1.0};
inline constexpr double kVertexV[kSceneVertexCount] = {0.0, 1.0, 0.0, 1.0};

// The matrices are floats: their rounding moves a corner by well under a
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
