#include "scene/placement.h"

#include <algorithm>
#include <cmath>

#include "scene/rotation.h"

namespace vexturn::scene {
namespace {

// How far a computed size may be from a whole number of texels and still be taken
// as it: the aspect factor is single precision, and at 3840 texels its rounding
// moves an edge by about a thousandth of a pixel.
constexpr double kTexelSlack = 1e-3;

// Rasterisers place vertices on a grid of 1/256 pixel (llvmpipe's and lavapipe's
// precision; hardware has as much or less): an edge computed a rounding error off
// a pixel centre lands on it there too.
double Snapped(double value) { return std::nearbyint(value * 256.0) / 256.0; }

// The first pixel whose centre lies at or past the span coordinate `edge`: by the
// top-left rule, a centre on the left or top edge is covered, one on the right or
// bottom edge is not. Within [low, high].
LONG FirstPixelFrom(double edge, LONG low, LONG high) {
  const double pixel = std::ceil(Snapped(edge - 0.5));
  if (!(pixel > low)) return low;  // NaN included
  if (!(pixel < high)) return high;
  return static_cast<LONG>(pixel);
}

LONG RoundedWithin(double value, LONG high) {
  if (!(value > 0.0)) return 0;
  if (!(value < high)) return high;
  return static_cast<LONG>(std::lround(value));
}

bool Near(double value, double whole) { return std::fabs(value - whole) <= kTexelSlack; }

// The picture's width and height as the fit lays it out over an area, for a
// picture `heightPerWidth` times as high as it is wide.
void Fit(std::uint32_t fit, double areaWidth, double areaHeight, double heightPerWidth, double& width,
         double& height) {
  width = areaWidth;
  height = areaHeight;
  if (fit == kFitStretch) return;
  // The area is at least as wide as the picture, for its height.
  const bool areaWider = areaWidth * heightPerWidth >= areaHeight;
  if (areaWider == (fit == kFitLetterbox)) {
    width = areaHeight / heightPerWidth;
  } else {
    height = areaWidth * heightPerWidth;
  }
}

// The picture's point (u, v), as fractions of its width and height, under the
// screen's point (s, t), as fractions of the placed rectangle's: turned clockwise
// by the rotation, then mirrored left to right on the screen.
SpanPoint PictureFraction(double s, double t, std::int32_t rotation, bool mirror) {
  if (mirror) s = 1.0 - s;
  switch (rotation) {
    case 90:
      return {t, 1.0 - s};
    case 180:
      return {1.0 - s, 1.0 - t};
    case 270:
      return {1.0 - t, s};
    default:
      return {s, t};
  }
}

UINT BandsAround(const RECT& picture, LONG width, LONG height, D3DRECT (&bands)[4]) {
  if (picture.left == picture.right || picture.top == picture.bottom) {
    bands[0] = {0, 0, width, height};
    return 1;
  }
  UINT count = 0;
  if (picture.top > 0) bands[count++] = {0, 0, width, picture.top};
  if (picture.bottom < height) bands[count++] = {0, picture.bottom, width, height};
  if (picture.left > 0) bands[count++] = {0, picture.top, picture.left, picture.bottom};
  if (picture.right < width) bands[count++] = {picture.right, picture.top, width, picture.bottom};
  return count;
}

}  // namespace

UINT RowsAboveMargin(UINT height, std::int32_t margin, std::int32_t clientHeight) noexcept {
  const std::int64_t rows =
      clientHeight >= 1 ? static_cast<std::int64_t>(margin) * height / clientHeight : static_cast<std::int64_t>(margin);
  std::int64_t above = static_cast<std::int64_t>(height) - rows;
  if (above < 1) above = 1;
  if (above > static_cast<std::int64_t>(height)) above = height;
  return static_cast<UINT>(above);
}

Placement Place(const PlacementInput& input) noexcept {
  Placement placement{};
  const std::int32_t rotation = DrawnRotation(input.rotation);
  const bool quarter = IsQuarterTurn(rotation);
  const bool mirror = input.layout.mirror != 0;
  const LONG width = std::max<LONG>(input.backBuffer.cx, 0);
  const LONG height = std::max<LONG>(input.backBuffer.cy, 0);
  const std::int32_t clientHeight = input.client.cy;
  // A factor that is no height at all (zero, negative, unbounded) lays out a square.
  const double heightPerWidth =
      input.heightPerWidth > 0.0f && std::isfinite(input.heightPerWidth) ? input.heightPerWidth : 1.0;

  // The margin keeps clear of the picture either by the area (above the margin at
  // every rotation, or the whole layout squeezed into the rows above it at 90 and
  // 270) or, letterboxed at 90 and 270, by squeezing the picture towards its own
  // top edge.
  const bool squeezed = input.layout.margin == kMarginSqueeze && quarter;
  const bool squeezesPicture = squeezed && input.layout.fit == kFitLetterbox;
  const bool marginFit = input.layout.margin == kMarginFit;
  const LONG rows = marginFit || (squeezed && !squeezesPicture)
                        ? static_cast<LONG>(RowsAboveMargin(static_cast<UINT>(height), input.margin, clientHeight))
                        : height;
  placement.area = RECT{0, 0, width, rows};

  const double layoutHeight = marginFit ? rows : height;
  double pictureWidth = 0.0;
  double pictureHeight = 0.0;
  Fit(input.layout.fit, width, layoutHeight, heightPerWidth, pictureWidth, pictureHeight);
  double left = (width - pictureWidth) / 2.0;
  double top = (layoutHeight - pictureHeight) / 2.0;
  if (squeezesPicture && clientHeight >= 1) {
    // In 64 bits: any 32-bit margin may come from the host.
    std::int64_t kept = static_cast<std::int64_t>(clientHeight) - input.margin;
    if (kept <= 0) kept = 1;
    pictureHeight *= static_cast<double>(kept) / clientHeight;
  } else if (squeezed && !squeezesPicture && height > 0) {
    const double share = static_cast<double>(rows) / height;
    top *= share;
    pictureHeight *= share;
  }

  // At its own size, the picture's edges go on whole pixels: each texel on one pixel.
  const double shownWidth = quarter ? input.video.cy : input.video.cx;
  const double shownHeight = quarter ? input.video.cx : input.video.cy;
  placement.texelForPixel = shownWidth >= 1.0 && shownHeight >= 1.0 && Near(pictureWidth, shownWidth) &&
                            Near(pictureHeight, shownHeight);
  if (placement.texelForPixel) {
    left = std::floor(left + kTexelSlack);
    top = std::floor(top + kTexelSlack);
    pictureWidth = shownWidth;
    pictureHeight = shownHeight;
  }
  placement.picture = SpanRect{left, top, left + pictureWidth, top + pictureHeight};

  const SpanRect& picture = placement.picture;
  placement.shown = SpanRect{std::max(picture.left, 0.0), std::max(picture.top, 0.0),
                             std::min(picture.right, static_cast<double>(width)),
                             std::min(picture.bottom, static_cast<double>(rows))};
  const SpanRect& shown = placement.shown;
  const SpanPoint corners[4] = {
      {shown.left, shown.top}, {shown.right, shown.top}, {shown.left, shown.bottom}, {shown.right, shown.bottom}};
  for (int corner = 0; corner < 4; ++corner) {
    const double s = pictureWidth > 0.0 ? (corners[corner].x - picture.left) / pictureWidth : 0.0;
    const double t = pictureHeight > 0.0 ? (corners[corner].y - picture.top) / pictureHeight : 0.0;
    const SpanPoint fraction = PictureFraction(s, t, rotation, mirror);
    placement.texels[corner] = SpanPoint{fraction.x * input.video.cx, fraction.y * input.video.cy};
  }

  RECT& covered = placement.covered;
  covered = RECT{FirstPixelFrom(shown.left, 0, width), FirstPixelFrom(shown.top, 0, rows),
                 FirstPixelFrom(shown.right, 0, width), FirstPixelFrom(shown.bottom, 0, rows)};
  if (covered.right < covered.left) covered.right = covered.left;
  if (covered.bottom < covered.top) covered.bottom = covered.top;
  placement.bandCount = BandsAround(covered, width, height, placement.bands);

  placement.upright = rotation == 0 && !mirror;
  // The texels under the covered pixels, in whole texels: a covered pixel's centre
  // samples the texel under it. A sliver of a picture still shows a texel.
  const LONG videoWidth = std::max<LONG>(input.video.cx, 0);
  const LONG videoHeight = std::max<LONG>(input.video.cy, 0);
  const double scaleX = pictureWidth > 0.0 ? videoWidth / pictureWidth : 0.0;
  const double scaleY = pictureHeight > 0.0 ? videoHeight / pictureHeight : 0.0;
  RECT& source = placement.source;
  source = RECT{RoundedWithin((covered.left - picture.left) * scaleX, videoWidth),
                RoundedWithin((covered.top - picture.top) * scaleY, videoHeight),
                RoundedWithin((covered.right - picture.left) * scaleX, videoWidth),
                RoundedWithin((covered.bottom - picture.top) * scaleY, videoHeight)};
  if (source.right <= source.left) source.right = std::min(source.left + 1, videoWidth);
  if (source.right <= source.left) source.left = source.right - 1;
  if (source.bottom <= source.top) source.bottom = std::min(source.top + 1, videoHeight);
  if (source.bottom <= source.top) source.top = source.bottom - 1;
  return placement;
}

bool PresentCanScale(const Placement& placement, const PlacementInput& input) noexcept {
  return placement.upright && !placement.texelForPixel && placement.bandCount == 0 && input.client.cx >= 1 &&
         input.client.cy >= 1;
}

void StripCorners(const Placement& placement, QuadCorner (&corners)[4]) noexcept {
  const SpanRect& shown = placement.shown;
  // The placement's texels come top-left, top-right, bottom-left, bottom-right.
  corners[0] = QuadCorner{shown.left, shown.top, placement.texels[0]};
  corners[1] = QuadCorner{shown.left, shown.bottom, placement.texels[2]};
  corners[2] = QuadCorner{shown.right, shown.top, placement.texels[1]};
  corners[3] = QuadCorner{shown.right, shown.bottom, placement.texels[3]};
}

}  // namespace vexturn::scene
