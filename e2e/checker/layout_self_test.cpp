/*
 * Tests the picture checks themselves on screenshots painted in memory. Each table row names the
 * case a screenshot is judged as and, where it differs, the case it is painted as; both are parsed
 * and simulated, the painted placement draws the picture, a defect may be added, and the check
 * chosen by the row judges the result. A row fails when the verdict differs from the expected one,
 * so the checks must both accept right pictures and reject wrong ones. The number of failed rows
 * is returned.
 */
#include "layout_self_test.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bitmap.h"
#include "geometry_model.h"
#include "pattern_checks.h"
#include "picture_checks.h"

namespace e2e {
namespace {

// A defect put into the screenshot after painting, for what a second set of arguments cannot
// express. The table expects the blur to be tolerated by the scaled check and the white strip to
// be found.
enum class Spoil {
  None,
  WhiteStrip,  // the margin strip left white (cleared only above it)
  Blur,        // each pixel the mean of itself and its right, lower and lower-right neighbours: filtering
};

// Reads from the original and writes to a copy, so that no averaged pixel feeds into the next. The
// last row and column lack a neighbour and keep their values. The division truncates: 255, 255, 40
// and 40 give 590 / 4 = 147.
Bitmap Blurred(const Bitmap& picture) {
  Bitmap blurred = picture;
  for (int y = 0; y + 1 < picture.Height(); ++y) {
    for (int x = 0; x + 1 < picture.Width(); ++x) {
      const Rgb a = picture.At(x, y), b = picture.At(x + 1, y), c = picture.At(x, y + 1), d = picture.At(x + 1, y + 1);
      blurred.Set(x, y, Rgb{(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4, (a.b + b.b + c.b + d.b) / 4});
    }
  }
  return blurred;
}

// Chooses the check and also the picture painted for it: the test pattern for Pattern, the
// asymmetric picture for the other two.
enum class Judge {
  Pattern,  // the test pattern's geometry, bands and orientation
  // Rows judged this way need an area of exactly the turned video's size: 64x48 at 270 is 48x64,
  // and a 48x74 window less a margin of 10 leaves just that.
  Pixels,   // pixel for pixel against an asymmetric picture at the video's size
  Scaled,   // the asymmetric picture scaled, in blocks
};

// A picture that no turn or mirror maps onto itself: a ramp across, another down,
// and a mark in the top-left corner.
Bitmap Asymmetric(int width, int height) {
  Bitmap picture(width, height, Rgb{});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool mark = x < width / 4 && y < height / 4;
      // The ramps run from 0 at the first pixel to 255 at the last, which needs a width and height
      // of at least 2, or the division is by zero. At 64x48 the mark covers x 0..15 and y 0..11,
      // and column 32 has red 32 * 255 / 63 = 129.
      picture.Set(x, y, Rgb{(x * 255) / (width - 1), (y * 255) / (height - 1), mark ? 255 : 40});
    }
  }
  return picture;
}

// Simulates only what was parsed, so error comes from the first step that failed. Options not
// given keep the defaults of Case, hence c must be passed in fresh.
bool Outcomes(const std::vector<std::string>& arguments, Case& c, Outcome& outcome, std::string& error) {
  return ParseCase(arguments, c, error) && Simulate(c, outcome, error);
}

}  // namespace

// Runs every row to the end even after failures, printing a line for each one that goes wrong.
// Rows expected to fail matter as much as the others: they show that a check notices the wrong
// placement or colour instead of accepting anything.
int LayoutSelfTest() {
  using Arguments = std::vector<std::string>;
  const struct {
    const char* name;
    Judge judge;
    Arguments judged;   // the case the screenshot is judged as
    // Since empty means the judged case, a row that wants the plain default picture painted must
    // still name an option: the unmirrored row at 0 gives --rotation 0 for this. Rows with two
    // cases name the same window and video size in both.
    Arguments painted;  // the case whose placement is painted (empty: the judged one)
    Spoil spoil;
    // The expected verdict: true when all findings must be ok, false when at least one must not
    // be.
    bool passes;
  } table[] = {
      {"letterbox, white bands", Judge::Pattern, {"--video", "1280x720"}, {}, Spoil::None, true},
      {"letterbox at 90 squeezed above margin 100", Judge::Pattern, {"--rotation", "90", "--margin", "100"}, {},
       Spoil::None, true},
      // MARGIN_FIT keeps the aspect: the squeezed picture of the same case must fail.
      {"margin fit at 90", Judge::Pattern, {"--rotation", "90", "--margin", "100", "--margin-mode", "fit"}, {},
       Spoil::None, true},
      {"a squeezed picture under margin fit at 90", Judge::Pattern,
       {"--rotation", "90", "--margin", "100", "--margin-mode", "fit"}, {"--rotation", "90", "--margin", "100"},
       Spoil::None, false},
      {"a squeezed picture under margin fit at 270", Judge::Pattern,
       {"--rotation", "270", "--margin", "100", "--margin-mode", "fit", "--window", "600x800"},
       {"--rotation", "270", "--margin", "100", "--window", "600x800"}, Spoil::None, false},
      {"the whole window under margin fit at 0", Judge::Pattern, {"--margin", "100", "--margin-mode", "fit"},
       {"--margin", "100"}, Spoil::None, false},
      // FILL: no bands.
      {"fill at 0", Judge::Pattern, {"--video", "1280x720", "--fit", "fill"}, {}, Spoil::None, true},
      {"bands under fill at 0", Judge::Pattern, {"--video", "1280x720", "--fit", "fill"}, {"--video", "1280x720"},
       Spoil::None, false},
      {"fill at 90 under margin fit", Judge::Pattern,
       {"--rotation", "90", "--fit", "fill", "--margin-mode", "fit", "--margin", "100"}, {}, Spoil::None, true},
      {"bands under fill at 90", Judge::Pattern, {"--rotation", "90", "--fit", "fill"}, {"--rotation", "90"},
       Spoil::None, false},
      {"fill at 90 squeezed above margin 100", Judge::Pattern, {"--rotation", "90", "--fit", "fill", "--margin", "100"},
       {}, Spoil::None, true},
      {"fill at 90 over the margin strip under squeeze", Judge::Pattern,
       {"--rotation", "90", "--fit", "fill", "--margin", "100"}, {"--rotation", "90", "--fit", "fill"}, Spoil::None,
       false},
      // STRETCH: the whole area, the aspect given up.
      {"stretch at 90 under margin fit", Judge::Pattern,
       {"--rotation", "90", "--fit", "stretch", "--margin-mode", "fit", "--margin", "100"}, {}, Spoil::None, true},
      {"letterbox under stretch", Judge::Pattern, {"--video", "1280x720", "--fit", "stretch"}, {"--video", "1280x720"},
       Spoil::None, false},
      // The test pattern's quadrants look alike filled or stretched over the area:
      // an asymmetric picture tells them apart.
      {"stretch at 90, scaled", Judge::Scaled, {"--rotation", "90", "--fit", "stretch"}, {}, Spoil::None, true},
      {"stretch at 90, scaled and filtered", Judge::Scaled, {"--rotation", "90", "--fit", "stretch"}, {}, Spoil::Blur,
       true},
      {"fill under stretch at 90", Judge::Scaled, {"--rotation", "90", "--fit", "stretch"},
       {"--rotation", "90", "--fit", "fill"}, Spoil::None, false},
      {"fill at 0 under margin fit, scaled", Judge::Scaled,
       {"--fit", "fill", "--margin-mode", "fit", "--margin", "100"}, {}, Spoil::None, true},
      {"stretch under fill at 0, margin fit", Judge::Scaled,
       {"--fit", "fill", "--margin-mode", "fit", "--margin", "100"},
       {"--fit", "stretch", "--margin-mode", "fit", "--margin", "100"}, Spoil::None, false},
      {"unmirrored under --mirror, scaled", Judge::Scaled, {"--rotation", "270", "--mirror", "--fit", "fill"},
       {"--rotation", "270", "--fit", "fill"}, Spoil::None, false},
      // Mirrored: turned first, then flipped left to right on screen.
      {"mirrored at 0", Judge::Pattern, {"--mirror"}, {}, Spoil::None, true},
      {"an unmirrored picture under --mirror at 0", Judge::Pattern, {"--mirror"}, {"--rotation", "0"}, Spoil::None,
       false},
      {"an unmirrored picture under --mirror at 270", Judge::Pattern,
       {"--rotation", "270", "--margin", "100", "--mirror"}, {"--rotation", "270", "--margin", "100"}, Spoil::None,
       false},
      {"a mirrored picture without --mirror at 90", Judge::Pattern, {"--rotation", "90"},
       {"--rotation", "90", "--mirror"}, Spoil::None, false},
      {"mirrored the other way at 90 (flipped, then turned)", Judge::Pattern, {"--rotation", "90", "--mirror"},
       {"--rotation", "270", "--mirror"}, Spoil::None, false},
      // The background colour in the bands and the margin strip.
      {"black bands and strip", Judge::Pattern, {"--background", "000000", "--margin", "100", "--margin-mode", "fit"},
       {}, Spoil::None, true},
      {"white bands under a black background", Judge::Pattern, {"--video", "1280x720", "--background", "000000"},
       {"--video", "1280x720"}, Spoil::None, false},
      {"a white margin strip under a black background", Judge::Pattern,
       {"--rotation", "90", "--background", "000000", "--margin", "100", "--margin-mode", "fit"}, {},
       Spoil::WhiteStrip, false},
      // A layout while playing: the keys left out stay as they were.
      {"a layout at frame 10", Judge::Pattern, {"--frames", "20", "--video", "1280x720", "--layout", "fit=fill@10"},
       {"--video", "1280x720", "--fit", "fill"}, Spoil::None, true},
      {"the layout before the change", Judge::Pattern,
       {"--frames", "20", "--video", "1280x720", "--layout", "fit=fill@10"}, {"--video", "1280x720"}, Spoil::None,
       false},
      {"a layout's keys left out stay", Judge::Pattern,
       {"--fit", "stretch", "--background", "0000FF", "--frames", "20", "--layout", "mirror=1@5"},
       {"--fit", "stretch", "--background", "0000FF", "--mirror"}, Spoil::None, true},
      // Pixel for pixel at the video's own size.
      {"own size, mirrored at 90", Judge::Pixels, {"--video", "64x48", "--window", "48x64", "--rotation", "90", "--mirror"},
       {}, Spoil::None, true},
      {"own size, unmirrored under --mirror at 90", Judge::Pixels,
       {"--video", "64x48", "--window", "48x64", "--rotation", "90", "--mirror"},
       {"--video", "64x48", "--window", "48x64", "--rotation", "90"}, Spoil::None, false},
      {"own size, unmirrored under --mirror at 180", Judge::Pixels,
       {"--video", "64x48", "--window", "64x48", "--rotation", "180", "--mirror"},
       {"--video", "64x48", "--window", "64x48", "--rotation", "180"}, Spoil::None, false},
      {"own size above a black strip at 270", Judge::Pixels,
       {"--video", "64x48", "--window", "48x74", "--rotation", "270", "--margin", "10", "--margin-mode", "fit",
        "--background", "000000"},
       {}, Spoil::None, true},
      {"own size above a white strip under a black background", Judge::Pixels,
       {"--video", "64x48", "--window", "64x58", "--margin", "10", "--margin-mode", "fit", "--background", "000000"},
       {}, Spoil::WhiteStrip, false},
  };
  int failures = 0;
  for (const auto& row : table) {
    // Made anew for each row, so that no option or outcome carries over from the one before.
    Case judgedCase, paintedCase;
    Outcome judged, painted;
    std::string error;
    // Arguments that cannot be parsed or simulated count as a failure even in a row that should
    // fail; otherwise a mistyped option would pass for a detected fault.
    if (!Outcomes(row.judged, judgedCase, judged, error) ||
        !Outcomes(row.painted.empty() ? row.judged : row.painted, paintedCase, painted, error)) {
      std::printf("self-test layout %s: %s\n", row.name, error.c_str());
      ++failures;
      continue;
    }
    // The asymmetric picture takes the judged case's video size because it is also the reference
    // handed to the check below.
    const Bitmap upright = row.judge == Judge::Pattern ? PatternPicture(paintedCase, -1)
                                                       : Asymmetric(judgedCase.video.width, judgedCase.video.height);
    // From here the painted outcome shapes the screenshot, while the checks see only the judged
    // one; mixing them up would make every row agree with itself.
    Bitmap screen = PaintPlacement(painted, upright);
    if (row.spoil == Spoil::Blur) screen = Blurred(screen);
    if (row.spoil == Spoil::WhiteStrip) {
      // Rounds up to start at the first pixel row wholly below the area: with a 64x58 window and a
      // margin of 10 the area ends at 48, and rows 48 to 57 turn white. The rows using this set a
      // black background, as on the default white nothing would change.
      for (int y = static_cast<int>(std::ceil(painted.areaBottom)); y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) screen.Set(x, y, Rgb{255, 255, 255});
      }
    }
    const Findings findings = row.judge == Judge::Pixels   ? CheckPixels(judged, screen, upright)
                              : row.judge == Judge::Scaled ? CheckScaledPixels(judged, screen, upright)
                                                           : CheckPicture(judged, screen);
    // One bad finding is enough to reject the screenshot; an empty list would count as a pass.
    bool passes = true;
    std::string firstFailure;
    for (const auto& finding : findings) {
      // Must come before passes is updated: it relies on passes still being true at the first bad
      // finding, and later ones then leave the text alone.
      if (!finding.ok && passes) firstFailure = finding.what;
      passes = passes && finding.ok;
    }
    // The reason is printed only for a picture wrongly rejected; one wrongly accepted has no
    // failed finding to show, and the line ends after "should fail".
    if (passes != row.passes) {
      std::printf("self-test layout %s: judged %s, should %s%s%s\n", row.name, passes ? "right" : "wrong",
                  row.passes ? "pass" : "fail", passes ? "" : ": ", firstFailure.c_str());
      ++failures;
    }
  }
  return failures;
}

}  // namespace e2e
