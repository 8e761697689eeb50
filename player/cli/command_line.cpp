// Parsing the player's command line: each option by its row of the table, then
// the checks between options and the defaults that follow from others.
#include "cli/command_line.h"

#include <cstring>

#include "cli/option_table.h"
#include "graph/test_pattern.h"
#include "graph/video_formats.h"

namespace play {
namespace {

// The frame after which nothing of the action is left to do.
int LastFrameOf(const ActionEvent& event) {
  // A minimised window comes back only kMinimizedFrames later, so the room an action needs is
  // counted from that frame and not from the one it was asked for.
  return event.action == HostAction::Minimize ? event.frame + kMinimizedFrames : event.frame;
}

// Runs from FinishOptions, when --renderer and --frames have their final values. It writes `error`
// only when it returns false.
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
    // Ending exactly on the limit passes: last frame plus kFramesAfterAction may equal --frames.
    // For a minimise the sum starts at the restoring frame, while the message names the frame the
    // user typed.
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

// Once all options are read: the checks between them and the defaults that follow
// from others.
bool FinishOptions(Options& options, std::string& error) {
  // SplitAt refuses negative frames, so a negative answer here can only mean that no pause was
  // given.
  if (options.pausedScreenshot && LastPauseFrame(options) < 0) {
    error = "--paused-screenshot needs a --pause";
    return false;
  }
  // Done after the whole line is read, so that --video counts wherever it stands: with --video
  // 1280x720 and no --aspect, the aspect becomes 1280x720.
  if (!options.aspectGiven) options.aspect = options.video;
  if (!options.file.empty() && options.patternGiven) {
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
  // Compares with the defaults, so an explicit --format rgb32 or --buffers 1 passes with any
  // renderer. It has to come before minBuffers gets its default below; after that minBuffers is no
  // longer 0 and every playback would look scripted.
  const bool scriptedOnly = options.format != VideoFormat::Rgb32 || options.buffers != 1 || options.minBuffers != 0 ||
                           options.mixing || options.refuseRenderTargets;
  if (scriptedOnly && options.renderer != RendererKind::Scripted) {
    error = "--format (but rgb32), --buffers, --min-buffers, --mixing and --refuse-render-targets need --renderer "
            "scripted";
    return false;
  }
  // Zero means not given, since the option's row takes nothing below 1. With --buffers 4 alone
  // both become 4; with --min-buffers 6 as well, the next check refuses the pair.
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
  // The null presenter is refused only without a renderer; vexturn passes here with any renderer.
  if ((options.presenter == PresenterKind::Builtin && options.renderer != RendererKind::Vmr9) ||
      (options.presenter == PresenterKind::Null && options.renderer == RendererKind::None)) {
    error = "--presenter builtin needs --renderer vmr9, --presenter null vmr9 or scripted";
    return false;
  }
  if (options.surfacePool && (options.presenter != PresenterKind::Null || options.windows > 1 || options.cycles > 0)) {
    error = "--surface-pool is the null presenter's, in one window (--presenter null, no --windows or --cycles)";
    return false;
  }
  // Both are tested because the options for the starting layout set layoutGiven, while --layout
  // only adds to the list of timed changes.
  if ((options.layoutGiven || !options.layouts.empty()) && options.presenter != PresenterKind::Vexturn) {
    error = "--fit, --margin-mode, --mirror, --background and --layout are vexturn's (--presenter vexturn)";
    return false;
  }
  // The same split as for layouts: the flag stands for a --color-space without a frame, the list
  // for those with one.
  if ((options.colourSpaceGiven || !options.colourSpaces.empty()) && options.presenter != PresenterKind::Vexturn) {
    error = "--color-space is vexturn's (--presenter vexturn)";
    return false;
  }
  if (!options.captures.empty() && options.presenter != PresenterKind::Vexturn) {
    error = "--capture is vexturn's (--presenter vexturn)";
    return false;
  }
  if (options.sourceRectGiven && options.presenter != PresenterKind::Builtin) {
    error = "--source-rect is the renderer's own presenter's (--presenter builtin)";
    return false;
  }
  if (options.timing && options.renderer != RendererKind::Vmr9) {
    error = "--timing needs --renderer vmr9";
    return false;
  }
  // At least one frame must remain to be timed: with a warm-up of 10, --frames 10 is refused and
  // 11 leaves one. A file is exempt from this check.
  if (options.timing && options.file.empty() && options.frames <= options.warmup) {
    error = "--timing needs more --frames than --warmup";
    return false;
  }
  if (options.direct && (options.presenter != PresenterKind::Vexturn || options.renderer != RendererKind::Vmr9)) {
    error = "--direct attaches vexturn to the system's renderer (--presenter vexturn, --renderer vmr9)";
    return false;
  }
  if (!CheckActions(options, error)) return false;
  if (options.requestStorm && (options.renderer != RendererKind::Vmr9 || options.presenter != PresenterKind::Vexturn ||
                               !options.file.empty() || options.invalidWindow || options.windows > 1 ||
                               options.cycles > 0)) {
    error = "--request-storm needs the test pattern on the system's renderer with vexturn, in one window (--renderer "
            "vmr9, --presenter vexturn, no --file, --invalid-window, --windows or --cycles)";
    return false;
  }
  // ParseInt lets any angle through and the usage text says others draw as 0, so 360 or -90 are
  // fine until --request-storm is asked for.
  const bool quarterTurn = options.rotation == 0 || options.rotation == 90 || options.rotation == 180 ||
                           options.rotation == 270;
  if (options.requestStorm && !quarterTurn) {
    error = "--request-storm sends the rotation again: 0, 90, 180 or 270";
    return false;
  }
  if ((options.windows > 1 || options.cycles > 0) && options.renderer != RendererKind::Vmr9) {
    error = "--windows and --cycles need --renderer vmr9";
    return false;
  }
  // main looks at --cycles first and at --windows only without it, so given both it would leave
  // --windows unused.
  if (options.windows > 1 && options.cycles > 0) {
    error = "--windows and --cycles cannot be combined";
    return false;
  }
  // Chroma is shared between neighbouring pixels: one sample for a 2x2 block in NV12, one for a
  // pair across in YUY2. Both sizes must be even for every YUV format here, so 641x480 is refused.
  if (IsYuv(FormatInfo(options.format).layout) &&
      ((options.video.width % 2) != 0 || (options.video.height % 2) != 0)) {
    error = "the YUV formats need an even video width and height";
    return false;
  }
  return true;
}

}  // namespace

// Rows write straight into `options`, so after a false return it may be partly filled. A plain
// option given twice keeps its last value, while the repeatable ones add to a list.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error) {
  help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Returns at once: later arguments are not read and FinishOptions does not run, so help is
    // given even for options that do not go together. A bad option before it is still reported
    // first.
    if (name == "--help" || name == "-h") {
      help = true;
      return true;
    }
    const OptionRow* const row = FindOption(name);
    // An unknown name is read as one with a value, so that its value is not taken
    // for the next option. An argument shown as two words ("WHAT@FRAME FILE.bmp")
    // takes two values, handed on with a newline between them.
    std::string value;
    // A null argument marks a flag, which takes no value and leaves the next word to be read as an
    // option.
    if (row == nullptr || row->argument != nullptr) {
      // The space in the row's argument text decides this, so putting a space into another row's
      // text would change how its values are read, not just its help.
      const bool twoValues = row != nullptr && std::strchr(row->argument, ' ') != nullptr;
      // Checked before `i` moves on: with argc 3 and --capture at 1, 1 + 2 reaches argc, and the
      // second word is missing.
      if (i + (twoValues ? 2 : 1) >= argc) {
        error = "missing value for " + name;
        return false;
      }
      value = argv[++i];
      if (twoValues) value += '\n' + std::string(argv[++i]);
    }
    if (row == nullptr) {
      error = "unknown option " + name;
      return false;
    }
    if (!row->apply(value, options)) {
      error = "bad value for " + name + ": " + value;
      return false;
    }
  }
  return FinishOptions(options, error);
}

}  // namespace play
