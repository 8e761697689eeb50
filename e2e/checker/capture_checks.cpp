// The player's captures against the screenshot, the stills, the scripted
// renderer's buffers and the expected colours.
#include "capture_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bilinear_check.h"
#include "colour_checks.h"
#include "pattern_checks.h"
#include "picture_checks.h"
#include "pixel_compare.h"
#include "text.h"

namespace e2e {
namespace {

// Any name but these four counts as RGB, so a further YUV format has to be added here, or its
// frames would be compared level for level with the RGB pattern.
bool IsRgbFormat(const std::string& format) {
  return format != "yv12" && format != "nv12" && format != "uyvy" && format != "yuy2";
}

// The file as the player wrote it: a name without a folder is in the case's folder.
std::string CapturePath(const std::string& folder, const std::string& file) {
  // Looks for either kind of slash, since the player may write Windows paths: out\a.bmp and a.bmp
  // both become the case's folder plus a.bmp.
  const auto slash = file.find_last_of("/\\");
  return folder + "/" + (slash == std::string::npos ? file : file.substr(slash + 1));
}

// Tests by opening for reading, so a file that can't be opened counts as absent.
bool Exists(const std::string& path) {
  std::FILE* const in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::fclose(in);
  return true;
}

// Every channel of every pixel equal: the largest difference and how many pixels differ.
struct Exactness {
  int worst = 0;
  long differing = 0;
  // Has to be looked at before the other two: for pictures of different sizes they stay 0, which
  // alone would read as a perfect match.
  bool sameSize = false;
};

// Counts a pixel once however many of its channels differ, and keeps the largest difference of a
// single channel. Pixels within `border` of an edge are skipped; a border that leaves nothing
// gives 0 differences.
Exactness CompareExactly(const Bitmap& a, const Bitmap& b, int border = 0) {
  Exactness result;
  result.sameSize = a.Width() == b.Width() && a.Height() == b.Height();
  if (!result.sameSize) return result;
  for (int y = border; y < a.Height() - border; ++y) {
    for (int x = border; x < a.Width() - border; ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      const int worst = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      if (worst > 0) ++result.differing;
      result.worst = std::max(result.worst, worst);
    }
  }
  return result;
}

// Passes only with no difference at all; the count and the largest difference are there to show
// how far off a failure is.
Finding ExactFinding(const Exactness& e, const std::string& what) {
  if (!e.sameSize) return {false, what + ": the sizes differ"};
  return {e.worst == 0, Format("%s: %ld pixels differ, by at most %d levels", what.c_str(), e.differing, e.worst)};
}

// Mean absolute error per channel, the outer `border` pixels left out.
double MeanError(const Bitmap& a, const Bitmap& b, int border) {
  // Walks the size of `a` and reads `b` at the same places, so the caller has to bring both to one
  // size first.
  double sum = 0;
  long values = 0;
  for (int y = border; y < a.Height() - border; ++y) {
    for (int x = border; x < a.Width() - border; ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      values += 3;
    }
  }
  // With nothing left inside the border, such as 2 x 2 pixels and a border of 1, the huge value
  // fails any sensible bound instead of passing as 0.
  return values > 0 ? sum / static_cast<double>(values) : 1e9;
}

// The upright picture at the video's own size in a window of that size: the
// layout of a frame capture, for the colour checks.
bool UprightOutcome(const Case& c, Outcome& upright) {
  // Only the video, aspect, window and frame count are set; the rest keeps the defaults of Case,
  // so no setting of the real case leaks into the layout.
  Case own;
  own.video = c.video;
  own.aspect = c.video;
  own.window = c.video;
  own.frames = 1;
  std::string error;
  return Simulate(own, upright, error);
}

// The buffer that the scripted renderer presented last before frame `frame`.
int BufferBefore(const Case& c, int frame) { return c.buffers > 1 ? (frame - 1) % c.buffers : -1; }

// Judges a capture of the back buffer in two steps: against the screenshot if both show the same
// moment, then against the model by the same checks a screenshot gets. Each of those checks runs
// only if the case supplies what it needs.
void CheckPictureCapture(const CaptureInputs& in, const Case::Capture& capture, const Bitmap& picture,
                         Findings& findings) {
  const Case& c = in.c;
  const Outcome& expected = in.expected;
  const bool atScreenshot = c.pausedScreenshot && capture.frame == c.lastPause;
  // With a back buffer of the client area's size, its pixels are the screen's pixels; otherwise
  // presenting it scales the picture.
  const bool unstretched =
      expected.backBuffer.width == expected.client.width && expected.backBuffer.height == expected.client.height;
  const std::string name = Format("picture capture before frame %d", capture.frame);
  if (atScreenshot && in.screenshot != nullptr) {
    if (unstretched) {
      findings.push_back(ExactFinding(CompareExactly(picture, *in.screenshot), name + " against the paused screenshot"));
    } else {
      // The scaling on screen needn't round as this one does, so the mean error is held to a bound
      // instead of asking for equality, with the outermost pixels left out.
      const Bitmap stretched = StretchedBilinear(picture, in.screenshot->Width(), in.screenshot->Height());
      const double mean = MeanError(stretched, *in.screenshot, 1);
      findings.push_back({mean <= kCaptureStretchBound,
                          Format("%s (%dx%d) stretched bilinearly over the client area against the paused "
                                 "screenshot: mean error %.3f per channel (bound %.1f)",
                                 name.c_str(), picture.Width(), picture.Height(), mean, kCaptureStretchBound)});
    }
  }
  // The checks below place the picture in client-area coordinates, which don't fit a back buffer
  // of another size.
  if (!unstretched) return;
  // Held to the model like a screenshot of the same moment.
  if (in.pattern) {
    // The loop takes each finding by copy, so the capture's name can be put in front of its text
    // before it is stored.
    for (Finding finding : CheckPicture(expected, picture)) {
      finding.what = name + ": " + finding.what;
      findings.push_back(finding);
    }
  }
  // With a single buffer BufferBefore gives -1 and there is no marker to tell buffers apart, so
  // the check needs at least two.
  if (c.renderer == "scripted" && c.buffers > 1) {
    for (Finding finding : CheckBufferMarker(c, expected, picture, BufferBefore(c, capture.frame))) {
      finding.what = name + ", the last frame presented: " + finding.what;
      findings.push_back(finding);
    }
  }
  if (in.still != nullptr) {
    for (Finding finding : CheckPixels(expected, picture, *in.still)) {
      finding.what = name + ": " + finding.what;
      findings.push_back(finding);
    }
  }
  if (in.colours != nullptr) {
    for (Finding finding : CheckFlatColours(expected, picture, *in.colours, kColourBound, in.coloursWhat)) {
      finding.what = name + ": " + finding.what;
      findings.push_back(finding);
    }
  }
}

// Judges a capture of the video frame itself, before any layout: exactly against the still or the
// scripted pattern, by its colours, and finally by laying it out and comparing it with the
// screenshot.
void CheckFrameCapture(const CaptureInputs& in, const Case::Capture& capture, const Bitmap& frame,
                       Findings& findings) {
  const Case& c = in.c;
  const std::string name = Format("frame capture before frame %d", capture.frame);
  if (in.still != nullptr) findings.push_back(ExactFinding(CompareExactly(frame, *in.still), name + " against the still"));
  if (c.renderer == "scripted" && IsRgbFormat(c.format)) {
    // Buffers are used in turn, counted from 0: with 3 buffers, a capture before frame 5 expects
    // (5 - 1) % 3 = 1, and one before frame 1 expects 0. A single buffer gives -1.
    const int buffer = BufferBefore(c, capture.frame);
    findings.push_back(ExactFinding(CompareExactly(frame, PatternPicture(c, buffer)),
                                    Format("%s against the scripted renderer's buffer %d, the last presented",
                                           name.c_str(), buffer)));
  }
  if (in.colours != nullptr) {
    // The captured frame has the video's size and no window around it, so in.expected doesn't
    // describe it and a layout of its own is modelled.
    Outcome upright;
    if (!UprightOutcome(c, upright)) {
      findings.push_back({false, name + ": no upright model of the video"});
    } else {
      for (Finding finding : CheckFlatColours(upright, frame, *in.colours, kColourBound, in.coloursWhat)) {
        finding.what = name + ": " + finding.what;
        findings.push_back(finding);
      }
    }
  }
  // The screenshot shows this frame laid out: while paused at the same moment, or
  // when every frame of the video is the same picture.
  const bool sameFrame = (c.pausedScreenshot && capture.frame == c.lastPause) || in.still != nullptr;
  if (in.screenshot != nullptr && sameFrame) {
    // Here the capture is the reference and the screenshot is what gets measured, so a mistake in
    // either one shows up as error.
    const BilinearError error = MeasureBilinear(in.expected, *in.screenshot, frame);
    findings.push_back({error.pixels > 0 && error.mean <= in.frameBound,
                        Format("the screenshot against %s laid out by the model and scaled bilinearly: mean error "
                               "%.3f per channel over %ld pixels (bound %.1f), worst %.0f",
                               name.c_str(), error.mean, error.pixels, in.frameBound, error.worst)});
  }
}

}  // namespace

// Stretches the whole picture over width x height, pixel centre to pixel centre, and rounds to
// whole levels. An empty picture gives a black one of the size asked for.
Bitmap StretchedBilinear(const Bitmap& picture, int width, int height) {
  Bitmap out(width, height, Rgb{});
  if (picture.Width() < 1 || picture.Height() < 1) return out;
  const double sx = static_cast<double>(picture.Width()) / width, sy = static_cast<double>(picture.Height()) / height;
  for (int y = 0; y < height; ++y) {
    // Clamping before the cast keeps the value from going negative, so cutting off the fraction
    // equals rounding down. On the last row y1 stops at y0 and fy is 0, so nothing is read past
    // the end.
    const double v = std::clamp((y + 0.5) * sy - 0.5, 0.0, picture.Height() - 1.0);
    const int y0 = static_cast<int>(v), y1 = std::min(y0 + 1, picture.Height() - 1);
    const double fy = v - y0;
    for (int x = 0; x < width; ++x) {
      const double u = std::clamp((x + 0.5) * sx - 0.5, 0.0, picture.Width() - 1.0);
      const int x0 = static_cast<int>(u), x1 = std::min(x0 + 1, picture.Width() - 1);
      const double fx = u - x0;
      // The pointer to member picks the channel, so one piece of code serves red, green and blue.
      const auto mix = [&](int Rgb::*channel) {
        const double top = picture.At(x0, y0).*channel * (1 - fx) + picture.At(x1, y0).*channel * fx;
        const double bottom = picture.At(x0, y1).*channel * (1 - fx) + picture.At(x1, y1).*channel * fx;
        return static_cast<int>(std::lround(top * (1 - fy) + bottom * fy));
      };
      out.Set(x, y, Rgb{mix(&Rgb::r), mix(&Rgb::g), mix(&Rgb::b)});
    }
  }
  return out;
}

// Takes the case's captures in order and finds for each its line in the player's report, then
// checks the result code and size, loads the file and passes it to the picture or frame checks. A
// step that fails adds a finding and ends that capture only; the next one is still checked.
Findings CheckCaptures(const CaptureInputs& in) {
  Findings findings;
  const Case& c = in.c;
  // Each report line serves one capture: two captures of the same kind before the same frame take
  // the first and the second matching line, and a missing second line is noticed.
  std::vector<bool> used(in.report.captures.size(), false);
  for (const Case::Capture& capture : c.captures) {
    const std::string what = capture.picture ? "picture" : "frame";
    const std::string path = CapturePath(in.folder, capture.file);
    const CaptureLine* line = nullptr;
    // The loop ends by itself once `line` is set, so the first unused match wins.
    for (std::size_t i = 0; i < in.report.captures.size() && line == nullptr; ++i) {
      if (used[i] || in.report.captures[i].frame != capture.frame || in.report.captures[i].what != what) continue;
      used[i] = true;
      line = &in.report.captures[i];
    }
    if (line == nullptr) {
      findings.push_back({false, Format("no capture line for %s before frame %d", what.c_str(), capture.frame)});
      continue;
    }
    findings.push_back(Note(Format("capture %s before frame %d: 0x%08lX, %ldx%ld, %.0f us", what.c_str(),
                                   capture.frame, line->hr, line->width, line->height, line->microseconds)));
    // Success here means failing properly: the expected error code and no file left behind. The
    // size and pixel checks don't apply.
    if (capture.frame == 0) {
      // Before the first frame there is nothing to capture.
      findings.push_back({line->hr == kWrongState && !Exists(path),
                          Format("%s capture before the first frame: 0x%08lX (VFW_E_WRONG_STATE expected), %s",
                                 what.c_str(), line->hr, Exists(path) ? "a file written" : "no file")});
      continue;
    }
    // A picture is captured at the back buffer's size, a frame at the video's own, whatever the
    // window.
    const Size size = capture.picture ? in.expected.backBuffer : c.video;
    findings.push_back({line->hr == 0 && line->width == size.width && line->height == size.height,
                        Format("%s capture before frame %d: 0x%08lX at %ldx%ld (S_OK at %dx%d expected)", what.c_str(),
                               capture.frame, line->hr, line->width, line->height, size.width, size.height)});
    // The finding above has already recorded the failure, and without a successful capture there
    // is no file to judge.
    if (line->hr != 0) continue;
    Bitmap bitmap;
    std::string error;
    if (!bitmap.Load(path, error)) {
      findings.push_back({false, "capture file: " + error});
      continue;
    }
    // The reported size was right, but the file has to match it too, since the checks that follow
    // read the bitmap by coordinates of this size.
    if (bitmap.Width() != size.width || bitmap.Height() != size.height) {
      findings.push_back({false, Format("capture file %s is %dx%d", path.c_str(), bitmap.Width(), bitmap.Height())});
      continue;
    }
    if (capture.picture) {
      CheckPictureCapture(in, capture, bitmap, findings);
    } else {
      CheckFrameCapture(in, capture, bitmap, findings);
    }
  }
  return findings;
}

// Tries the comparison helpers on small made-up pictures, prints a line for each expectation and
// returns how many failed, so 0 means all held.
int CaptureChecksSelfTest() {
  int failures = 0;
  const auto expect = [&failures](bool ok, const char* what) {
    std::printf("%s capture checks: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
  };
  Bitmap picture(8, 6, Rgb{10, 20, 30});
  picture.Set(3, 2, Rgb{200, 20, 30});
  Bitmap off = picture;
  // Changes one channel by one level, the smallest difference there is, to show that the exact
  // comparison has no tolerance.
  off.Set(5, 4, Rgb{10, 21, 30});
  expect(CompareExactly(picture, picture).worst == 0, "a picture is exactly itself");
  expect(CompareExactly(picture, off).differing == 1 && CompareExactly(picture, off).worst == 1,
         "one level off in one pixel is found");
  expect(!CompareExactly(picture, Bitmap(8, 5, Rgb{})).sameSize, "another size is no match");
  // At equal sizes the scale is 1 and (x + 0.5) * 1 - 0.5 is x again, so both fractions are 0 and
  // each pixel is copied.
  const Bitmap same = StretchedBilinear(picture, 8, 6);
  expect(CompareExactly(same, picture).worst == 0, "a stretch to the same size changes nothing");
  Bitmap ramp(2, 1, Rgb{});
  ramp.Set(0, 0, Rgb{0, 0, 0});
  ramp.Set(1, 0, Rgb{100, 100, 100});
  const Bitmap wide = StretchedBilinear(ramp, 4, 1);
  // Centres at 0.25 * 2 - 0.5 = 0 (clamped), 0.25, 0.75, 1 (clamped) of the way.
  expect(wide.At(0, 0).r == 0 && wide.At(1, 0).r == 25 && wide.At(2, 0).r == 75 && wide.At(3, 0).r == 100,
         "a doubled ramp mixes its two pixels by their distances, edges clamped");
  return failures;
}

}  // namespace e2e
