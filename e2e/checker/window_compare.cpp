#include "window_compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "text.h"

namespace e2e {

Findings CheckSameWindow(const Bitmap& bitmap, const Bitmap& other, int levels) {
  const bool sized = bitmap.Width() == other.Width() && bitmap.Height() == other.Height();
  if (!sized || bitmap.Width() < 1 || bitmap.Height() < 1) {
    return {Finding{false, Format("the other presenter's window %dx%d, this one %dx%d", other.Width(), other.Height(),
                                  bitmap.Width(), bitmap.Height())}};
  }
  int worst = 0, worstX = 0, worstY = 0;
  long differing = 0, beyond = 0;
  double sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const Rgb a = bitmap.At(x, y), b = other.At(x, y);
      const int difference = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      differing += difference > 0 ? 1 : 0;
      beyond += difference > levels ? 1 : 0;
      if (difference > worst) {
        worst = difference;
        worstX = x;
        worstY = y;
      }
    }
  }
  const long pixels = static_cast<long>(bitmap.Width()) * bitmap.Height();
  return {Note(Format("same window: mean_error=%.3f worst=%d at (%d,%d), %ld of %ld pixels differ, %ld by more than "
                      "%d",
                      sum / (3.0 * pixels), worst, worstX, worstY, differing, pixels, beyond, levels)),
          Finding{beyond == 0, Format("the whole window as the renderer's own presenter shows it, every channel within "
                                      "%d level(s): the worst %d off",
                                      levels, worst)}};
}

int WindowCompareSelfTest() {
  int failures = 0;
  const auto passes = [](const Findings& findings) {
    return std::all_of(findings.begin(), findings.end(), [](const Finding& f) { return f.ok; });
  };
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
    if (passes(CheckSameWindow(window, test.other, test.levels)) == test.pass) continue;
    std::printf("self-test of the window comparison: %s %s\n", test.name, test.pass ? "fails" : "passes");
    ++failures;
  }
  return failures;
}

}  // namespace e2e
