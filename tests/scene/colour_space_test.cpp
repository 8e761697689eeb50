// The conversion's choice and arithmetic, with no device: which matrix and range
// a video is converted with, the rows the shader multiplies the samples by
// (held to the coefficients the standards publish, in eight-bit levels), and
// where the chroma sits.
#include <gtest/gtest.h>

#include <string>

#include "scene/colour_space.h"

namespace vexturn::scene {
namespace {

// --- the choice -------------------------------------------------------------------

struct ChoiceCase {
  const char* name;
  std::uint32_t askedMatrix;
  std::uint32_t askedRange;
  ColourHints hints;
  ColourSpace chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class ColourSpaceChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ColourSpaceChoice, TakesTheHostsThenTheConnectionsThenTheSizesAnswer) {
  const ChoiceCase& c = GetParam();
  const ColourSpace chosen = ChooseColourSpace(c.askedMatrix, c.askedRange, c.hints);
  EXPECT_EQ(chosen.matrix, c.chosen.matrix);
  EXPECT_EQ(chosen.range, c.chosen.range);
}

constexpr SIZE kSd{720, 576};
constexpr SIZE kHd{1280, 720};

INSTANTIATE_TEST_SUITE_P(
    ColourSpace, ColourSpaceChoice,
    ::testing::Values(
        // Nothing said: the size decides the matrix, the range is limited.
        ChoiceCase{"SdByItsSize", kMatrixAuto, kRangeAuto, {kMatrixAuto, kRangeAuto, kSd}, {kMatrixBt601, kRangeLimited}},
        ChoiceCase{"HdByItsWidth", kMatrixAuto, kRangeAuto, {kMatrixAuto, kRangeAuto, {1025, 576}},
                   {kMatrixBt709, kRangeLimited}},
        ChoiceCase{"HdByItsHeight", kMatrixAuto, kRangeAuto, {kMatrixAuto, kRangeAuto, {1024, 577}},
                   {kMatrixBt709, kRangeLimited}},
        ChoiceCase{"NoSizeIsSd", kMatrixAuto, kRangeAuto, {kMatrixAuto, kRangeAuto, {0, 0}},
                   {kMatrixBt601, kRangeLimited}},
        // The connection's word over the size.
        ChoiceCase{"ConnectionSaysBt601ForHd", kMatrixAuto, kRangeAuto, {kMatrixBt601, kRangeFull, kHd},
                   {kMatrixBt601, kRangeFull}},
        ChoiceCase{"ConnectionSaysBt709ForSd", kMatrixAuto, kRangeAuto, {kMatrixBt709, kRangeAuto, kSd},
                   {kMatrixBt709, kRangeLimited}},
        // The host's word over both, each of the two on its own.
        ChoiceCase{"HostSaysFull", kMatrixAuto, kRangeFull, {kMatrixBt709, kRangeLimited, kSd},
                   {kMatrixBt709, kRangeFull}},
        ChoiceCase{"HostSaysBt601", kMatrixBt601, kRangeAuto, {kMatrixBt709, kRangeAuto, kHd},
                   {kMatrixBt601, kRangeLimited}},
        ChoiceCase{"HostSaysBoth", kMatrixBt709, kRangeLimited, {kMatrixBt601, kRangeFull, kSd},
                   {kMatrixBt709, kRangeLimited}},
        // A value that is no constant counts as AUTO.
        ChoiceCase{"OutOfRangeIsAuto", 7, 9, {kMatrixAuto, kRangeAuto, kHd}, {kMatrixBt709, kRangeLimited}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

// --- the rows ---------------------------------------------------------------------

// The published coefficients, in eight-bit levels: R = a (Y - y0) + b (V - 128),
// G = a (Y - y0) + c (U - 128) + d (V - 128), B = a (Y - y0) + e (U - 128).
struct RowsCase {
  const char* name;
  ColourSpace space;
  double a, b, c, d, e, y0;
};

void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

class ColourRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(ColourRowsTest, MatchTheStandardsCoefficients) {
  const RowsCase& c = GetParam();
  const ColourRows rows = ConversionRows(c.space);
  constexpr double kTolerance = 2e-6;
  // Each row on samples s = level / 255, the offsets folded into its last term.
  const double expected[3][4] = {
      {c.a, 0.0, c.b, (-c.a * c.y0 - c.b * 128.0) / 255.0},
      {c.a, c.c, c.d, (-c.a * c.y0 - (c.c + c.d) * 128.0) / 255.0},
      {c.a, c.e, 0.0, (-c.a * c.y0 - c.e * 128.0) / 255.0},
  };
  for (int channel = 0; channel < 3; ++channel) {
    for (int term = 0; term < 4; ++term) {
      EXPECT_NEAR(rows.rows[channel][term], expected[channel][term], kTolerance) << channel << "," << term;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ColourSpace, ColourRowsTest,
    ::testing::Values(RowsCase{"Bt601Limited", {kMatrixBt601, kRangeLimited}, 1.164383, 1.596027, -0.391762,
                               -0.812968, 2.017232, 16.0},
                      RowsCase{"Bt709Limited", {kMatrixBt709, kRangeLimited}, 1.164383, 1.792741, -0.213249,
                               -0.532909, 2.112402, 16.0},
                      // JPEG's: Y as it is, chroma about 128 unscaled.
                      RowsCase{"Bt601Full", {kMatrixBt601, kRangeFull}, 1.0, 1.402, -0.344136, -0.714136, 1.772,
                               0.0},
                      RowsCase{"Bt709Full", {kMatrixBt709, kRangeFull}, 1.0, 1.5748, -0.187324, -0.468124, 1.8556,
                               0.0}),
    [](const ::testing::TestParamInfo<RowsCase>& param) { return std::string(param.param.name); });

// Black, white and grey come out as themselves in every space: the chroma at 128
// (and, in the limited range, luma 16 and 235) gives no colour.
TEST(ColourRows, NeutralSamplesGiveGreys) {
  for (const ColourSpace space : {ColourSpace{kMatrixBt601, kRangeLimited}, ColourSpace{kMatrixBt709, kRangeLimited},
                                  ColourSpace{kMatrixBt601, kRangeFull}, ColourSpace{kMatrixBt709, kRangeFull}}) {
    const bool full = space.range == kRangeFull;
    const ColourRows rows = ConversionRows(space);
    const struct {
      double level;
      double grey;
    } greys[] = {{full ? 0.0 : 16.0, 0.0}, {full ? 255.0 : 235.0, 1.0}, {full ? 127.5 : 125.5, 0.5}};
    for (const auto& entry : greys) {
      for (int channel = 0; channel < 3; ++channel) {
        const float* const row = rows.rows[channel];
        const double value = row[0] * (entry.level / 255.0) + (row[1] + row[2]) * (128.0 / 255.0) + row[3];
        EXPECT_NEAR(value, entry.grey, 1e-5) << space.matrix << "," << space.range << " level " << entry.level;
      }
    }
  }
}

TEST(ColourSpacing, ChromaIsCoSitedLeftInTheLimitedRangeAndCentredInTheFull) {
  EXPECT_DOUBLE_EQ(ChromaSitingOffset(ColourSpace{kMatrixBt601, kRangeLimited}), -0.25);
  EXPECT_DOUBLE_EQ(ChromaSitingOffset(ColourSpace{kMatrixBt709, kRangeLimited}), -0.25);
  EXPECT_DOUBLE_EQ(ChromaSitingOffset(ColourSpace{kMatrixBt601, kRangeFull}), 0.0);
}

}  // namespace
}  // namespace vexturn::scene
