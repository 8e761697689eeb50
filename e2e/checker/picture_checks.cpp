/*
 * Judges a screenshot against an expected placement and returns a list of findings. The three
 * checks first compare the screenshot's size with the client area and stop on a mismatch, since
 * the expected coordinates then have no matching pixels. CheckPicture works from a bounding box
 * and four colour samples, CheckScaledPixels from block means against a bitmap made by
 * PaintPlacement, and CheckPixels from a value-by-value comparison that needs whole-pixel edges.
 * The first two share CheckCleared for the surroundings, while CheckPixels leaves these to
 * ComparePixels. Inputs are read only, so the checks can run in whatever order.
 */
#include "picture_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "pixel_compare.h"
#include "text.h"

namespace e2e {
namespace {

// Shared by the bounding box test and by CheckCleared, which grows the picture by it. A picture
// that passes two pixels out of place therefore does not also fail as dirt in the bands.
constexpr double kTolerance = 2.0;  // pixels
constexpr int kThinPicture = 12;    // pixels; thinner pictures are not sampled for orientation
constexpr int kEdgeBlend = 31;      // per channel: a pixel this close to the background counts as background
constexpr int kClearExact = 4;      // per channel: the cleared bands, away from the picture's edges
// Scaled pictures: the blocks compared, and how far their mean colours may be apart.
constexpr int kBlock = 8;              // pixels
constexpr double kMaxBlockMean = 4.0;  // mean over all blocks and channels
constexpr int kLooseBlock = 24;        // a block off by more than this in a channel is wrong...
// With 100 blocks two may be wrong; with fewer than 50 the share is below one block, so a single
// wrong one fails the check.
constexpr double kMaxWrongBlocks = 0.02;  // ...and at most this share of them may be

// The quadrant colours of the test pattern.
const struct {
  // CheckPicture compares this text with what Classify returns, so each name must be unique and
  // differ from "background" and "other".
  const char* name;
  // The order is part of the contract: entry i is looked up together with quadrantShown[i] and
  // quadrantCentres[i] of the Outcome.
  Rgb colour;
} kQuadrants[4] = {{"red", {255, 0, 0}}, {"green", {0, 255, 0}}, {"blue", {0, 0, 255}}, {"yellow", {255, 255, 0}}};

// The largest channel difference, not a sum or a distance: (255,0,0) against (200,10,0) gives 55.
// Each limit compared with it is therefore a limit per channel.
int Difference(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string Text(const Rgb& c) { return Format("(%d,%d,%d)", c.r, c.g, c.b); }

// The pattern colours are tried before the background, so a background within 64 of one of them is
// reported under that quadrant's name. No colour can match two entries: each pair differs by 255
// in some channel, more than twice 64.
const char* Classify(const Rgb& c, const Rgb& background) {
  for (int i = 0; i < 4; ++i) {
    if (Difference(c, kQuadrants[i].colour) <= 64) return kQuadrants[i].name;
  }
  return IsBackground(c, background) ? "background" : "other";
}

// The pixels of rows [top, bottom) that lie wholly outside the picture's rectangle
// grown by the tolerance: each must be the background colour.
Finding CheckCleared(const char* what, const Bitmap& bitmap, const Outcome& expected, int top, int bottom,
                     const Rgb& background) {
  // With the picture's left edge at 10 this is 8: column 7 spans 7 to 8 and is checked, column 8
  // is skipped.
  const double left = expected.left - kTolerance, right = expected.right + kTolerance;
  const double pictureTop = expected.top - kTolerance, pictureBottom = expected.bottom + kTolerance;
  long pixels = 0, wrong = 0;
  double r = 0, g = 0, b = 0;
  // Starting from the background gives a difference of 0, so only a pixel that is strictly farther
  // off replaces it, and the first of several equally bad ones is reported.
  Rgb worst = background;
  for (int y = std::max(top, 0); y < std::min(bottom, bitmap.Height()); ++y) {
    // True for a row wholly above or below the grown picture, where the full width must be
    // background. In other rows only the columns left and right of the picture count.
    const bool besideRows = y + 1 <= pictureTop || y >= pictureBottom;
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (!besideRows && x + 1 > left && x < right) continue;  // the picture or its edge
      const Rgb pixel = bitmap.At(x, y);
      ++pixels;
      r += pixel.r;
      g += pixel.g;
      b += pixel.b;
      if (Difference(pixel, background) > kClearExact) ++wrong;
      if (Difference(pixel, background) > Difference(worst, background)) worst = pixel;
    }
  }
  // A picture that fills its area leaves no bands. That is noted rather than judged, and the
  // return also keeps the means below from dividing by zero.
  if (pixels == 0) return Note(Format("%s: none", what));
  return Finding{wrong == 0,
                 Format("%s, rows %d..%d: %ld pixels of mean colour (%.1f,%.1f,%.1f), %ld off the background %s by "
                        "more than %d (farthest %s)",
                        what, std::max(top, 0), std::min(bottom, bitmap.Height()) - 1, pixels, r / pixels, g / pixels,
                        b / pixels, wrong, Text(background).c_str(), kClearExact, Text(worst).c_str())};
}

}  // namespace

// The bitmap starts out filled with the background, so a pixel for which PicturePointAt finds no
// picture point needs no write.
Bitmap PaintPlacement(const Outcome& expected, const Bitmap& upright) {
  Bitmap screen(expected.client.width, expected.client.height, expected.layout.background);
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      double u = 0, v = 0;
      // The half pixel asks for the centre of the screen pixel. Using its corner would shift the
      // sampling by half a pixel, which shows at edges and in fine patterns.
      if (!PicturePointAt(expected.placement, x + 0.5, y + 0.5, u, v)) continue;
      // Turns the fraction u into a column. At u = 1 and a width of 640 the product is 640, one
      // past the end, and the minimum brings it back to 639; the same holds for the row.
      const int tx = std::min(static_cast<int>(std::floor(u * upright.Width())), upright.Width() - 1);
      const int ty = std::min(static_cast<int>(std::floor(v * upright.Height())), upright.Height() - 1);
      screen.Set(x, y, upright.At(tx, ty));
    }
  }
  return screen;
}

bool IsBackground(const Rgb& c, const Rgb& background) { return Difference(c, background) <= kEdgeBlend; }

// Findings come in a fixed sequence: size, bounding box, bands, margin strip where there is one,
// orientation. A misplaced picture does not stop the later checks, so one run reports all that is
// off.
Findings CheckPicture(const Outcome& expected, const Bitmap& bitmap) {
  Findings findings;
  const bool sized = bitmap.Width() == expected.client.width && bitmap.Height() == expected.client.height;
  findings.push_back({sized, Format("screenshot %dx%d, client area %dx%d", bitmap.Width(), bitmap.Height(),
                                    expected.client.width, expected.client.height)});
  if (!sized) return findings;
  const Rgb background = expected.layout.background;

  // Pixels whose centres the picture covers.
  // (+ 0.0: no "-0" in the messages.)
  const double left = std::ceil(expected.left - 0.5) + 0.0, right = std::ceil(expected.right - 0.5) - 1;
  // Row n counts when its centre n + 0.5 lies in [top, bottom). For 10.5 to 20.5 the rows are 10
  // to 19: the centre of row 10 is on the top edge and included, that of row 20 is on the bottom
  // edge and left out.
  const double top = std::ceil(expected.top - 0.5) + 0.0, bottom = std::ceil(expected.bottom - 0.5) - 1;
  // A picture from 10.6 to 11.4 covers no centre: the first column would be 11 and the last 10.
  const bool expectEmpty = right < left || bottom < top;

  // The box starts inside out, so the first picture pixel sets all four sides. If there is none,
  // maxX stays at -1, which is what the test for an empty screenshot relies on.
  int minX = bitmap.Width(), minY = bitmap.Height(), maxX = -1, maxY = -1;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (IsBackground(bitmap.At(x, y), background)) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  const bool empty = maxX < 0;
  if (expectEmpty && empty) {
    findings.push_back({true, "picture: none expected (thinner than a pixel), none found"});
  } else if (empty) {
    findings.push_back({false, Format("picture: expected at x %.0f..%.0f, y %.0f..%.0f; everything is the "
                                      "background %s",
                                      left, right, top, bottom, Text(background).c_str())});
  } else {
    // Each side is compared on its own, so a picture of the right size that has moved by three
    // pixels fails just as a stretched one does.
    const bool within = std::fabs(minX - left) <= kTolerance && std::fabs(maxX - right) <= kTolerance &&
                        std::fabs(minY - top) <= kTolerance && std::fabs(maxY - bottom) <= kTolerance;
    // Where no pixel centre was expected to be covered, filtering may still leave a trace. It is
    // accepted if its first and last pixels are at most 4 apart each way, so up to 5 x 5 pixels.
    findings.push_back(
        {within || (expectEmpty && maxX - minX <= 2 * kTolerance && maxY - minY <= 2 * kTolerance),
         Format("picture (not the background %s) at x %d..%d, y %d..%d; expected x %.0f..%.0f, y %.0f..%.0f (+-%.0f)",
                Text(background).c_str(), minX, maxX, minY, maxY, left, right, top, bottom, kTolerance)});
  }

  // The background where the picture is not: the bands beside it within the area,
  // and below the area the margin strip.
  const int stripTop = static_cast<int>(std::ceil(expected.areaBottom + kTolerance));
  // The rows are split at stripTop so that the two regions get separate messages. With the area
  // ending at 300 the bands take rows 0 to 301 and the margin strip starts at 302.
  findings.push_back(CheckCleared("bands", bitmap, expected, 0, stripTop, background));
  // Without this test an area reaching to the bottom of the window would yield a finding about a
  // strip that has no rows.
  if (expected.areaBottom + kTolerance < bitmap.Height()) {
    findings.push_back(CheckCleared("margin strip", bitmap, expected, stripTop, bitmap.Height(), background));
  }

  const double width = expected.right - expected.left, height = expected.bottom - expected.top;
  // A quadrant of so thin a picture is only a few pixels across, and its centre may show a blend
  // with its neighbours. The findings gathered so far still stand.
  if (width < kThinPicture || height < kThinPicture) {
    findings.push_back(Note(Format("orientation not sampled: the picture is %.1f x %.1f pixels", width, height)));
    return findings;
  }
  std::string seen;
  bool oriented = true;
  for (int i = 0; i < 4; ++i) {
    // A quadrant that is not shown has no centre to sample. It appears in the message but leaves
    // `oriented` as it is.
    if (!expected.quadrantShown[i]) {
      seen += Format("%s%s cut off", i == 0 ? "" : "; ", kQuadrants[i].name);
      continue;
    }
    const int x = static_cast<int>(std::floor(expected.quadrantCentres[i].x));
    const int y = static_cast<int>(std::floor(expected.quadrantCentres[i].y));
    // The sampling point is clamped into the bitmap so that a centre on its border cannot read
    // outside; the message keeps the unclamped coordinates.
    const Rgb colour =
        bitmap.At(std::min(std::max(x, 0), bitmap.Width() - 1), std::min(std::max(y, 0), bitmap.Height() - 1));
    const char* name = Classify(colour, background);
    // One side is made a std::string so that the characters are compared; == on two char pointers
    // would compare addresses.
    const bool match = std::string(name) == kQuadrants[i].name;
    oriented = oriented && match;
    seen += Format("%s%s at (%d,%d) is %s %s", i == 0 ? "" : "; ", kQuadrants[i].name, x, y, Text(colour).c_str(),
                   match ? "ok" : name);
  }
  findings.push_back({oriented, std::string("orientation") + (expected.layout.mirror ? ", mirrored" : "") + ": " + seen});
  return findings;
}

Findings CheckScaledPixels(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference) {
  Findings findings;
  const bool sized = bitmap.Width() == expected.client.width && bitmap.Height() == expected.client.height;
  findings.push_back({sized, Format("screenshot %dx%d, client area %dx%d", bitmap.Width(), bitmap.Height(),
                                    expected.client.width, expected.client.height)});
  if (!sized) return findings;
  // The expected screen is painted at full size, so both bitmaps are read at the same coordinates
  // and rotation, mirroring and cropping need no handling in the loops below.
  const Bitmap painted = PaintPlacement(expected, reference);
  // Whole blocks inside the shown picture, a pixel clear of its edges.
  const int left = static_cast<int>(std::ceil(expected.left)) + 1, top = static_cast<int>(std::ceil(expected.top)) + 1;
  // Together with the ceil and + 1 on the other side, a picture from 10.3 to 100.7 is searched
  // from column 12 up to 99. Ten blocks fit, the last at 84 to 91; the remaining columns are too
  // few for a block and are not compared.
  const int right = static_cast<int>(std::floor(expected.right)) - 1;
  const int bottom = static_cast<int>(std::floor(expected.bottom)) - 1;
  long blocks = 0, wrong = 0;
  double sum = 0;
  int worst = 0;
  for (int by = top; by + kBlock <= bottom; by += kBlock) {
    for (int bx = left; bx + kBlock <= right; bx += kBlock) {
      double got[3] = {}, want[3] = {};
      for (int y = by; y < by + kBlock; ++y) {
        for (int x = bx; x < bx + kBlock; ++x) {
          const Rgb g = bitmap.At(x, y), w = painted.At(x, y);
          got[0] += g.r, got[1] += g.g, got[2] += g.b;
          want[0] += w.r, want[1] += w.g, want[2] += w.b;
        }
      }
      int blockWorst = 0;
      for (int channel = 0; channel < 3; ++channel) {
        // The absolute value is taken after summing the block, so light and dark deviations inside
        // it cancel, as filtering produces them. Sums of 6400 and 8000 over 64 pixels differ by 25
        // levels, just above kLooseBlock.
        const double error = std::fabs(got[channel] - want[channel]) / (kBlock * kBlock);
        sum += error;
        // The rounded error is what the limit sees: 24.4 counts as 24 and passes, 24.5 becomes 25
        // and makes the block wrong.
        blockWorst = std::max(blockWorst, static_cast<int>(std::lround(error)));
      }
      worst = std::max(worst, blockWorst);
      if (blockWorst > kLooseBlock) ++wrong;
      ++blocks;
    }
  }
  const double mean = blocks > 0 ? sum / (3.0 * blocks) : 0.0;
  // A picture too small for even one block has a mean of 0, so the count is tested too; otherwise
  // nothing compared would pass as a match.
  findings.push_back({blocks > 0 && mean <= kMaxBlockMean && wrong <= kMaxWrongBlocks * blocks,
                      Format("the picture scaled%s as laid out, x %.1f..%.1f, y %.1f..%.1f, in %ld blocks of %dx%d: "
                             "mean error %.2f (at most %.1f), %ld off by more than %d (at most %.0f%%), worst %d",
                             expected.layout.mirror ? " and mirrored" : "", expected.left, expected.right,
                             expected.top, expected.bottom, blocks, kBlock, kBlock, mean, kMaxBlockMean, wrong,
                             kLooseBlock, 100.0 * kMaxWrongBlocks, worst)});
  // Outside the picture: the bands and the margin strip.
  const Rgb background = expected.layout.background;
  const int stripTop = static_cast<int>(std::ceil(expected.areaBottom + kTolerance));
  findings.push_back(CheckCleared("bands", bitmap, expected, 0, stripTop, background));
  if (expected.areaBottom + kTolerance < bitmap.Height()) {
    findings.push_back(CheckCleared("margin strip", bitmap, expected, stripTop, bitmap.Height(), background));
  }
  return findings;
}

// The edges are tested in turn and the first failure ends the chain, leaving the later outputs
// unwritten. Callers should use the four numbers only when the result is true.
bool WholePixels(const Outcome& expected, int& left, int& top, int& right, int& bottom) {
  // An edge at 99.995 gives 100 and passes; one at 99.98 also rounds to 100 but is 0.02 away and
  // fails.
  const auto whole = [](double value, int& pixel) {
    pixel = static_cast<int>(std::lround(value));
    return std::fabs(value - pixel) < 0.01;
  };
  return whole(expected.left, left) && whole(expected.top, top) && whole(expected.right, right) &&
         whole(expected.bottom, bottom);
}

// Each stage returns as soon as it fails, because the next depends on it: whole edges give the
// integer rectangle, and the rectangle must have the size of the turned reference before pixels
// can be paired.
Findings CheckPixels(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference, int worstLevels) {
  Findings findings;
  const bool sized = bitmap.Width() == expected.client.width && bitmap.Height() == expected.client.height;
  findings.push_back({sized, Format("screenshot %dx%d, client area %dx%d", bitmap.Width(), bitmap.Height(),
                                    expected.client.width, expected.client.height)});
  if (!sized) return findings;
  int left = 0, top = 0, right = 0, bottom = 0;
  const bool whole = WholePixels(expected, left, top, right, bottom);
  findings.push_back({whole, Format("picture on whole pixels: x %.3f..%.3f, y %.3f..%.3f", expected.left,
                                    expected.right, expected.top, expected.bottom)});
  if (!whole) return findings;
  const int rotation = expected.rotation;
  const bool mirror = expected.layout.mirror;
  // The turn comes first and the mirroring second. For 90 and 270 degrees the reverse order would
  // give a picture upside down against this one.
  const Bitmap turned = mirror ? Mirrored(Turned(reference, rotation)) : Turned(reference, rotation);
  // A 640x360 reference turned by 90 degrees must fill 360x640 pixels on screen.
  const bool ownSize = right - left == turned.Width() && bottom - top == turned.Height();
  findings.push_back({ownSize, Format("picture %dx%d at (%d,%d), the reference turned by %d%s is %dx%d",
                                      right - left, bottom - top, left, top, rotation, mirror ? " and mirrored" : "",
                                      turned.Width(), turned.Height())});
  if (!ownSize) return findings;
  const Rgb background = expected.layout.background;
  const PixelDifference difference = ComparePixels(bitmap, turned, left, top, background);
  findings.push_back(Note(Format("pixels: psnr_db=%.2f mean_error=%.3f max_error=%d wrong=%ld values=%ld",
                                 difference.psnr, difference.meanError, difference.maxError, difference.wrongValues,
                                 difference.values)));
  findings.push_back(
      {difference.Passes(),
       Format("pixels match the reference turned by %d%s, the background %s around it: mean error %.3f (at most "
              "%.2f), %ld of %ld values off by more than %d (at most %.1f%%), PSNR %.2f dB",
              rotation, mirror ? " and mirrored" : "", Text(background).c_str(), difference.meanError, kMaxMeanError,
              difference.wrongValues, difference.values, kLooseValue, 100.0 * kMaxWrongFraction, difference.psnr)});
  // The default of -1 leaves this limit out; 0 demands equality. It comes on top of Passes(),
  // which tolerates a small share of larger errors.
  if (worstLevels >= 0) {
    findings.push_back({difference.maxError <= worstLevels,
                        Format("every channel of every pixel within %d levels of the reference: the worst %d off",
                               worstLevels, difference.maxError)});
  }
  return findings;
}

}  // namespace e2e
