#include "window_compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bilinear_check.h"
#include "picture_checks.h"
#include "text.h"

namespace e2e {
namespace {

// How two windows of the same size differ: the mean per channel, the worst
// channel and where, and how many pixels differ at all and by more than `levels`.
struct WindowDifference {
  double mean = 0;
  int worst = 0, worstX = 0, worstY = 0;
  long differing = 0, beyond = 0, pixels = 0;
};

WindowDifference MeasureDifference(const Bitmap& bitmap, const Bitmap& other, int levels) {
  WindowDifference measured;
  double sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const Rgb a = bitmap.At(x, y), b = other.At(x, y);
      const int difference = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      measured.differing += difference > 0 ? 1 : 0;
      measured.beyond += difference > levels ? 1 : 0;
      if (difference > measured.worst) {
        measured.worst = difference;
        measured.worstX = x;
        measured.worstY = y;
      }
    }
  }
  measured.pixels = static_cast<long>(bitmap.Width()) * bitmap.Height();
  measured.mean = measured.pixels > 0 ? sum / (3.0 * measured.pixels) : 0.0;
  return measured;
}

bool SameSize(const Bitmap& bitmap, const Bitmap& other) {
  return bitmap.Width() == other.Width() && bitmap.Height() == other.Height() && bitmap.Width() > 0 &&
         bitmap.Height() > 0;
}

Finding SizeFinding(const Bitmap& bitmap, const Bitmap& other) {
  return Finding{false, Format("the other presenter's window %dx%d, this one %dx%d", other.Width(), other.Height(),
                               bitmap.Width(), bitmap.Height())};
}

std::string DifferenceLine(const WindowDifference& d, int levels) {
  return Format("same window: mean_error=%.3f worst=%d at (%d,%d), %ld of %ld pixels differ, %ld by more than %d",
                d.mean, d.worst, d.worstX, d.worstY, d.differing, d.pixels, d.beyond, levels);
}

Finding SameWindowFinding(const WindowDifference& d, int levels) {
  return Finding{d.beyond == 0, Format("the whole window as the renderer's own presenter shows it, every channel "
                                       "within %d level(s): the worst %d off",
                                       levels, d.worst)};
}

}  // namespace

Findings CheckSameWindow(const Bitmap& bitmap, const Bitmap& other, int levels) {
  if (!SameSize(bitmap, other)) return {SizeFinding(bitmap, other)};
  const WindowDifference d = MeasureDifference(bitmap, other, levels);
  return {Note(DifferenceLine(d, levels)), SameWindowFinding(d, levels)};
}

Findings CheckSameScaledWindow(const Outcome& expected, const Bitmap& bitmap, const Bitmap& other, const Bitmap& source,
                               double bound, int levels) {
  if (!SameSize(bitmap, other)) return {SizeFinding(bitmap, other)};
  const BilinearError otherError = MeasureBilinear(expected, other, source);
  const WindowDifference d = MeasureDifference(bitmap, other, levels);
  const bool bilinear = otherError.pixels > 0 && otherError.mean <= bound;
  Findings findings{Note(Format("the renderer's own presenter's window against the source scaled bilinearly: "
                                "mean_error=%.3f worst=%.0f over %ld pixels (the picture's bound %.2f)",
                                otherError.mean, otherError.worst, otherError.pixels, bound)),
                    Note(DifferenceLine(d, levels))};
  if (bilinear) {
    findings.push_back(SameWindowFinding(d, levels));
  } else {
    findings.push_back(Note(Format("the renderer's own presenter does not scale bilinearly on this Direct3D 9 (its "
                                   "window %.3f from the source scaled bilinearly, beyond %.2f): this window, %d "
                                   "level(s) off it at worst, is not held to it",
                                   otherError.mean, bound, d.worst)));
  }
  return findings;
}

namespace {

bool Passes(const Findings& findings) {
  return std::all_of(findings.begin(), findings.end(), [](const Finding& f) { return f.ok; });
}

// Every channel of `picture` moved by `levels`, kept within 0..255.
Bitmap Brighter(const Bitmap& picture, int levels) {
  Bitmap moved = picture;
  const auto level = [levels](int value) { return std::clamp(value + levels, 0, 255); };
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const Rgb c = picture.At(x, y);
      moved.Set(x, y, Rgb{level(c.r), level(c.g), level(c.b)});
    }
  }
  return moved;
}

int SameWindowSelfTest() {
  int failures = 0;
  Bitmap window(8, 6, Rgb{10, 200, 30});
  for (int x = 0; x < 8; ++x) window.Set(x, 2, Rgb{250, 250, 250});
  Bitmap levelOff = window;
  levelOff.Set(3, 4, Rgb{11, 199, 30});
  Bitmap twoOff = window;
  twoOff.Set(7, 5, Rgb{10, 200, 32});
  Bitmap shifted = window;  // the bright row a pixel lower
  for (int x = 0; x < 8; ++x) {
    shifted.Set(x, 2, Rgb{10, 200, 30});
    shifted.Set(x, 3, Rgb{250, 250, 250});
  }
  const Bitmap smaller(8, 5, Rgb{10, 200, 30});
  const struct {
    const char* name;
    const Bitmap& other;
    int levels;
    bool pass;
  } cases[] = {
      {"the same window", window, 0, true},         {"a level off within 1", levelOff, 1, true},
      {"a level off within 0", levelOff, 0, false}, {"two levels off within 1", twoOff, 1, false},
      {"a row lower", shifted, 1, false},           {"another size", smaller, 1, false},
  };
  for (const auto& test : cases) {
    if (Passes(CheckSameWindow(window, test.other, test.levels)) == test.pass) continue;
    std::printf("self-test of the window comparison: %s %s\n", test.name, test.pass ? "fails" : "passes");
    ++failures;
  }
  return failures;
}

// A scaled picture judged as the checker judges a window case: its own bilinear
// bound, and the same window as far as the other presenter scales bilinearly.
int SameScaledWindowSelfTest() {
  Case c;
  Outcome expected;
  std::string error;
  if (!ParseCase({"--video", "16x12", "--window", "20x15", "--fit", "stretch"}, c, error) ||
      !Simulate(c, expected, error)) {
    std::printf("self-test of the scaled window comparison: %s\n", error.c_str());
    return 1;
  }
  // Texels alternating in both directions: the nearest texel and the four mixed
  // differ at every pixel that does not land on a texel's centre.
  Bitmap source(16, 12, Rgb{});
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) source.Set(x, y, (x + y) % 2 == 0 ? Rgb{240, 240, 240} : Rgb{20, 60, 100});
  }
  const Bitmap bilinear = PaintBilinear(expected, source);
  const Bitmap nearest = PaintPlacement(expected, source);
  const Bitmap levelOff = Brighter(bilinear, 1), twoOff = Brighter(bilinear, 2);
  enum class Window { Checked, Noted };
  const struct {
    const char* name;
    const Bitmap& screen;
    const Bitmap& other;  // the renderer's own presenter's window
    bool pass;
    Window judged;
  } cases[] = {
      // The other presenter scales bilinearly: the window is held to it.
      {"bilinear, as a bilinear presenter's", bilinear, bilinear, true, Window::Checked},
      {"a level off a bilinear presenter's", levelOff, bilinear, true, Window::Checked},
      {"a bilinear presenter's two levels off", bilinear, twoOff, false, Window::Checked},
      {"the nearest texel beside a bilinear presenter's", nearest, bilinear, false, Window::Checked},
      // It samples the nearest texel: the window is measured, not held to it; the
      // picture's own bound still is.
      {"bilinear beside a nearest-texel presenter's", bilinear, nearest, true, Window::Noted},
      {"the nearest texel as a nearest-texel presenter's", nearest, nearest, false, Window::Noted},
  };
  // Every pixel of the checkerboard is mixed, and painted to whole levels: the
  // bilinear picture is a quarter of a level from the model on average, one moved
  // by a level or two within this bound, the nearest texel's tens of levels beyond.
  const double bound = 2.5;
  int failures = 0;
  for (const auto& test : cases) {
    Findings findings = CheckBilinearPixels(expected, test.screen, source, bound);
    const Findings window = CheckSameScaledWindow(expected, test.screen, test.other, source, bound, 1);
    findings.insert(findings.end(), window.begin(), window.end());
    const bool checked = !window.empty() && !window.back().note;
    if (Passes(findings) == test.pass && checked == (test.judged == Window::Checked)) continue;
    std::printf("self-test of the scaled window comparison: %s %s, the window %s\n", test.name,
                Passes(findings) ? "passes" : "fails", checked ? "checked" : "noted");
    ++failures;
  }
  return failures;
}

}  // namespace

int WindowCompareSelfTest() { return SameWindowSelfTest() + SameScaledWindowSelfTest(); }

}  // namespace e2e
