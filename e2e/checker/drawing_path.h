// Which way the presenter drew its frames, read from Wine's own Direct3D 9 call
// trace (WINEDEBUG=trace+d3d9, on the player's standard error): between one
// Present and the next, the StretchRect and DrawPrimitive calls of that frame. An
// upright picture copied onto the back buffer is one StretchRect and no draw; the
// quad is one DrawPrimitive (after one StretchRect into the copy texture on the
// copy path).
#pragma once

#include <string>

#include "finding.h"

namespace e2e {

enum class DrawingPath { kCopy, kQuad };

// The counts per frame in the trace at `path`, as notes, and whether every frame
// was drawn the `expected` way.
Findings CheckDrawingPath(const std::string& path, DrawingPath expected);

// "copy" or "quad"; false for anything else.
bool ParseDrawingPath(const std::string& text, DrawingPath& path);

}  // namespace e2e
