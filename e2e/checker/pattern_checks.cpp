/*
 * Compares a screenshot with the four-colour test pattern. Both checks project a rectangle of the
 * upright picture through the outcome's placement, cut it to the part shown and read the bitmap
 * there, so turns, mirroring and scaling need no cases of their own. Each returns findings for its
 * caller to judge. The marker check and the picture painter take their cells from one helper and
 * therefore agree on where a buffer's marker lies.
 */
#include "pattern_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace e2e {
namespace {

constexpr double kInset = 3.0;       // pixels kept clear of every edge that filtering blends
constexpr double kMarkerBand = 0.1;  // of the picture's height: the top quadrants' rows left to the markers
constexpr int kSmallestCell = 4;     // pixels on screen; smaller markers are not sampled

// Fractions 0..1 of the upright video picture, u across and v down, before any turn or mirror.
struct PictureRect {
  double u0, v0, u1, v1;
};

struct ScreenRect {
  int left, top, right, bottom;  // inclusive
  bool Empty() const { return right < left || bottom < top; }
};

// The pixels whose whole area the shown part of a part of the picture covers, less the inset.
ScreenRect OnScreen(const Outcome& o, const PictureRect& part, double inset) {
  // A turn or mirror can swap the two corners, so left, right, top and bottom are sorted out
  // afterwards by minimum and maximum.
  const Point a = MapPicturePoint(o.placement, part.u0, part.v0), b = MapPicturePoint(o.placement, part.u1, part.v1);
  const double left = std::fmax(std::fmin(a.x, b.x), o.left), right = std::fmin(std::fmax(a.x, b.x), o.right);
  const double top = std::fmax(std::fmin(a.y, b.y), o.top), bottom = std::fmin(std::fmax(a.y, b.y), o.bottom);
  // Pixel i covers i..i+1, so the last whole pixel is one below the floored edge: a span of 0..400
  // with inset 3 gives pixels 3..396. A part cut off or too thin comes out Empty.
  return ScreenRect{static_cast<int>(std::ceil(left + inset)), static_cast<int>(std::ceil(top + inset)),
                    static_cast<int>(std::floor(right - inset)) - 1, static_cast<int>(std::floor(bottom - inset)) - 1};
}

// The largest single channel difference, not the sum: (250,10,3) against (255,0,0) is 10.
int Difference(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string Text(const Rgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Buffer k's marker cell in video pixels: [left, right) x [0, bottom).
struct MarkerCell {
  int left, right, bottom;
};
// The division by 2 and back rounds down to even: 640x480 gives cells of 20 by 20, a width of 360
// gives 11 and then 10.
MarkerCell MarkerCellOf(const Case& c, int k) {
  const int cellWidth = std::max(2, c.video.width / 32 / 2 * 2), cellHeight = std::max(2, c.video.height / 24 / 2 * 2);
  return MarkerCell{k * cellWidth, (k + 1) * cellWidth, cellHeight};
}

}  // namespace

Findings CheckQuadrantColours(const Outcome& outcome, const Bitmap& bitmap, int tolerance) {
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  const struct {
    const char* name;
    Rgb colour;
    PictureRect part;
  } quadrants[4] = {{"red", colours[0], {0.0, kMarkerBand, 0.5, 0.5}},
                    {"green", colours[1], {0.5, kMarkerBand, 1.0, 0.5}},
                    {"blue", colours[2], {0.0, 0.5, 0.5, 1.0}},
                    {"yellow", colours[3], {0.5, 0.5, 1.0, 1.0}}};
  Findings findings;
  for (const auto& quadrant : quadrants) {
    const ScreenRect area = OnScreen(outcome, quadrant.part, kInset);
    // A skipped quadrant adds no finding, so it counts neither as passed nor as failed.
    if (area.Empty() || area.right >= bitmap.Width() || area.bottom >= bitmap.Height()) {
      std::printf("--   %s quadrant: too small on screen to compare\n", quadrant.name);
      continue;
    }
    const Rgb first = bitmap.At(area.left, area.top);
    long pixels = 0, wrong = 0, unlike = 0;
    Rgb worst = first;
    for (int y = area.top; y <= area.bottom; ++y) {
      for (int x = area.left; x <= area.right; ++x) {
        const Rgb pixel = bitmap.At(x, y);
        ++pixels;
        if (Difference(pixel, quadrant.colour) > tolerance) ++wrong;
        if (Difference(pixel, quadrant.colour) > Difference(worst, quadrant.colour)) worst = pixel;
        // Tolerance does not apply here: a uniform shift of colour may pass, but one pixel
        // differing from the first fails the quadrant.
        if (Difference(pixel, first) != 0) ++unlike;
      }
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s quadrant, %ld pixels at x %d..%d, y %d..%d: %ld off %s by more than %d (farthest %s), %ld unlike "
                  "the first %s",
                  quadrant.name, pixels, area.left, area.right, area.top, area.bottom, wrong,
                  Text(quadrant.colour).c_str(), tolerance, Text(worst).c_str(), unlike, Text(first).c_str());
    findings.push_back({wrong == 0 && unlike == 0, text});
  }
  return findings;
}

Findings CheckBufferMarker(const Case& c, const Outcome& outcome, const Bitmap& bitmap, int lastBuffer) {
  // Held as double so that the cell's fractions below are not integer divisions.
  const double width = c.video.width, height = c.video.height;
  Findings findings;
  for (int k = 0; k < c.buffers; ++k) {
    const MarkerCell marker = MarkerCellOf(c, k);
    const PictureRect cell{marker.left / width, 0.0, marker.right / width, marker.bottom / height};
    const ScreenRect area = OnScreen(outcome, cell, 0.0);
    if (area.right - area.left + 1 < kSmallestCell || area.bottom - area.top + 1 < kSmallestCell) {
      findings.push_back({false, "buffer " + std::to_string(k) + "'s marker cell is too small on screen to sample"});
      continue;
    }
    // The centre stays clear of edges blended by scaling. Buffer 1 of a 640x480 video shown at
    // 800x600 covers x 25..49, y 0..24 and is read at (37,12).
    const int x = (area.left + area.right) / 2, y = (area.top + area.bottom) / 2;
    const Rgb pixel = bitmap.At(x, y);
    // The limits cannot overlap: black needs red below 64, red needs it at least 191.
    const bool black = std::max({pixel.r, pixel.g, pixel.b}) < 64;
    const bool red = Difference(pixel, Rgb{255, 0, 0}) <= 64;
    const bool wanted = k == lastBuffer;
    findings.push_back({wanted ? black : red, "buffer " + std::to_string(k) + "'s marker cell at (" +
                                                  std::to_string(x) + "," + std::to_string(y) + ") is " +
                                                  Text(pixel) + ", expected " + (wanted ? "black" : "red")});
  }
  return findings;
}

Bitmap PatternPicture(const Case& c, int marker) {
  const int width = c.video.width, height = c.video.height;
  Bitmap picture(width, height, Rgb{255, 0, 0});
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  for (int y = 0; y < height; ++y) {
    // The index adds 2 for the lower half and 1 for the right half; with an odd size the middle
    // row or column goes to the lower or right half.
    for (int x = 0; x < width; ++x) picture.Set(x, y, colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)]);
  }
  if (marker < 0) return picture;
  const MarkerCell cell = MarkerCellOf(c, marker);
  for (int y = 0; y < cell.bottom; ++y) {
    for (int x = cell.left; x < cell.right; ++x) picture.Set(x, y, Rgb{0, 0, 0});
  }
  return picture;
}

}  // namespace e2e
