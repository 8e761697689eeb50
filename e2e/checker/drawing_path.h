// Which way the presenter drew its frames, judged from Wine's own Direct3D 9 call
// trace (d3d9_trace.h) against the ways a case names:
//   copy     one StretchRect onto the device's back buffer, no draw, the device's
//            own Present(NULL, NULL, NULL, NULL);
//   quad     one draw (after at most one StretchRect into the copy texture, never a
//            back buffer), the device's own Present(NULL, NULL, NULL, NULL);
//   present  one StretchRect of the whole video, (0,0)-(width,height), into the back
//            buffer of an additional swap chain, no draw, and that chain's Present
//            with the texels that show as its source (the model's, geometry_model.h:
//            under FILL the centred crop, otherwise the whole video) and the client
//            area (0,0)-(width,height) as its destination.
//   shader   one draw with a pixel shader set (the library's own YUV conversion), no
//            StretchRect, the device's own Present(NULL, NULL, NULL, NULL).
// Every Present in the trace must be a frame or a repaint the player saw answered
// with success, one each: none dropped, none presented twice.
#pragma once

#include <string>
#include <vector>

#include "d3d9_trace.h"
#include "finding.h"
#include "geometry_model.h"

namespace e2e {

enum class DrawingPath { kCopy, kQuad, kPresent, kShader };

// One way, from a frame on (0-based, counted in Presents).
struct DrawnBy {
  DrawingPath path = DrawingPath::kCopy;
  int fromFrame = 0;
};

// "WAY" or "WAY,WAY@FRAME,...", WAY copy, quad or present, the frames increasing:
// "present,copy@8,present@16". False for anything else.
bool ParseDrawnBy(const std::string& text, std::vector<DrawnBy>& ways);

// The frames of the trace against the ways; `expected` is the model of the case
// (its frames drawn, for the rectangles), `video` the video's size, `answered` the
// frames and repaints the player saw answered with success. The counts per frame
// come as notes.
Findings CheckDrawingPath(const std::vector<TracedFrame>& frames, const std::vector<DrawnBy>& ways,
                          const Outcome& expected, Size video, long answered);

// Each way's judgement of frames made up for it, and the way lists; prints and
// counts failures.
int DrawingPathSelfTest();

}  // namespace e2e
