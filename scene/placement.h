// Where the picture goes on the back buffer, worked out in pixels with no device:
// the rectangle the layout gives it, the part of it that shows, which texels land
// on which corner for each turn and mirror, the pixels it covers, the bands around
// them, and whether each texel lands on exactly one pixel.
//
// Coordinates are pixel spans: back-buffer pixel i spans i to i + 1 (its centre is
// at i + 0.5); texels likewise across the video's own width and height. Direct3D 9
// puts pixel centres on whole numbers, so a pre-transformed vertex goes at a span
// coordinate less 0.5.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scene/layout.h"

namespace vexturn::scene {

struct PlacementInput {
  SIZE backBuffer;  // the pixels drawn into
  // The window's client area, which Present stretches the back buffer over; a
  // side below 1 (a minimised window, a failed read) is taken as unknown.
  SIZE client;
  SIZE video;  // the video's own width and height, texels (never a texture's padding)
  // The picture's height over its width as it lies on the screen, turned (the
  // frame's aspect ratio, cy/cx upright and cx/cy after a quarter turn).
  float heightPerWidth;
  std::int32_t rotation;  // one of the drawn angles; any other is drawn as 0
  Layout layout;
  std::int32_t margin;  // window pixels, as the host gave it
};

// A point in span coordinates.
struct SpanPoint {
  double x;
  double y;
};

// A rectangle in span coordinates.
struct SpanRect {
  double left;
  double top;
  double right;
  double bottom;
};

struct Placement {
  // The whole picture as the layout places it; under FILL it overflows `area`.
  SpanRect picture;
  // The pixels the layout gives the picture: the whole back buffer, or the rows
  // above the margin. Nothing of the picture shows outside it.
  RECT area;
  // The part of the picture that shows: `picture` clipped to `area`. Empty
  // (right <= left or bottom <= top) when nothing shows.
  SpanRect shown;
  // The texel under each corner of `shown`: top-left, top-right, bottom-left,
  // bottom-right, in the video's texels, turned and mirrored as the picture is.
  SpanPoint texels[4];
  // The back-buffer pixels whose centres `shown` covers, by Direct3D's top-left
  // rule, and the rest of the back buffer as at most four bands: rows above and
  // below, then the columns left and right of it.
  RECT covered;
  D3DRECT bands[4];
  UINT bandCount;
  // For the upright, unmirrored picture: the texels that `covered` shows, in whole
  // texels within the video (what a blit copies onto `covered`).
  RECT source;
  // True where each texel lands on exactly one pixel (the picture at its own size
  // at any turn, edges on whole pixels): point sampling then gives the texels as
  // they are.
  bool texelForPixel;
  // Rotation 0 and no mirror: what a blit can draw.
  bool upright;
};

// A corner of the quad that shows the picture: its place in span coordinates and
// the texel under it.
struct QuadCorner {
  double x;
  double y;
  SpanPoint texel;
};

// The corners of `shown` in triangle-strip order: top-left, bottom-left,
// top-right, bottom-right.
void StripCorners(const Placement& placement, QuadCorner (&corners)[4]) noexcept;

// The rows of a back buffer `height` rows high above a margin of `margin` window
// pixels on a client area `clientHeight` high: Present stretches the back buffer
// over the client area, so on screen the strip is the margin's height. The rows
// the margin takes are truncated; at least one row is left; an unknown client
// height takes the margin as rows.
UINT RowsAboveMargin(UINT height, std::int32_t margin, std::int32_t clientHeight) noexcept;

Placement Place(const PlacementInput& input) noexcept;

// Whether Present can scale the picture over the window in place of the device:
// upright, scaled (not texel for pixel), covering the whole back buffer (no bands,
// no margin strip) and on a client area of known size. The window then shows
// nothing but the picture, so the texels of `source` presented from a buffer of
// the video's own size onto the whole client area show the same picture.
bool PresentCanScale(const Placement& placement, const PlacementInput& input) noexcept;

}  // namespace vexturn::scene
