// What VexturnCapture gave (the player's --capture files and lines), held to what
// the checker knows without it: a capture before the first frame answers
// VFW_E_WRONG_STATE and writes nothing; every other one succeeds at its promised
// size (the back buffer's for the picture, the video's for the frame). The picture
// taken in the pause of the paused screenshot is that screenshot, exactly where
// the back buffer is the client area, else the screenshot is the capture stretched
// over it bilinearly (Present's stretch) within kCaptureStretchBound; one taken
// while playing is held to the model like a screenshot. The frame is the still
// exactly (an RGB32 file), the scripted renderer's buffer exactly, and laid out as
// the model says it is the screenshot within the case's bilinear bound. A YUV
// video's captures show the expected conversion where it is flat. On the scripted
// renderer a capture before frame F shows the buffer of frame F-1.
#pragma once

#include <string>

#include "bitmap.h"
#include "finding.h"
#include "geometry_model.h"
#include "player_report.h"

namespace e2e {

inline constexpr unsigned long kWrongState = 0x80040227;  // VFW_E_WRONG_STATE
// Mean error per channel of the screenshot against the capture stretched over the
// client area bilinearly, the outer pixel of the window left out (where DXVK's
// stretch clamps differently).
inline constexpr double kCaptureStretchBound = 1.5;
// Mean error per channel of the screenshot against the frame capture laid out by
// the model and scaled bilinearly, where the case gives no bound of its own.
inline constexpr double kCaptureFrameBound = 1.5;

struct CaptureInputs {
  const Case& c;
  const Outcome& expected;
  const PlayerReport& report;
  std::string folder;                  // where the player wrote the files: the screenshot's
  bool pattern = true;                 // the video is the test pattern (its quadrants judged)
  const Bitmap* screenshot = nullptr;  // as read, or null
  const Bitmap* still = nullptr;       // an RGB32 file's source picture, or null
  const Bitmap* colours = nullptr;     // a YUV video's expected conversion, upright, or null
  std::string coloursWhat;             // what that conversion is
  double frameBound = kCaptureFrameBound;
};

Findings CheckCaptures(const CaptureInputs& inputs);

// `picture` stretched to width x height as Direct3D 9 filters linearly: each
// pixel's centre taken back into the picture, the four pixels around it mixed,
// edges clamped.
Bitmap StretchedBilinear(const Bitmap& picture, int width, int height);

// Made-up captures (the same, a pixel off, stretched); prints and counts failures.
int CaptureChecksSelfTest();

}  // namespace e2e
