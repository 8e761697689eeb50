/*
 * Scales a reference picture in floating point to where the geometry model places it, either to
 * paint the expected screen or to measure how far a screenshot is from it. Both ways take each
 * pixel's centre through PicturePointAt to a fraction of the picture and let Sample mix the four
 * texels around that point. Painting rounds the mix to whole levels, while measuring compares the
 * unrounded values. CheckBilinearPixels turns the measurement into findings and checks the sizes
 * first.
 */
#include "bilinear_check.h"

#include <algorithm>
#include <cmath>

#include "text.h"

namespace e2e {
namespace {

// The still at texel coordinates (x, y), texel centres on whole numbers.
void Sample(const Bitmap& still, double x, double y, double (&out)[3]) {
  const double fx = std::floor(x), fy = std::floor(y);
  const double ax = x - fx, ay = y - fy;
  // Clamping the index repeats the edge texel outwards. For x = -0.25 the floor is -1 and ax 0.75,
  // but columns -1 and 0 both become 0, so the result is the edge colour.
  const auto clampX = [&](double v) { return std::clamp(static_cast<int>(v), 0, still.Width() - 1); };
  const auto clampY = [&](double v) { return std::clamp(static_cast<int>(v), 0, still.Height() - 1); };
  const Rgb a = still.At(clampX(fx), clampY(fy)), b = still.At(clampX(fx + 1), clampY(fy));
  const Rgb c = still.At(clampX(fx), clampY(fy + 1)), d = still.At(clampX(fx + 1), clampY(fy + 1));
  // Mixes along x in the upper and lower row, then along y; the four weights add up to 1, so a
  // flat area keeps its colour.
  const auto mix = [&](int p, int q, int r, int s) {
    return (p * (1 - ax) + q * ax) * (1 - ay) + (r * (1 - ax) + s * ax) * ay;
  };
  out[0] = mix(a.r, b.r, c.r, d.r);
  out[1] = mix(a.g, b.g, c.g, d.g);
  out[2] = mix(a.b, b.b, c.b, d.b);
}

}  // namespace

Bitmap PaintBilinear(const Outcome& expected, const Bitmap& reference) {
  Bitmap screen(expected.client.width, expected.client.height, expected.layout.background);
  if (reference.Width() < 1 || reference.Height() < 1) return screen;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      double u = 0, v = 0;
      // A pixel outside the picture keeps the background it was filled with.
      if (!PicturePointAt(expected.placement, x + 0.5, y + 0.5, u, v)) continue;
      double want[3];
      // The half texel moves centres onto whole numbers: in a picture 4 wide, u = 0.125 gives 0.5
      // - 0.5 = 0, exactly the first texel.
      Sample(reference, u * reference.Width() - 0.5, v * reference.Height() - 0.5, want);
      const auto level = [](double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); };
      screen.Set(x, y, Rgb{level(want[0]), level(want[1]), level(want[2])});
    }
  }
  return screen;
}

BilinearError MeasureBilinear(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference) {
  BilinearError measured;
  const bool sized = bitmap.Width() == expected.client.width && bitmap.Height() == expected.client.height;
  if (!sized || reference.Width() < 1 || reference.Height() < 1) return measured;
  // Rounds inwards and drops one more pixel on each side. With edges at 10.2 and 20.7 the loop
  // runs from 12 to 18, as the right bound of 19 is exclusive.
  const int left = static_cast<int>(std::ceil(expected.left)) + 1, top = static_cast<int>(std::ceil(expected.top)) + 1;
  const int right = static_cast<int>(std::floor(expected.right)) - 1;
  const int bottom = static_cast<int>(std::floor(expected.bottom)) - 1;
  double sum = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      double u = 0, v = 0;
      if (!PicturePointAt(expected.placement, x + 0.5, y + 0.5, u, v)) continue;
      double want[3];
      Sample(reference, u * reference.Width() - 0.5, v * reference.Height() - 0.5, want);
      const Rgb got = bitmap.At(x, y);
      const double errors[3] = {std::fabs(got.r - want[0]), std::fabs(got.g - want[1]), std::fabs(got.b - want[2])};
      for (const double error : errors) {
        sum += error;
        measured.worst = std::max(measured.worst, error);
      }
      ++measured.pixels;
    }
  }
  // Three errors were added for each pixel, hence the 3.0; with no pixels the mean is 0, so
  // callers have to look at the count too.
  measured.mean = measured.pixels > 0 ? sum / (3.0 * measured.pixels) : 0.0;
  return measured;
}

Findings CheckBilinearPixels(const Outcome& expected, const Bitmap& bitmap, const Bitmap& reference, double bound) {
  Findings findings;
  const bool sized = bitmap.Width() == expected.client.width && bitmap.Height() == expected.client.height;
  findings.push_back({sized, Format("screenshot %dx%d, client area %dx%d", bitmap.Width(), bitmap.Height(),
                                    expected.client.width, expected.client.height)});
  if (!sized || reference.Width() < 1 || reference.Height() < 1) return findings;
  const BilinearError measured = MeasureBilinear(expected, bitmap, reference);
  findings.push_back(Note(Format("bilinear: mean_error=%.3f worst=%.0f over %ld pixels", measured.mean, measured.worst,
                                 measured.pixels)));
  // The count is tested as well, because a picture too small to measure has a mean of 0 and would
  // otherwise pass.
  findings.push_back({measured.pixels > 0 && measured.mean <= bound,
                      Format("the picture as the reference scaled bilinearly, x %.1f..%.1f, y %.1f..%.1f: mean error "
                             "%.3f per channel (at most %.2f)",
                             expected.left, expected.right, expected.top, expected.bottom, measured.mean, bound)});
  return findings;
}

}  // namespace e2e
