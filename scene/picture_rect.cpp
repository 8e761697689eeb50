#include "scene/picture_rect.h"

#include <algorithm>
#include <cmath>

namespace vexturn::scene {
namespace {

struct ScreenPoint {
  double x;
  double y;
};

// Rasterisers place vertices on a grid of 1/256 pixel (llvmpipe's and lavapipe's
// precision; hardware has as much or less): an edge computed a rounding error off
// a pixel centre lands on it there too.
double Snapped(double value) { return std::nearbyint(value * 256.0) / 256.0; }

// A point of the model through view, projection, the divide by w and the viewport.
ScreenPoint ToScreen(const SceneVertex& vertex, const D3DMATRIX& view, const D3DMATRIX& projection,
                     const D3DVIEWPORT9& viewport) {
  const double x = vertex.x, y = vertex.y, z = vertex.z;
  const double vx = x * view._11 + y * view._21 + z * view._31 + view._41;
  const double vy = x * view._12 + y * view._22 + z * view._32 + view._42;
  const double vz = x * view._13 + y * view._23 + z * view._33 + view._43;
  const double vw = x * view._14 + y * view._24 + z * view._34 + view._44;
  const double cx = vx * projection._11 + vy * projection._21 + vz * projection._31 + vw * projection._41;
  const double cy = vx * projection._12 + vy * projection._22 + vz * projection._32 + vw * projection._42;
  const double cw = vx * projection._14 + vy * projection._24 + vz * projection._34 + vw * projection._44;
  const double width = viewport.Width, height = viewport.Height;
  return {Snapped(viewport.X + (cx / cw + 1.0) * width / 2.0), Snapped(viewport.Y + (1.0 - cy / cw) * height / 2.0)};
}

LONG ClampedCeil(double value, LONG low, LONG high) {
  if (!(value > low)) return low;  // NaN included
  if (!(value < high)) return high;
  return static_cast<LONG>(std::ceil(value));
}

LONG RoundedWithin(double value, LONG high) {
  if (!(value > 0.0)) return 0;
  if (!(value < high)) return high;
  return static_cast<LONG>(std::lround(value));
}

}  // namespace

QuadOnScreen ProjectQuad(const D3DMATRIX& view, const D3DMATRIX& projection,
                         const SceneVertex (&vertices)[kSceneVertexCount], const D3DVIEWPORT9& viewport) noexcept {
  ScreenPoint points[kSceneVertexCount];
  for (UINT index = 0; index < kSceneVertexCount; ++index) {
    points[index] = ToScreen(vertices[index], view, projection, viewport);
  }
  QuadOnScreen quad{static_cast<float>(points[0].x), static_cast<float>(points[0].y),
                    static_cast<float>(points[0].x), static_cast<float>(points[0].y), false};
  for (const ScreenPoint& point : points) {
    quad.left = std::min(quad.left, static_cast<float>(point.x));
    quad.right = std::max(quad.right, static_cast<float>(point.x));
    quad.top = std::min(quad.top, static_cast<float>(point.y));
    quad.bottom = std::max(quad.bottom, static_cast<float>(point.y));
  }
  // Vertex 0 holds the texture's top-left corner, 1 its bottom-left, 2 its
  // top-right: upright when they stand so on screen.
  quad.upright = points[0].x == points[1].x && points[0].y == points[2].y && points[0].x < points[2].x &&
                 points[0].y < points[1].y && vertices[0].u < vertices[2].u && vertices[0].v < vertices[1].v;
  return quad;
}

RECT CoveredPixels(const QuadOnScreen& quad, const D3DVIEWPORT9& viewport) noexcept {
  const LONG left = static_cast<LONG>(viewport.X), top = static_cast<LONG>(viewport.Y);
  const LONG right = left + static_cast<LONG>(viewport.Width), bottom = top + static_cast<LONG>(viewport.Height);
  // Top-left rule: a centre on a left or top edge is covered, one on a right or
  // bottom edge is not.
  RECT covered{ClampedCeil(quad.left, left, right), ClampedCeil(quad.top, top, bottom),
               ClampedCeil(quad.right, left, right), ClampedCeil(quad.bottom, top, bottom)};
  if (covered.right < covered.left) covered.right = covered.left;
  if (covered.bottom < covered.top) covered.bottom = covered.top;
  return covered;
}

RECT SourceFor(const QuadOnScreen& quad, const RECT& covered, UINT pictureWidth, UINT pictureHeight) noexcept {
  // In pixel-span coordinates (pixel i spans i to i + 1) the quad runs from its
  // edge + 0.5; a covered pixel's centre then samples the texel under it.
  const double spanLeft = static_cast<double>(quad.left) + 0.5, spanTop = static_cast<double>(quad.top) + 0.5;
  const double width = static_cast<double>(quad.right) - quad.left;
  const double height = static_cast<double>(quad.bottom) - quad.top;
  const LONG pictureRight = static_cast<LONG>(pictureWidth), pictureBottom = static_cast<LONG>(pictureHeight);
  const double scaleX = width > 0.0 ? pictureWidth / width : 0.0;
  const double scaleY = height > 0.0 ? pictureHeight / height : 0.0;
  RECT source{RoundedWithin((covered.left - spanLeft) * scaleX, pictureRight),
              RoundedWithin((covered.top - spanTop) * scaleY, pictureBottom),
              RoundedWithin((covered.right - spanLeft) * scaleX, pictureRight),
              RoundedWithin((covered.bottom - spanTop) * scaleY, pictureBottom)};
  // A sliver of a picture still shows a texel.
  if (source.right <= source.left) source.right = std::min(source.left + 1, pictureRight);
  if (source.right <= source.left) source.left = source.right - 1;
  if (source.bottom <= source.top) source.bottom = std::min(source.top + 1, pictureBottom);
  if (source.bottom <= source.top) source.top = source.bottom - 1;
  return source;
}

UINT BandsAround(const RECT& picture, UINT width, UINT height, D3DRECT (&bands)[4]) noexcept {
  const LONG right = static_cast<LONG>(width), bottom = static_cast<LONG>(height);
  const LONG pictureLeft = std::clamp(picture.left, LONG{0}, right);
  const LONG pictureRight = std::clamp(picture.right, pictureLeft, right);
  const LONG pictureTop = std::clamp(picture.top, LONG{0}, bottom);
  const LONG pictureBottom = std::clamp(picture.bottom, pictureTop, bottom);
  if (pictureLeft == pictureRight || pictureTop == pictureBottom) {
    bands[0] = {0, 0, right, bottom};
    return 1;
  }
  UINT count = 0;
  if (pictureTop > 0) bands[count++] = {0, 0, right, pictureTop};
  if (pictureBottom < bottom) bands[count++] = {0, pictureBottom, right, bottom};
  if (pictureLeft > 0) bands[count++] = {0, pictureTop, pictureLeft, pictureBottom};
  if (pictureRight < right) bands[count++] = {pictureRight, pictureTop, right, pictureBottom};
  return count;
}

}  // namespace vexturn::scene
