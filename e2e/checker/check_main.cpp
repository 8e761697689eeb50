// vexturn-e2e-check: judges one end-to-end run of vexturn-play.
//
//   vexturn-e2e-check --output PLAYER.out --exit-code N [--bmp SCREEN.bmp] [--reference UPRIGHT.bmp [--scaled]]
//                     [FILE CHECKS] -- PLAYER ARGUMENTS...
//   vexturn-e2e-check --output PLAYER.out --baseline-output BUILTIN.out --exit-code N -- PLAYER ARGUMENTS (--cycles)
//   vexturn-e2e-check --self-test
//
// --d3d9-trace PLAYER.err --drawn-by WAY[,WAY@FRAME...]: every frame in Wine's
// Direct3D 9 call trace was drawn the way named for it, copy, quad, shader or present, and
// every frame answered was presented once (drawing_path.h). --reference STILL.bmp
// --bilinear BOUND: the picture is the still scaled bilinearly to within a mean error
// of BOUND per channel (bilinear_check.h). --window-reference OTHER.bmp
// --window-levels N: the whole window is the other presenter's screenshot of the
// same frame in the same window, every channel within N levels; with --bilinear,
// only where that window is itself the still scaled bilinearly within BOUND, and
// otherwise both figures are printed (window_compare.h).
//
// A case that plays a video file (--file) names what the file holds:
//   --file-video WxH --file-frames K  its frame size and frame count: the model's
//                                     video, and every frame presented unless
//                                     --frames N asks for fewer (then N..K)
//   --surface-format F                the stream arrives in format F: its allocation
//                                     went the way the platform's answers about F
//                                     imply (refused where F cannot be made at all,
//                                     and then made in another format)
//   --expect-error HR[,HR...]         the player refuses the file: one line
//                                     "cannot play PATH: REASON (HR)", a failing
//                                     exit code, no frame, no screenshot
//
// From the player's own arguments it computes what the window must show (see
// geometry_model.h) and compares (picture_checks.h): the bounding box of everything
// that is not the layout's background colour to within 2 pixels, the bands and the
// margin strip that colour, and the picture's orientation (turned, mirrored) from
// the colours at the centres of its four quadrants (skipped where the picture is too
// thin to sample). With --reference it compares pixel for pixel instead: the picture
// must be the reference, turned by the rotation and mirrored as the layout says, on
// whole pixels where the model puts it, and the background around it; with --scaled
// the reference is laid out as the model says at any size and compared in blocks of
// 8 x 8 pixels (which tells fill from stretch where the test pattern cannot). The
// reference is the upright picture at the video's own size (the source image, or the
// renderer's own presenter's screenshot). It also
// reads the player's last line (presented=N failed=N last_hr=0x..., or a host's
// end_hr=0x...) and, for the attach tests, the HRESULT of LoadVexturn; with
// --surface-pool among the player's arguments, the platform's answers about
// surfaces in that pool instead of a picture (platform_answers.h); with
// --request-storm among the player's arguments, each request export's slowest call
// (request_storm.h). The player's output is read once (player_report.h), and main
// hands it to the function of the case's kind.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bilinear_check.h"
#include "bitmap.h"
#include "capture_checks.h"
#include "checker_arguments.h"
#include "colour_checks.h"
#include "colour_conversion.h"
#include "geometry_model.h"
#include "cycles_check.h"
#include "d3d9_trace.h"
#include "drawing_path.h"
#include "host_checks.h"
#include "layout_self_test.h"
#include "pattern_checks.h"
#include "picture_checks.h"
#include "pixel_compare.h"
#include "platform_answers.h"
#include "player_report.h"
#include "request_storm.h"
#include "scripted_report.h"
#include "source_yuv.h"
#include "text.h"
#include "window_compare.h"

namespace {

using e2e::Bitmap;
using e2e::Case;
using e2e::Format;
using e2e::Outcome;
using e2e::Rgb;

int failures = 0;

void Report(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

void Report(const e2e::Findings& findings) {
  for (const auto& finding : findings) {
    if (finding.note) {
      std::printf("--   %s\n", finding.what.c_str());
    } else {
      Report(finding.ok, finding.what);
    }
  }
}

bool IsYuvFormat(const std::string& format) {
  return format == "yv12" || format == "nv12" || format == "uyvy" || format == "yuy2";
}

// The HRESULT at the end of a refusal line: "... (0x80070002)".
unsigned long RefusalResult(const std::string& line) {
  const auto open = line.rfind("(0x");
  return open == std::string::npos ? 0ul : std::strtoul(line.c_str() + open + 1, nullptr, 16);
}

bool ListHas(const std::string& list, unsigned long value) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty() && std::strtoul(item.c_str(), nullptr, 16) == value) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

// The pictures a screenshot is compared with: the source (the upright picture at
// the video's own size) and the other presenter's window.
struct References {
  Bitmap source, window;
};

// One run being judged: the checker's arguments, the case from the player's
// arguments, the player's report, and the pictures to compare with.
struct Run {
  const e2e::CheckerArguments& arguments;
  const Case& c;
  const e2e::PlayerReport& report;
  const References& references;
};

// The player refused the file (--expect-error).
void CheckRefusal(const Run& run) {
  const e2e::PlayerReport& report = run.report;
  const std::string& expected = run.arguments.expectedError;
  const int exitCode = run.arguments.exitCode;
  Report(exitCode != 0, Format("player exit code %d (a failure expected)", exitCode));
  Report(report.refusals.size() == 1,
         Format("one \"cannot play\" line (%zu): %s", report.refusals.size(),
                report.refusals.empty() ? "none" : report.refusals.front().c_str()));
  if (!report.refusals.empty()) {
    const unsigned long hr = RefusalResult(report.refusals.front());
    Report(ListHas(expected, hr), Format("refused with 0x%08lX, expected %s", hr, expected.c_str()));
  }
  Report(report.presented == 0 && report.failed == 0,
         Format("no frame presented (%ld, %ld failed)", report.presented, report.failed));
  std::ifstream screenshot(run.arguments.bmpPath);
  Report(!screenshot, "no screenshot saved");
}

bool IsAttachCase(const Case& c) { return c.renderer == "none" || c.invalidWindow; }

// LoadVexturn: a null renderer is refused first (E_FAIL), then a handle that is not
// a window (E_INVALIDARG).
void CheckAttachAnswers(const Run& run) {
  const e2e::PlayerReport& report = run.report;
  const unsigned long wanted = run.c.renderer == "none" ? 0x80004005ul : 0x80070057ul;
  Report(report.haveLoad && report.loadHr == wanted,
         Format("LoadVexturn answered 0x%08lX, expected 0x%08lX", report.loadHr, wanted));
  Report(run.arguments.exitCode == 0, Format("player exit code %d", run.arguments.exitCode));
  Report(report.presented == 0 && report.failed == 0, Format("no frame presented (%ld)", report.presented));
}

void CheckPresentAnswers(const e2e::PlayerReport& report) {
  Report(report.failed == 0 && report.lastHr == 0,
         Format("PresentImage failures %ld, last answer 0x%08lX", report.failed, report.lastHr));
}

void CheckLoadSucceeded(const e2e::PlayerReport& report) {
  Report(report.haveLoad && report.loadHr == 0, Format("LoadVexturn answered 0x%08lX", report.loadHr));
}

// The playlist, once with vexturn and once with the renderer's own presenter.
void CheckPlaylist(const Run& run) {
  Report(run.arguments.exitCode == 0, Format("player exit code %d", run.arguments.exitCode));
  CheckPresentAnswers(run.report);
  const bool dxvk = run.arguments.d3d9 == "dxvk";
  if (dxvk) {
    std::printf("--   allowed (DXVK): memory grows with every device whoever presents; the slope's tolerance is %.0f KB "
                "a cycle (on wined3d %.0f)\n",
                e2e::kDxvkCycleSlopeToleranceKb, e2e::kCycleSlopeToleranceKb);
  }
  e2e::PlayerReport baseline;
  e2e::ReadPlayerReport(run.arguments.baselinePath, baseline);
  Report(e2e::CheckCycles(run.c.cycles, run.report.cycles, baseline.cycles, !run.c.direct,
                          dxvk ? e2e::kDxvkCycleSlopeToleranceKb : e2e::kCycleSlopeToleranceKb));
}

// The host destroyed its window while the graph ran.
void CheckClosedWindowCase(const Run& run) {
  const e2e::PlayerReport& report = run.report;
  CheckLoadSucceeded(report);
  Report(e2e::CheckClosedWindow(run.c, report.closed, report.presented, report.failed, report.lastHr,
                                run.arguments.exitCode));
}

// The null presenter asked for its surfaces in `pool` (--surface-pool): what the
// platform answers a presenter that reads every frame with the CPU. It draws
// nothing, so there is no picture to judge.
void CheckSurfacePoolCase(const Run& run, const std::string& pool) {
  Report(run.arguments.exitCode == 0, Format("player exit code %d", run.arguments.exitCode));
  CheckLoadSucceeded(run.report);
  CheckPresentAnswers(run.report);
  Report(run.report.presented == run.c.frames,
         Format("PresentImage answered with success %ld times, expected %d", run.report.presented, run.c.frames));
  std::ifstream output(run.arguments.outputPath);
  Report(e2e::CheckPoolAnswers(e2e::ReadPoolAnswers(output), pool, run.c.renderer != "scripted", run.report.presented));
}

// The scripted renderer's requests and the way the platform's answers imply for its
// frames (for the system's renderer: none, and drawn from textures).
struct ScriptedPlan {
  bool scripted = false;
  e2e::ScriptedReport requests;
  e2e::ScriptedPath path = e2e::ScriptedPath::Texture;
};

ScriptedPlan PlanScripted(const Run& run) {
  ScriptedPlan plan;
  plan.scripted = run.c.renderer == "scripted";
  if (!plan.scripted) return plan;
  plan.requests = e2e::ScriptedReportOf(run.report.allocations);
  const e2e::PlatformAnswers& platform = plan.requests.platform;
  Report(platform.seen, "the platform's answers about the format: " + platform.format + " on " + platform.display +
                            Format(" (texture %d, offscreen %d, conversion %d)", platform.texture, platform.offscreen,
                                   platform.conversion));
  plan.path = e2e::ExpectedPath(run.c, platform);
  std::printf("--   expected: %s\n", e2e::PathText(plan.path));
  return plan;
}

// The scripted renderer's frames cannot be shown: the library's documented failure.
void CheckUnshownFrames(const Run& run, const ScriptedPlan& plan) {
  const e2e::PlayerReport& report = run.report;
  CheckLoadSucceeded(report);
  Report(e2e::CheckSurfaceRequests(run.c, plan.requests, plan.path, 1));
  Report(e2e::CheckFailureOutcome(plan.path, run.arguments.exitCode, report.presented, report.failed, report.lastHr,
                                  run.c.frames));
}

void PrintModel(const Outcome& expected) {
  std::printf("--   model: client %dx%d, back buffer %dx%d, margin %d, aspect (%d,%d), aspect factor %.5f, "
              "%d re-creation(s), %d PresentImage call(s)\n",
              expected.client.width, expected.client.height, expected.backBuffer.width, expected.backBuffer.height,
              expected.sceneMargin, expected.compensatedCx, expected.compensatedCy,
              static_cast<double>(expected.videoAspect), expected.recreations, expected.presentCalls);
  std::printf("--   layout: %s, %s, %s, background (%d,%d,%d); picture at x %.2f..%.2f, y %.2f..%.2f, area to y %.2f\n",
              e2e::FitText(expected.layout.fit), e2e::MarginModeText(expected.layout.margin),
              expected.layout.mirror ? "mirrored" : "not mirrored", expected.layout.background.r,
              expected.layout.background.g, expected.layout.background.b, expected.left, expected.right, expected.top,
              expected.bottom, expected.areaBottom);
}

// Every resize and turn is followed by a repaint (the window's own WM_PAINT repaints
// come on top). One made while frames come may find nothing to draw or fail, the
// renderer writing the next frame into the same surface, and that frame draws the
// window; the player itself fails when a repaint in a pause draws nothing.
void CheckRepaints(const e2e::PlayerReport& report) {
  Report(report.haveRepaints && report.repaintsDrawn + report.repaintsEmpty + report.repaintsFailed >= 1,
         Format("VexturnRepaint drew %d time(s), nothing to draw %d, failed %d", report.repaintsDrawn,
                report.repaintsEmpty, report.repaintsFailed));
}

// How many frames one window must have presented. Every frame is shown when nothing
// throttles; with a clock the renderer may drop late ones. A file plays on until the
// player has counted N frames and stops the graph: the frames already on their way
// are presented too, up to the whole file (and the frames before a stop or a seek,
// after which it may start again).
struct FrameCount {
  long least = 0, most = 0;
  std::string wanted;  // as the verdict says it, for every window together
};

FrameCount ExpectedFrameCount(const Run& run, const Outcome& expected) {
  const Case& c = run.c;
  const int fileFrames = run.arguments.fileFrames;
  if (run.arguments.fileVideo.empty()) {
    if (c.fps > 0.0) return {1, expected.presentCalls, Format("1 to %d", c.windows * expected.presentCalls)};
    return {expected.presentCalls, expected.presentCalls, Format("%d", c.windows * expected.presentCalls)};
  }
  const bool fewer = c.frames < fileFrames;
  const int least = fewer ? c.frames : fileFrames, most = fileFrames + c.replayedFrames;
  if (!fewer && most <= fileFrames) return {least, most, Format("%d (the whole file)", c.windows * fileFrames)};
  return {least, most,
          Format("%d to %d (the whole file%s)", c.windows * least, c.windows * most,
                 most > fileFrames ? " and the frames before a restart" : "")};
}

bool CountFits(const FrameCount& count, long presented, int windows) {
  return presented >= windows * count.least && presented <= windows * count.most;
}

// The PresentImage answers and counts, the system's renderer's allocations and, with
// several windows, each window's own line.
void CheckPresentedFrames(const Run& run, const Outcome& expected) {
  const e2e::PlayerReport& report = run.report;
  const Case& c = run.c;
  if (report.hostOnly) {
    Report(report.lastHr == 0, Format("the host's outcome 0x%08lX", report.lastHr));
    std::printf("--   PresentImage answers: not seen by this host; the picture shows what was presented\n");
    return;
  }
  CheckPresentAnswers(report);
  const FrameCount count = ExpectedFrameCount(run, expected);
  Report(CountFits(count, report.presented, c.windows),
         Format("PresentImage answered with success %ld times, expected %s", report.presented, count.wanted.c_str()));
  // On the system's renderer, every allocation as the platform's answers imply.
  if (c.renderer == "vmr9" && c.windows == 1 && !c.direct) {
    Report(e2e::CheckRendererAllocations(report.allocations, run.arguments.surfaceFormat));
  }
  // Several windows: each has its own line, and its own screenshot with the same picture.
  if (c.windows > 1) {
    const auto& lines = report.windows;
    Report(static_cast<int>(lines.size()) == c.windows, Format("%zu window lines, expected %d", lines.size(), c.windows));
    for (const auto& line : lines) {
      Report(line.status == 0 && line.failed == 0 && line.lastHr == 0 && CountFits(count, line.presented, 1),
             Format("window %d: exit status %d, %ld presented, %ld failed, last answer 0x%08lX", line.number,
                    line.status, line.presented, line.failed, line.lastHr));
    }
  }
}

// Each window's screenshot against the model, or pixel for pixel against the
// reference. False when the last one could not be read; `bitmap` holds it.
bool CheckScreenshots(const Run& run, const Outcome& expected, Bitmap& bitmap) {
  const Bitmap& reference = run.references.source;
  const e2e::CheckerArguments& arguments = run.arguments;
  const Case& c = run.c;
  bool loaded = false;
  for (int window = 1; window <= c.windows; ++window) {
    const std::string shot = c.windows > 1 ? e2e::NumberedPath(arguments.bmpPath, window) : arguments.bmpPath;
    std::string error;
    loaded = bitmap.Load(shot, error);
    Report(loaded, loaded ? "screenshot read from " + shot : error);
    if (!loaded) continue;
    const bool stretched = expected.client.width != expected.backBuffer.width ||
                           expected.client.height != expected.backBuffer.height;
    if (arguments.d3d9 == "dxvk" && stretched) Report({e2e::AllowStretchedEdges(bitmap)});
    if (arguments.referencePath.empty() && !arguments.referenceConverted) {
      Report(e2e::CheckPicture(expected, bitmap));
    } else if (arguments.bilinearBound >= 0) {
      Report(e2e::CheckBilinearPixels(expected, bitmap, reference, arguments.bilinearBound));
    } else {
      Report(arguments.scaled ? e2e::CheckScaledPixels(expected, bitmap, reference)
                              : e2e::CheckPixels(expected, bitmap, reference,
                                                 arguments.referenceConverted ? e2e::kColourBound : -1));
    }
    // A scaled picture is held to the other presenter's window only where that
    // presenter scales bilinearly on this Direct3D 9: learned from its window.
    if (!arguments.windowReferencePath.empty()) {
      Report(arguments.bilinearBound >= 0
                 ? e2e::CheckSameScaledWindow(expected, bitmap, run.references.window, reference,
                                              arguments.bilinearBound, arguments.windowLevels)
                 : e2e::CheckSameWindow(bitmap, run.references.window, arguments.windowLevels));
    }
  }
  return loaded;
}

// The buffer whose marker the last frame drawn shows, or -1 with a single buffer.
int LastBuffer(const Case& c, const Outcome& expected) {
  return c.buffers > 1 ? expected.lastDrawnCall % c.buffers : -1;
}

// A YUV picture's colours where it is flat, whatever the Direct3D 9: against the
// checker's own conversion of the source's samples (the scripted renderer's pattern,
// or ffmpeg's raw decode of the file: --source-yuv) with the colour space the library
// must choose (the host's, else by the video's size), and against ffmpeg's own RGB
// decode of the file where the case names one (--source-rgb).
// The checker's own conversion of a YUV video's samples, upright at its size (empty
// for an RGB one); `what` says what it is.
Bitmap ExpectedConversion(const Run& run, const Outcome& expected, std::string& what) {
  const Case& c = run.c;
  const e2e::CheckerArguments& arguments = run.arguments;
  const e2e::ColourSpace space = e2e::ResolveColourSpace(c.colourSpace, c.video.width, c.video.height);
  e2e::YuvPicture source;
  std::string from;
  if (c.renderer == "scripted") {
    if (!IsYuvFormat(c.format)) return Bitmap();
    source = e2e::ScriptedPatternYuv(c, LastBuffer(c, expected));
    from = "the scripted renderer's samples";
  } else if (!arguments.sourceYuvPath.empty()) {
    std::string error;
    if (!source.LoadRaw420(arguments.sourceYuvPath, c.video.width, c.video.height, error)) {
      Report(false, "the source's samples: " + error);
      return Bitmap();
    }
    from = "ffmpeg's raw decode of the file";
  }
  if (source.Empty()) return Bitmap();
  what = "the checker's own " + e2e::ColourSpaceText(space) + " conversion of " + from;
  return e2e::ConvertedPicture(source, space);
}

void CheckYuvColours(const Run& run, const Outcome& expected, const Bitmap& bitmap) {
  const e2e::CheckerArguments& arguments = run.arguments;
  std::string what;
  const Bitmap converted = ExpectedConversion(run, expected, what);
  if (converted.Width() > 0) Report(e2e::CheckFlatColours(expected, bitmap, converted, e2e::kColourBound, what));
  if (arguments.sourceRgbPath.empty()) return;
  Bitmap decoded;
  std::string error;
  if (!decoded.Load(arguments.sourceRgbPath, error)) {
    Report(false, "ffmpeg's RGB decode: " + error);
    return;
  }
  Report(e2e::CheckFlatColours(expected, bitmap, decoded, e2e::kColourBound,
                               "ffmpeg's own RGB decode " + arguments.sourceRgbPath));
}

// The scripted renderer's requests for every device, the marker of the buffer drawn
// last and its colours: in an RGB format its quadrants exact and, at the video's own
// size, the whole picture pixel for pixel; in a YUV format the checker's conversion of
// the samples it writes (CheckYuvColours).
void CheckScriptedPicture(const Run& run, const ScriptedPlan& plan, const Outcome& expected, bool loaded,
                          const Bitmap& bitmap) {
  const Case& c = run.c;
  Report(e2e::CheckSurfaceRequests(c, plan.requests, plan.path, 1 + expected.recreations));
  if (!loaded) return;
  const int lastBuffer = LastBuffer(c, expected);
  if (lastBuffer >= 0) Report(e2e::CheckBufferMarker(c, expected, bitmap, lastBuffer));
  if (IsYuvFormat(c.format)) return;
  Report(e2e::CheckQuadrantColours(expected, bitmap, 0));
  int left = 0, top = 0, right = 0, bottom = 0;
  const bool turned = c.rotation == 90 || c.rotation == 270;
  const bool ownSize = e2e::WholePixels(expected, left, top, right, bottom) &&
                       right - left == (turned ? c.video.height : c.video.width) &&
                       bottom - top == (turned ? c.video.width : c.video.height);
  if (ownSize) Report(e2e::CheckPixels(expected, bitmap, e2e::PatternPicture(c, lastBuffer)));
}

// The frames shown: the picture against the model of the case. False with `error`
// for a case the model cannot play.
// Every frame in Wine's Direct3D 9 call trace drawn the way named for it
// (--drawn-by), against the model's frames.
void CheckDrawnBy(const Run& run, const Outcome& expected) {
  const e2e::CheckerArguments& arguments = run.arguments;
  if (arguments.drawnBy.empty()) return;
  std::vector<e2e::DrawnBy> ways;
  e2e::ParseDrawnBy(arguments.drawnBy, ways);
  std::ifstream in(arguments.tracePath);
  std::vector<e2e::TracedFrame> frames;
  std::string error;
  if (!in || !e2e::ReadD3d9Trace(in, frames, error)) {
    Report(false, (in ? error : "the Direct3D 9 call trace cannot be read") + ": " + arguments.tracePath);
    return;
  }
  Report(e2e::CheckDrawingPath(frames, ways, expected, run.c.video, run.report.presented + run.report.repaintsDrawn));
}

// The player's captures (--capture), against what the checker knows of the same
// moment: the screenshot, the RGB32 still, the scripted renderer's buffers, the
// expected conversion of a YUV video (capture_checks.h).
void CheckCaptureFiles(const Run& run, const Outcome& expected, const Bitmap* screenshot) {
  const e2e::CheckerArguments& arguments = run.arguments;
  const auto slash = arguments.bmpPath.find_last_of('/');
  e2e::CaptureInputs inputs{run.c,     expected, run.report,
                            slash == std::string::npos ? std::string(".") : arguments.bmpPath.substr(0, slash),
                            arguments.referencePath.empty(), screenshot, nullptr, nullptr,
                            "",         e2e::kCaptureFrameBound};
  // A still is the video's picture only for an RGB32 file compared pixel for pixel.
  const bool stillIsTheVideo = !arguments.referencePath.empty() && !arguments.scaled &&
                               arguments.bilinearBound < 0 && arguments.sourceYuvPath.empty() &&
                               run.references.source.Width() == run.c.video.width &&
                               run.references.source.Height() == run.c.video.height &&
                               arguments.referencePath.find("-h264") == std::string::npos;
  if (stillIsTheVideo) inputs.still = &run.references.source;
  const Bitmap converted = ExpectedConversion(run, expected, inputs.coloursWhat);
  if (converted.Width() > 0) inputs.colours = &converted;
  if (arguments.bilinearBound >= 0) inputs.frameBound = arguments.bilinearBound;
  Report(e2e::CheckCaptures(inputs));
}

bool CheckPictureCase(const Run& run, const ScriptedPlan& plan, std::string& error) {
  const Case& c = run.c;
  Outcome expected;
  if (!e2e::Simulate(c, expected, error)) return false;
  PrintModel(expected);
  CheckDrawnBy(run, expected);
  Report(run.arguments.exitCode == 0, Format("player exit code %d", run.arguments.exitCode));
  CheckLoadSucceeded(run.report);
  if (c.repaint) CheckRepaints(run.report);
  if (c.requestStorm) Report(e2e::CheckRequestStorm(run.report.requestWorst));
  CheckPresentedFrames(run, expected);
  Bitmap bitmap;
  const bool loaded = CheckScreenshots(run, expected, bitmap);
  if (plan.scripted) CheckScriptedPicture(run, plan, expected, loaded, bitmap);
  if (loaded && c.windows == 1) CheckYuvColours(run, expected, bitmap);
  if (!c.captures.empty()) CheckCaptureFiles(run, expected, loaded ? &bitmap : nullptr);
  return true;
}

// The case from the player's arguments; a file's frames stand for the pattern: its
// size is the video's, its frame count the frames shown (or fewer, asked for with
// --frames).
bool ReadCase(const e2e::CheckerArguments& arguments, Case& c, std::string& error) {
  if (!e2e::ParseCase(arguments.playerArguments, c, error)) return false;
  if (arguments.fileVideo.empty()) return true;
  if (arguments.fileFrames < 1 || !e2e::ParseCase({"--video", arguments.fileVideo}, c, error)) {
    error = "--file-video WxH needs --file-frames K (" + error + ")";
    return false;
  }
  c.frames = c.framesGiven ? std::min(c.frames, arguments.fileFrames) : arguments.fileFrames;
  return true;
}

// --drawn-by names its ways well and comes with its trace.
bool DrawnByWellFormed(const e2e::CheckerArguments& arguments) {
  std::vector<e2e::DrawnBy> ways;
  return arguments.drawnBy.empty() || (!arguments.tracePath.empty() && e2e::ParseDrawnBy(arguments.drawnBy, ways));
}

int SelfTest() {
  const int pixelFailures = e2e::PixelSelfTest();
  std::printf("self-test of the pixel comparison: %d failure(s)\n", pixelFailures);
  const int layoutFailures = e2e::LayoutSelfTest();
  std::printf("self-test of the layouts' synthetic screenshots: %d failure(s)\n", layoutFailures);
  const int platformFailures = e2e::PlatformAnswersSelfTest();
  std::printf("self-test of the platform's answers and probes: %d failure(s)\n", platformFailures);
  const int traceFailures = e2e::D3d9TraceSelfTest() + e2e::DrawingPathSelfTest();
  std::printf("self-test of the Direct3D 9 trace and the drawing paths: %d failure(s)\n", traceFailures);
  const int colourFailures =
      e2e::ColourConversionSelfTest() + e2e::ColourChecksSelfTest() + e2e::SourceYuvSelfTest();
  std::printf("self-test of the colour conversion and the colour checks: %d failure(s)\n", colourFailures);
  const int all = colourFailures + e2e::SelfTest() + e2e::ScriptedReportSelfTest() + pixelFailures + e2e::CyclesSelfTest() +
                  layoutFailures + platformFailures + e2e::RequestStormSelfTest() + traceFailures +
                  e2e::WindowCompareSelfTest() + e2e::CaptureChecksSelfTest();
  std::printf("self-test of the checker, every part: %d failure(s)\n", all);
  return all == 0 ? 0 : 1;
}

// The last line, and the exit code.
int Verdict() {
  std::printf("%s\n", failures == 0 ? "PASSED" : "FAILED");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  e2e::CheckerArguments arguments;
  std::string error;
  if (!e2e::ParseArguments(argc, argv, arguments, error)) {
    std::fprintf(stderr, "vexturn-e2e-check: %s\n", error.c_str());
    return 2;
  }
  if (arguments.selfTest) return SelfTest();
  Case c;
  if (!ReadCase(arguments, c, error)) {
    std::fprintf(stderr, "vexturn-e2e-check: %s\n", error.c_str());
    return 2;
  }
  References references;
  if (arguments.referenceConverted) {
    e2e::YuvPicture source;
    if (!source.LoadRaw420(arguments.sourceYuvPath, c.video.width, c.video.height, error)) {
      std::fprintf(stderr, "vexturn-e2e-check: --reference-converted: %s\n", error.c_str());
      return 2;
    }
    const e2e::ColourSpace space = e2e::ResolveColourSpace(c.colourSpace, c.video.width, c.video.height);
    references.source = e2e::InterpolatedPicture(source, space);
    std::printf("--   reference %dx%d: the checker's own %s conversion of %s, chroma interpolated\n",
                references.source.Width(), references.source.Height(), e2e::ColourSpaceText(space).c_str(),
                arguments.sourceYuvPath.c_str());
  } else if (!arguments.referencePath.empty()) {
    if (!references.source.Load(arguments.referencePath, error)) {
      std::fprintf(stderr, "vexturn-e2e-check: reference: %s\n", error.c_str());
      return 2;
    }
    std::printf("--   reference %dx%d from %s\n", references.source.Width(), references.source.Height(),
                arguments.referencePath.c_str());
  }
  if (!arguments.windowReferencePath.empty()) {
    if (!references.window.Load(arguments.windowReferencePath, error)) {
      std::fprintf(stderr, "vexturn-e2e-check: window reference: %s\n", error.c_str());
      return 2;
    }
    std::printf("--   the renderer's own presenter's window %dx%d from %s\n", references.window.Width(),
                references.window.Height(), arguments.windowReferencePath.c_str());
  }
  e2e::PlayerReport report;
  Report(e2e::ReadPlayerReport(arguments.outputPath, report), "player output read from " + arguments.outputPath);
  Report(report.haveSummary, "last line: presented=N failed=N last_hr=0x... (or a host's end_hr=0x...)");
  const bool showsFrames = arguments.expectedError.empty() && !IsAttachCase(c) && c.cycles == 0 && c.closeWindowAt < 0;
  if (!DrawnByWellFormed(arguments) || (!arguments.drawnBy.empty() && !showsFrames)) {
    std::fprintf(stderr, "vexturn-e2e-check: --drawn-by WAY[,WAY@FRAME...] (copy, quad, shader or present) needs --d3d9-trace "
                         "FILE and a case that shows frames\n");
    return 2;
  }

  const Run run{arguments, c, report, references};
  if (!arguments.expectedError.empty()) {
    CheckRefusal(run);
  } else if (IsAttachCase(c)) {
    CheckAttachAnswers(run);
  } else if (c.cycles > 0) {
    CheckPlaylist(run);
  } else if (c.closeWindowAt >= 0) {
    CheckClosedWindowCase(run);
  } else if (const std::string pool = e2e::SurfacePoolAsked(arguments.playerArguments); !pool.empty()) {
    CheckSurfacePoolCase(run, pool);
  } else {
    // The scripted renderer's case decides from the platform's answers whether its
    // frames can be shown at all.
    const ScriptedPlan plan = PlanScripted(run);
    if (!e2e::PathShowsFrames(plan.path)) {
      CheckUnshownFrames(run, plan);
    } else if (!CheckPictureCase(run, plan, error)) {
      std::fprintf(stderr, "vexturn-e2e-check: %s\n", error.c_str());
      return 2;
    }
  }
  return Verdict();
}
