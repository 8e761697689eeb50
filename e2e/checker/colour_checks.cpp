/*
 * Judges a screenshot of a video against an upright picture of the colours it should show, and
 * tests that judgement on made-up patches. RangesWithin first gives every texel the span of
 * colours around it, over a radius that grows with the shrinking TexelsPerPixel finds.
 * MeasureFlatColours then walks the screen pixels inside the picture, maps each centre back to a
 * texel through the placement, and compares where that texel's span is narrow. CheckFlatColours
 * turns the resulting ColourError into one finding or a note, and the self-test drives that whole
 * path with simulated cases.
 */
#include "colour_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "text.h"

namespace e2e {
namespace {

constexpr double kEdgeClear = 2.0;  // screen pixels kept clear of the picture's edges
constexpr int kChromaReach = 2;     // texels: a halved chroma sample, filtered, reaches this far

// The least and greatest value of each channel over the texels within `radius` of
// each texel (a square), separably: rows first, then columns.
struct TexelRange {
  // One entry per texel, row by row, so y * width + x finds it; MeasureFlatColours indexes them
  // the same way.
  std::vector<Rgb> low, high;
};
TexelRange RangesWithin(const Bitmap& picture, int radius) {
  const int w = picture.Width(), h = picture.Height();
  const auto index = [w](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
  std::vector<Rgb> rowLow(static_cast<std::size_t>(w) * h), rowHigh(rowLow.size());
  const auto take = [](Rgb& low, Rgb& high, const Rgb& c) {
    low = Rgb{std::min(low.r, c.r), std::min(low.g, c.g), std::min(low.b, c.b)};
    high = Rgb{std::max(high.r, c.r), std::max(high.g, c.g), std::max(high.b, c.b)};
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Starting from the reversed extremes lets the first texel taken set both ends. The window
      // is cut off at the picture's border, yet holds at least the texel itself, so no reversed
      // range remains.
      Rgb low{255, 255, 255}, high{0, 0, 0};
      for (int i = std::max(0, x - radius); i <= std::min(w - 1, x + radius); ++i) take(low, high, picture.At(i, y));
      rowLow[index(x, y)] = low;
      rowHigh[index(x, y)] = high;
    }
  }
  TexelRange range{std::vector<Rgb>(rowLow.size()), std::vector<Rgb>(rowLow.size())};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb low{255, 255, 255}, high{0, 0, 0};
      // The column pass merges row results, so a texel costs about 2 * (2 * radius + 1) steps
      // instead of the square of that.
      for (int j = std::max(0, y - radius); j <= std::min(h - 1, y + radius); ++j) {
        take(low, high, rowLow[index(x, j)]);
        take(low, high, rowHigh[index(x, j)]);
      }
      range.low[index(x, y)] = low;
      range.high[index(x, y)] = high;
    }
  }
  return range;
}

// How many texels one screen pixel spans at most, from the picture's centre.
double TexelsPerPixel(const Outcome& expected, const Bitmap& upright) {
  const double cx = (expected.left + expected.right) / 2, cy = (expected.top + expected.bottom) / 2;
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0, u2 = 0, v2 = 0;
  if (!PicturePointAt(expected.placement, cx, cy, u0, v0) || !PicturePointAt(expected.placement, cx + 1, cy, u1, v1) ||
      !PicturePointAt(expected.placement, cx, cy + 1, u2, v2)) {
    return 1.0;
  }
  const double w = upright.Width(), h = upright.Height();
  // Steps to the right and down are both measured along u and v, because in a picture turned by 90
  // degrees a step right moves along v. A picture 1920 texels wide shown 640 pixels wide gives 3.
  return std::max({std::fabs(u1 - u0) * w, std::fabs(v1 - v0) * h, std::fabs(u2 - u0) * w, std::fabs(v2 - v0) * h});
}

std::string Text(const Rgb& c) { return Format("(%d,%d,%d)", c.r, c.g, c.b); }

}  // namespace

ColourError MeasureFlatColours(const Outcome& expected, const Bitmap& bitmap, const Bitmap& upright, int bound) {
  ColourError error;
  const bool sized = bitmap.Width() == expected.client.width && bitmap.Height() == expected.client.height;
  // Pixels are paired with model positions by their coordinates, which means nothing when the
  // screenshot is not the size of the client area; the result then keeps its defaults, with
  // nothing judged.
  if (!sized || upright.Width() < 1 || upright.Height() < 1) return error;
  // At 3 texels per pixel this is 2 + 1 + 3 = 6, a square of 13x13 texels. Too small a radius
  // would call texels flat whose filtered colour still takes in a neighbouring patch.
  const int radius = kChromaReach + 1 + static_cast<int>(std::ceil(TexelsPerPixel(expected, upright)));
  const TexelRange range = RangesWithin(upright, radius);
  for (std::size_t i = 0; i < range.low.size(); ++i) {
    const Rgb low = range.low[i], high = range.high[i];
    if (high.r - low.r <= kFlatSpread && high.g - low.g <= kFlatSpread && high.b - low.b <= kFlatSpread) ++error.flatTexels;
  }
  // Rounding inwards, with right and bottom exclusive, keeps whole pixels clear of the edges: a
  // picture from 0 to 64 leaves x from 2 to 61.
  const int left = static_cast<int>(std::ceil(expected.left + kEdgeClear));
  const int right = static_cast<int>(std::floor(expected.right - kEdgeClear));
  const int top = static_cast<int>(std::ceil(expected.top + kEdgeClear));
  const int bottom = static_cast<int>(std::floor(expected.bottom - kEdgeClear));
  // Below any real error, so the first pixel judged is recorded even when it is exact; error.x
  // stays -1 only when no pixel was judged. Later ties keep the earlier pixel.
  int farthest = -1;
  for (int y = std::max(top, 0); y < std::min(bottom, bitmap.Height()); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, bitmap.Width()); ++x) {
      double u = 0, v = 0;
      if (!PicturePointAt(expected.placement, x + 0.5, y + 0.5, u, v)) continue;
      const int tx = std::clamp(static_cast<int>(std::floor(u * upright.Width())), 0, upright.Width() - 1);
      const int ty = std::clamp(static_cast<int>(std::floor(v * upright.Height())), 0, upright.Height() - 1);
      const std::size_t i = static_cast<std::size_t>(ty) * upright.Width() + tx;
      const Rgb low = range.low[i], high = range.high[i];
      // This must stay the same test as the one counting flatTexels, since CheckFlatColours takes
      // a count of 0 to mean that no pixel could be judged.
      if (high.r - low.r > kFlatSpread || high.g - low.g > kFlatSpread || high.b - low.b > kFlatSpread) continue;
      const Rgb seen = bitmap.At(x, y);
      // Distance outside the expected range, 0 within it. For a range of 200..201, a seen 204 is 3
      // off and 198 is 2 off; at most one of the two differences is positive.
      const int off[3] = {std::max({0, low.r - seen.r, seen.r - high.r}), std::max({0, low.g - seen.g, seen.g - high.g}),
                          std::max({0, low.b - seen.b, seen.b - high.b})};
      ++error.judged;
      for (int channel = 0; channel < 3; ++channel) error.worst[channel] = std::max(error.worst[channel], off[channel]);
      const int worst = std::max({off[0], off[1], off[2]});
      if (worst > bound) ++error.over;
      if (worst > farthest) {
        farthest = worst;
        error.x = x, error.y = y, error.seen = seen, error.low = low, error.high = high;
      }
    }
  }
  return error;
}

Findings CheckFlatColours(const Outcome& expected, const Bitmap& bitmap, const Bitmap& upright, int bound,
                          const std::string& what) {
  const ColourError error = MeasureFlatColours(expected, bitmap, upright, bound);
  if (error.flatTexels == 0) {
    return {Note("colours against " + what + ": nothing flat to judge (no texel whose neighbours are alike)")};
  }
  // The three worst values may come from different pixels, but the greatest of them belongs to the
  // pixel reported as farthest.
  const int worst = std::max({error.worst[0], error.worst[1], error.worst[2]});
  const std::string farthest =
      error.x < 0 ? std::string()
                  : Format("; farthest at (%d,%d): %s where %s..%s is expected", error.x, error.y,
                           Text(error.seen).c_str(), Text(error.low).c_str(), Text(error.high).c_str());
  return {Finding{error.judged >= kLeastJudged && worst <= bound,
                  Format("colours against %s where it is flat: %ld pixels judged (at least %ld), worst error per "
                         "channel R %d G %d B %d (at most %d), %ld pixels off by more%s",
                         what.c_str(), error.judged, kLeastJudged, error.worst[0], error.worst[1], error.worst[2],
                         bound, error.over, farthest.c_str())}};
}

int ColourChecksSelfTest() {
  int failures = 0;
  const auto expect = [&](bool ok, const char* what) {
    if (ok) return;
    std::printf("self-test of the colour checks: %s\n", what);
    ++failures;
  };
  // Four flat patches at 64x48; the model of a case showing it.
  const auto patches = [](int shift) {
    Bitmap picture(64, 48, Rgb{});
    const Rgb colours[4] = {{16, 200, 30}, {240, 20, 120}, {0, 0, 0}, {255, 255, 255}};
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const Rgb c = colours[(y < 24 ? 0 : 2) + (x < 32 ? 0 : 1)];
        picture.Set(x, y, Rgb{std::clamp(c.r + shift, 0, 255), std::clamp(c.g + shift, 0, 255),
                              std::clamp(c.b + shift, 0, 255)});
      }
    }
    return picture;
  };
  const auto judged = [&](const std::vector<std::string>& arguments, const Bitmap& upright, int shift) {
    Case c;
    Outcome model;
    std::string error;
    // The case goes through the same parser and model as a real one, so the placement used for
    // painting is also the one used for judging.
    if (!ParseCase(arguments, c, error) || !Simulate(c, model, error)) return false;
    // The window as the model paints it, each pixel the texel its centre shows.
    Bitmap screen(model.client.width, model.client.height, model.layout.background);
    const Bitmap shown = patches(shift);
    for (int y = 0; y < screen.Height(); ++y) {
      for (int x = 0; x < screen.Width(); ++x) {
        double u = 0, v = 0;
        if (!PicturePointAt(model.placement, x + 0.5, y + 0.5, u, v)) continue;
        // The limits 63 and 47 keep a u or v of 1.0 on the last texel, as 1.0 * 64 would be one
        // past it.
        screen.Set(x, y, shown.At(std::min(63, static_cast<int>(u * 64)), std::min(47, static_cast<int>(v * 48))));
      }
    }
    const Findings findings = CheckFlatColours(model, screen, upright, kColourBound, "the patches");
    // A note does not count as a pass here, so a picture with nothing flat gives false just as a
    // failed finding does.
    return findings.size() == 1 && findings.front().ok && !findings.front().note;
  };
  const Bitmap upright = patches(0);
  const std::vector<std::string> own{"--video", "64x48", "--window", "64x48"};
  const std::vector<std::string> turned{"--video", "64x48", "--window", "200x300", "--rotation", "90"};
  expect(judged(own, upright, 0), "the patches at their own size pass");
  expect(judged(own, upright, 3), "the patches 3 levels off pass");
  // The black patch becomes (4,4,4), one level over the bound of 3, while the white one is clamped
  // and stays exact.
  expect(!judged(own, upright, 4), "the patches 4 levels off fail");
  expect(judged(turned, upright, -2), "the patches turned and scaled, 2 levels off, pass");
  expect(!judged(turned, upright, -9), "the patches turned and scaled, 9 levels off, fail");
  // A picture without a flat patch judges nothing, and fails for it.
  Bitmap noise(64, 48, Rgb{});
  for (int y = 0; y < 48; ++y) {
    // Green changes by 5 from one column to the next, more than kFlatSpread, so no texel has alike
    // neighbours.
    for (int x = 0; x < 64; ++x) noise.Set(x, y, Rgb{(x * 37 + y * 11) % 256, (x * 5) % 256, (y * 13) % 256});
  }
  expect(!judged(own, noise, 0), "a picture with nothing flat is not judged");
  Bitmap partly = noise;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) partly.Set(x, y, Rgb{16, 200, 30});
  }
  // At one pixel per texel the 8x8 patch offers at most 64 pixels, well short of kLeastJudged, so
  // this is a failed finding and not a note.
  expect(!judged(own, partly, 0), "a picture with too little flat to judge fails");
  return failures;
}

}  // namespace e2e
