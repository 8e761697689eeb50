// Parsing the player's command line into its Options, and the usage text.
#include "cli/options.h"

#include <cstdlib>
#include <cstring>

#include "graph/video_formats.h"

namespace play {
namespace {

// Accepts a whole decimal number from -1000000 to 1000000 and leaves value untouched on failure.
// strtol stops at the first character it cannot use, so "12abc" leaves end at 'a' and is refused.
// A number too big for long comes back as the type's limit, which the range test also refuses. The
// range leaves room for callers to add small frame counts without overflowing int.
bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || parsed < -1000000 || parsed > 1000000) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Unlike ParseInt, this writes value even when it answers false, so the result counts only on
// success. Negative numbers are refused, and so is a NaN, for which the comparison with 0.0 is
// false.
bool ParseDouble(const std::string& text, double& value) {
  // Without this test an empty text would pass as 0, since strtod would leave end on the
  // terminator.
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' && value >= 0.0;
}

// "640x480"
bool ParseSize(const std::string& text, SizeArg& size) {
  // Splits at the first 'x', so in "640x480x2" the height text is "480x2", which ParseInt refuses.
  // A missing number on either side is an empty text and fails the same way.
  const auto cross = text.find('x');
  if (cross == std::string::npos) return false;
  return ParseInt(text.substr(0, cross), size.width) && ParseInt(text.substr(cross + 1), size.height) &&
         size.width > 0 && size.height > 0;
}

// "VALUE@FRAME"
bool SplitAt(const std::string& text, std::string& value, int& frame) {
  // "640x480@30" gives the value "640x480" and frame 30. The value may come out empty, and it is
  // up to the caller whether that is allowed. A second '@' lands in the frame text and makes it
  // fail.
  const auto at = text.find('@');
  if (at == std::string::npos) return false;
  value = text.substr(0, at);
  return ParseInt(text.substr(at + 1), frame) && frame >= 0;
}

// "SECONDS@FRAME" for a pause, "@FRAME" for the other actions.
bool ParseAction(HostAction action, const std::string& text, ActionEvent& event) {
  std::string value;
  event.action = action;
  if (!SplitAt(text, value, event.frame)) return false;
  // "2.5@10" pauses for 2.5 seconds at frame 10, and 60 seconds is the longest pause taken. For
  // the other actions, text before the '@' is an error, not something to ignore.
  if (action == HostAction::Pause) return ParseDouble(value, event.seconds) && event.seconds <= 60.0;
  return value.empty();
}

// The frame after which nothing of the action is left to do.
int LastFrameOf(const ActionEvent& event) {
  // Minimizing is the one action that spans frames: the window is restored kMinimizedFrames later,
  // so the frames needed afterwards are counted from the restore.
  return event.action == HostAction::Minimize ? event.frame + kMinimizedFrames : event.frame;
}

// Checks the actions against the final renderer and frame count, so it must run after the whole
// command line is read: --frames may stand after the action that depends on it. On failure, error
// holds the message for the user.
bool CheckActions(const Options& options, std::string& error) {
  if (options.actions.empty()) return true;
  if (options.renderer != RendererKind::Vmr9) {
    error = "host actions (--stop-run, --pause, --seek-start, --minimize, --close-window) need --renderer vmr9";
    return false;
  }
  int closes = 0;
  for (const auto& event : options.actions) {
    if (event.action == HostAction::CloseWindow) {
      ++closes;
      continue;  // nothing is drawn after it
    }
    // A sum equal to --frames still passes. For a minimize both constants are added, so it must
    // come earlier in the stream than a pause or seek would need to.
    if (LastFrameOf(event) + kFramesAfterAction > options.frames) {
      error = "a host action at frame " + std::to_string(event.frame) + " needs " +
              std::to_string(kFramesAfterAction) + " frames presented after it: --frames is too small";
      return false;
    }
  }
  if (closes > 1) {
    error = "--close-window can be given once";
    return false;
  }
  return true;
}

}  // namespace

// One string literal joined by the compiler, so the pointer stays valid for the whole run. The
// text is kept by hand: an option added to ParseOptions, or a changed default or limit, needs its
// line here changed too.
const char* UsageText() {
  return "usage: vexturn-play [options]\n"
         "  --rotation DEG            0, 90, 180, 270 (others draw as 0)      [0]\n"
         "  --margin PX               bottom margin at LoadVexturn            [0]\n"
         "  --window WxH              client size of the window               [800x600]\n"
         "  --position X,Y            window position on the screen           [0,0]\n"
         "  --video WxH               video frame size                        [640x480]\n"
         "  --frames N                frames to deliver; --file: frames to present [30; --file: all]\n"
         "  --fps F                   frame rate; 0: as fast as taken         [0]\n"
         "  --file PATH               play this video file (RenderFile) instead of the test pattern;\n"
         "                            repeatable: --windows takes the files in turn\n"
         "  --realtime                --file: at the file's own frame rate (else as fast as taken)\n"
         "  --resize WxH@FRAME        resize the client area before FRAME (repeatable)\n"
         "  --margin-request PX@FRAME VexturnResize before FRAME (repeatable)\n"
         "  --margin-request-every N  VexturnResize before every N-th frame, margins 0..96 in turn\n"
         "  --stop-run @FRAME         stop the graph, then run it again (repeatable)\n"
         "  --pause SECONDS@FRAME     pause the graph, wait, run it again (repeatable)\n"
         "  --seek-start @FRAME       seek the graph back to its start (repeatable)\n"
         "  --minimize @FRAME         minimise the window, restore it 2 frames later (repeatable)\n"
         "  --close-window @FRAME     destroy the window while the graph runs; the player ends\n"
         "  --windows N               N windows in a grid, each with its graph and presenter [1]\n"
         "  --cycles N                build, play --frames frames, tear down; N times      [off]\n"
         "  --rotate DEG@FRAME        VexturnRotate before FRAME (repeatable)\n"
         "  --repaint                 VexturnRepaint on WM_PAINT and after every resize and turn\n"
         "  --paused-screenshot       the screenshot while paused at the last --pause, that\n"
         "                            frame's resizes made in the pause; not after the last frame\n"
         "  --renderer vmr9|scripted|none\n"
         "                            vmr9: the system's VMR-9; scripted: the player's stand-in\n"
         "                            renderer; none: LoadVexturn with a null renderer [vmr9]\n"
         "  --presenter vexturn|builtin|null\n"
         "                            vmr9: who presents: vexturn.dll, the renderer's own\n"
         "                            windowless presenter, or a null one that draws nothing [vexturn]\n"
         "  --timing                  print the frame rate and CPU time per frame (vmr9)\n"
         "  --warmup N                frames not timed, before the timed ones  [10]\n"
         "  --format rgb32|yv12|nv12|uyvy|yuy2|rgb24|rgb565|x8r8g8b8\n"
         "                            scripted: frame format; rgb32 asks for textures, the others\n"
         "                            for offscreen surfaces; yuy2 refuses texture surfaces [rgb32]\n"
         "  --buffers N               scripted: surfaces asked for, 1..16, presented in turn,\n"
         "                            each marked on its top edge when there are more than one [1]\n"
         "  --min-buffers N           scripted: MinBuffers, 1..N               [as --buffers]\n"
         "  --mixing                  scripted: render-target textures in the display format\n"
         "  --refuse-render-targets   scripted, with --mixing: the helper refuses them\n"
         "  --aspect CXxCY            scripted: szAspectRatio passed         [the video size]\n"
         "  --invalid-window          LoadVexturn with a handle that is not a window\n"
         "  --direct                  LoadVexturn with the renderer itself, as a host without the\n"
         "                            player's counting layer: no frames counted (presented=0)\n"
         "  --screenshot FILE.bmp     the client area as shown, after the last frame\n"
         "  --hold SECONDS            keep the window up after the last frame [0]\n"
         "  --library PATH            the presenter DLL, loaded by name       [vexturn.dll]\n"
         "  --timeout SECONDS         give up on a playback after this long   [60]\n"
         "  --title TEXT              window title\n"
         "  --verbose                 log the renderer's and presenter's calls to stderr\n"
         "last line printed: presented=N failed=N last_hr=0xXXXXXXXX\n";
}

// Takes the highest frame, not the last one on the command line: pauses at 10, 40 and 20 give 40.
// SplitAt admits no negative frame, so -1 can stand for no pause at all.
int LastPauseFrame(const Options& options) {
  int last = -1;
  for (const auto& event : options.actions) {
    if (event.action == HostAction::Pause && event.frame > last) last = event.frame;
  }
  return last;
}

// Works in two passes. The loop reads each argument into options and checks it alone; the tests
// after the loop check combinations, so options may come in any order. The first problem ends
// parsing with a message in error, and options then holds whatever was set so far. With help set
// it answers true before the combination checks, so the caller must look at help before using
// options.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error) {
  help = false;
  // Remembered separately because the values cannot show whether they were given: --video 640x480
  // sets what the usage names as the default, yet must still clash with --file.
  bool sourceOptions = false;  // --video, --fps: the test pattern's own
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      help = true;
      return true;
    }
    if (name == "--invalid-window") {
      options.invalidWindow = true;
      continue;
    }
    if (name == "--direct") {
      options.direct = true;
      continue;
    }
    if (name == "--verbose") {
      options.verbose = true;
      continue;
    }
    if (name == "--timing") {
      options.timing = true;
      continue;
    }
    if (name == "--repaint") {
      options.repaint = true;
      continue;
    }
    if (name == "--paused-screenshot") {
      options.pausedScreenshot = true;
      continue;
    }
    if (name == "--mixing") {
      options.mixing = true;
      continue;
    }
    if (name == "--refuse-render-targets") {
      options.refuseRenderTargets = true;
      continue;
    }
    if (name == "--realtime") {
      options.realtime = true;
      continue;
    }
    // The flags above have all gone on to the next argument by now, so whatever gets here takes a
    // value. A new flag without a value belongs above this test, or it would swallow the argument
    // after it.
    if (i + 1 >= argc) {
      error = "missing value for " + name;
      return false;
    }
    // Advancing i consumes the value, so it is never read as an option name, even when it starts
    // with dashes.
    const std::string value = argv[++i];
    bool ok = true;
    if (name == "--rotation") {
      ok = ParseInt(value, options.rotation);
    } else if (name == "--margin") {
      ok = ParseInt(value, options.margin);
    } else if (name == "--window") {
      ok = ParseSize(value, options.window);
    } else if (name == "--video") {
      ok = ParseSize(value, options.video);
      sourceOptions = true;
    } else if (name == "--position") {
      const auto comma = value.find(',');
      // Both coordinates may be negative, unlike a size: "-100,50" gives x -100 and y 50.
      ok = comma != std::string::npos && ParseInt(value.substr(0, comma), options.positionX) &&
           ParseInt(value.substr(comma + 1), options.positionY);
    } else if (name == "--frames") {
      ok = ParseInt(value, options.frames) && options.frames >= 1;
      // Marks the count as chosen by the user, which the number alone cannot show; the usage gives
      // a different default for --file than for the test pattern.
      options.framesGiven = true;
    } else if (name == "--fps") {
      ok = ParseDouble(value, options.fps);
      sourceOptions = true;
    } else if (name == "--resize") {
      std::string size;
      ResizeEvent event;
      ok = SplitAt(value, size, event.frame) && ParseSize(size, event.client);
      // The event joins the list only when both its parts parsed, so the lists hold no half-filled
      // entries. Repeated options add events in command-line order, with no sorting by frame.
      if (ok) options.resizes.push_back(event);
    } else if (name == "--margin-request") {
      std::string margin;
      MarginEvent event;
      ok = SplitAt(value, margin, event.frame) && ParseInt(margin, event.margin);
      if (ok) options.marginRequests.push_back(event);
    } else if (name == "--stop-run" || name == "--pause" || name == "--seek-start" || name == "--minimize" ||
               name == "--close-window") {
      // The last branch needs no test of its own because the condition above lets in just these
      // five names. A new action must be added in both places, or it would be taken for
      // CloseWindow.
      const HostAction action = name == "--stop-run"     ? HostAction::StopRun
                                : name == "--pause"      ? HostAction::Pause
                                : name == "--seek-start" ? HostAction::SeekStart
                                : name == "--minimize"   ? HostAction::Minimize
                                                         : HostAction::CloseWindow;
      ActionEvent event;
      ok = ParseAction(action, value, event);
      if (ok) options.actions.push_back(event);
    } else if (name == "--windows") {
      ok = ParseInt(value, options.windows) && options.windows >= 1 && options.windows <= 16;
    } else if (name == "--cycles") {
      ok = ParseInt(value, options.cycles) && options.cycles >= 1;
    } else if (name == "--rotate") {
      std::string rotation;
      RotateEvent event;
      ok = SplitAt(value, rotation, event.frame) && ParseInt(rotation, event.rotation);
      if (ok) options.rotations.push_back(event);
    } else if (name == "--margin-request-every") {
      ok = ParseInt(value, options.marginRequestEvery) && options.marginRequestEvery >= 1;
    } else if (name == "--renderer") {
      if (value == "vmr9") {
        options.renderer = RendererKind::Vmr9;
      } else if (value == "scripted") {
        options.renderer = RendererKind::Scripted;
      } else if (value == "none") {
        options.renderer = RendererKind::None;
      } else {
        ok = false;
      }
    } else if (name == "--presenter") {
      if (value == "vexturn") {
        options.presenter = PresenterKind::Vexturn;
      } else if (value == "builtin") {
        options.presenter = PresenterKind::Builtin;
      } else if (value == "null") {
        options.presenter = PresenterKind::Null;
      } else {
        ok = false;
      }
    } else if (name == "--warmup") {
      ok = ParseInt(value, options.warmup) && options.warmup >= 1;
    } else if (name == "--format") {
      ok = ParseVideoFormat(value, options.format);
    } else if (name == "--buffers") {
      ok = ParseInt(value, options.buffers) && options.buffers >= 1 && options.buffers <= kMostMarkedBuffers;
    } else if (name == "--min-buffers") {
      // Zero is refused here because a minBuffers of 0 means "not given" in the checks after the
      // loop.
      ok = ParseInt(value, options.minBuffers) && options.minBuffers >= 1;
    } else if (name == "--aspect") {
      ok = ParseSize(value, options.aspect);
      options.aspectGiven = ok;
    } else if (name == "--file") {
      ok = !value.empty();
      options.files.push_back(value);
      // Stays the first file however many are given. The checks below use file to tell whether a
      // file is played at all, which is why an empty path is refused.
      options.file = options.files.front();
    } else if (name == "--screenshot") {
      options.screenshot = value;
    } else if (name == "--hold") {
      ok = ParseDouble(value, options.hold);
    } else if (name == "--library") {
      options.library = value;
    } else if (name == "--timeout") {
      ok = ParseInt(value, options.timeoutSeconds) && options.timeoutSeconds > 0;
    } else if (name == "--title") {
      options.title = value;
    } else {
      error = "unknown option " + name;
      return false;
    }
    // The one place where a bad value is reported: a new branch need only set ok to get the
    // message with the option's name and text.
    if (!ok) {
      error = "bad value for " + name + ": " + value;
      return false;
    }
  }
  // Waits until the loop is over, since the --pause may follow --paused-screenshot on the command
  // line.
  if (options.pausedScreenshot && LastPauseFrame(options) < 0) {
    error = "--paused-screenshot needs a --pause";
    return false;
  }
  // Filled in after the loop so that a later --video counts: --video 720x576 without --aspect
  // gives an aspect of 720x576.
  if (!options.aspectGiven) options.aspect = options.video;
  if (!options.file.empty() && sourceOptions) {
    error = "--file plays the file's own frames: --video and --fps are the test pattern's";
    return false;
  }
  if (!options.file.empty() && options.timing && options.windows > 1) {
    error = "--timing times a file in one window";
    return false;
  }
  if (!options.file.empty() && (options.renderer != RendererKind::Vmr9 || options.invalidWindow)) {
    error = "--file needs the system's renderer (--renderer vmr9) and the player's window";
    return false;
  }
  if (options.realtime && options.file.empty()) {
    error = "--realtime needs --file (the test pattern has --fps)";
    return false;
  }
  // Compares with the defaults, not with what was typed, so --format rgb32 or --buffers 1 is
  // accepted with any renderer. It must come before minBuffers is filled in below: afterwards
  // minBuffers would be at least 1, and every run with another renderer would be refused.
  const bool scriptedOnly = options.format != VideoFormat::Rgb32 || options.buffers != 1 || options.minBuffers != 0 ||
                           options.mixing || options.refuseRenderTargets;
  if (scriptedOnly && options.renderer != RendererKind::Scripted) {
    error = "--format (but rgb32), --buffers, --min-buffers, --mixing and --refuse-render-targets need --renderer "
            "scripted";
    return false;
  }
  // With --buffers 4 alone the minimum becomes 4. --buffers 2 --min-buffers 3 fails the next test.
  if (options.minBuffers == 0) options.minBuffers = options.buffers;
  if (options.minBuffers > options.buffers) {
    error = "--min-buffers must not exceed --buffers";
    return false;
  }
  if (options.mixing && options.format != VideoFormat::Rgb32) {
    error = "--mixing asks for the display's format: no --format with it";
    return false;
  }
  if (options.refuseRenderTargets && !options.mixing) {
    error = "--refuse-render-targets needs --mixing";
    return false;
  }
  if (options.presenter != PresenterKind::Vexturn && options.renderer != RendererKind::Vmr9) {
    error = "--presenter builtin and null need --renderer vmr9";
    return false;
  }
  if (options.timing && options.renderer != RendererKind::Vmr9) {
    error = "--timing needs --renderer vmr9";
    return false;
  }
  // Timing needs at least one frame after the warm-up: with 10 warm-up frames, --frames 10 is
  // refused and --frames 11 leaves one to time. A file is exempt from this check.
  if (options.timing && options.file.empty() && options.frames <= options.warmup) {
    error = "--timing needs more --frames than --warmup";
    return false;
  }
  if (options.direct && (options.presenter != PresenterKind::Vexturn || options.renderer != RendererKind::Vmr9)) {
    error = "--direct attaches vexturn to the system's renderer (--presenter vexturn, --renderer vmr9)";
    return false;
  }
  if (!CheckActions(options, error)) return false;
  if ((options.windows > 1 || options.cycles > 0) && options.renderer != RendererKind::Vmr9) {
    error = "--windows and --cycles need --renderer vmr9";
    return false;
  }
  if (options.windows > 1 && options.cycles > 0) {
    error = "--windows and --cycles cannot be combined";
    return false;
  }
  // YUV formats of this kind share colour samples between neighbouring pixels, so an odd size such
  // as 641x480 would leave a pixel without its partner. Both dimensions are tested for every YUV
  // layout, including those that share samples only along a row.
  if (IsYuv(FormatInfo(options.format).layout) &&
      ((options.video.width % 2) != 0 || (options.video.height % 2) != 0)) {
    error = "the YUV formats need an even video width and height";
    return false;
  }
  return true;
}

}  // namespace play
