// The player's options, a row each, and the usage text made from them. A row's
// `apply` parses its argument into the Options; the checks between options come
// after all of them (command_line.cpp).
#include "cli/option_table.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "graph/test_pattern.h"
#include "graph/video_formats.h"

namespace play {
namespace {

// Reads a whole decimal number from -1000000 to 1000000 and leaves `value` alone when it refuses.
// The limits apply to every integer option, before any narrower range its row sets.
bool ParseInt(const std::string& text, int& value) {
  // Without this an empty text would pass as 0, since strtol would stop at once on the terminating
  // zero.
  if (text.empty()) return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  // The end test refuses trailing characters, as in "12px". A number too large for long is clamped
  // by strtol to the type's limit, which the range test then refuses too, so the cast to int below
  // cannot lose anything.
  if (end == nullptr || *end != '\0' || parsed < -1000000 || parsed > 1000000) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Non-negative and at most a million: seconds and rates are turned into whole
// milliseconds later, where infinity, NaN or a huge value would not fit.
bool ParseDouble(const std::string& text, double& value) {
  constexpr double kLargest = 1000000.0;
  if (text.empty()) return false;
  char* end = nullptr;
  // Stored before it is checked, so a refused text can change `value` as well. strtod also reads
  // exponents and words: "1e3" passes as 1000, "inf" and "nan" are stopped by isfinite.
  value = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' && std::isfinite(value) && value >= 0.0 && value <= kLargest;
}

// "640x480"
bool ParseSize(const std::string& text, SizeArg& size) {
  // Splits at the first x: "640x480" gives "640" and "480". In "640x480x2" the second part is
  // "480x2", which ParseInt refuses.
  const auto cross = text.find('x');
  if (cross == std::string::npos) return false;
  return ParseInt(text.substr(0, cross), size.width) && ParseInt(text.substr(cross + 1), size.height) &&
         size.width > 0 && size.height > 0;
}

// "LEFT,TOP,RIGHT,BOTTOM": a rectangle of at least one pixel, none of it negative.
bool ParseRect(const std::string& text, RECT& rect) {
  int values[4] = {};
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const auto comma = text.find(',', start);
    // A comma must follow each of the first three numbers and none the fourth. "1,2,3" fails at
    // the third number for want of a comma, "1,2,3,4,5" at the fourth for having one.
    if ((comma == std::string::npos) != (i == 3)) return false;
    if (!ParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), values[i]) ||
        values[i] < 0) {
      return false;
    }
    // After the fourth number `comma` is npos and the sum wraps to 0, which does no harm because
    // the loop ends there.
    start = comma + 1;
  }
  // Filled in before the order is checked, so only a true return makes it usable. "0,0,320,240"
  // passes; "320,0,320,240" has no width and is refused.
  rect = RECT{values[0], values[1], values[2], values[3]};
  return rect.left < rect.right && rect.top < rect.bottom;
}

// "VALUE@FRAME"
bool SplitAt(const std::string& text, std::string& value, int& frame) {
  // Splits at the first @: "800x600@5" gives "800x600" and frame 5. A second @ lands in the frame
  // part, where ParseInt refuses it. The value may be empty, as in "@5", and judging that is left
  // to the caller.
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
  // "2.5@10" waits 2.5 seconds at frame 10. "@10" is refused, since ParseDouble takes no empty
  // text, and so is a pause of more than a minute.
  if (action == HostAction::Pause) return ParseDouble(value, event.seconds) && event.seconds <= 60.0;
  // A value before the @ is an error for the other actions, so "3@10" is not quietly read as
  // "@10".
  return value.empty();
}

// "RRGGBB", six hexadecimal digits: an opaque colour.
bool ParseColour(const std::string& text, D3DCOLOR& colour) {
  // The digits are checked here because strtoul alone would also take a sign, leading spaces or a
  // 0x prefix, as in "+12345".
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  // The top byte is alpha: "FF8000" becomes 0xFFFF8000.
  colour = 0xFF000000u | static_cast<D3DCOLOR>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

// One of a few names, each standing for a value of `field`.
template <class T>
bool Choose(const std::string& value, T& field, std::initializer_list<std::pair<const char*, T>> choices) {
  // Names must match exactly, case included. When none does, `field` keeps its value, so a default
  // survives a refused name.
  for (const auto& [name, choice] : choices) {
    if (value != name) continue;
    field = choice;
    return true;
  }
  return false;
}

// Serves both --fit and the fit key of --layout, so a name added here is accepted by both; their
// usage texts are written separately.
bool ParseFit(const std::string& text, UINT32& fit) {
  return Choose<UINT32>(text, fit,
                        {{"letterbox", VEXTURN_FIT_LETTERBOX}, {"fill", VEXTURN_FIT_FILL}, {"stretch", VEXTURN_FIT_STRETCH}});
}

// Shared in the same way by --margin-mode and the margin key of --layout.
bool ParseMarginMode(const std::string& text, UINT32& mode) {
  return Choose<UINT32>(text, mode, {{"squeeze", VEXTURN_MARGIN_SQUEEZE}, {"fit", VEXTURN_MARGIN_FIT}});
}

// "fit=fill,margin=fit,mirror=1,background=000000": one key or more, each once.
bool ParseLayoutKeys(const std::string& text, LayoutEvent& event) {
  // Takes one key and value per round. In "fit=fill,mirror=1" the comma is at 8, so the first item
  // is "fit=fill" and the next starts at 9; with no comma after that, the loop ends. The event's
  // flags record which keys were given, which sets a key left out apart from one given its default
  // value.
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto equals = item.find('=');
    // Also refuses an empty text and a trailing comma, since both produce an item without an
    // equals sign.
    if (equals == std::string::npos) return false;
    const std::string key = item.substr(0, equals), value = item.substr(equals + 1);
    // Stays false for an unknown key, and for a repeated one, because a flag already set closes
    // its branch.
    bool ok = false;
    if (key == "fit" && !event.fit) {
      // One assignment chain serves two ends: the flag is set only if the value parsed, and `ok`
      // gets the same answer.
      ok = event.fit = ParseFit(value, event.values.fit);
    } else if (key == "margin" && !event.margin) {
      ok = event.margin = ParseMarginMode(value, event.values.margin);
    } else if (key == "mirror" && !event.mirror) {
      ok = event.mirror = Choose<UINT32>(value, event.values.mirror, {{"0", 0u}, {"1", 1u}});
    } else if (key == "background" && !event.background) {
      ok = event.background = ParseColour(value, event.values.background);
    }
    if (!ok) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// "bt709,full": a matrix (auto|bt601|bt709), a comma, a range (auto|limited|full).
bool ParseColourSpace(const std::string& text, ColourSpaceArg& space) {
  // Both parts are required, so "bt709" alone is refused. Anything after a second comma stays in
  // the range part and matches no name there.
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  const bool matrix = Choose<UINT32>(
      text.substr(0, comma), space.matrix,
      {{"auto", VEXTURN_MATRIX_AUTO}, {"bt601", VEXTURN_MATRIX_BT601}, {"bt709", VEXTURN_MATRIX_BT709}});
  return matrix && Choose<UINT32>(text.substr(comma + 1), space.range,
                                  {{"auto", VEXTURN_RANGE_AUTO},
                                   {"limited", VEXTURN_RANGE_LIMITED},
                                   {"full", VEXTURN_RANGE_FULL}});
}

// The kinds of argument that many options share.
template <bool Options::*Field>
bool Flag(const std::string& /*value*/, Options& options) {
  // The field is a template argument, so each flag gets a function of its own with the signature
  // that a row's `apply` needs. It can only switch on; no option switches a flag off again.
  options.*Field = true;
  return true;
}

// Both bounds are inclusive: with 1 and 16, 16 passes and 17 does not. Left at their defaults,
// only ParseInt's own limits hold. The field is written before the bounds are tested, so its value
// counts only after a true return.
template <int Options::*Field, int Least = INT_MIN, int Most = INT_MAX>
bool IntIn(const std::string& value, Options& options) {
  return ParseInt(value, options.*Field) && options.*Field >= Least && options.*Field <= Most;
}

// Takes zero and fractions, as in --hold 0.5, within ParseDouble's limits.
template <double Options::*Field>
bool Double(const std::string& value, Options& options) {
  return ParseDouble(value, options.*Field);
}

template <SizeArg Options::*Field>
bool Size(const std::string& value, Options& options) {
  return ParseSize(value, options.*Field);
}

// Accepts any text, even an empty one; a row that must refuse that needs its own check, as --file
// has.
template <std::string Options::*Field>
bool Text(const std::string& value, Options& options) {
  options.*Field = value;
  return true;
}

// Events are added in the order of the command line, not sorted by frame, and an event that did
// not parse is never added.
template <HostAction Kind>
bool Action(const std::string& value, Options& options) {
  ActionEvent event;
  if (!ParseAction(Kind, value, event)) return false;
  options.actions.push_back(event);
  return true;
}

// In the order of the usage text.
const OptionRow kOptions[] = {
    {"--rotation", "DEG",
     "0, 90, 180, 270 (others draw as 0)      [0]",
     IntIn<&Options::rotation>},
    {"--margin", "PX",
     "bottom margin at LoadVexturn            [0]",
     IntIn<&Options::margin>},
    {"--window", "WxH",
     "client size of the window               [800x600]",
     Size<&Options::window>},
    {"--position", "X,Y",
     "window position on the screen           [0,0]",
     [](const std::string& value, Options& options) {
       // Either coordinate may be negative, as in "-100,50", which ParseSize would not allow.
       const auto comma = value.find(',');
       return comma != std::string::npos && ParseInt(value.substr(0, comma), options.positionX) &&
              ParseInt(value.substr(comma + 1), options.positionY);
     }},
    {"--video", "WxH",
     "video frame size                        [640x480]",
     [](const std::string& value, Options& options) {
       // Records that the option was given at all, since a size equal to the default could not be
       // told from none. FinishOptions uses it to refuse --video and --fps together with --file.
       options.patternGiven = true;
       return ParseSize(value, options.video);
     }},
    {"--frames", "N",
     "frames to deliver; --file: frames to present [30; --file: all]",
     [](const std::string& value, Options& options) {
       // Tells an explicit 30 from the default 30, which matters because the usage text gives a
       // file another default: all its frames.
       options.framesGiven = true;
       return ParseInt(value, options.frames) && options.frames >= 1;
     }},
    {"--fps", "F",
     "frame rate; 0: as fast as taken         [0]",
     [](const std::string& value, Options& options) {
       options.patternGiven = true;
       return ParseDouble(value, options.fps);
     }},
    {"--file", "PATH",
     "play this video file (RenderFile) instead of the test pattern;\n"
     "repeatable: --windows takes the files in turn",
     [](const std::string& value, Options& options) {
       // `file` stays the first of the list however many follow: --file a --file b gives the list
       // a, b and `file` a. The checks in FinishOptions look at `file` alone to learn whether one
       // is played.
       options.files.push_back(value);
       options.file = options.files.front();
       return !value.empty();
     }},
    {"--realtime", nullptr,
     "--file: at the file's own frame rate (else as fast as taken)",
     Flag<&Options::realtime>},
    {"--resize", "WxH@FRAME",
     "resize the client area before FRAME (repeatable)",
     [](const std::string& value, Options& options) {
       // Read into a local event and added only when both parts are good, so the list never holds
       // a half-read one. The other repeatable FRAME options work the same way.
       ResizeEvent event;
       std::string size;
       if (!SplitAt(value, size, event.frame) || !ParseSize(size, event.client)) return false;
       options.resizes.push_back(event);
       return true;
     }},
    {"--margin-request", "PX@FRAME",
     "VexturnResize before FRAME (repeatable)",
     [](const std::string& value, Options& options) {
       // The margin may be any integer that ParseInt takes; no range is set here.
       MarginEvent event;
       std::string margin;
       if (!SplitAt(value, margin, event.frame) || !ParseInt(margin, event.margin)) return false;
       options.marginRequests.push_back(event);
       return true;
     }},
    {"--margin-request-every", "N",
     "VexturnResize before every N-th frame, margins 0..96 in turn",
     IntIn<&Options::marginRequestEvery, 1>},
    {"--stop-run", "@FRAME",
     "stop the graph, then run it again (repeatable)",
     Action<HostAction::StopRun>},
    {"--pause", "SECONDS@FRAME",
     "pause the graph, wait, run it again (repeatable)",
     Action<HostAction::Pause>},
    {"--seek-start", "@FRAME",
     "seek the graph back to its start (repeatable)",
     Action<HostAction::SeekStart>},
    {"--minimize", "@FRAME",
     "minimise the window, restore it 2 frames later (repeatable)",
     Action<HostAction::Minimize>},
    {"--close-window", "@FRAME",
     "destroy the window while the graph runs; the player ends",
     Action<HostAction::CloseWindow>},
    {"--windows", "N",
     "N windows in a grid, each with its graph and presenter [1]",
     IntIn<&Options::windows, 1, 16>},
    {"--cycles", "N",
     "build, play --frames frames, tear down; N times      [off]",
     IntIn<&Options::cycles, 1>},
    {"--rotate", "DEG@FRAME",
     "VexturnRotate before FRAME (repeatable)",
     [](const std::string& value, Options& options) {
       // Like --rotation, this takes any integer and not just quarter turns.
       RotateEvent event;
       std::string rotation;
       if (!SplitAt(value, rotation, event.frame) || !ParseInt(rotation, event.rotation)) return false;
       options.rotations.push_back(event);
       return true;
     }},
    {"--fit", "letterbox|fill|stretch",
     "VexturnSetLayout after LoadVexturn: the whole picture with\n"
     "bands, the area covered (aspect kept, overflow cut), or the\n"
     "area covered exactly (aspect not kept)  [letterbox]",
     [](const std::string& value, Options& options) {
       // All four options for the starting layout set this flag, even when the value equals the
       // default, so that FinishOptions can refuse them for other presenters.
       options.layoutGiven = true;
       return ParseFit(value, options.layout.fit);
     }},
    {"--margin-mode", "squeeze|fit",
     "the margin squeezes the picture (at 90 and 270 only), or the\n"
     "picture is laid out above it, aspect kept [squeeze]",
     [](const std::string& value, Options& options) {
       options.layoutGiven = true;
       return ParseMarginMode(value, options.layout.margin);
     }},
    {"--mirror", nullptr,
     "the picture mirrored left to right on screen",
     [](const std::string& /*value*/, Options& options) {
       options.layoutGiven = true;
       options.layout.mirror = 1;
       return true;
     }},
    {"--background", "RRGGBB",
     "the colour of the bands and the margin strip [FFFFFF]",
     [](const std::string& value, Options& options) {
       options.layoutGiven = true;
       return ParseColour(value, options.layout.background);
     }},
    {"--layout", "K=V[,K=V...]@FRAME",
     "VexturnSetLayout before FRAME, keys fit=letterbox|fill|stretch,\n"
     "margin=squeeze|fit, mirror=0|1, background=RRGGBB; the keys\n"
     "left out stay as they are (repeatable)",
     [](const std::string& value, Options& options) {
       // Leaves layoutGiven alone: the list being non-empty is enough for the presenter check.
       LayoutEvent event;
       std::string keys;
       if (!SplitAt(value, keys, event.frame) || !ParseLayoutKeys(keys, event)) return false;
       options.layouts.push_back(event);
       return true;
     }},
    {"--color-space", "MATRIX,RANGE[@FRAME]",
     "VexturnSetColorSpace after LoadVexturn, or before FRAME\n"
     "(repeatable); MATRIX auto|bt601|bt709, RANGE auto|limited|full\n"
     "[auto,auto]",
     [](const std::string& value, Options& options) {
       // "bt709,full" sets the starting colour space, and a later one replaces it; "bt709,full@20"
       // adds a change before frame 20.
       if (value.find('@') == std::string::npos) {
         options.colourSpaceGiven = true;
         return ParseColourSpace(value, options.colourSpace);
       }
       ColourSpaceEvent event;
       std::string space;
       if (!SplitAt(value, space, event.frame) || !ParseColourSpace(space, event.space)) return false;
       options.colourSpaces.push_back(event);
       return true;
     }},
    {"--capture", "picture|frame@FRAME FILE.bmp",
     "VexturnCapture before FRAME (in the pause of a --pause at that\n"
     "frame), the DIB written to FILE.bmp (repeatable); prints\n"
     "capture frame=F what=W hr=0x... width=W height=H us=U",
     [](const std::string& value, Options& options) {
       // Undoes the join made in ParseOptions: "frame@10", a newline, then the file. Only the part
       // before the newline is split at the @, so the file name may hold an @ or spaces.
       const auto newline = value.find('\n');
       CaptureEvent event;
       std::string what;
       if (newline == std::string::npos || !SplitAt(value.substr(0, newline), what, event.frame) ||
           !Choose<UINT32>(what, event.what, {{"picture", VEXTURN_CAPTURE_PICTURE}, {"frame", VEXTURN_CAPTURE_FRAME}})) {
         return false;
       }
       event.file = value.substr(newline + 1);
       if (event.file.empty()) return false;
       options.captures.push_back(event);
       return true;
     }},
    {"--repaint", nullptr,
     "VexturnRepaint on WM_PAINT and after every resize, turn,\n"
     "layout and colour space",
     Flag<&Options::repaint>},
    {"--request-storm", nullptr,
     "vmr9, vexturn: while the frames are presented, the window's\n"
     "thread calls VexturnResize, VexturnRotate, VexturnSetLayout and\n"
     "VexturnSetColorSpace about once a millisecond with the values\n"
     "asked for so far, timing each; prints for each export\n"
     "request_worst export=NAME calls=N worst_us=U",
     Flag<&Options::requestStorm>},
    {"--paused-screenshot", nullptr,
     "the screenshot while paused at the last --pause, that\n"
     "frame's resizes and layouts made in the pause; not after\n"
     "the last frame",
     Flag<&Options::pausedScreenshot>},
    {"--renderer", "vmr9|scripted|none",
     "vmr9: the system's VMR-9; scripted: the player's stand-in\n"
     "renderer; none: LoadVexturn with a null renderer [vmr9]",
     [](const std::string& value, Options& options) {
       // Checks only the name. Whether renderer and presenter go together is left to
       // FinishOptions, because the two options may come in either order.
       return Choose(value, options.renderer,
                     {{"vmr9", RendererKind::Vmr9}, {"scripted", RendererKind::Scripted}, {"none", RendererKind::None}});
     }},
    {"--presenter", "vexturn|builtin|null",
     "who presents: vexturn.dll, the renderer's own windowless\n"
     "presenter (vmr9), or a null one that draws nothing [vexturn]",
     [](const std::string& value, Options& options) {
       return Choose(value, options.presenter,
                     {{"vexturn", PresenterKind::Vexturn}, {"builtin", PresenterKind::Builtin}, {"null", PresenterKind::Null}});
     }},
    {"--source-rect", "L,T,R,B",
     "builtin: the renderer's own presenter shows this part of the\n"
     "video over the whole client area, stretched [the whole video,\n"
     "letterboxed]",
     [](const std::string& value, Options& options) {
       // The flag takes the parse's own answer, so a refused rectangle is never marked as given.
       options.sourceRectGiven = ParseRect(value, options.sourceRect);
       return options.sourceRectGiven;
     }},
    {"--surface-pool", "default|systemmem",
     "null presenter: plain offscreen surfaces asked for in this\n"
     "pool, every YUV frame read and held against the pattern",
     [](const std::string& value, Options& options) {
       // Held in a local first, so that the option remains unset unless the name matched.
       D3DPOOL pool = D3DPOOL_DEFAULT;
       if (!Choose<D3DPOOL>(value, pool, {{"default", D3DPOOL_DEFAULT}, {"systemmem", D3DPOOL_SYSTEMMEM}})) return false;
       options.surfacePool = pool;
       return true;
     }},
    {"--timing", nullptr,
     "print the frame rate and CPU time per frame (vmr9)",
     Flag<&Options::timing>},
    {"--warmup", "N",
     "frames not timed, before the timed ones  [10]",
     IntIn<&Options::warmup, 1>},
    {"--format", "rgb32|yv12|nv12|uyvy|yuy2|rgb24|rgb565|x8r8g8b8",
     "scripted: frame format; rgb32 asks for textures, the others\n"
     "for offscreen surfaces; yuy2 refuses texture surfaces [rgb32]",
     [](const std::string& value, Options& options) {
       // The names accepted are those ParseVideoFormat knows; the list in the argument text above
       // is only shown to the user and has to be kept in step by hand.
       return ParseVideoFormat(value, options.format);
     }},
    {"--buffers", "N",
     "scripted: surfaces asked for, 1..16, presented in turn,\n"
     "each marked on its top edge when there are more than one [1]",
     IntIn<&Options::buffers, 1, kMostMarkedBuffers>},
    {"--min-buffers", "N",
     "scripted: MinBuffers, 1..N               [as --buffers]",
     IntIn<&Options::minBuffers, 1>},
    {"--mixing", nullptr,
     "scripted: render-target textures in the display format",
     Flag<&Options::mixing>},
    {"--refuse-render-targets", nullptr,
     "scripted, with --mixing: the helper refuses them",
     Flag<&Options::refuseRenderTargets>},
    {"--aspect", "CXxCY",
     "scripted: szAspectRatio passed         [the video size]",
     [](const std::string& value, Options& options) {
       // Once set, this keeps FinishOptions from replacing the aspect with the video size.
       options.aspectGiven = ParseSize(value, options.aspect);
       return options.aspectGiven;
     }},
    {"--invalid-window", nullptr,
     "LoadVexturn with a handle that is not a window",
     Flag<&Options::invalidWindow>},
    {"--direct", nullptr,
     "LoadVexturn with the renderer itself, as a host without the\n"
     "player's counting layer: no frames counted (presented=0)",
     Flag<&Options::direct>},
    {"--screenshot", "FILE.bmp",
     "the client area as shown, after the last frame",
     Text<&Options::screenshot>},
    {"--hold", "SECONDS",
     "keep the window up after the last frame [0]",
     Double<&Options::hold>},
    {"--library", "PATH",
     "the presenter DLL, loaded by name       [vexturn.dll]",
     Text<&Options::library>},
    {"--timeout", "SECONDS",
     "give up on a playback after this long   [60]",
     IntIn<&Options::timeoutSeconds, 1>},
    {"--title", "TEXT",
     "window title",
     Text<&Options::title>},
    {"--verbose", nullptr,
     "log the renderer's and presenter's calls to stderr",
     Flag<&Options::verbose>},
};

// The usage's column where an option's help begins; an option and argument that
// reach it put their help on the next line.
constexpr std::size_t kHelpColumn = 28;

// Built from the same table that FindOption searches, so a new row shows up in the usage without
// further work.
std::string MakeUsage() {
  const std::string indent(kHelpColumn, ' ');
  std::string text = "usage: vexturn-play [options]\n";
  for (const auto& row : kOptions) {
    std::string head = std::string("  ") + row.name;
    if (row.argument != nullptr) head = head + " " + row.argument;
    // The head "  --fps F" has 9 characters and gets 19 spaces. One of 27, such as that of
    // --margin-request, still fits with a single space; from 28 on the help moves to the next
    // line.
    text += head.size() < kHelpColumn ? head + std::string(kHelpColumn - head.size(), ' ') : head + "\n" + indent;
    // The help's further lines each start at the column too.
    for (const char* help = row.help; *help != '\0'; ++help) {
      text += *help;
      if (*help == '\n') text += indent;
    }
    text += '\n';
  }
  // Describes the line main prints at its end, so a change to that format has to be made here as
  // well.
  return text + "last line printed: presented=N failed=N last_hr=0xXXXXXXXX\n";
}

}  // namespace

// Matches whole names only: there are no abbreviations and no "--name=value" form. Null means
// unknown, and a row's pointer stays good for the whole run because the table is static. Were a
// name listed twice, the first row would win.
const OptionRow* FindOption(const std::string& name) {
  for (const auto& row : kOptions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

const char* UsageText() {
  // Made on the first call and kept, so the pointer handed out stays valid for later calls and the
  // caller has nothing to free.
  static const std::string text = MakeUsage();
  return text.c_str();
}

}  // namespace play
