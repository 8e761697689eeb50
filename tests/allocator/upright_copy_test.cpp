// Which frames are copied onto the back buffer and which are drawn as the quad:
// the copy only for an upright, unmirrored picture in a format without alpha, and
// only where the device says it can (read once per allocation); a refused way
// never loses the frame, which then goes the next way (the video chain's ways:
// video_chain_test).
#include "host/exports.h"
#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeDevice;

constexpr DWORD kLinearBothWays = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
constexpr D3DFORMAT kYv12 = static_cast<D3DFORMAT>(MakeFourCc('Y', 'V', '1', '2'));

// How a frame was drawn: copied from the frame surface onto the back buffer, or
// as the quad.
enum class Path { kCopy, kQuad };

struct PathCase {
  const char* name;
  std::int32_t rotation;
  VexturnLayout layout;
  D3DFORMAT format;
  bool offscreen;  // refused as a texture: offscreen surfaces and the copy texture
  DWORD devCaps2;
  DWORD filterCaps;
  bool conversionRefused;  // the format to the back buffer's
  D3DPOOL pool;
  Path path;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

constexpr VexturnLayout kLetterbox{host::kLayoutSize, 0, 0, 0, 0xFFFFFFFFu};
constexpr VexturnLayout kFill{host::kLayoutSize, 1, 0, 0, 0xFFFFFFFFu};
constexpr VexturnLayout kStretch{host::kLayoutSize, 2, 0, 0, 0xFFFFFFFFu};
constexpr VexturnLayout kAboveTheMargin{host::kLayoutSize, 0, 1, 0, 0xFF000000u};
constexpr VexturnLayout kMirrored{host::kLayoutSize, 0, 0, 1, 0xFFFFFFFFu};
constexpr DWORD kFromTextures = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;

class UprightCopyTest : public AttachedAllocatorTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  void Start(const PathCase& c) {
    platform.onDirect3DCreated = [c](fakes::FakeDirect3D& direct3d) {
      direct3d.deviceDevCaps2 = c.devCaps2;
      direct3d.deviceStretchRectFilterCaps = c.filterCaps;
      if (c.conversionRefused) direct3d.refusedConversions.insert({c.format, D3DFMT_X8R8G8B8});
    };
    Attach(c.rotation, 100);
    ASSERT_EQ(session.SetLayout(c.layout), S_OK);
    if (c.offscreen) Renderer().formatsRefusedAsTextures.insert(c.format);
    VMR9AllocationInfo info = AllocationInfo(640, 360, c.format);
    info.Pool = c.pool;
    ASSERT_EQ(session.Allocate(info, 2), S_OK);
    ASSERT_EQ(session.StartPresenting(), S_OK);
  }
};

TEST_P(UprightCopyTest, TakesThePathTheFrameAndTheDeviceAllow) {
  const PathCase& c = GetParam();
  Start(c);
  FakeDevice& device = Device();
  device.stretches.clear();
  device.draws.clear();
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);

  // Each frame is presented once, by the device or by the video chain.
  EXPECT_EQ(device.presents + device.ChainPresents(), 1u);
  switch (c.path) {
    case Path::kCopy:
      EXPECT_EQ(device.presents, 1);
      ASSERT_EQ(device.CopiesOntoBackBuffer(), 1u);
      EXPECT_TRUE(device.draws.empty());
      // Straight from the renderer's surface, converted by the copy: not through the copy texture.
      EXPECT_EQ(device.stretches.size(), 1u);
      EXPECT_EQ(device.stretches.back().source, session.Surfaces().front().Get());
      // 640 x 360 scaled up to 800 x 450: filtered.
      EXPECT_EQ(device.stretches.back().filter, D3DTEXF_LINEAR);
      break;
    case Path::kQuad:
      EXPECT_EQ(device.presents, 1);
      EXPECT_EQ(device.CopiesOntoBackBuffer(), 0u);
      EXPECT_EQ(device.draws.size(), 1u);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Allocator, UprightCopyTest,
    ::testing::Values(
        // Upright, each fit, a texture or an offscreen surface: copied. (Scaled over
        // the whole window, as these are, a picture is left to Present only where the
        // allocator is asked to: video_chain_test.)
        PathCase{"LetterboxTexture", 0, kLetterbox, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kCopy},
        PathCase{"FillTexture", 0, kFill, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kCopy},
        PathCase{"StretchTexture", 0, kStretch, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kCopy},
        PathCase{"DrawnAsZeroAt45", 45, kLetterbox, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kCopy},
        PathCase{"Rgb565TextureConverted", 0, kLetterbox, D3DFMT_R5G6B5, false, kFromTextures, kLinearBothWays,
                 false, D3DPOOL_DEFAULT, Path::kCopy},
        PathCase{"AboveTheMarginTexture", 0, kAboveTheMargin, D3DFMT_X8R8G8B8, false, kFromTextures,
                 kLinearBothWays, false, D3DPOOL_DEFAULT, Path::kCopy},
        // A YUV frame is copied only at its own size (AYuvFrameIsCopiedOnlyAtItsOwnSize);
        // scaled, as here, it is converted into the copy texture and drawn as the quad.
        PathCase{"Yv12OffscreenScaled", 0, kLetterbox, kYv12, true, 0, kLinearBothWays, false, D3DPOOL_DEFAULT,
                 Path::kQuad},
        PathCase{"Yuy2OffscreenFill", 0, kFill, D3DFMT_YUY2, true, 0, kLinearBothWays, false, D3DPOOL_DEFAULT,
                 Path::kQuad},
        // Turned or mirrored: the quad.
        PathCase{"Clockwise", 90, kLetterbox, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kQuad},
        PathCase{"UpsideDown", 180, kLetterbox, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kQuad},
        PathCase{"Anticlockwise", 270, kLetterbox, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kQuad},
        PathCase{"Mirrored", 0, kMirrored, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kQuad},
        PathCase{"MirroredOffscreen", 0, kMirrored, kYv12, true, 0, kLinearBothWays, false, D3DPOOL_DEFAULT,
                 Path::kQuad},
        // A format with alpha is blended over the background: the quad.
        PathCase{"AlphaTexture", 0, kLetterbox, D3DFMT_A8R8G8B8, false, kFromTextures, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kQuad},
        // Each capability missing: the quad.
        PathCase{"NoCopyFromTextures", 0, kLetterbox, D3DFMT_X8R8G8B8, false, 0, kLinearBothWays, false,
                 D3DPOOL_DEFAULT, Path::kQuad},
        PathCase{"NoLinearMinification", 0, kLetterbox, D3DFMT_X8R8G8B8, false, kFromTextures,
                 D3DPTFILTERCAPS_MAGFLINEAR, false, D3DPOOL_DEFAULT, Path::kQuad},
        PathCase{"NoLinearMagnification", 0, kLetterbox, kYv12, true, 0, D3DPTFILTERCAPS_MINFLINEAR, false,
                 D3DPOOL_DEFAULT, Path::kQuad},
        // (A YUV frame that the device cannot convert has no path at all: its copy
        // texture needs the same conversion.)
        PathCase{"Rgb565ConversionRefused", 0, kLetterbox, D3DFMT_R5G6B5, false, kFromTextures, kLinearBothWays,
                 true, D3DPOOL_DEFAULT, Path::kQuad},
        PathCase{"SystemMemoryTexture", 0, kLetterbox, D3DFMT_X8R8G8B8, false, kFromTextures, kLinearBothWays,
                 false, D3DPOOL_SYSTEMMEM, Path::kQuad}),
    [](const ::testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

class UprightCopyFrameTest : public AttachedAllocatorTest {
 protected:
  void Start(D3DFORMAT format = D3DFMT_X8R8G8B8, bool offscreen = false) {
    platform.onDirect3DCreated = [](fakes::FakeDirect3D& direct3d) {
      direct3d.deviceDevCaps2 = kFromTextures;
      direct3d.deviceStretchRectFilterCaps = kLinearBothWays;
      // Without dynamic textures: YUV frames take the device's conversion.
      direct3d.deviceCaps2 = 0;
    };
    Attach(0, 0);
    if (offscreen) Renderer().formatsRefusedAsTextures.insert(format);
    ASSERT_EQ(session.Allocate(AllocationInfo(640, 360, format), 2), S_OK);
    ASSERT_EQ(session.StartPresenting(), S_OK);
  }
};

// A way the device refuses never loses the frame: the same frame goes the next
// way (into the video chain, onto the back buffer, the quad) and is presented
// once, and the next frame tries the first way again. 640 x 360 in 800 x 450 is
// scaled over the whole window: the video chain's way, where the allocator leaves
// such pictures to Present.
TEST_F(UprightCopyFrameTest, ARefusedWayDrawsTheSameFrameTheNextWay) {
  const struct {
    const char* name;
    int copiesRefused;  // the frame's first StretchRect calls that fail
    std::size_t copiesOntoTheBackBuffer;
    std::size_t draws;
  } cases[] = {{"into the chain refused: onto the back buffer", 1, 1, 0},
               {"both copies refused: the quad", 2, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND const local = platform.AddWindow(kClient);
    fakes::RendererSession driver(platform, local);
    platform.onDirect3DCreated = [](fakes::FakeDirect3D& direct3d) {
      direct3d.deviceDevCaps2 = kFromTextures;
      direct3d.deviceStretchRectFilterCaps = kLinearBothWays;
      // Without dynamic textures: YUV frames take the device's conversion.
      direct3d.deviceCaps2 = 0;
    };
    ASSERT_EQ(driver.Attach(0, 0), S_OK);
    Access::presentScales(Access::Of(driver.Allocator())) = true;
    ASSERT_EQ(driver.Allocate(AllocationInfo(640, 360, D3DFMT_X8R8G8B8), 2), S_OK);
    ASSERT_EQ(driver.StartPresenting(), S_OK);
    FakeDevice& device = *platform.Direct3DObjects().back()->LastDevice();
    ASSERT_EQ(device.swapChainsCreated.size(), 1u);
    const fakes::FakeSwapChain& chain = *device.swapChainsCreated.front();
    platform.ClearFailures();
    for (int nth = 1; nth <= c.copiesRefused; ++nth) platform.FailNth("StretchRect", nth, D3DERR_INVALIDCALL);

    ASSERT_EQ(driver.PresentFrame(kWide), S_OK);
    EXPECT_EQ(device.presents, 1);
    EXPECT_TRUE(chain.presents.empty());
    EXPECT_EQ(device.CopiesOntoBackBuffer(), c.copiesOntoTheBackBuffer);
    EXPECT_EQ(device.draws.size(), c.draws);

    platform.ClearFailures();
    ASSERT_EQ(driver.PresentFrame(kWide), S_OK);
    EXPECT_EQ(device.presents, 1);
    EXPECT_EQ(chain.presents.size(), 1u);
    driver.Teardown();
  }
}

// A YUV frame is copied onto the back buffer only where each texel lands on one
// pixel, the copy then converting it alone; scaled, it is converted at its own size
// into the copy texture and drawn as the quad (converted and scaled in one copy,
// Wine's Direct3D 9 draws dark fringes along its colour edges).
TEST_F(UprightCopyFrameTest, AYuvFrameIsCopiedOnlyAtItsOwnSize) {
  const struct {
    const char* name;
    D3DFORMAT format;
    RECT client;
    bool copied;
  } cases[] = {{"YV12 at its own size", kYv12, {0, 0, 640, 360}, true},
               {"YV12 scaled", kYv12, {0, 0, 800, 450}, false},
               {"YUY2 at its own size", D3DFMT_YUY2, {0, 0, 640, 360}, true},
               {"YUY2 scaled", D3DFMT_YUY2, {0, 0, 1280, 720}, false},
               {"RGB scaled: copied however it is scaled", D3DFMT_X8R8G8B8, {0, 0, 1280, 720}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.onDirect3DCreated = [](fakes::FakeDirect3D& direct3d) {
      direct3d.deviceDevCaps2 = kFromTextures;
      direct3d.deviceStretchRectFilterCaps = kLinearBothWays;
      // Without dynamic textures: YUV frames take the device's conversion.
      direct3d.deviceCaps2 = 0;
    };
    HWND const local = platform.AddWindow(c.client);
    fakes::RendererSession driver(platform, local);
    ASSERT_EQ(driver.Attach(0, 0), S_OK);
    if (c.format != D3DFMT_X8R8G8B8) driver.Renderer().formatsRefusedAsTextures.insert(c.format);
    ASSERT_EQ(driver.Allocate(AllocationInfo(640, 360, c.format), 2), S_OK);
    ASSERT_EQ(driver.StartPresenting(), S_OK);
    FakeDevice& device = *platform.Direct3DObjects().back()->LastDevice();

    ASSERT_EQ(driver.PresentFrame(kWide), S_OK);
    EXPECT_EQ(device.presents, 1);
    EXPECT_EQ(device.CopiesOntoBackBuffer(), c.copied ? 1u : 0u);
    ASSERT_EQ(device.draws.size(), c.copied ? 0u : 1u);
    if (c.copied) {
      const bool ownSize = c.client.right == 640;
      EXPECT_EQ(device.stretches.back().filter, ownSize ? D3DTEXF_NONE : D3DTEXF_LINEAR);
    } else {
      // Converted texel for texel into the copy texture, which the quad draws.
      ASSERT_EQ(device.stretches.size(), 1u);
      EXPECT_EQ(device.stretches.back().filter, D3DTEXF_NONE);
      EXPECT_EQ(device.draws.back().texture, Access::copyTexture(Access::Of(driver.Allocator())).Get());
    }
    driver.Teardown();
  }
}

// What the device can do is asked when the surfaces are made, never per frame.
TEST_F(UprightCopyFrameTest, AsksTheDeviceOncePerAllocation) {
  for (const bool offscreen : {false, true}) {
    SCOPED_TRACE(offscreen ? "offscreen YV12" : "texture");
    platform.onDirect3DCreated = [](fakes::FakeDirect3D& direct3d) {
      direct3d.deviceDevCaps2 = kFromTextures;
      direct3d.deviceStretchRectFilterCaps = kLinearBothWays;
      // Without dynamic textures: YUV frames take the device's conversion.
      direct3d.deviceCaps2 = 0;
    };
    // At the video's own size, where a YUV frame is copied too.
    HWND const local = platform.AddWindow(RECT{0, 0, 640, 360});
    fakes::RendererSession driver(platform, local);
    ASSERT_EQ(driver.Attach(0, 0), S_OK);
    if (offscreen) driver.Renderer().formatsRefusedAsTextures.insert(kYv12);
    ASSERT_EQ(driver.Allocate(AllocationInfo(640, 360, offscreen ? kYv12 : D3DFMT_X8R8G8B8), 2), S_OK);
    ASSERT_EQ(driver.StartPresenting(), S_OK);
    platform.ClearLog();
    ASSERT_EQ(driver.PresentFrames(3, kWide), S_OK);
    EXPECT_EQ(platform.CountCalls("GetDeviceCaps"), 0);
    EXPECT_EQ(platform.CountCalls("GetDesc"), 0);
    EXPECT_EQ(platform.CountCalls("CheckDeviceFormatConversion"), 0);
    EXPECT_EQ(platform.CountCalls("GetCreationParameters"), 0);
    EXPECT_EQ(platform.CountCalls("StretchRect"), 3);
    EXPECT_EQ(platform.CountCalls("DrawPrimitive"), 0);
    EXPECT_EQ(platform.CountCalls("BeginScene"), 0);
    // Neither the container nor the copy texture is needed for a copy.
    EXPECT_EQ(platform.CountCalls("GetContainer"), 0);
    EXPECT_EQ(platform.CountCalls("GetSurfaceLevel"), 0);
    driver.Teardown();
  }
}

// The repaint of a paused frame takes the same path, and a turn takes the picture
// to the quad from the next frame on, and back.
TEST_F(UprightCopyFrameTest, RepaintsAndTurnsChooseThePathAgain) {
  Start();
  FakeDevice& device = Device();
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(session.Repaint(), S_OK);
  EXPECT_EQ(device.stretches.size(), 2u);
  EXPECT_TRUE(device.draws.empty());

  ASSERT_EQ(session.Rotate(180), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(device.stretches.size(), 2u);
  EXPECT_EQ(device.draws.size(), 1u);

  ASSERT_EQ(session.Rotate(0), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(device.stretches.size(), 3u);
  EXPECT_EQ(device.draws.size(), 1u);
}

// The quad's alpha states follow the format it draws: the frames' own, or the
// copy texture's (the display's format) for frames that are converted.
TEST_F(UprightCopyFrameTest, SetsTheQuadsAlphaStatesForTheFormatItDraws) {
  struct Case {
    const char* name;
    D3DFORMAT format;
    bool offscreen;
    D3DFORMAT display;
    bool blended;
    bool ownConversion = false;
  };
  const Case cases[] = {
      {"opaque texture", D3DFMT_X8R8G8B8, false, D3DFMT_X8R8G8B8, false},
      {"texture with alpha", D3DFMT_A8R8G8B8, false, D3DFMT_X8R8G8B8, true},
      {"YUY2 through an opaque copy texture", D3DFMT_YUY2, true, D3DFMT_X8R8G8B8, false},
      {"YUY2 through a copy texture with alpha", D3DFMT_YUY2, true, D3DFMT_A8R8G8B8, true},
      {"YUY2 converted by the library: opaque on any display", D3DFMT_YUY2, true, D3DFMT_A8R8G8B8, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND const local = platform.AddWindow(kClient);
    fakes::RendererSession driver(platform, local);
    ASSERT_EQ(driver.Attach(0, 0), S_OK);
    FakeDevice& device = *platform.Direct3DObjects().back()->LastDevice();
    device.displayFormat = c.display;
    if (!c.ownConversion) device.caps2 = 0;  // without dynamic textures: the device's conversion
    if (c.offscreen) driver.Renderer().formatsRefusedAsTextures.insert(c.format);
    device.renderStates.clear();
    ASSERT_EQ(driver.Allocate(AllocationInfo(640, 360, c.format), 1), S_OK);
    const auto last = [&](D3DRENDERSTATETYPE state) {
      DWORD value = 0xFFFFFFFFu;
      for (const fakes::StateValue& entry : device.renderStates) {
        if (entry.state == state) value = entry.value;
      }
      return value;
    };
    EXPECT_EQ(last(D3DRS_ALPHABLENDENABLE), c.blended ? TRUE : FALSE);
    EXPECT_EQ(last(D3DRS_ALPHATESTENABLE), c.blended ? TRUE : FALSE);
    driver.Teardown();
  }
}

}  // namespace
}  // namespace vexturn::allocator
