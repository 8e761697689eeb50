// What the window should show, computed from a test case's player arguments and
// the documented behaviour alone: the order of the renderer's and the presenter's
// steps, the aspect compensation with its integer truncation, the fit
// projection and the camera, rotation and margin of the scene, and the host's
// layout (fit, margin mode, mirror, background). Independent of the library's code.
#pragma once

#include <string>
#include <vector>

#include "bitmap.h"
#include "colour_conversion.h"

namespace e2e {

struct Size {
  int width = 0;
  int height = 0;
};

enum class Fit { Letterbox, Fill, Stretch };
enum class MarginMode { Squeeze, Fit };

// The host's layout (--fit, --margin-mode, --mirror, --background); the defaults are
// the picture with no layout ever set.
struct Layout {
  Fit fit = Fit::Letterbox;
  MarginMode margin = MarginMode::Squeeze;
  bool mirror = false;
  Rgb background{255, 255, 255};
};

const char* FitText(Fit fit);
const char* MarginModeText(MarginMode mode);

// One --layout KEY=VALUE,...@FRAME: the keys given change, the others stay.
struct LayoutChange {
  int frame = 0;
  bool hasFit = false, hasMargin = false, hasMirror = false, hasBackground = false;
  Layout values;
  void ApplyTo(Layout& layout) const;
};

struct Case {
  int rotation = 0;
  int margin = 0;
  Size window{800, 600};
  Size video{640, 480};
  int frames = 30;
  bool framesGiven = false;
  double fps = 0.0;
  struct Resize {
    Size client;
    int frame;
  };
  struct MarginRequest {
    int margin;
    int frame;
  };
  struct Turn {
    int rotation;
    int frame;
  };
  std::vector<Resize> resizes;
  std::vector<MarginRequest> marginRequests;
  std::vector<Turn> turns;  // VexturnRotate before a frame
  Layout layout;            // VexturnSetLayout before the first frame
  std::vector<LayoutChange> layoutChanges;  // VexturnSetLayout before a frame
  bool repaint = false;     // VexturnRepaint after every resize, turn and layout change
  // The window's thread sends every request again and again while frames come,
  // each repeating the values in force: the picture is the one without them.
  bool requestStorm = false;
  int lastPause = -1;       // the frame before which the last --pause comes
  // The screenshot is taken in the last pause, after that frame's resizes and
  // layout changes and the repaint that follows them.
  bool pausedScreenshot = false;
  std::string renderer = "vmr9";
  std::string format = "rgb32";
  bool aspectGiven = false;
  Size aspect;
  // The host's colour space (VexturnSetColorSpace): --color-space MATRIX,RANGE, or
  // MATRIX,RANGE@F before a frame; the last one given is in force for the last frame.
  ColourSpace colourSpace;
  bool invalidWindow = false;
  int closeWindowAt = -1;  // the frame before which the host destroys its window
  int windows = 1;         // windows side by side, each showing the same picture
  int cycles = 0;          // a playlist: build, play and tear down this many times
  bool direct = false;     // the library attached to the renderer itself: no frame counts
  // The frames presented before each --stop-run and --seek-start: a file may play
  // from its start again after either (Wine's graph does after a stop). A file's
  // player acts once F frames are presented, and up to 2 more may come meanwhile.
  int replayedFrames = 0;
  // The scripted renderer's requests.
  int buffers = 1;
  int minBuffers = 0;
  bool mixing = false;
  bool refuseRenderTargets = false;
  // --capture picture|frame@F FILE: VexturnCapture before frame F, in the pause of
  // a --pause at F; FILE as the player was given it.
  struct Capture {
    bool picture = true;
    int frame = 0;
    std::string file;
  };
  std::vector<Capture> captures;
};

// Parses the player's own options (the ones that matter here; others are ignored
// with their values). False with a message for what cannot be read.
bool ParseCase(const std::vector<std::string>& arguments, Case& c, std::string& error);

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// Where the picture lands, in client pixels (continuous coordinates, pixel i covers
// i..i+1): the whole picture turned, mirrored and scaled, overflow included, and
// the area it is cut to.
struct Placement {
  int rotation = 0;
  bool mirror = false;
  double left = 0, top = 0, width = 0, height = 0;  // the whole picture
  double areaLeft = 0, areaTop = 0, areaRight = 0, areaBottom = 0;
};

// One frame or repaint drawn and presented: the client area it was presented to
// and where its picture landed there.
struct DrawnFrame {
  Size client;
  Placement placement;
};

// The last drawn frame, as the documented behaviour has it come about.
struct Outcome {
  Size client;              // client area at that frame
  int rotation = 0;         // the rotation it was drawn with
  Size backBuffer;          // the device's back buffer (client area when it was made)
  int sceneMargin = 0;      // the scene's bottom margin
  Layout layout;            // the layout it was drawn with
  int compensatedCx = 0;    // aspect ratio handed to the scene
  int compensatedCy = 0;
  float videoAspect = 1.0f; // the scene's aspect factor: the picture is 1/videoAspect wide to 1 high on the back buffer
  int recreations = 0;      // devices made anew
  int presentCalls = 0;     // PresentImage calls the renderer makes
  bool lastFrameDropped = false;
  int lastDrawnCall = -1;   // 0-based index of the PresentImage call that drew the last frame
  Placement placement;
  // The part of the picture shown, in client pixels (continuous coordinates).
  double left = 0, top = 0, right = 0, bottom = 0;
  // The bottom of the area the picture is laid out in (the top of the margin
  // strip under MARGIN_FIT; with a squeeze at 90 and 270, of the squeezed area).
  double areaBottom = 0;
  // Screen positions of the centres of the shown parts of the four quadrants of the
  // video picture: top-left (red), top-right (green), bottom-left (blue),
  // bottom-right (yellow); a quadrant cut off wholly is not shown.
  Point quadrantCentres[4];
  bool quadrantShown[4] = {};
  // Every frame and repaint drawn, in order, the paused screenshot's and those
  // after it included: one Present each.
  std::vector<DrawnFrame> drawn;
};

// Simulates the case frame by frame. `error` is set for a case that the system's
// renderer cannot play (a device re-creation on vmr9).
bool Simulate(const Case& c, Outcome& outcome, std::string& error);

// The presenter's aspect compensation, exactly (for the self-test).
void CompensateAspect(int rotation, int& cx, int& cy, Size backBuffer, Size client);
// Lays the picture out as the scene draws it: the fit in the area (the back buffer,
// or above the margin strip under MARGIN_FIT), the squeeze at 90 and 270 under
// MARGIN_SQUEEZE, the turn, the mirror, and Present's stretch to the client area.
Placement Place(int rotation, float videoAspect, int sceneMargin, const Layout& layout, Size backBuffer, Size client);
// Maps a point of the video picture (u across, v down, each 0..1) to client pixels
// (pixel i covers i..i+1); points beyond the area too.
Point MapPicturePoint(const Placement& placement, double u, double v);
// The other way: the point of the picture that a client point shows; false where the
// background shows (outside the picture or cut off by the area).
bool PicturePointAt(const Placement& placement, double x, double y, double& u, double& v);
// The whole texels of a video of `video`'s size that an upright, unmirrored picture
// shows within its area: the part inside, its edges rounded out to whole texels.
// False for a turned or mirrored picture, or one that shows nothing.
struct TexelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
bool ShownTexels(const Placement& placement, Size video, TexelRect& texels);
// Runs the documented worked examples through the model; prints and counts failures.
int SelfTest();

}  // namespace e2e
