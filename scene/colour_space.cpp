// The conversion's arithmetic: ITU-R BT.601 and BT.709 luma weights, and the
// eight-bit quantisation of the limited range (luma 16 to 235, chroma 16 to 240
// about 128) and of the full range (0 to 255 about 128).
#include "scene/colour_space.h"

namespace vexturn::scene {
namespace {

// A video larger than standard definition in either side is taken as HD.
constexpr LONG kLargestSdWidth = 1024;
constexpr LONG kLargestSdHeight = 576;

struct LumaWeights {
  double red;
  double blue;
};

LumaWeights WeightsOf(std::uint32_t matrix) {
  return matrix == kMatrixBt709 ? LumaWeights{0.2126, 0.0722} : LumaWeights{0.299, 0.114};
}

}  // namespace

ColourSpace ChooseColourSpace(std::uint32_t askedMatrix, std::uint32_t askedRange, const ColourHints& hints) noexcept {
  ColourSpace space;
  if (askedMatrix == kMatrixBt601 || askedMatrix == kMatrixBt709) {
    space.matrix = askedMatrix;
  } else if (hints.matrix == kMatrixBt601 || hints.matrix == kMatrixBt709) {
    space.matrix = hints.matrix;
  } else {
    const bool hd = hints.nativeSize.cx > kLargestSdWidth || hints.nativeSize.cy > kLargestSdHeight;
    space.matrix = hd ? kMatrixBt709 : kMatrixBt601;
  }
  if (askedRange == kRangeLimited || askedRange == kRangeFull) {
    space.range = askedRange;
  } else if (hints.range == kRangeLimited || hints.range == kRangeFull) {
    space.range = hints.range;
  } else {
    space.range = kRangeLimited;
  }
  return space;
}

ColourRows ConversionRows(const ColourSpace& space) noexcept {
  const LumaWeights weights = WeightsOf(space.matrix);
  const double kr = weights.red;
  const double kb = weights.blue;
  const double kg = 1.0 - kr - kb;
  // E'Y from a sample s (0 to 1): (255 s - black) / span; E'Pb and E'Pr likewise
  // about 128.
  const bool full = space.range == kRangeFull;
  const double lumaScale = 255.0 / (full ? 255.0 : 219.0);
  const double lumaOffset = (full ? 0.0 : 16.0) / (full ? 255.0 : 219.0);
  const double chromaScale = 255.0 / (full ? 255.0 : 224.0);
  const double chromaOffset = 128.0 / (full ? 255.0 : 224.0);
  // R = Y + 2 (1 - Kr) Pr; B = Y + 2 (1 - Kb) Pb; G from Y = Kr R + Kg G + Kb B.
  const double rFromPr = 2.0 * (1.0 - kr);
  const double bFromPb = 2.0 * (1.0 - kb);
  const double gFromPb = -bFromPb * kb / kg;
  const double gFromPr = -rFromPr * kr / kg;
  const double fromPb[3] = {0.0, gFromPb, bFromPb};
  const double fromPr[3] = {rFromPr, gFromPr, 0.0};
  ColourRows result{};
  for (int channel = 0; channel < 3; ++channel) {
    float* const row = result.rows[channel];
    row[0] = static_cast<float>(lumaScale);
    row[1] = static_cast<float>(fromPb[channel] * chromaScale);
    row[2] = static_cast<float>(fromPr[channel] * chromaScale);
    row[3] = static_cast<float>(-lumaOffset - (fromPb[channel] + fromPr[channel]) * chromaOffset);
  }
  return result;
}

double ChromaSitingOffset(const ColourSpace& space) noexcept { return space.range == kRangeFull ? 0.0 : -0.25; }

}  // namespace vexturn::scene
