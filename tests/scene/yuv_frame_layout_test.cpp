// A YUV frame's split into its three planes, with no device: each format written
// into memory as the format defines it (with a pitch wider than its rows and
// padding below the video), split, and the planes held to what was written;
// nothing of the padding read, nothing past a plane's width written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scene/yuv_frame_layout.h"

namespace vexturn::scene {
namespace {

constexpr BYTE kPadding = 0xEE;   // every byte of the frame that is not the video's
constexpr BYTE kUntouched = 0x55;  // every byte of a plane's memory before the split

// The video's samples, different in every plane and place, never kPadding.
BYTE Luma(LONG x, LONG y) { return static_cast<BYTE>(16 + (x * 7 + y * 13) % 200); }
BYTE Cb(LONG x, LONG y) { return static_cast<BYTE>(20 + (x * 11 + y * 3) % 190); }
BYTE Cr(LONG x, LONG y) { return static_cast<BYTE>(30 + (x * 5 + y * 17) % 180); }

struct Frame {
  std::vector<BYTE> bytes;
  INT pitch;
  UINT height;
};

// The frame as the format lays it out: `pitch` bytes a row, `height` rows of the
// surface, the video at its top-left and kPadding everywhere else.
Frame Written(YuvFormat format, SIZE video, INT pitch, UINT height) {
  const LONG chromaWidth = (video.cx + 1) / 2;
  const LONG chromaRows = HalvesChromaRows(format) ? (video.cy + 1) / 2 : video.cy;
  Frame frame{std::vector<BYTE>(static_cast<std::size_t>(pitch) * height * 2, kPadding), pitch, height};
  BYTE* const bits = frame.bytes.data();
  const std::size_t lumaBytes = static_cast<std::size_t>(pitch) * height;
  switch (format) {
    case YuvFormat::kYv12: {
      const INT half = pitch / 2;
      BYTE* const v = bits + lumaBytes;
      BYTE* const u = v + static_cast<std::size_t>(half) * ((height + 1) / 2);
      for (LONG y = 0; y < video.cy; ++y)
        for (LONG x = 0; x < video.cx; ++x) bits[y * pitch + x] = Luma(x, y);
      for (LONG y = 0; y < chromaRows; ++y)
        for (LONG x = 0; x < chromaWidth; ++x) {
          u[y * half + x] = Cb(x, y);
          v[y * half + x] = Cr(x, y);
        }
      break;
    }
    case YuvFormat::kNv12: {
      BYTE* const uv = bits + lumaBytes;
      for (LONG y = 0; y < video.cy; ++y)
        for (LONG x = 0; x < video.cx; ++x) bits[y * pitch + x] = Luma(x, y);
      for (LONG y = 0; y < chromaRows; ++y)
        for (LONG x = 0; x < chromaWidth; ++x) {
          uv[y * pitch + 2 * x] = Cb(x, y);
          uv[y * pitch + 2 * x + 1] = Cr(x, y);
        }
      break;
    }
    case YuvFormat::kYuy2:
    case YuvFormat::kUyvy: {
      const bool yFirst = format == YuvFormat::kYuy2;
      for (LONG y = 0; y < video.cy; ++y)
        for (LONG x = 0; x < video.cx; ++x) {
          BYTE* const macro = bits + y * pitch + 4 * (x / 2);
          macro[yFirst ? 2 * (x % 2) : 2 * (x % 2) + 1] = Luma(x, y);
          if (x % 2 == 0) {
            macro[yFirst ? 1 : 0] = Cb(x / 2, y);
            macro[yFirst ? 3 : 2] = Cr(x / 2, y);
          }
        }
      break;
    }
  }
  return frame;
}

// A plane's memory: `pitch` bytes a row, one row more than the plane has, all kUntouched.
struct Plane {
  std::vector<BYTE> bytes;
  INT pitch;
  PlaneMemory Memory() { return PlaneMemory{bytes.data(), pitch}; }
};

Plane Untouched(SIZE size, INT extra) {
  const INT pitch = size.cx + extra;
  return Plane{std::vector<BYTE>(static_cast<std::size_t>(pitch) * (size.cy + 1), kUntouched), pitch};
}

struct SplitCase {
  const char* name;
  YuvFormat format;
  SIZE video;
  INT pitch;
  UINT surfaceHeight;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class PlaneSplit : public ::testing::TestWithParam<SplitCase> {};

// Checks one plane: the video's samples where they belong, kUntouched past them.
void ExpectPlane(const char* which, const Plane& plane, SIZE size, BYTE (*sample)(LONG, LONG)) {
  int wrong = 0;
  for (LONG y = 0; y <= size.cy; ++y) {
    for (LONG x = 0; x < plane.pitch; ++x) {
      const bool inside = x < size.cx && y < size.cy;
      const BYTE expected = inside ? sample(x, y) : kUntouched;
      if (plane.bytes[static_cast<std::size_t>(y) * plane.pitch + x] != expected && wrong++ < 3) {
        ADD_FAILURE() << which << " at " << x << "," << y << ": "
                      << int{plane.bytes[static_cast<std::size_t>(y) * plane.pitch + x]} << ", expected "
                      << int{expected};
      }
    }
  }
  EXPECT_EQ(wrong, 0) << which;
}

TEST_P(PlaneSplit, CopiesTheVideosSamplesIntoEachPlaneAndNothingElse) {
  const SplitCase& c = GetParam();
  const Frame frame = Written(c.format, c.video, c.pitch, c.surfaceHeight);
  const PlaneSizes sizes = PlaneSizesOf(c.format, c.video);
  Plane luma = Untouched(sizes.luma, 3);
  Plane cb = Untouched(sizes.chroma, 5);
  Plane cr = Untouched(sizes.chroma, 1);

  ASSERT_TRUE(SplitPlanes(c.format, FrameMemory{frame.bytes.data(), frame.pitch, frame.height}, c.video,
                          luma.Memory(), cb.Memory(), cr.Memory()));
  ExpectPlane("luma", luma, sizes.luma, Luma);
  ExpectPlane("Cb", cb, sizes.chroma, Cb);
  ExpectPlane("Cr", cr, sizes.chroma, Cr);
}

INSTANTIATE_TEST_SUITE_P(
    YuvFrameLayout, PlaneSplit,
    ::testing::Values(
        SplitCase{"yv12_rows_as_wide_as_the_pitch", YuvFormat::kYv12, {16, 8}, 16, 8},
        SplitCase{"yv12_pitch_wider_than_the_video", YuvFormat::kYv12, {10, 6}, 32, 6},
        SplitCase{"yv12_odd_width_and_height", YuvFormat::kYv12, {7, 5}, 16, 5},
        // A power-of-two device pads the allocation: the chroma planes follow the
        // surface's own height, not the video's.
        SplitCase{"yv12_padded_allocation", YuvFormat::kYv12, {6, 5}, 8, 8},
        SplitCase{"nv12_pitch_wider_than_the_video", YuvFormat::kNv12, {10, 6}, 32, 6},
        SplitCase{"nv12_odd_width_and_height", YuvFormat::kNv12, {7, 5}, 8, 5},
        SplitCase{"nv12_padded_allocation", YuvFormat::kNv12, {6, 5}, 8, 8},
        SplitCase{"yuy2_pitch_wider_than_the_video", YuvFormat::kYuy2, {10, 4}, 48, 4},
        SplitCase{"yuy2_odd_width", YuvFormat::kYuy2, {7, 3}, 16, 3},
        SplitCase{"uyvy_pitch_wider_than_the_video", YuvFormat::kUyvy, {10, 4}, 48, 4},
        SplitCase{"uyvy_odd_width_padded_allocation", YuvFormat::kUyvy, {5, 3}, 32, 4}));

struct RefusedCase {
  const char* name;
  YuvFormat format;
  SIZE video;
  INT pitch;
  UINT surfaceHeight;
  bool nullFrame;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class PlaneSplitRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PlaneSplitRefusal, CopiesNothingWhereTheMemoryCannotHoldTheVideo) {
  const RefusedCase& c = GetParam();
  const Frame frame = Written(c.format, SIZE{1, 1}, c.pitch > 0 ? c.pitch : 4, c.surfaceHeight + 1);
  const PlaneSizes sizes = PlaneSizesOf(c.format, SIZE{std::max<LONG>(c.video.cx, 1), std::max<LONG>(c.video.cy, 1)});
  Plane luma = Untouched(sizes.luma, 0);
  Plane cb = Untouched(sizes.chroma, 0);
  Plane cr = Untouched(sizes.chroma, 0);
  const FrameMemory memory{c.nullFrame ? nullptr : frame.bytes.data(), c.pitch, c.surfaceHeight};

  EXPECT_FALSE(SplitPlanes(c.format, memory, c.video, luma.Memory(), cb.Memory(), cr.Memory()));
  for (const Plane* plane : {&luma, &cb, &cr}) {
    EXPECT_EQ(std::count(plane->bytes.begin(), plane->bytes.end(), kUntouched),
              static_cast<std::ptrdiff_t>(plane->bytes.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    YuvFrameLayout, PlaneSplitRefusal,
    ::testing::Values(RefusedCase{"pitch_narrower_than_a_row", YuvFormat::kYv12, {16, 4}, 12, 4, false},
                      RefusedCase{"packed_pitch_narrower_than_its_pairs", YuvFormat::kYuy2, {7, 2}, 14, 2, false},
                      RefusedCase{"nv12_pitch_without_the_last_pair", YuvFormat::kNv12, {7, 2}, 7, 2, false},
                      RefusedCase{"video_taller_than_the_surface", YuvFormat::kNv12, {8, 6}, 8, 4, false},
                      RefusedCase{"no_video", YuvFormat::kUyvy, {0, 4}, 16, 4, false},
                      RefusedCase{"negative_pitch", YuvFormat::kYv12, {4, 2}, -8, 2, false},
                      RefusedCase{"no_memory", YuvFormat::kYv12, {4, 2}, 8, 2, true}));

TEST(YuvFormatOf, NamesTheFourFormatsTheRendererHandsOverAndNoOther) {
  constexpr auto fourCc = [](const char* code) {
    return static_cast<D3DFORMAT>(static_cast<DWORD>(code[0]) | (static_cast<DWORD>(code[1]) << 8) |
                                  (static_cast<DWORD>(code[2]) << 16) | (static_cast<DWORD>(code[3]) << 24));
  };
  EXPECT_EQ(YuvFormatOf(fourCc("YV12")), YuvFormat::kYv12);
  EXPECT_EQ(YuvFormatOf(fourCc("NV12")), YuvFormat::kNv12);
  EXPECT_EQ(YuvFormatOf(fourCc("YUY2")), YuvFormat::kYuy2);
  EXPECT_EQ(YuvFormatOf(fourCc("UYVY")), YuvFormat::kUyvy);
  EXPECT_EQ(YuvFormatOf(fourCc("I420")), std::nullopt);
  EXPECT_EQ(YuvFormatOf(D3DFMT_X8R8G8B8), std::nullopt);
}

}  // namespace
}  // namespace vexturn::scene
