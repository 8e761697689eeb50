// vexturn-e2e-check: judges one end-to-end run of vexturn-play.
//
//   vexturn-e2e-check --output PLAYER.out --exit-code N [--bmp SCREEN.bmp] [--reference UPRIGHT.bmp [--scaled]]
//                     [FILE CHECKS] -- PLAYER ARGUMENTS...
//   vexturn-e2e-check --output PLAYER.out --baseline-output BUILTIN.out --exit-code N -- PLAYER ARGUMENTS (--cycles)
//   vexturn-e2e-check --self-test
//
// --d3d9-trace PLAYER.err --drawn-by copy|quad: every frame in Wine's Direct3D 9 call
// trace was drawn that way (drawing_path.h). --reference STILL.bmp --bilinear BOUND:
// the picture is the still scaled bilinearly to within a mean error of BOUND per
// channel (bilinear_check.h).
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
// end_hr=0x...) and, for the attach tests, the HRESULT of LoadVexturn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bilinear_check.h"
#include "bitmap.h"
#include "checker_arguments.h"
#include "geometry_model.h"
#include "cycles_check.h"
#include "drawing_path.h"
#include "host_checks.h"
#include "layout_self_test.h"
#include "pattern_checks.h"
#include "picture_checks.h"
#include "pixel_compare.h"
#include "platform_answers.h"
#include "player_report.h"
#include "scripted_report.h"
#include "text.h"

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

// The YUV formats pass through the platform's conversion: studio-range colours may
// come out up to 16 levels from the pure ones (plus rounding); RGB is exact.
int ColourTolerance(const Case& c) {
  const bool yuv = c.format == "yv12" || c.format == "nv12" || c.format == "uyvy" || c.format == "yuy2";
  return yuv ? 24 : 0;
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

void CheckRefusal(const e2e::PlayerReport& output, int exitCode, const std::string& expected, const std::string& bmpPath) {
  Report(exitCode != 0, Format("player exit code %d (a failure expected)", exitCode));
  Report(output.refusals.size() == 1,
         Format("one \"cannot play\" line (%zu): %s", output.refusals.size(),
                output.refusals.empty() ? "none" : output.refusals.front().c_str()));
  if (!output.refusals.empty()) {
    const unsigned long hr = RefusalResult(output.refusals.front());
    Report(ListHas(expected, hr), Format("refused with 0x%08lX, expected %s", hr, expected.c_str()));
  }
  Report(output.presented == 0 && output.failed == 0,
         Format("no frame presented (%ld, %ld failed)", output.presented, output.failed));
  std::ifstream screenshot(bmpPath);
  Report(!screenshot, "no screenshot saved");
}

}  // namespace

int main(int argc, char** argv) {
  e2e::CheckerArguments arguments;
  std::string error;
  if (!e2e::ParseArguments(argc, argv, arguments, error)) {
    std::fprintf(stderr, "vexturn-e2e-check: %s\n", error.c_str());
    return 2;
  }
  const std::string& bmpPath = arguments.bmpPath;
  const std::string& outputPath = arguments.outputPath;
  const std::string& referencePath = arguments.referencePath;
  const std::string& baselinePath = arguments.baselinePath;
  const std::string& fileVideo = arguments.fileVideo;
  const std::string& expectedError = arguments.expectedError;
  const std::string& surfaceFormat = arguments.surfaceFormat;
  const std::string& tracePath = arguments.tracePath;
  const std::string& drawnBy = arguments.drawnBy;
  const std::string& d3d9 = arguments.d3d9;
  const int fileFrames = arguments.fileFrames;
  const int exitCode = arguments.exitCode;
  const bool scaled = arguments.scaled;
  const double bilinearBound = arguments.bilinearBound;
  const bool selfTest = arguments.selfTest;
  if (selfTest) {
    const int pixelFailures = e2e::PixelSelfTest();
    std::printf("self-test of the pixel comparison: %d failure(s)\n", pixelFailures);
    const int layoutFailures = e2e::LayoutSelfTest();
    std::printf("self-test of the layouts' synthetic screenshots: %d failure(s)\n", layoutFailures);
    const int platformFailures = e2e::PlatformAnswersSelfTest();
    std::printf("self-test of the platform's answers and probes: %d failure(s)\n", platformFailures);
    return e2e::SelfTest() + e2e::ScriptedReportSelfTest() + pixelFailures + e2e::CyclesSelfTest() + layoutFailures +
                       platformFailures ==
                   0
               ? 0
               : 1;
  }
  Case c;
  if (!e2e::ParseCase(arguments.playerArguments, c, error)) {
    std::fprintf(stderr, "vexturn-e2e-check: %s\n", error.c_str());
    return 2;
  }
  Bitmap reference;
  if (!referencePath.empty()) {
    if (!reference.Load(referencePath, error)) {
      std::fprintf(stderr, "vexturn-e2e-check: reference: %s\n", error.c_str());
      return 2;
    }
    std::printf("--   reference %dx%d from %s\n", reference.Width(), reference.Height(), referencePath.c_str());
  }
  const bool fileCase = !fileVideo.empty();
  if (fileCase) {
    // The file's frames stand for the pattern: its size is the video's, its frame
    // count the frames shown (or fewer, asked for with --frames).
    if (fileFrames < 1 || !e2e::ParseCase({"--video", fileVideo}, c, error)) {
      std::fprintf(stderr, "vexturn-e2e-check: --file-video WxH needs --file-frames K (%s)\n", error.c_str());
      return 2;
    }
    c.frames = c.framesGiven ? std::min(c.frames, fileFrames) : fileFrames;
  }
  e2e::PlayerReport output;
  Report(e2e::ReadPlayerReport(outputPath, output), "player output read from " + outputPath);
  Report(output.haveSummary, "last line: presented=N failed=N last_hr=0x... (or a host's end_hr=0x...)");
  if (!drawnBy.empty()) {
    e2e::DrawingPath expected = e2e::DrawingPath::kQuad;
    if (tracePath.empty() || !e2e::ParseDrawingPath(drawnBy, expected)) {
      std::fprintf(stderr, "vexturn-e2e-check: --drawn-by copy|quad needs --d3d9-trace FILE\n");
      return 2;
    }
    Report(e2e::CheckDrawingPath(tracePath, expected));
  }

  const bool attachTest = c.renderer == "none" || c.invalidWindow;
  if (!expectedError.empty()) {
    CheckRefusal(output, exitCode, expectedError, bmpPath);
  } else if (attachTest) {
    // LoadVexturn: a null renderer is refused first (E_FAIL), then a handle that is not
    // a window (E_INVALIDARG).
    const unsigned long wanted = c.renderer == "none" ? 0x80004005ul : 0x80070057ul;
    Report(output.haveLoad && output.loadHr == wanted,
           Format("LoadVexturn answered 0x%08lX, expected 0x%08lX", output.loadHr, wanted));
    Report(exitCode == 0, Format("player exit code %d", exitCode));
    Report(output.presented == 0 && output.failed == 0, Format("no frame presented (%ld)", output.presented));
  } else if (c.cycles > 0) {
    // The playlist, once with vexturn and once with the renderer's own presenter.
    Report(exitCode == 0, Format("player exit code %d", exitCode));
    Report(output.failed == 0 && output.lastHr == 0,
           Format("PresentImage failures %ld, last answer 0x%08lX", output.failed, output.lastHr));
    const bool dxvk = d3d9 == "dxvk";
    if (dxvk) {
      std::printf("--   allowed (DXVK): memory grows with every device whoever presents; the slope's tolerance is %.0f KB "
                  "a cycle (on wined3d %.0f)\n",
                  e2e::kDxvkCycleSlopeToleranceKb, e2e::kCycleSlopeToleranceKb);
    }
    e2e::PlayerReport baseline;
    e2e::ReadPlayerReport(baselinePath, baseline);
    Report(e2e::CheckCycles(c.cycles, output.cycles, baseline.cycles, !c.direct,
                            dxvk ? e2e::kDxvkCycleSlopeToleranceKb : e2e::kCycleSlopeToleranceKb));
  } else if (c.closeWindowAt >= 0) {
    Report(output.haveLoad && output.loadHr == 0, Format("LoadVexturn answered 0x%08lX", output.loadHr));
    Report(e2e::CheckClosedWindow(c, output.closed, output.presented, output.failed, output.lastHr,
                                  exitCode));
  } else {
    // The scripted renderer's case decides from the platform's answers whether its
    // frames can be shown at all.
    const std::vector<e2e::AllocationGroup>& groups = output.allocations;
    const e2e::ScriptedReport report = e2e::ScriptedReportOf(groups);
    e2e::ScriptedPath path = e2e::ScriptedPath::Texture;
    const bool scripted = c.renderer == "scripted";
    if (scripted) {
      Report(report.platform.seen, "the platform's answers about the format: " + report.platform.format + " on " +
                                       report.platform.display + Format(" (texture %d, offscreen %d, conversion %d)",
                                                                        report.platform.texture,
                                                                        report.platform.offscreen,
                                                                        report.platform.conversion));
      path = e2e::ExpectedPath(c, report.platform);
      std::printf("--   expected: %s\n", e2e::PathText(path));
    }
    if (scripted && !e2e::PathShowsFrames(path)) {
      Report(output.haveLoad && output.loadHr == 0, Format("LoadVexturn answered 0x%08lX", output.loadHr));
      Report(e2e::CheckSurfaceRequests(c, report, path, 1));
      Report(e2e::CheckFailureOutcome(path, exitCode, output.presented, output.failed, output.lastHr, c.frames));
      std::printf("%s\n", failures == 0 ? "PASSED" : "FAILED");
      return failures == 0 ? 0 : 1;
    }
    Outcome expected;
    if (!e2e::Simulate(c, expected, error)) {
      std::fprintf(stderr, "vexturn-e2e-check: %s\n", error.c_str());
      return 2;
    }
    std::printf("--   model: client %dx%d, back buffer %dx%d, margin %d, aspect (%d,%d), aspect factor %.5f, "
                "%d re-creation(s), %d PresentImage call(s)\n",
                expected.client.width, expected.client.height, expected.backBuffer.width, expected.backBuffer.height,
                expected.sceneMargin, expected.compensatedCx, expected.compensatedCy,
                static_cast<double>(expected.videoAspect), expected.recreations, expected.presentCalls);
    std::printf("--   layout: %s, %s, %s, background (%d,%d,%d); picture at x %.2f..%.2f, y %.2f..%.2f, area to y %.2f\n",
                e2e::FitText(expected.layout.fit), e2e::MarginModeText(expected.layout.margin),
                expected.layout.mirror ? "mirrored" : "not mirrored", expected.layout.background.r,
                expected.layout.background.g, expected.layout.background.b, expected.left, expected.right,
                expected.top, expected.bottom, expected.areaBottom);
    Report(exitCode == 0, Format("player exit code %d", exitCode));
    Report(output.haveLoad && output.loadHr == 0, Format("LoadVexturn answered 0x%08lX", output.loadHr));
    if (c.repaint) {
      // Every resize and turn is followed by a repaint (the window's own WM_PAINT
      // repaints come on top). One made while frames come may find nothing to draw
      // or fail, the renderer writing the next frame into the same surface, and that
      // frame draws the window; the player itself fails when a repaint in a pause
      // draws nothing.
      Report(output.haveRepaints && output.repaintsDrawn + output.repaintsEmpty + output.repaintsFailed >= 1,
             Format("VexturnRepaint drew %d time(s), nothing to draw %d, failed %d", output.repaintsDrawn,
                    output.repaintsEmpty, output.repaintsFailed));
    }
    if (output.hostOnly) {
      Report(output.lastHr == 0, Format("the host's outcome 0x%08lX", output.lastHr));
      std::printf("--   PresentImage answers: not seen by this host; the picture shows what was presented\n");
    } else {
      Report(output.failed == 0 && output.lastHr == 0,
             Format("PresentImage failures %ld, last answer 0x%08lX", output.failed, output.lastHr));
      // Every frame is shown when nothing throttles; with a clock the renderer may drop
      // late ones. A file plays on until the player has counted N frames and stops the
      // graph: the frames already on their way are presented too, up to the whole file
      // (and the frames before a stop or a seek, after which it may start again).
      const bool fewer = fileCase && c.frames < fileFrames;
      const int most = fileFrames + c.replayedFrames;
      const auto countOk = [&](long presented, int windows) {
        if (fileCase) {
          return presented >= windows * (fewer ? c.frames : fileFrames) && presented <= windows * most;
        }
        return c.fps > 0.0 ? presented >= windows && presented <= windows * expected.presentCalls
                           : presented == windows * expected.presentCalls;
      };
      const std::string wanted =
          fileCase ? (fewer || most > fileFrames
                          ? Format("%d to %d (the whole file%s)", c.windows * (fewer ? c.frames : fileFrames),
                                   c.windows * most, most > fileFrames ? " and the frames before a restart" : "")
                          : Format("%d (the whole file)", c.windows * fileFrames))
                   : Format("%s%d", c.fps > 0.0 ? "1 to " : "", c.windows * expected.presentCalls);
      Report(countOk(output.presented, c.windows),
             Format("PresentImage answered with success %ld times, expected %s", output.presented, wanted.c_str()));
      // On the system's renderer, every allocation as the platform's answers imply.
      if (c.renderer == "vmr9" && c.windows == 1 && !c.direct) {
        Report(e2e::CheckRendererAllocations(groups, surfaceFormat));
      }
      // Several windows: each has its own line, and its own screenshot with the same picture.
      if (c.windows > 1) {
        const auto& lines = output.windows;
        Report(static_cast<int>(lines.size()) == c.windows, Format("%zu window lines, expected %d", lines.size(), c.windows));
        for (const auto& line : lines) {
          Report(line.status == 0 && line.failed == 0 && line.lastHr == 0 && countOk(line.presented, 1),
                 Format("window %d: exit status %d, %ld presented, %ld failed, last answer 0x%08lX", line.number,
                        line.status, line.presented, line.failed, line.lastHr));
        }
      }
    }
    // The colours a YUV stream must show, learned from the platform's probe of the
    // way the presenter took (several windows play several formats: pure colours).
    e2e::ExpectedColours colours;
    const e2e::AllocationGroup* const made = c.windows == 1 ? e2e::LastMade(groups) : nullptr;
    if (made != nullptr) Report(e2e::LearnColours(*made, e2e::ProbeOf(groups, made->platform.format), colours));
    Bitmap bitmap;
    bool loaded = false;
    for (int window = 1; window <= c.windows; ++window) {
      const std::string shot = c.windows > 1 ? e2e::NumberedPath(bmpPath, window) : bmpPath;
      loaded = bitmap.Load(shot, error);
      Report(loaded, loaded ? "screenshot read from " + shot : error);
      const bool stretched = expected.client.width != expected.backBuffer.width ||
                             expected.client.height != expected.backBuffer.height;
      if (loaded && d3d9 == "dxvk" && stretched) Report({e2e::AllowStretchedEdges(bitmap)});
      if (loaded && referencePath.empty() && c.windows > 1) {
        // Several windows play several formats, and the output does not say which
        // window played which: each picture is judged against the pure colours or
        // against what the platform makes of one of the formats probed in the run.
        std::vector<const Rgb*> candidates{nullptr};
        for (const e2e::AllocationGroup& group : groups) {
          for (const e2e::ProbedWay* way : {&group.probe.texture, &group.probe.copy}) {
            if (way->seen && !way->failed) candidates.push_back(way->colours);
          }
        }
        e2e::Findings judged;
        for (const Rgb* candidate : candidates) {
          judged = e2e::CheckPicture(expected, bitmap, candidate);
          if (std::all_of(judged.begin(), judged.end(), [](const e2e::Finding& f) { return f.ok; })) break;
        }
        Report(judged);
      } else if (loaded && referencePath.empty()) {
        Report(e2e::CheckPicture(expected, bitmap, colours.have ? colours.colours : nullptr));
      }
      if (loaded && !referencePath.empty()) {
        if (bilinearBound >= 0) {
          Report(e2e::CheckBilinearPixels(expected, bitmap, reference, bilinearBound));
        } else {
          Report(scaled ? e2e::CheckScaledPixels(expected, bitmap, reference)
                        : e2e::CheckPixels(expected, bitmap, reference));
        }
      }
    }
    if (scripted) {
      Report(e2e::CheckSurfaceRequests(c, report, path, 1 + expected.recreations));
      if (loaded && colours.have) Report(e2e::CheckQuadrantColours(expected, bitmap, colours.colours, colours.tolerance));
      if (loaded && !colours.have) Report(e2e::CheckQuadrantColours(expected, bitmap, ColourTolerance(c)));
      const int lastBuffer = c.buffers > 1 ? expected.lastDrawnCall % c.buffers : -1;
      if (loaded && lastBuffer >= 0) Report(e2e::CheckBufferMarker(c, expected, bitmap, lastBuffer));
      // At the video's own size an exact format is compared pixel for pixel, edges and marker included.
      int left = 0, top = 0, right = 0, bottom = 0;
      const bool turned = c.rotation == 90 || c.rotation == 270;
      const bool ownSize = e2e::WholePixels(expected, left, top, right, bottom) &&
                           right - left == (turned ? c.video.height : c.video.width) &&
                           bottom - top == (turned ? c.video.width : c.video.height);
      if (loaded && ownSize && ColourTolerance(c) == 0) {
        Report(e2e::CheckPixels(expected, bitmap, e2e::PatternPicture(c, lastBuffer)));
      }
    }
  }
  std::printf("%s\n", failures == 0 ? "PASSED" : "FAILED");
  return failures == 0 ? 0 : 1;
}
