// Camera matrices of the plane scene: pure single-precision functions, no device.
// Left-handed, row vectors multiplied on the left (Direct3D's layout).
#pragma once

#include "platform/platform.h"

namespace vexturn::scene {

// View matrix of a camera at `eye` looking at `at`, holding `up` (any length, need
// not be perpendicular to the line of sight). Degenerate axes become zero.
D3DMATRIX& MakeLookAt(D3DMATRIX& result, const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up);

// cos(fovY / 2) / sin(fovY / 2): the fit projection's scale along the viewport's
// shorter side, and so the distance at which a square of half-size 1 exactly fills
// that side. One function for both keeps the two values the same float.
float FitScale(float fovY);

// Perspective projection whose field of view `fovY` spans the viewport's shorter
// side, so that a square filling the view fits whatever the viewport's shape.
D3DMATRIX& MakeFitPerspective(D3DMATRIX& result, float fovY, float aspect, float zn, float zf);

// The same projection with the field of view `fovY` across the viewport's longer
// side, so that a square filling the view covers the viewport, its overflow cut.
// An aspect that is not a positive finite number gets the fit projection.
D3DMATRIX& MakeCoverPerspective(D3DMATRIX& result, float fovY, float aspect, float zn, float zf);

}  // namespace vexturn::scene
