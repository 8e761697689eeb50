// What a playback is asked to do: the Options that the command line sets (cli/),
// the host's actions at given frames among them.
#pragma once

#include "common/windows_headers.h"

#include <optional>
#include <string>
#include <vector>

#include "graph/video_formats.h"
#include "vexturn.h"

namespace play {

struct SizeArg {
  int width = 0;
  int height = 0;
};

// Something the host does before a given frame (0-based index of the frame).
struct ResizeEvent {
  SizeArg client;
  int frame = 0;
};
struct MarginEvent {
  int margin = 0;
  int frame = 0;
};
// What a host does to its graph or its window while the video plays.
enum class HostAction { StopRun, Pause, SeekStart, Minimize, CloseWindow };
struct ActionEvent {
  HostAction action = HostAction::StopRun;
  double seconds = 0.0;  // Pause only: how long the graph stays paused
  int frame = 0;
};
// Frames that must be presented after the last host action before the screenshot,
// so that it shows the picture as the action left it once it is drawn again.
constexpr int kFramesAfterAction = 3;
// A minimised window is restored this many frames later, so that frames arrive
// while it is minimised.
constexpr int kMinimizedFrames = 2;
struct RotateEvent {
  int rotation = 0;
  int frame = 0;
};

// --layout KEY=VALUE,...@FRAME: VexturnSetLayout before FRAME with the keys given
// changed and the others as the layout stands then.
struct LayoutEvent {
  bool fit = false, margin = false, mirror = false, background = false;  // the keys given
  VexturnLayout values = VEXTURN_LAYOUT_INIT;
  int frame = 0;
  void ApplyTo(VexturnLayout& layout) const;
};

// --color-space MATRIX,RANGE: the arguments of VexturnSetColorSpace; with @FRAME,
// the call before that frame.
struct ColourSpaceArg {
  UINT32 matrix = VEXTURN_MATRIX_AUTO;
  UINT32 range = VEXTURN_RANGE_AUTO;
};
struct ColourSpaceEvent {
  ColourSpaceArg space;
  int frame = 0;
};

// --capture picture|frame@FRAME FILE.bmp: VexturnCapture before that frame (in the
// pause when a --pause comes at the same frame), the DIB written to FILE.
struct CaptureEvent {
  UINT32 what = VEXTURN_CAPTURE_PICTURE;
  int frame = 0;
  std::string file;
};

enum class RendererKind { Vmr9, Scripted, None };
// Who shows the frames on the system's renderer: vexturn.dll, the renderer's own
// windowless presenter, or the player's null presenter (surfaces, no drawing).
enum class PresenterKind { Vexturn, Builtin, Null };

struct Options {
  int rotation = 0;
  int margin = 0;
  SizeArg window{800, 600};
  SizeArg video{640, 480};
  int frames = 30;
  bool framesGiven = false;  // --file plays the whole file unless --frames is given
  bool patternGiven = false;  // --video or --fps: options of the test pattern, not of a file
  double fps = 0.0;
  std::vector<ResizeEvent> resizes;
  std::vector<MarginEvent> marginRequests;
  int marginRequestEvery = 0;  // 0: none; else a request before every N-th frame
  std::vector<ActionEvent> actions;
  int windows = 1;  // windows side by side, each with its own graph and presenter
  int cycles = 0;   // 0: one playback; else build, play and tear down this many times
  std::vector<RotateEvent> rotations;  // VexturnRotate before given frames
  // --fit, --margin-mode, --mirror, --background: VexturnSetLayout right after
  // LoadVexturn, only when one of them is given (else the library's own layout).
  bool layoutGiven = false;
  VexturnLayout layout = VEXTURN_LAYOUT_INIT;
  std::vector<LayoutEvent> layouts;  // VexturnSetLayout before given frames
  // --color-space without a frame: VexturnSetColorSpace right after LoadVexturn,
  // only when given (else the library's own AUTO).
  bool colourSpaceGiven = false;
  ColourSpaceArg colourSpace;
  std::vector<ColourSpaceEvent> colourSpaces;  // VexturnSetColorSpace before given frames
  std::vector<CaptureEvent> captures;          // VexturnCapture before given frames
  bool repaint = false;  // VexturnRepaint on WM_PAINT and after every resize, turn, layout and colour space
  // The window's thread calls every request export about once a millisecond while
  // the frames are presented, timing each call (playback/request_storm.h).
  bool requestStorm = false;
  // The screenshot is taken while the graph is paused at the last --pause (that
  // frame's resizes and layouts are made in the pause), not after the last frame.
  bool pausedScreenshot = false;
  std::vector<std::string> files;  // --file, repeatable: the windows take them in turn
  std::string file;                // the file this playback plays (the first; each window's own)
  bool realtime = false;           // --file: at the file's own pace, on the graph's clock
  RendererKind renderer = RendererKind::Vmr9;
  PresenterKind presenter = PresenterKind::Vexturn;  // system renderer only
  // --surface-pool: the null presenter asks for plain offscreen surfaces in this
  // pool and reads every frame (none: it asks as vexturn.dll does, reads nothing).
  std::optional<D3DPOOL> surfacePool;
  // --presenter builtin: the part of the video shown over the whole client area,
  // stretched to it (else the whole video, letterboxed).
  bool sourceRectGiven = false;
  RECT sourceRect{};
  bool timing = false;  // print the frame rate and CPU time of the timed frames
  int warmup = 10;      // frames before the timed ones
  VideoFormat format = VideoFormat::Rgb32;  // scripted renderer only
  int buffers = 1;                          // scripted: surfaces asked for, presented in turn
  int minBuffers = 0;                       // scripted: MinBuffers; 0: as many as --buffers
  bool mixing = false;                      // scripted: render-target textures in the display format
  bool refuseRenderTargets = false;         // scripted, with mixing: its helper refuses them
  bool aspectGiven = false;                 // scripted renderer only
  SizeArg aspect;                           // szAspectRatio passed; default: the video size
  std::string screenshot;
  double hold = 0.0;
  std::string library = "vexturn.dll";
  bool invalidWindow = false;
  bool direct = false;  // LoadVexturn with the renderer itself: no counting layer, no frame counts
  int positionX = 0;
  int positionY = 0;
  int timeoutSeconds = 60;
  bool verbose = false;
  std::string title = "vexturn-play";
};

// The frame before which the last --pause comes, or -1.
int LastPauseFrame(const Options& options);

}  // namespace play
