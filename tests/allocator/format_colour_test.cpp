// The colours a media type's format block says: a VIDEOINFOHEADER2's colour
// information, and AUTO for everything else.
#include <gtest/gtest.h>

#include <vector>

#include "allocator/format_colour.h"
#include "tests/fakes/fake_renderer_pin.h"

namespace vexturn::allocator {
namespace {

using scene::kMatrixAuto;
using scene::kMatrixBt601;
using scene::kMatrixBt709;
using scene::kRangeAuto;
using scene::kRangeFull;
using scene::kRangeLimited;

// Both bits must be set before the matrix and range count: the rows that leave out either one
// expect a default FormatColour.
constexpr DWORD kPresent = AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT;
// The matrix fills bits 15 to 17, so 7 is the largest value that fits. Nothing is masked here: 8
// would spill into the field above.
constexpr DWORD Matrix(DWORD value) { return value << 15; }
// The range fills bits 12 to 14, just below the matrix. Matrix(1) | Range(2) is 0x8000 | 0x2000 =
// 0xA000.
constexpr DWORD Range(DWORD value) { return value << 12; }

TEST(FormatColour, ReadsTheMatrixAndRangeOfAVideoInfoHeader2) {
  struct Case {
    const char* name;
    DWORD flags;
    FormatColour expected;
  };
  // Matrix and range fall back to AUTO separately: a value with no constant of its own in one
  // field leaves the other as read, so Matrix(3) with Range(2) still gives the limited range.
  const Case cases[] = {
      {"BT.709, 0-255", kPresent | Matrix(1) | Range(1), {kMatrixBt709, kRangeFull}},
      {"BT.709, 16-235", kPresent | Matrix(1) | Range(2), {kMatrixBt709, kRangeLimited}},
      {"BT.601, 0-255", kPresent | Matrix(2) | Range(1), {kMatrixBt601, kRangeFull}},
      {"BT.601, 16-235", kPresent | Matrix(2) | Range(2), {kMatrixBt601, kRangeLimited}},
      {"matrix unknown", kPresent | Matrix(0) | Range(2), {kMatrixAuto, kRangeLimited}},
      {"SMPTE 240M", kPresent | Matrix(3) | Range(2), {kMatrixAuto, kRangeLimited}},
      {"matrix past the known ones", kPresent | Matrix(7) | Range(1), {kMatrixAuto, kRangeFull}},
      {"range unknown", kPresent | Matrix(2) | Range(0), {kMatrixBt601, kRangeAuto}},
      {"range 48-208", kPresent | Matrix(1) | Range(3), {kMatrixBt709, kRangeAuto}},
      {"range past the known ones", kPresent | Matrix(1) | Range(7), {kMatrixBt709, kRangeAuto}},
      // The fields around them (sampling, chroma siting, lighting, primaries,
      // transfer function) change nothing.
      {"every other field set", kPresent | Matrix(1) | Range(2) | 0xF00u | 0xFFFC0000u, {kMatrixBt709, kRangeLimited}},
      {"colour information without AMCONTROL_USED", AMCONTROL_COLORINFO_PRESENT | Matrix(1) | Range(1), {}},
      {"AMCONTROL_USED without colour information", AMCONTROL_USED | Matrix(1) | Range(1), {}},
      {"no flags", Matrix(1) | Range(1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fakes::FakeConnection type = fakes::VideoInfo2Connection(c.flags);
    EXPECT_EQ(ParseFormatColour(type.formatType, type.format.data(), static_cast<ULONG>(type.format.size())),
              c.expected);
  }
}

TEST(FormatColour, SaysNothingForOtherFormatsOrABlockThatCannotHoldTheStruct) {
  constexpr DWORD kBt709Full = kPresent | Matrix(1) | Range(1);
  const fakes::FakeConnection whole = fakes::VideoInfo2Connection(kBt709Full);
  struct Case {
    const char* name;
    GUID formatType;
    std::vector<BYTE> block;
    // A flag of its own, because data() of an empty vector may or may not be null.
    bool nullBlock;
    // What the parser is told, apart from the block's real length. The struct takes 112 bytes and
    // its control flags end at byte 68, so a parser that checked only for the flags would wrongly
    // accept the row of 68.
    ULONG size;
  };
  const Case cases[] = {
      // Its bitmap header lies where a VIDEOINFOHEADER2 keeps its flags.
      {"a VIDEOINFOHEADER", fakes::kFormatVideoInfo, fakes::VideoInfoConnection(kBt709Full).format, false, 88},
      {"a VIDEOINFOHEADER's size and bytes under VIDEOINFOHEADER2's type", platform::kFormatVideoInfo2,
       fakes::VideoInfo2Connection(kBt709Full, 88).format, false, 88},
      {"one byte short of the struct", platform::kFormatVideoInfo2, whole.format, false, sizeof(VIDEOINFOHEADER2) - 1},
      {"a size that ends at the flags", platform::kFormatVideoInfo2, whole.format, false, 68},
      {"no bytes", platform::kFormatVideoInfo2, whole.format, false, 0},
      {"a null block of the struct's size", platform::kFormatVideoInfo2, {}, true, sizeof(VIDEOINFOHEADER2)},
      {"no format type", GUID{}, whole.format, false, sizeof(VIDEOINFOHEADER2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the size given is readable: a read past it is caught by the sanitizers.
    std::vector<BYTE> readable(c.block.begin(), c.block.begin() + std::min<std::size_t>(c.size, c.block.size()));
    // The null row has an empty block but still claims the full 112 bytes, so its size gives no
    // reason to refuse it: only a check of the pointer keeps the parser from reading through null.
    const BYTE* const block = c.nullBlock ? nullptr : readable.data();
    EXPECT_EQ(ParseFormatColour(c.formatType, block, c.size), FormatColour{});
  }
}

// The struct's size is a minimum, not an exact match: 124 is its 112 bytes and 12 more, room for
// three DWORD masks, and the colours are read as if the tail were not there.
TEST(FormatColour, ALongerBlockIsReadAsItsStruct) {
  // A VIDEOINFOHEADER2 followed by a palette or masks, as a renderer may hand it.
  const fakes::FakeConnection type = fakes::VideoInfo2Connection(kPresent | Matrix(2) | Range(1), 124);
  EXPECT_EQ(ParseFormatColour(type.formatType, type.format.data(), 124), (FormatColour{kMatrixBt601, kRangeFull}));
}

}  // namespace
}  // namespace vexturn::allocator
