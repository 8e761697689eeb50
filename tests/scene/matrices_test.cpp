// MakeLookAt and MakeFitPerspective, against their definition, and MakeCoverPerspective.
//
// Every expected value is computed here by the defining formula, in its own
// order: products rounded to float before they are added, dot products summed as
// (x + y) + z, three divisions by the square root. tests/CMakeLists.txt builds this
// file with -ffp-contract=off so that the compiler fuses nothing here either (the
// first test checks it). Where no sine, cosine or square root is involved, the
// comparison is bit-exact. Where one is, the only freedom allowed is the one the
// definition leaves: each of those results may be any single-precision value within one
// unit in the last place, that is std::sqrt/std::cos/std::sin's own result or one of
// its two neighbours; everything computed from the result must then follow
// bit-exactly. The definition's tables are rounded values, so they are compared with a
// few units in the last place of tolerance; the formula decides every bit.

#include "scene/matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace vexturn::scene {
namespace {

// --- Floats -------------------------------------------------------------------

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 2^-126, the smallest positive normal single-precision value, and the next one up.
const float kSmallestNormal = FromBits(0x00800000u);
const float kAboveSmallestNormal = FromBits(0x00800001u);

// The scene's values: fovY pi/4, zn 1, zf 100, and the eye at (0, 0, -FitScale(pi/4)),
// where the quad of half-size 1 exactly fills the projection's shorter side.
const float kQuarterPi = FromBits(0x3F490FDBu);  // 0.7853982f
const float kEyeDistance = FitScale(kQuarterPi);
// cot(pi/8) of the float pi/4, 2.41421348775 in double, rounded: 2.41421342
// (bits 0x401A8279; 1 + sqrt(2) itself rounds one unit higher, to 0x401A827A).
const float kEyeDistanceTable = FromBits(0x401A8279u);
constexpr float kSceneNear = 1.0f;
constexpr float kSceneFar = 100.0f;

// Allowed distance between a rounded table value and the formula's result.
constexpr std::int64_t kTableUlps = 4;

float NextUp(float value) { return std::nextafter(value, kInfinity); }
float NextDown(float value) { return std::nextafter(value, -kInfinity); }

std::string Describe(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(value), static_cast<unsigned>(Bits(value)));
  return text;
}

// Distance in units in the last place; +0 and -0 are the same point.
std::int64_t UlpDistance(float a, float b) {
  const auto ordered = [](float value) {
    const std::uint32_t bits = Bits(value);
    const std::int64_t magnitude = bits & 0x7FFFFFFFu;
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
  };
  return std::llabs(ordered(a) - ordered(b));
}

// Bit-exact, except that any NaN stands for every NaN.
bool SameFloat(float expected, float actual) {
  if (std::isnan(expected)) return std::isnan(actual);
  return Bits(expected) == Bits(actual);
}

// The values a single-precision sine, cosine or square root may have by the definition
// (within one unit in the last place of the exact result): this build's own result
// and its two neighbours, which cover both floats around the exact value.
struct Faithful {
  float candidates[3];
};

Faithful AllowedAround(float value) { return {{NextDown(value), value, NextUp(value)}}; }

// --- The definition's arithmetic, in the definition's order ---------------------------------

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  const float xx = a.x * b.x;
  const float yy = a.y * b.y;
  const float zz = a.z * b.z;
  return (xx + yy) + zz;
}

D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

D3DVECTOR Difference(const D3DVECTOR& to, const D3DVECTOR& from) {
  return {to.x - from.x, to.y - from.y, to.z - from.z};
}

D3DVECTOR DividedBy(const D3DVECTOR& v, float length) { return {v.x / length, v.y / length, v.z / length}; }

// The definition's normalisation with this build's square root.
D3DVECTOR Normalised(const D3DVECTOR& v) {
  const float squared = Dot(v, v);
  if (!(squared > kSmallestNormal)) return {0.0f, 0.0f, 0.0f};
  return DividedBy(v, std::sqrt(squared));
}

// The whole of MakeLookAt by the definition, with this build's square root: compared
// bit-exactly only where every axis is degenerate, so no square root is taken.
D3DMATRIX ReferenceLookAt(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up) {
  const D3DVECTOR z = Normalised(Difference(at, eye));
  const D3DVECTOR x = Normalised(Cross(up, z));
  const D3DVECTOR y = Cross(z, x);
  D3DMATRIX m{};
  m._11 = x.x, m._12 = y.x, m._13 = z.x, m._14 = 0.0f;
  m._21 = x.y, m._22 = y.y, m._23 = z.y, m._24 = 0.0f;
  m._31 = x.z, m._32 = y.z, m._33 = z.z, m._34 = 0.0f;
  m._41 = -Dot(x, eye), m._42 = -Dot(y, eye), m._43 = -Dot(z, eye), m._44 = 1.0f;
  return m;
}

// --- Matrices -----------------------------------------------------------------

const char* const kElementNames[16] = {"_11", "_12", "_13", "_14", "_21", "_22", "_23", "_24",
                                       "_31", "_32", "_33", "_34", "_41", "_42", "_43", "_44"};

float Element(const D3DMATRIX& m, int index) {
  const float* const rows[4][4] = {{&m._11, &m._12, &m._13, &m._14},
                                   {&m._21, &m._22, &m._23, &m._24},
                                   {&m._31, &m._32, &m._33, &m._34},
                                   {&m._41, &m._42, &m._43, &m._44}};
  return *rows[index / 4][index % 4];
}

D3DMATRIX Rows(const float (&values)[16]) {
  return {values[0], values[1], values[2],  values[3],  values[4],  values[5],  values[6],  values[7],
          values[8], values[9], values[10], values[11], values[12], values[13], values[14], values[15]};
}

// A result matrix whose every element must be overwritten.
D3DMATRIX Garbage() {
  const float g = -12345.5f;
  return Rows({g, g, g, g, g, g, g, g, g, g, g, g, g, g, g, g});
}

std::string Show(const D3DMATRIX& m) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text += std::string(i % 4 == 0 ? "\n  " : "  ") + kElementNames[i] + "=" + Describe(Element(m, i));
  }
  return text;
}

::testing::AssertionResult SameMatrix(const D3DMATRIX& expected, const D3DMATRIX& actual) {
  for (int i = 0; i < 16; ++i) {
    if (!SameFloat(Element(expected, i), Element(actual, i))) {
      return ::testing::AssertionFailure()
             << kElementNames[i] << " is " << Describe(Element(actual, i)) << ", the definition gives "
             << Describe(Element(expected, i)) << "\nexpected:" << Show(expected) << "\nactual:" << Show(actual);
    }
  }
  return ::testing::AssertionSuccess();
}

// A rounded table: zeros must be zeros (of either sign), the rest within kTableUlps.
::testing::AssertionResult MatchesTable(const D3DMATRIX& table, const D3DMATRIX& actual) {
  for (int i = 0; i < 16; ++i) {
    const float want = Element(table, i);
    const float got = Element(actual, i);
    const bool ok = want == 0.0f ? got == 0.0f : UlpDistance(want, got) <= kTableUlps;
    if (!ok) {
      return ::testing::AssertionFailure()
             << kElementNames[i] << " is " << Describe(got) << ", the table gives " << Describe(want)
             << "\ntable:" << Show(table) << "\nactual:" << Show(actual);
    }
  }
  return ::testing::AssertionSuccess();
}

// --- MakeLookAt by the definition, over the function's own square roots ----------------

D3DVECTOR Column(const D3DMATRIX& m, int column) {
  return {Element(m, column), Element(m, 4 + column), Element(m, 8 + column)};
}

std::string Describe(const D3DVECTOR& v) {
  return "(" + Describe(v.x) + ", " + Describe(v.y) + ", " + Describe(v.z) + ")";
}

bool SameVector(const D3DVECTOR& a, const D3DVECTOR& b) {
  return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z);
}

// `got` is v normalised by the definition's rule: (+0, +0, +0) unless the squared length
// is strictly above 2^-126, and otherwise v's three components each divided by one
// and the same square root of the squared length.
::testing::AssertionResult NormalisedByDefinition(const char* name, const D3DVECTOR& v, const D3DVECTOR& got) {
  const float squared = Dot(v, v);
  if (!(squared > kSmallestNormal)) {
    if (SameVector({0.0f, 0.0f, 0.0f}, got)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " of " << Describe(v) << " (squared length " << Describe(squared)
                                         << ") must be (0, 0, 0), is " << Describe(got);
  }
  for (const float length : AllowedAround(std::sqrt(squared)).candidates) {
    if (SameVector(DividedBy(v, length), got)) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << name << " is " << Describe(got) << ", the definition gives "
                                       << Describe(DividedBy(v, std::sqrt(squared))) << " (" << Describe(v)
                                       << " divided by sqrt(" << Describe(squared) << "))";
}

// Every element of a MakeLookAt result by the definition: Z and X normalised (the only
// place a square root enters), Y, the zeros, the one and row 4 bit-exact from the
// axes the function produced.
::testing::AssertionResult LookAtByDefinition(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up,
                                           const D3DMATRIX& m) {
  const D3DVECTOR x = Column(m, 0);
  const D3DVECTOR y = Column(m, 1);
  const D3DVECTOR z = Column(m, 2);
  if (auto r = NormalisedByDefinition("Z (column 3)", Difference(at, eye), z); !r) return r << Show(m);
  if (auto r = NormalisedByDefinition("X (column 1)", Cross(up, z), x); !r) return r << Show(m);
  D3DMATRIX expected{};
  expected._11 = x.x, expected._12 = y.x, expected._13 = z.x, expected._14 = 0.0f;
  expected._21 = x.y, expected._22 = y.y, expected._23 = z.y, expected._24 = 0.0f;
  expected._31 = x.z, expected._32 = y.z, expected._33 = z.z, expected._34 = 0.0f;
  expected._41 = -Dot(x, eye), expected._42 = -Dot(y, eye), expected._43 = -Dot(z, eye), expected._44 = 1.0f;
  if (!SameVector(Cross(z, x), y)) {
    return ::testing::AssertionFailure() << "Y (column 2) is " << Describe(y) << ", Z x X gives "
                                         << Describe(Cross(z, x)) << Show(m);
  }
  return SameMatrix(expected, m);
}

D3DMATRIX CallLookAt(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up) {
  D3DMATRIX result = Garbage();
  const D3DMATRIX& returned = MakeLookAt(result, eye, at, up);
  EXPECT_EQ(&returned, &result) << "MakeLookAt returns its result matrix";
  return result;
}

// --- MakeFitPerspective by the definition, over the function's own sine and cosine -----

// The yScale values the definition allows: cos(h) / sin(h) for each allowed cosine and sine.
bool IsAllowedYScale(float fovY, float yScale) {
  const float h = fovY * 0.5f;
  for (const float c : AllowedAround(std::cos(h)).candidates) {
    for (const float s : AllowedAround(std::sin(h)).candidates) {
      if (SameFloat(c / s, yScale)) return true;
    }
  }
  return false;
}

float YScaleByDefinition(float fovY) {
  const float h = fovY * 0.5f;
  return std::cos(h) / std::sin(h);
}

// The whole matrix by the definition for a given yScale.
D3DMATRIX FitPerspectiveByDefinition(float yScale, float aspect, float zn, float zf) {
  D3DMATRIX m{};
  if (aspect >= 1.0f) {
    m._11 = yScale / aspect;
    m._22 = yScale;
  } else {
    m._11 = yScale;
    m._22 = yScale * aspect;
  }
  const float q = zf / (zf - zn);
  m._33 = q;
  m._34 = 1.0f;
  m._43 = -(q * zn);
  return m;
}

// yScale is read back from the element the fit rule leaves it in (_22 for
// aspect >= 1, _11 otherwise, NaN included), must be an allowed cotangent, and
// every element must then follow from it bit-exactly.
::testing::AssertionResult FitPerspectiveByDefinition(float fovY, float aspect, float zn, float zf, const D3DMATRIX& m) {
  const bool vertical = aspect >= 1.0f;
  const float yScale = vertical ? m._22 : m._11;
  if (!IsAllowedYScale(fovY, yScale)) {
    return ::testing::AssertionFailure() << (vertical ? "_22" : "_11")
                                         << " should be yScale = cos(h) / sin(h) = " << Describe(YScaleByDefinition(fovY))
                                         << " (to within the functions' last place), is " << Describe(yScale)
                                         << Show(m);
  }
  return SameMatrix(FitPerspectiveByDefinition(yScale, aspect, zn, zf), m);
}

D3DMATRIX CallFitPerspective(float fovY, float aspect, float zn, float zf) {
  D3DMATRIX result = Garbage();
  const D3DMATRIX& returned = MakeFitPerspective(result, fovY, aspect, zn, zf);
  EXPECT_EQ(&returned, &result) << "MakeFitPerspective returns its result matrix";
  return result;
}

// Deterministic inputs with full mantissas, magnitudes 2^-3 to 2^4, either sign.
class Inputs {
 public:
  explicit Inputs(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_;
  }
  float Signed() {
    const std::uint32_t r = Next();
    const std::uint32_t sign = r & 0x80000000u;
    const std::uint32_t exponent = 124u + ((r >> 28) & 7u);  // 2^-3 .. 2^4
    return FromBits(sign | (exponent << 23) | (Next() >> 9));
  }
  D3DVECTOR Point() { return {Signed(), Signed(), Signed()}; }
  float Between(float low, float high) {
    const float unit = static_cast<float>(Next() >> 8) * 0x1p-24f;
    return low + (high - low) * unit;
  }

 private:
  std::uint32_t state_;
};

// --- This file's own arithmetic --------------------------------------------------

TEST(MatricesTestArithmetic, ExpectedValuesRoundEachProductBeforeTheSum) {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11; a fused multiply-add
  // would leave 2^-24 instead of 0. volatile keeps the compiler from folding.
  volatile float a = 1.0f + 0x1p-12f;
  volatile float c = -(1.0f + 0x1p-11f);
  EXPECT_EQ(Bits(Dot({a, 1.0f, 0.0f}, {a, c, 0.0f})), Bits(0.0f))
      << "this file must be built with -ffp-contract=off (tests/CMakeLists.txt)";
  EXPECT_EQ(Bits(kQuarterPi), Bits(0.7853982f));
  EXPECT_EQ(Bits(kSmallestNormal), Bits(std::numeric_limits<float>::min()));
}

// --- FitScale ------------------------------------------------------------------

TEST(FitScaleTest, IsTheCotangentOfHalfTheFieldOfView) {
  for (const float fovY : {kQuarterPi, 0.5f, 1.0f, 1.5707964f, 2.5f}) {
    const float scale = FitScale(fovY);
    EXPECT_TRUE(IsAllowedYScale(fovY, scale)) << Describe(scale) << " for fovY " << Describe(fovY);
    EXPECT_NEAR(static_cast<double>(scale), 1.0 / std::tan(static_cast<double>(fovY) * 0.5), 4e-7 * scale);
  }
  EXPECT_LE(UlpDistance(kEyeDistance, kEyeDistanceTable), kTableUlps) << Describe(kEyeDistance);
}

TEST(FitScaleTest, IsTheProjectionsScaleBitForBit) {
  // The eye distance and the projection's scale are one float, so the quad's
  // half-size 1 maps to yScale / distance = exactly 1 along the shorter side.
  for (const float fovY : {kQuarterPi, 0.5f, 1.0f, 2.5f}) {
    const float scale = FitScale(fovY);
    EXPECT_EQ(Bits(CallFitPerspective(fovY, 1.0f, kSceneNear, kSceneFar)._22), Bits(scale));
    EXPECT_EQ(Bits(CallFitPerspective(fovY, 16.0f / 9.0f, kSceneNear, kSceneFar)._22), Bits(scale));
    EXPECT_EQ(Bits(CallFitPerspective(fovY, 9.0f / 16.0f, kSceneNear, kSceneFar)._11), Bits(scale));
    EXPECT_EQ(Bits(scale / scale), Bits(1.0f));
  }
}

// --- MakeLookAt ----------------------------------------------------------------

struct SceneCamera {
  const char* name;
  D3DVECTOR up;
  float table[16];  // rows 1 to 4 of the reference table
};

void PrintTo(const SceneCamera& camera, std::ostream* out) { *out << camera.name; }

class MakeLookAtSceneCamera : public ::testing::TestWithParam<SceneCamera> {};

TEST_P(MakeLookAtSceneCamera, FollowsTheDefinitionAndItsTable) {
  const D3DVECTOR eye{0.0f, 0.0f, -kEyeDistance};
  const D3DVECTOR at{0.0f, 0.0f, 0.0f};
  const D3DMATRIX m = CallLookAt(eye, at, GetParam().up);
  EXPECT_TRUE(LookAtByDefinition(eye, at, GetParam().up, m));
  EXPECT_TRUE(MatchesTable(Rows(GetParam().table), m));
}

INSTANTIATE_TEST_SUITE_P(
    SceneValues, MakeLookAtSceneCamera,
    ::testing::Values(
        SceneCamera{"Upright", {0.0f, 1.0f, 0.0f}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, kEyeDistanceTable, 1}},
        SceneCamera{"QuarterTurnClockwise", {-1.0f, 0.0f, 0.0f}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, kEyeDistanceTable, 1}},
        SceneCamera{"UpsideDown", {0.0f, -1.0f, 0.0f}, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, kEyeDistanceTable, 1}},
        SceneCamera{
            "QuarterTurnAnticlockwise", {1.0f, 0.0f, 0.0f}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, kEyeDistanceTable, 1}}),
    [](const ::testing::TestParamInfo<SceneCamera>& camera) { return std::string(camera.param.name); });

TEST(MakeLookAtTest, EyeEqualToAtGivesZerosAndOneOne) {
  for (const D3DVECTOR eye : {D3DVECTOR{0.0f, 0.0f, -kEyeDistance}, D3DVECTOR{1.5f, -2.25f, 3.0f}}) {
    const D3DVECTOR up{0.0f, 1.0f, 0.0f};
    const D3DMATRIX m = CallLookAt(eye, eye, up);
    EXPECT_TRUE(LookAtByDefinition(eye, eye, up, m));
    EXPECT_TRUE(SameMatrix(ReferenceLookAt(eye, eye, up), m));
    EXPECT_TRUE(MatchesTable(Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), m));
    // Z, X and Y are (+0, +0, +0); row 4 holds the negated dot products.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Bits(Element(m, i)), 0u) << kElementNames[i];
  }
}

TEST(MakeLookAtTest, EyeEqualToAtAtTheSceneEyeGivesNegativeZerosInRowFour) {
  // -((0*0 + 0*0) + 0*-2.414) = -(0 + -0) = -(+0) = -0.
  const D3DMATRIX m = CallLookAt({0.0f, 0.0f, -kEyeDistance}, {0.0f, 0.0f, -kEyeDistance}, {0.0f, 1.0f, 0.0f});
  EXPECT_EQ(Bits(m._41), Bits(-0.0f));
  EXPECT_EQ(Bits(m._42), Bits(-0.0f));
  EXPECT_EQ(Bits(m._43), Bits(-0.0f));
  EXPECT_EQ(Bits(m._44), Bits(1.0f));
}

TEST(MakeLookAtTest, UpAlongTheLineOfSightLeavesOnlyColumnsThreeAndFour) {
  const D3DVECTOR eye{0.0f, 0.0f, -kEyeDistance};
  const D3DVECTOR at{0.0f, 0.0f, 0.0f};
  for (const D3DVECTOR up : {D3DVECTOR{0.0f, 0.0f, 1.0f}, D3DVECTOR{0.0f, 0.0f, -3.5f}}) {
    const D3DMATRIX m = CallLookAt(eye, at, up);
    EXPECT_TRUE(LookAtByDefinition(eye, at, up, m));
    EXPECT_TRUE(MatchesTable(Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, kEyeDistanceTable, 1}), m));
    const D3DVECTOR z = Column(m, 2);
    EXPECT_EQ(Bits(m._43), Bits(-Dot(z, eye)));
    for (const float element : {m._11, m._21, m._31, m._41, m._12, m._22, m._32, m._42}) EXPECT_EQ(element, 0.0f);
  }
}

TEST(MakeLookAtTest, UpAlongASlantedLineOfSightLeavesOnlyColumnsThreeAndFour) {
  // Line of sight along +x from (-3, 4, 5); up along it exactly.
  const D3DVECTOR eye{-3.0f, 4.0f, 5.0f};
  const D3DVECTOR at{6.0f, 4.0f, 5.0f};
  const D3DVECTOR up{-0.5f, 0.0f, 0.0f};
  const D3DMATRIX m = CallLookAt(eye, at, up);
  EXPECT_TRUE(LookAtByDefinition(eye, at, up, m));
  EXPECT_TRUE(MatchesTable(Rows({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3.0f, 1}), m));
}

TEST(MakeLookAtTest, SquaredLengthOfExactlyTwoToTheMinus126IsDegenerate) {
  const float root = 0x1p-63f;  // root^2 = 2^-126 exactly
  ASSERT_EQ(Bits(root * root), Bits(kSmallestNormal));
  const D3DVECTOR up{0.0f, 1.0f, 0.0f};
  for (const D3DVECTOR at : {D3DVECTOR{root, 0.0f, 0.0f}, D3DVECTOR{0.0f, root, 0.0f}, D3DVECTOR{0.0f, 0.0f, -root}}) {
    const D3DVECTOR eye{0.0f, 0.0f, 0.0f};
    ASSERT_EQ(Bits(Dot(at, at)), Bits(kSmallestNormal));
    const D3DMATRIX m = CallLookAt(eye, at, up);
    EXPECT_TRUE(LookAtByDefinition(eye, at, up, m));
    EXPECT_TRUE(SameMatrix(ReferenceLookAt(eye, at, up), m));
    EXPECT_TRUE(SameMatrix(Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.0f, -0.0f, -0.0f, 1}), m));
  }
}

TEST(MakeLookAtTest, ProductsAreRoundedBeforeTheThresholdTest) {
  // (2^-63)^2 + y^2 + y^2 with y just below 2^-75: each y^2 lies just below 2^-150
  // and rounds to 0 in single precision, so the squared length is exactly 2^-126
  // and Z is degenerate, although the exact sum (2^-126 + 2^-149 once rounded) is
  // above the threshold.
  const float y = 0x1.fffffep-76f;
  const D3DVECTOR eye{-0x1p-63f, 0.0f, 0.0f};
  const D3DVECTOR at{0.0f, y, -y};
  const D3DVECTOR up{0.0f, 0.0f, 1.0f};
  ASSERT_EQ(Bits(y * y), Bits(0.0f));
  ASSERT_EQ(Bits(Dot(Difference(at, eye), Difference(at, eye))), Bits(kSmallestNormal));
  const double exact = 0x1p-126 + 2.0 * static_cast<double>(y) * static_cast<double>(y);
  ASSERT_EQ(Bits(static_cast<float>(exact)), Bits(kAboveSmallestNormal));
  const D3DMATRIX m = CallLookAt(eye, at, up);
  EXPECT_TRUE(LookAtByDefinition(eye, at, up, m));
  EXPECT_TRUE(SameMatrix(ReferenceLookAt(eye, at, up), m));
  EXPECT_TRUE(SameMatrix(Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.0f, -0.0f, -0.0f, 1}), m));
}

TEST(MakeLookAtTest, SquaredLengthOfTheNextFloatAboveIsNormalised) {
  // (2^-63)^2 + (1.5 * 2^-75)^2 = 2^-126 + 2^-149 once the second square is
  // rounded to the subnormal 2^-149: the next float above 2^-126.
  const D3DVECTOR eye{0.0f, 0.0f, 0.0f};
  const D3DVECTOR up{0.0f, 0.0f, 1.0f};
  for (const D3DVECTOR at : {D3DVECTOR{0x1p-63f, 0x1.8p-75f, 0.0f}, D3DVECTOR{0.0f, -0x1.8p-75f, -0x1p-63f}}) {
    ASSERT_EQ(Bits(Dot(at, at)), Bits(kAboveSmallestNormal));
    const D3DMATRIX m = CallLookAt(eye, at, up);
    EXPECT_TRUE(LookAtByDefinition(eye, at, up, m));
    const D3DVECTOR z = Column(m, 2);
    EXPECT_LE(UlpDistance(std::fabs(z.x) + std::fabs(z.z), 1.0f), kTableUlps) << Describe(z);
    EXPECT_NE(z.y, 0.0f) << Describe(z);
  }
}

TEST(MakeLookAtTest, ThresholdAppliesToXToo) {
  // Z = (0, 0, 1); X = up x Z = (up.y, -up.x, 0).
  const D3DVECTOR eye{0.0f, 0.0f, -1.0f};
  const D3DVECTOR at{0.0f, 0.0f, 0.0f};

  const D3DVECTOR upAtThreshold{0x1p-63f, 0.0f, 0.0f};
  ASSERT_EQ(Bits(Dot(Cross(upAtThreshold, {0, 0, 1}), Cross(upAtThreshold, {0, 0, 1}))), Bits(kSmallestNormal));
  D3DMATRIX m = CallLookAt(eye, at, upAtThreshold);
  EXPECT_TRUE(LookAtByDefinition(eye, at, upAtThreshold, m));
  EXPECT_TRUE(MatchesTable(Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1}), m));
  for (const float element : {m._11, m._21, m._31, m._12, m._22, m._32}) EXPECT_EQ(Bits(element), 0u);

  const D3DVECTOR upAbove{0x1p-63f, 0x1.8p-75f, 0.0f};
  ASSERT_EQ(Bits(Dot(Cross(upAbove, {0, 0, 1}), Cross(upAbove, {0, 0, 1}))), Bits(kAboveSmallestNormal));
  m = CallLookAt(eye, at, upAbove);
  EXPECT_TRUE(LookAtByDefinition(eye, at, upAbove, m));
  EXPECT_LE(UlpDistance(m._21, -1.0f), kTableUlps) << Show(m);
  EXPECT_LE(UlpDistance(m._12, 1.0f), kTableUlps) << Show(m);
}

TEST(MakeLookAtTest, NotANumberSquaredLengthIsDegenerate) {
  const D3DVECTOR eye{0.0f, 0.0f, -kEyeDistance};
  const D3DVECTOR origin{0.0f, 0.0f, 0.0f};
  const D3DVECTOR up{0.0f, 1.0f, 0.0f};

  // Z of a NaN target: Z, then X and Y, all (0, 0, 0).
  for (const float nan : {kNaN, -kNaN}) {
    const D3DVECTOR at{nan, 0.0f, 0.0f};
    const D3DMATRIX m = CallLookAt(eye, at, up);
    EXPECT_TRUE(LookAtByDefinition(eye, at, up, m));
    EXPECT_TRUE(SameMatrix(Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.0f, -0.0f, -0.0f, 1}), m));
  }

  // X of a NaN up: X and Y (0, 0, 0), Z as usual.
  const D3DVECTOR nanUp{0.0f, kNaN, 0.0f};
  const D3DMATRIX m = CallLookAt(eye, origin, nanUp);
  EXPECT_TRUE(LookAtByDefinition(eye, origin, nanUp, m));
  EXPECT_TRUE(MatchesTable(Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, kEyeDistanceTable, 1}), m));
  for (const float element : {m._11, m._21, m._31, m._12, m._22, m._32}) EXPECT_EQ(Bits(element), 0u);
}

TEST(MakeLookAtTest, UpNeedNotBeUnitOrPerpendicular) {
  const D3DVECTOR eye{0.0f, 0.0f, -kEyeDistance};
  const D3DVECTOR at{0.0f, 0.0f, 0.0f};
  for (const D3DVECTOR up : {D3DVECTOR{0.0f, 7.0f, 0.0f}, D3DVECTOR{0.0f, 0.25f, -3.0f}, D3DVECTOR{0.0f, 2.0f, 2.0f}}) {
    const D3DMATRIX m = CallLookAt(eye, at, up);
    EXPECT_TRUE(LookAtByDefinition(eye, at, up, m));
    EXPECT_TRUE(MatchesTable(Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, kEyeDistanceTable, 1}), m));
  }
}

TEST(MakeLookAtTest, YIsNotNormalised) {
  // Z and X are each normalised, Y = Z x X is taken as it comes out.
  const D3DVECTOR eye{1.0f, 2.0f, 3.0f};
  const D3DVECTOR at{4.0f, -2.0f, 15.0f};  // at - eye = (3, -4, 12), length 13
  const D3DVECTOR up{0.3f, 1.7f, -0.45f};
  const D3DMATRIX m = CallLookAt(eye, at, up);
  EXPECT_TRUE(LookAtByDefinition(eye, at, up, m));
  EXPECT_TRUE(NormalisedByDefinition("Z", {3.0f, -4.0f, 12.0f}, Column(m, 2)));
}

TEST(MakeLookAtTest, GeneralCamerasFollowTheDefinitionBitForBit) {
  Inputs inputs(0x5EED1234u);
  int failures = 0;
  for (int i = 0; i < 4096 && failures < 5; ++i) {
    const D3DVECTOR eye = inputs.Point();
    const D3DVECTOR at = inputs.Point();
    const D3DVECTOR up = inputs.Point();
    const D3DMATRIX m = CallLookAt(eye, at, up);
    const ::testing::AssertionResult result = LookAtByDefinition(eye, at, up, m);
    if (!result) {
      ++failures;
      ADD_FAILURE() << "eye " << Describe(eye) << ", at " << Describe(at) << ", up " << Describe(up) << ": "
                    << result.message();
    }
  }
}

// --- MakeFitPerspective ------------------------------------------------------------

struct SceneProjection {
  const char* name;
  float aspect;
  double table11;  // the reference table, as multiples of cot(pi/8)
  double table22;
};

void PrintTo(const SceneProjection& projection, std::ostream* out) { *out << projection.name; }

class MakeFitPerspectiveScene : public ::testing::TestWithParam<SceneProjection> {};

TEST_P(MakeFitPerspectiveScene, FollowsTheDefinitionAndItsTable) {
  const float aspect = GetParam().aspect;
  const D3DMATRIX m = CallFitPerspective(kQuarterPi, aspect, kSceneNear, kSceneFar);
  EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, aspect, kSceneNear, kSceneFar, m));

  // The table: cot(pi/8) (of the float pi/4), Q = 100/99, -Q, 1.
  const double cot = 1.0 / std::tan(static_cast<double>(kQuarterPi * 0.5f));
  const float q = 100.0f / 99.0f;
  EXPECT_EQ(Bits(m._33), Bits(q));
  EXPECT_EQ(Bits(m._43), Bits(-q));
  EXPECT_EQ(Bits(m._34), Bits(1.0f));
  EXPECT_TRUE(MatchesTable(Rows({static_cast<float>(cot * GetParam().table11), 0, 0, 0,  //
                                 0, static_cast<float>(cot * GetParam().table22), 0, 0,  //
                                 0, 0, static_cast<float>(100.0 / 99.0), 1,              //
                                 0, 0, static_cast<float>(-100.0 / 99.0), 0}),
                           m));
  EXPECT_NEAR(cot, 2.41421, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(SceneValues, MakeFitPerspectiveScene,
                         ::testing::Values(SceneProjection{"Square", 1.0f, 1.0, 1.0},
                                           SceneProjection{"FourToThree", 4.0f / 3.0f, 3.0 / 4.0, 1.0},
                                           SceneProjection{"ThreeToFour", 3.0f / 4.0f, 1.0, 3.0 / 4.0},
                                           SceneProjection{"SixteenToNine", 16.0f / 9.0f, 9.0 / 16.0, 1.0}),
                         [](const ::testing::TestParamInfo<SceneProjection>& projection) {
                           return std::string(projection.param.name);
                         });

TEST(MakeFitPerspectiveTest, WideViewportsDivideYScaleByTheAspect) {
  // _11 = yScale / aspect, not yScale times the table's rounded fraction.
  for (const float aspect : {4.0f / 3.0f, 16.0f / 9.0f, 1.6f, 2.35f, 3.0f}) {
    const D3DMATRIX m = CallFitPerspective(kQuarterPi, aspect, kSceneNear, kSceneFar);
    EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, aspect, kSceneNear, kSceneFar, m));
    EXPECT_EQ(Bits(m._11), Bits(m._22 / aspect)) << aspect;
  }
}

TEST(MakeFitPerspectiveTest, TallViewportsMultiplyYScaleByTheAspect) {
  for (const float aspect : {3.0f / 4.0f, 9.0f / 16.0f, 0.6f, NextDown(1.0f)}) {
    const D3DMATRIX m = CallFitPerspective(kQuarterPi, aspect, kSceneNear, kSceneFar);
    EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, aspect, kSceneNear, kSceneFar, m));
    EXPECT_EQ(Bits(m._22), Bits(m._11 * aspect)) << aspect;
  }
}

TEST(MakeFitPerspectiveTest, AspectZeroGivesZeroYScaleDown) {
  for (const float aspect : {0.0f, -0.0f}) {
    const D3DMATRIX m = CallFitPerspective(kQuarterPi, aspect, kSceneNear, kSceneFar);
    EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, aspect, kSceneNear, kSceneFar, m));
    EXPECT_EQ(m._22, 0.0f);
    EXPECT_TRUE(IsAllowedYScale(kQuarterPi, m._11)) << Describe(m._11);
  }
}

TEST(MakeFitPerspectiveTest, NegativeAspectGivesNegativeYScaleDown) {
  for (const float aspect : {-4.0f / 3.0f, -0.75f, -1.0f, -kInfinity}) {
    const D3DMATRIX m = CallFitPerspective(kQuarterPi, aspect, kSceneNear, kSceneFar);
    EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, aspect, kSceneNear, kSceneFar, m));
    EXPECT_LT(m._22, 0.0f);
    EXPECT_TRUE(IsAllowedYScale(kQuarterPi, m._11)) << Describe(m._11);
  }
}

TEST(MakeFitPerspectiveTest, NotANumberAspectTakesTheTallBranch) {
  for (const float aspect : {kNaN, -kNaN}) {
    const D3DMATRIX m = CallFitPerspective(kQuarterPi, aspect, kSceneNear, kSceneFar);
    EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, aspect, kSceneNear, kSceneFar, m));
    EXPECT_TRUE(IsAllowedYScale(kQuarterPi, m._11)) << Describe(m._11);
    EXPECT_TRUE(std::isnan(m._22)) << Describe(m._22);
    EXPECT_EQ(Bits(m._33), Bits(100.0f / 99.0f));
  }
}

TEST(MakeFitPerspectiveTest, InfiniteAspectTakesTheWideBranch) {
  const D3DMATRIX m = CallFitPerspective(kQuarterPi, kInfinity, kSceneNear, kSceneFar);
  EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, kInfinity, kSceneNear, kSceneFar, m));
  EXPECT_EQ(Bits(m._11), Bits(0.0f));
}

TEST(MakeFitPerspectiveTest, DepthTermsAreQuotientThenProduct) {
  // Q = zf / (zf - zn); _43 = -(Q * zn), zn landing on 0 and zf on 1.
  const float planes[][2] = {{0.1f, 1000.0f}, {0.3f, 7.7f}, {2.5f, 3.1f}, {0.0f, 10.0f}, {-1.0f, 1.0f}, {5.0f, 2.0f}};
  for (const auto& plane : planes) {
    const float zn = plane[0];
    const float zf = plane[1];
    const D3DMATRIX m = CallFitPerspective(kQuarterPi, 1.0f, zn, zf);
    EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, 1.0f, zn, zf, m)) << zn << ", " << zf;
    const float q = zf / (zf - zn);
    EXPECT_EQ(Bits(m._33), Bits(q));
    EXPECT_EQ(Bits(m._43), Bits(-(q * zn)));
  }
}

TEST(MakeFitPerspectiveTest, EqualPlanesGiveAnInfiniteQ) {
  const D3DMATRIX m = CallFitPerspective(kQuarterPi, 1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(FitPerspectiveByDefinition(kQuarterPi, 1.0f, 1.0f, 1.0f, m));
  EXPECT_EQ(m._33, kInfinity);
  EXPECT_EQ(m._43, -kInfinity);
}

TEST(MakeFitPerspectiveTest, GeneralProjectionsFollowTheDefinitionBitForBit) {
  Inputs inputs(0xC0FFEE11u);
  int failures = 0;
  for (int i = 0; i < 4096 && failures < 5; ++i) {
    const float fovY = inputs.Between(0.05f, 3.0f);
    const float aspect = std::fabs(inputs.Signed()) * (i % 2 == 0 ? 1.0f : 0.125f);
    const float zn = inputs.Between(0.01f, 10.0f);
    const float zf = zn + inputs.Between(0.5f, 5000.0f);
    const D3DMATRIX m = CallFitPerspective(fovY, aspect, zn, zf);
    const ::testing::AssertionResult result = FitPerspectiveByDefinition(fovY, aspect, zn, zf, m);
    if (!result) {
      ++failures;
      ADD_FAILURE() << "fovY " << Describe(fovY) << ", aspect " << Describe(aspect) << ", zn " << Describe(zn)
                    << ", zf " << Describe(zf) << ": " << result.message();
    }
  }
}

// --- MakeCoverPerspective -----------------------------------------------------------

D3DMATRIX CallCoverPerspective(float aspect) {
  D3DMATRIX result = Garbage();
  const D3DMATRIX& returned = MakeCoverPerspective(result, kQuarterPi, aspect, kSceneNear, kSceneFar);
  EXPECT_EQ(&returned, &result) << "MakeCoverPerspective returns its result matrix";
  return result;
}

TEST(MakeCoverPerspectiveTest, SpansTheLongerSideAndKeepsTheFitsDepthTerms) {
  const float yScale = FitScale(kQuarterPi);
  struct Case {
    float aspect;
    float x;  // _11
    float y;  // _22
  };
  // Wide: y is scaled up by the aspect; tall: x by its inverse; square: the fit's.
  const Case cases[] = {
      {16.0f / 9.0f, yScale, yScale * (16.0f / 9.0f)},
      {4.0f / 3.0f, yScale, yScale * (4.0f / 3.0f)},
      {1.0f, yScale, yScale},
      {3.0f / 4.0f, yScale / (3.0f / 4.0f), yScale},
      {9.0f / 16.0f, yScale / (9.0f / 16.0f), yScale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    const D3DMATRIX cover = CallCoverPerspective(c.aspect);
    const D3DMATRIX fit = CallFitPerspective(kQuarterPi, c.aspect, kSceneNear, kSceneFar);
    EXPECT_EQ(Bits(cover._11), Bits(c.x));
    EXPECT_EQ(Bits(cover._22), Bits(c.y));
    // Covering is the fit scaled by the larger of aspect and 1/aspect.
    EXPECT_FLOAT_EQ(cover._11 / fit._11, std::max(c.aspect, 1.0f / c.aspect));
    EXPECT_FLOAT_EQ(cover._22 / fit._22, std::max(c.aspect, 1.0f / c.aspect));
    EXPECT_EQ(Bits(cover._33), Bits(fit._33));
    EXPECT_EQ(Bits(cover._34), Bits(fit._34));
    EXPECT_EQ(Bits(cover._43), Bits(fit._43));
  }
}

TEST(MakeCoverPerspectiveTest, AnAspectWithNoShapeToCoverGetsTheFit) {
  for (const float aspect : {0.0f, -0.0f, -0.75f, -4.0f / 3.0f, kInfinity, -kInfinity, kNaN}) {
    SCOPED_TRACE(aspect);
    const D3DMATRIX cover = CallCoverPerspective(aspect);
    const D3DMATRIX fit = CallFitPerspective(kQuarterPi, aspect, kSceneNear, kSceneFar);
    EXPECT_EQ(std::memcmp(&cover, &fit, sizeof cover), 0);
  }
}

}  // namespace
}  // namespace vexturn::scene
