/*
 * Converts YCbCr samples to RGB under a chosen matrix and range, and reads and writes that choice
 * as text such as "bt709,limited". A choice may leave either part on auto; ResolveColourSpace
 * settles it from the picture's size and should run before a conversion, which does not know the
 * size. YuvToRgb does the arithmetic in unclamped doubles, and YuvToLevels brings its result to
 * whole levels. The self-test checks known colours, the automatic choice and texts that must be
 * refused.
 */
#include "colour_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace e2e {
namespace {

struct LumaWeights {
  double kr, kb;
};

// Anything but Bt709 gets the BT.601 weights, an unresolved Auto included, whatever the picture's
// size.
LumaWeights WeightsOf(ColourMatrix matrix) {
  return matrix == ColourMatrix::Bt709 ? LumaWeights{0.2126, 0.0722} : LumaWeights{0.299, 0.114};
}

const char* MatrixText(ColourMatrix matrix) {
  // Without a default case a compiler can warn when a new matrix is not handled here. The words
  // must match those ParseColourSpace accepts.
  switch (matrix) {
    case ColourMatrix::Auto: return "auto";
    case ColourMatrix::Bt601: return "bt601";
    case ColourMatrix::Bt709: return "bt709";
  }
  return "?";
}

const char* RangeText(ColourRange range) {
  switch (range) {
    case ColourRange::Auto: return "auto";
    case ColourRange::Limited: return "limited";
    case ColourRange::Full: return "full";
  }
  return "?";
}

}  // namespace

// Splits at the first comma, so a second comma ends up in the range and is refused there. The
// result is built apart and copied at the end, which leaves `space` untouched on failure.
bool ParseColourSpace(const std::string& text, ColourSpace& space) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string matrix = text.substr(0, comma), range = text.substr(comma + 1);
  // The word "auto" assigns nothing below, so it relies on both members of a new ColourSpace
  // starting as Auto.
  ColourSpace parsed;
  if (matrix == "bt601") parsed.matrix = ColourMatrix::Bt601;
  else if (matrix == "bt709") parsed.matrix = ColourMatrix::Bt709;
  else if (matrix != "auto") return false;
  if (range == "limited") parsed.range = ColourRange::Limited;
  else if (range == "full") parsed.range = ColourRange::Full;
  else if (range != "auto") return false;
  space = parsed;
  return true;
}

std::string ColourSpaceText(const ColourSpace& space) {
  return std::string(MatrixText(space.matrix)) + "," + RangeText(space.range);
}

ColourSpace ResolveColourSpace(const ColourSpace& asked, int width, int height) {
  ColourSpace resolved = asked;
  if (resolved.matrix == ColourMatrix::Auto) {
    // Exceeding one of the limits is enough: 1024x576 is still BT.601, while 720x577 is BT.709 for
    // its height alone.
    resolved.matrix = width > 1024 || height > 576 ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
  }
  if (resolved.range == ColourRange::Auto) resolved.range = ColourRange::Limited;
  return resolved;
}

RgbValue YuvToRgb(double y, double cb, double cr, const ColourSpace& space) {
  const LumaWeights w = WeightsOf(space.matrix);
  const bool full = space.range == ColourRange::Full;
  // Normalised: luma 0..1, chroma -0.5..0.5.
  const double luma = full ? y / 255.0 : (y - 16) / 219.0;
  const double pb = full ? (cb - 128) / 255.0 : (cb - 128) / 224.0;
  const double pr = full ? (cr - 128) / 255.0 : (cr - 128) / 224.0;
  const double kg = 1.0 - w.kr - w.kb;
  const double r = luma + 2.0 * (1.0 - w.kr) * pr;
  const double b = luma + 2.0 * (1.0 - w.kb) * pb;
  // Luma is the weighted sum of the three channels, so green is what remains once red and blue are
  // known. It needs their unclamped values: a clamped one would shift green.
  const double g = (luma - w.kr * r - w.kb * b) / kg;
  return RgbValue{255.0 * r, 255.0 * g, 255.0 * b};
}

Rgb YuvToLevels(double y, double cb, double cr, const ColourSpace& space) {
  const RgbValue value = YuvToRgb(y, cb, cr, space);
  // Clamping comes before rounding, so the level always fits 0..255; a blue of -0.97 becomes 0 and
  // a red of 254.4 becomes 254.
  const auto level = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return Rgb{level(value.r), level(value.g), level(value.b)};
}

int ColourConversionSelfTest() {
  const ColourSpace bt601{ColourMatrix::Bt601, ColourRange::Limited}, bt709{ColourMatrix::Bt709, ColourRange::Limited};
  const ColourSpace jpeg{ColourMatrix::Bt601, ColourRange::Full};
  // YCbCr of the sRGB values, from the standards' matrices (rounded as 8-bit
  // encoders round), and the RGB each must come back as to within a level.
  const struct {
    const char* name;
    int y, cb, cr;
    ColourSpace space;
    Rgb rgb;
  } rows[] = {
      {"BT.601 limited black", 16, 128, 128, bt601, {0, 0, 0}},
      {"BT.601 limited white", 235, 128, 128, bt601, {255, 255, 255}},
      {"BT.601 limited red", 81, 90, 240, bt601, {255, 0, 0}},
      {"BT.601 limited green", 145, 54, 34, bt601, {0, 255, 0}},
      {"BT.601 limited blue", 41, 240, 110, bt601, {0, 0, 255}},
      {"BT.709 limited red", 63, 102, 240, bt709, {255, 0, 0}},
      {"BT.709 limited green", 173, 42, 26, bt709, {0, 255, 0}},
      {"BT.709 limited blue", 32, 240, 118, bt709, {0, 0, 255}},
      {"BT.601 full black", 0, 128, 128, jpeg, {0, 0, 0}},
      {"BT.601 full white", 255, 128, 128, jpeg, {255, 255, 255}},
      {"BT.601 full red", 76, 85, 255, jpeg, {255, 0, 0}},
      {"BT.601 full green", 150, 44, 21, jpeg, {0, 255, 0}},
      // The same samples read with the wrong matrix or range are far off.
      {"BT.601 red read as BT.709", 81, 90, 240, bt709, {255, 24, 0}},
      {"BT.601 limited red read as full range", 81, 90, 240, jpeg, {238, 15, 14}},
  };
  int failures = 0;
  for (const auto& row : rows) {
    const Rgb got = YuvToLevels(row.y, row.cb, row.cr, row.space);
    // The samples are themselves rounded to 8 bits, so exact equality would be too strict: BT.601
    // limited red comes back as (254,0,0).
    const bool near = std::abs(got.r - row.rgb.r) <= 1 && std::abs(got.g - row.rgb.g) <= 1 &&
                      std::abs(got.b - row.rgb.b) <= 1;
    if (near) continue;
    std::printf("self-test of the colour conversion: %s is (%d,%d,%d), expected (%d,%d,%d)\n", row.name, got.r, got.g,
                got.b, row.rgb.r, row.rgb.g, row.rgb.b);
    ++failures;
  }
  // AUTO by size, and the host's choice standing.
  const auto resolved = [](const char* asked, int width, int height) {
    ColourSpace space;
    ParseColourSpace(asked, space);
    return ColourSpaceText(ResolveColourSpace(space, width, height));
  };
  // The first four rows sit on and just past each size limit. The last two show that a part given
  // explicitly stays while the other is resolved.
  const struct {
    const char* asked;
    int width, height;
    const char* expected;
  } autoRows[] = {
      {"auto,auto", 640, 360, "bt601,limited"},   {"auto,auto", 1024, 576, "bt601,limited"},
      {"auto,auto", 1025, 576, "bt709,limited"},  {"auto,auto", 720, 577, "bt709,limited"},
      {"auto,full", 1920, 1080, "bt709,full"},    {"bt601,auto", 1920, 1080, "bt601,limited"},
  };
  for (const auto& row : autoRows) {
    const std::string got = resolved(row.asked, row.width, row.height);
    if (got == row.expected) continue;
    std::printf("self-test of the colour conversion: %s at %dx%d is %s, expected %s\n", row.asked, row.width,
                row.height, got.c_str(), row.expected);
    ++failures;
  }
  ColourSpace unchanged;
  // These cover a missing comma, an unknown matrix, an unknown range and a trailing third part.
  for (const char* bad : {"", "bt601", "bt2020,limited", "bt709,tv", "bt709,limited,x"}) {
    if (!ParseColourSpace(bad, unchanged)) continue;
    std::printf("self-test of the colour conversion: \"%s\" read as a colour space\n", bad);
    ++failures;
  }
  return failures;
}

}  // namespace e2e
