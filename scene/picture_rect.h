// Where the quad lands on the back buffer: the pixels it covers, the part of the
// picture those pixels show, and the bands around it. Pure arithmetic over the
// transforms and viewport the device is given, so the blit of an upright frame
// and the clear of the bands agree with what the quad would draw.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scene/plane_scene.h"

namespace vexturn::scene {

// The quad's bounding box in back-buffer coordinates (pixel centres on whole
// numbers, as Direct3D 9 has them), and whether the picture shows upright on it:
// the texture's top-left corner at the box's top-left, unturned and unmirrored.
struct QuadOnScreen {
  float left;
  float top;
  float right;
  float bottom;
  bool upright;
};

QuadOnScreen ProjectQuad(const D3DMATRIX& view, const D3DMATRIX& projection,
                         const SceneVertex (&vertices)[kSceneVertexCount], const D3DVIEWPORT9& viewport) noexcept;

// The back-buffer pixels whose centres the quad covers, by Direct3D's top-left
// rule, within the viewport: an empty rectangle (right <= left or bottom <= top)
// when none.
RECT CoveredPixels(const QuadOnScreen& quad, const D3DVIEWPORT9& viewport) noexcept;

// The picture's texels that the quad shows on `covered`, rounded to whole texels
// and within the picture's own width and height (never a larger texture's padding).
RECT SourceFor(const QuadOnScreen& quad, const RECT& covered, UINT pictureWidth, UINT pictureHeight) noexcept;

// The parts of a `width` x `height` back buffer outside `picture`, as at most four
// rectangles (the rows above and below, then the columns left and right of it);
// returns how many. An empty picture leaves one band: the whole back buffer.
UINT BandsAround(const RECT& picture, UINT width, UINT height, D3DRECT (&bands)[4]) noexcept;

}  // namespace vexturn::scene
