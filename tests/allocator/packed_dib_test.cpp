// The packed DIB a capture hands the host, with no device: its header, its rows
// bottom-up, each pixel blue, green, red and 0xFF whatever the format read, 5- and
// 6-bit channels widened to the full 0 to 255, and what it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "allocator/packed_dib.h"

namespace vexturn::allocator {
namespace {

struct Bgr {
  BYTE blue;
  BYTE green;
  BYTE red;
};

struct FormatCase {
  const char* name;
  D3DFORMAT format;
  std::vector<BYTE> pixel;  // one pixel as the format stores it
  Bgr packed;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class PackedDibFormat : public ::testing::TestWithParam<FormatCase> {};

// A 3 x 2 surface with rows wider than its pixels: the case's pixel at the top
// left, every other byte zero; the packed picture has it in its last row.
TEST_P(PackedDibFormat, PacksEachFormatAsBlueGreenRedAndOpaque) {
  const FormatCase& c = GetParam();
  constexpr UINT kWidth = 3;
  constexpr UINT kHeight = 2;
  const INT pitch = static_cast<INT>(kWidth * c.pixel.size() + 5);
  std::vector<BYTE> surface(static_cast<std::size_t>(pitch) * kHeight, 0);
  std::memcpy(surface.data(), c.pixel.data(), c.pixel.size());

  const std::optional<std::size_t> bytes = PackedDibBytes(kWidth, kHeight);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(*bytes, kDibHeaderBytes + kWidth * kHeight * 4);
  std::vector<BYTE> dib(*bytes, 0xAB);
  ASSERT_TRUE(PackDib(surface.data(), pitch, c.format, kWidth, kHeight, dib.data()));

  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib.data(), sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 3);
  EXPECT_EQ(header.biHeight, 2);  // positive: bottom-up
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 32);
  EXPECT_EQ(header.biCompression, 0u);  // BI_RGB
  EXPECT_EQ(header.biSizeImage, kWidth * kHeight * 4);
  EXPECT_EQ(header.biClrUsed, 0u);

  // The surface's top row is the DIB's last.
  const BYTE* const topLeft = dib.data() + kDibHeaderBytes + (kHeight - 1) * kWidth * 4;
  EXPECT_EQ(topLeft[0], c.packed.blue);
  EXPECT_EQ(topLeft[1], c.packed.green);
  EXPECT_EQ(topLeft[2], c.packed.red);
  EXPECT_EQ(topLeft[3], 0xFF);
  // Every other pixel was zero: black, and opaque.
  for (UINT pixel = 0; pixel < kWidth * kHeight; ++pixel) {
    const BYTE* const at = dib.data() + kDibHeaderBytes + pixel * 4;
    if (at == topLeft) continue;
    EXPECT_EQ(at[0] | at[1] | at[2], 0) << pixel;
    EXPECT_EQ(at[3], 0xFF) << pixel;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PackedDib, PackedDibFormat,
    ::testing::Values(
        FormatCase{"X8R8G8B8", D3DFMT_X8R8G8B8, {0x10, 0x80, 0xF0, 0x00}, {0x10, 0x80, 0xF0}},
        FormatCase{"A8R8G8B8_alpha_made_opaque", D3DFMT_A8R8G8B8, {0x01, 0x02, 0x03, 0x00}, {0x01, 0x02, 0x03}},
        FormatCase{"X8B8G8R8", D3DFMT_X8B8G8R8, {0xF0, 0x80, 0x10, 0x00}, {0x10, 0x80, 0xF0}},
        FormatCase{"R8G8B8", D3DFMT_R8G8B8, {0x11, 0x22, 0x33}, {0x11, 0x22, 0x33}},
        // 5-6-5: red 31 and blue 0 widen to 255 and 0, green 32 of 63 to 130.
        FormatCase{"R5G6B5", D3DFMT_R5G6B5, {0x00, 0xFC}, {0x00, 0x82, 0xFF}},
        FormatCase{"R5G6B5_blue", D3DFMT_R5G6B5, {0x1F, 0x00}, {0xFF, 0x00, 0x00}},
        FormatCase{"R5G6B5_green", D3DFMT_R5G6B5, {0xE0, 0x07}, {0x00, 0xFF, 0x00}},
        // 1-5-5-5: red 16 of 31 widens to 132, the top bit ignored.
        FormatCase{"X1R5G5B5", D3DFMT_X1R5G5B5, {0x00, 0xC0}, {0x00, 0x00, 0x84}},
        FormatCase{"A1R5G5B5_green", D3DFMT_A1R5G5B5, {0xE0, 0x03}, {0x00, 0xFF, 0x00}}),
    [](const ::testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

TEST(PackedDib, RefusesWhatItCannotPack) {
  std::vector<BYTE> surface(64, 0);
  std::vector<BYTE> dib(kDibHeaderBytes + 16, 0);
  // A YUV surface, and a pitch narrower than a row of 32-bit pixels.
  EXPECT_FALSE(PackDib(surface.data(), 16, D3DFMT_YUY2, 2, 2, dib.data()));
  EXPECT_FALSE(PackDib(surface.data(), 7, D3DFMT_X8R8G8B8, 2, 2, dib.data()));
  EXPECT_FALSE(PackDib(surface.data(), -16, D3DFMT_X8R8G8B8, 2, 2, dib.data()));
  EXPECT_FALSE(PackDib(nullptr, 16, D3DFMT_X8R8G8B8, 2, 2, dib.data()));
  EXPECT_FALSE(PacksFormat(D3DFMT_YUY2));
  // Nothing to hold, or more than biSizeImage can count.
  EXPECT_FALSE(PackedDibBytes(0, 2).has_value());
  EXPECT_FALSE(PackedDibBytes(65536, 65536).has_value());
  EXPECT_EQ(PackedDibBytes(3840, 2160), std::optional<std::size_t>(kDibHeaderBytes + 3840u * 2160u * 4u));
}

}  // namespace
}  // namespace vexturn::allocator
