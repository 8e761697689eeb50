// The library's own conversion of YUV frames over the fakes: which allocations
// take it (the device's capabilities and formats, each resource it needs) and
// which the device's conversion; what a converted frame is drawn with; a frame
// whose conversion fails drawn the device's way all the same; a repaint drawn
// from the planes already copied; the host's colour space reaching the shader.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "scene/colour_space.h"
#include "scene/yuv_picture.h"
#include "tests/allocator/attached_allocator.h"
#include "tests/fakes/surface_memory.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::DrawRecord;
using fakes::FakeDevice;
using fakes::FakeDirect3D;
using fakes::FakePixelShader;
using fakes::FakeTexture;
using fakes::FramePlane;
using fakes::kFormatNv12;
using fakes::kFormatYv12;

constexpr SIZE kVideo{640, 360};

bool IsConversionShader(IDirect3DPixelShader9* shader) {
  const auto* const fake = dynamic_cast<const FakePixelShader*>(shader);
  if (fake == nullptr) return false;
  const auto tokens = scene::YuvShaderBytecode();
  return std::equal(tokens.begin(), tokens.end(), fake->Tokens().begin(), fake->Tokens().end());
}

class YuvConversionTest : public AttachedAllocatorTest {
 protected:
  // Attaches, lets `prepare` change the platform, and has 2 surfaces of `format`
  // made with `flags` (at the video's size unless said), the renderer refusing
  // YUV textures as Wine's does, and starts presenting.
  HRESULT Allocate(D3DFORMAT format, const std::function<void()>& prepare = nullptr, DWORD flags = 0,
                   SIZE video = kVideo) {
    Attach();
    // Mixing mode's render targets can only be textures: those the fake makes.
    if ((flags & VMR9AllocFlag_3DRenderTarget) == 0) {
      for (const D3DFORMAT yuv : {kFormatYv12, kFormatNv12, D3DFMT_YUY2, D3DFMT_UYVY}) {
        Renderer().formatsRefusedAsTextures.insert(yuv);
      }
    }
    if (prepare) prepare();
    const HRESULT hr = session.Allocate(
        AllocationInfo(static_cast<DWORD>(video.cx), static_cast<DWORD>(video.cy), format, flags), 2);
    if (SUCCEEDED(hr)) session.StartPresenting();
    return hr;
  }

  bool Converts() { return Access::yuvPicture(Allocator()).Available(); }

  // The draws and blits of the next frame presented, and its answer.
  struct Frame {
    HRESULT result;
    std::vector<DrawRecord> draws;
    std::size_t stretches;
    std::size_t updates;
    int presents;
  };
  Frame Present() {
    FakeDevice& device = Device();
    const std::size_t draws = device.draws.size();
    const std::size_t stretches = device.stretches.size();
    const std::size_t updates = device.updates.size();
    const int presents = device.presents;
    const HRESULT result = session.PresentFrame(kWide);
    return Frame{result, std::vector<DrawRecord>(device.draws.begin() + static_cast<std::ptrdiff_t>(draws), device.draws.end()),
                 device.stretches.size() - stretches, device.updates.size() - updates, device.presents - presents};
  }

  static bool DrawnConverted(const Frame& frame) {
    return frame.draws.size() == 1 && IsConversionShader(frame.draws[0].pixelShader) && frame.stretches == 0 &&
           frame.draws[0].fvf == scene::kYuvFvf && frame.draws[0].stride == sizeof(scene::YuvVertex);
  }
};

// --- which allocations the library converts -------------------------------------

// What a case changes on the platform once the allocator is attached.
using Preparation = void (*)(fakes::FakePlatform& platform, FakeDirect3D& direct3d, FakeDevice& device);

struct ChoiceCase {
  const char* name;
  D3DFORMAT format;
  SIZE video;
  DWORD flags;
  Preparation prepare;
  bool converted;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class YuvConversionChoice : public YuvConversionTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(YuvConversionChoice, ConvertsWhereTheDeviceOffersEverythingTheConversionNeeds) {
  const ChoiceCase& c = GetParam();
  const auto prepare = [&] {
    if (c.prepare != nullptr) c.prepare(platform, Direct3D(), Device());
  };
  ASSERT_EQ(Allocate(c.format, prepare, c.flags, c.video), S_OK);
  EXPECT_EQ(Converts(), c.converted);

  const auto& requests = Renderer().allocationRequests;
  ASSERT_FALSE(requests.empty());
  const VMR9AllocationInfo& first = requests.front();
  const bool askedInSystemMemory = first.Pool == D3DPOOL_SYSTEMMEM &&
                                   (first.dwFlags & VMR9AllocFlag_OffscreenSurface) != 0 &&
                                   (first.dwFlags & VMR9AllocFlag_TextureSurface) == 0;
  if (c.converted) {
    // Asked once, as system-memory offscreen surfaces, which the CPU reads every frame.
    EXPECT_TRUE(askedInSystemMemory);
    EXPECT_EQ(requests.size(), 1u);
  }
  // Whatever way it takes, the frame is drawn and presented; the surfaces the
  // device converts are in the default pool, where StretchRect can read them.
  const Frame frame = Present();
  EXPECT_EQ(frame.result, S_OK);
  EXPECT_EQ(frame.presents, 1);
  EXPECT_EQ(DrawnConverted(frame), c.converted);
  if (!c.converted) {
    EXPECT_EQ(requests.back().Pool, D3DPOOL_DEFAULT);
    EXPECT_FALSE(std::any_of(frame.draws.begin(), frame.draws.end(),
                             [](const DrawRecord& draw) { return IsConversionShader(draw.pixelShader); }));
  }
  EXPECT_EQ(Device().LocksOutstanding(), 0u);
}

void RefuseL8(FakeDirect3D& direct3d, DWORD usage) {
  direct3d.formatAnswers[{usage, D3DRTYPE_TEXTURE, D3DFMT_L8}] = D3DERR_NOTAVAILABLE;
}

INSTANTIATE_TEST_SUITE_P(
    Allocations, YuvConversionChoice,
    ::testing::Values(
        ChoiceCase{"Yv12", kFormatYv12, kVideo, 0, nullptr, true},
        ChoiceCase{"Nv12", kFormatNv12, kVideo, 0, nullptr, true},
        ChoiceCase{"Yuy2", D3DFMT_YUY2, kVideo, 0, nullptr, true},
        ChoiceCase{"Uyvy", D3DFMT_UYVY, kVideo, 0, nullptr, true},
        ChoiceCase{"RgbNeverConverted", D3DFMT_X8R8G8B8, kVideo, 0, nullptr, false},
        // Planar chroma rows of an odd side lie differently on each implementation,
        // and a packed frame of an odd width cannot be copied for the device's way.
        ChoiceCase{"Yv12OddWidth", kFormatYv12, {641, 360}, 0, nullptr, false},
        ChoiceCase{"Yuy2OddWidth", D3DFMT_YUY2, {641, 360}, 0, nullptr, false},
        ChoiceCase{"Nv12OddHeight", kFormatNv12, {640, 361}, 0, nullptr, false},
        // Mixing mode's render targets and DXVA surfaces stay in video memory.
        ChoiceCase{"RenderTargets", D3DFMT_YUY2, kVideo, VMR9AllocFlag_3DRenderTarget, nullptr, false},
        ChoiceCase{"DxvaTargets", kFormatNv12, kVideo, VMR9AllocFlag_DXVATarget, nullptr, false},
        ChoiceCase{"PixelShader14", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform&, FakeDirect3D&, FakeDevice& device) {
                     device.pixelShaderVersion = D3DPS_VERSION(1, 4);
                   },
                   false},
        ChoiceCase{"NoDynamicTextures", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform&, FakeDirect3D&, FakeDevice& device) { device.caps2 = 0; }, false},
        ChoiceCase{"NoDynamicL8", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform&, FakeDirect3D& direct3d, FakeDevice&) {
                     RefuseL8(direct3d, D3DUSAGE_DYNAMIC);
                   },
                   false},
        ChoiceCase{"NoFilteredL8", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform&, FakeDirect3D& direct3d, FakeDevice&) {
                     RefuseL8(direct3d, D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER);
                   },
                   false},
        ChoiceCase{"FormatQueryFails", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform& platform, FakeDirect3D&, FakeDevice&) {
                     platform.FailNth("CheckDeviceFormat", 1, E_FAIL);
                   },
                   false},
        ChoiceCase{"PlaneTextureRefused", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform& platform, FakeDirect3D&, FakeDevice&) {
                     platform.FailNth("CreateTexture", 3, D3DERR_OUTOFVIDEOMEMORY);
                   },
                   false},
        ChoiceCase{"ShaderRefused", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform& platform, FakeDirect3D&, FakeDevice&) {
                     platform.FailNth("CreatePixelShader", 1, D3DERR_INVALIDCALL);
                   },
                   false},
        ChoiceCase{"VertexBufferRefused", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform& platform, FakeDirect3D&, FakeDevice&) {
                     platform.FailNth("CreateVertexBuffer", 1, E_OUTOFMEMORY);
                   },
                   false},
        ChoiceCase{"SystemMemorySurfacesRefused", kFormatYv12, kVideo, 0,
                   [](fakes::FakePlatform& platform, FakeDirect3D&, FakeDevice&) {
                     platform.FailNth("AllocateSurfaceHelper", 1, E_FAIL);
                   },
                   false}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

// --- what a converted frame is drawn with -------------------------------------------

TEST_F(YuvConversionTest, AConvertedFrameIsOneDrawFromThreePlanesAtEveryRotation) {
  ASSERT_EQ(Allocate(kFormatYv12), S_OK);
  ASSERT_TRUE(Converts());
  for (const std::int32_t rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    ASSERT_EQ(session.Rotate(rotation), S_OK);
    const Frame frame = Present();
    ASSERT_EQ(frame.result, S_OK);
    ASSERT_TRUE(DrawnConverted(frame));
    const DrawRecord& draw = frame.draws[0];
    // Luma, Cb and Cr: L8 textures of the planes' sizes, made dynamic.
    const SIZE sizes[3] = {kVideo, {kVideo.cx / 2, kVideo.cy / 2}, {kVideo.cx / 2, kVideo.cy / 2}};
    for (int stage = 0; stage < 3; ++stage) {
      const auto* const plane = dynamic_cast<const FakeTexture*>(draw.textures[static_cast<std::size_t>(stage)]);
      ASSERT_NE(plane, nullptr) << stage;
      EXPECT_EQ(plane->Format(), D3DFMT_L8);
      EXPECT_EQ(plane->Usage(), static_cast<DWORD>(D3DUSAGE_DYNAMIC));
      EXPECT_EQ(static_cast<LONG>(plane->Width()), sizes[stage].cx);
      EXPECT_EQ(static_cast<LONG>(plane->Height()), sizes[stage].cy);
    }
    // The chroma always linear; nothing left bound after the draw.
    for (const std::size_t sampler : {std::size_t{1}, std::size_t{2}}) {
      EXPECT_EQ(draw.samplers[sampler].magFilter, static_cast<DWORD>(D3DTEXF_LINEAR));
      EXPECT_EQ(draw.samplers[sampler].minFilter, static_cast<DWORD>(D3DTEXF_LINEAR));
      EXPECT_EQ(draw.samplers[sampler].addressU, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    }
    for (const DWORD stage : {0u, 1u, 2u}) EXPECT_EQ(Device().BoundTextureAt(stage), nullptr);
    EXPECT_EQ(Device().BoundPixelShader(), nullptr);
  }
}

TEST_F(YuvConversionTest, EachFrameIsReadOnceAndItsPlanesWrittenWithDiscard) {
  ASSERT_EQ(Allocate(kFormatNv12), S_OK);
  ASSERT_TRUE(Converts());
  const std::size_t before = Device().locks.size();
  ASSERT_EQ(Present().result, S_OK);
  std::vector<fakes::LockRecord> locks(Device().locks.begin() + static_cast<std::ptrdiff_t>(before),
                                       Device().locks.end());
  const auto reads = std::count_if(locks.begin(), locks.end(), [](const fakes::LockRecord& lock) {
    return lock.flags == static_cast<DWORD>(D3DLOCK_READONLY);
  });
  const auto discards = std::count_if(locks.begin(), locks.end(), [](const fakes::LockRecord& lock) {
    return lock.flags == static_cast<DWORD>(D3DLOCK_DISCARD) && lock.surface->Format() == D3DFMT_L8;
  });
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(discards, 3);
  EXPECT_EQ(Device().LocksOutstanding(), 0u);
}

// The planes hold the frame's samples: the renderer's surface written as the
// format lays it out, with rows wider than the video.
TEST_F(YuvConversionTest, ThePlanesHoldTheFramesSamples) {
  for (const D3DFORMAT format : {kFormatYv12, kFormatNv12, D3DFMT_YUY2, D3DFMT_UYVY}) {
    SCOPED_TRACE(format);
    fakes::RendererSession local(platform, platform.AddWindow(kClient));
    ASSERT_EQ(local.Attach(0, 0), S_OK);
    FakeDevice& device = *platform.Direct3DObjects().back()->LastDevice();
    device.lockPitchPadding = 64;
    ASSERT_EQ(local.Allocate(AllocationInfo(64, 32, format), 1), S_OK);
    ASSERT_EQ(local.StartPresenting(), S_OK);
    ASSERT_EQ(fakes::WriteFrame(local.Surfaces().front().Get()), S_OK);
    ASSERT_EQ(local.PresentFrame(kWide), S_OK);
    ASSERT_FALSE(device.draws.empty());
    const DrawRecord& draw = device.draws.back();
    const FramePlane planes[3] = {FramePlane::kY, FramePlane::kU, FramePlane::kV};
    for (int stage = 0; stage < 3; ++stage) {
      auto* const texture = dynamic_cast<FakeTexture*>(draw.textures[static_cast<std::size_t>(stage)]);
      ASSERT_NE(texture, nullptr);
      int wrong = 0;
      for (UINT y = 0; y < texture->Height(); ++y) {
        for (UINT x = 0; x < texture->Width(); ++x) {
          if (texture->Level()->Sample(FramePlane::kY, x, y) != fakes::TestPatternSample(planes[stage], x, y)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << "plane " << stage;
    }
    local.Teardown();
  }
}

TEST_F(YuvConversionTest, APowerOfTwoDevicePadsThePlanesAndShowsOnlyTheVideo) {
  ASSERT_EQ(Allocate(kFormatYv12, [this] { Device().textureCaps = D3DPTEXTURECAPS_POW2; }), S_OK);
  ASSERT_TRUE(Converts());
  const Frame frame = Present();
  ASSERT_TRUE(DrawnConverted(frame));
  const DrawRecord& draw = frame.draws[0];
  const auto* const luma = dynamic_cast<const FakeTexture*>(draw.textures[0]);
  const auto* const chroma = dynamic_cast<const FakeTexture*>(draw.textures[1]);
  ASSERT_NE(luma, nullptr);
  ASSERT_NE(chroma, nullptr);
  EXPECT_EQ(luma->Width(), 1024u);
  EXPECT_EQ(luma->Height(), 512u);
  EXPECT_EQ(chroma->Width(), 512u);
  EXPECT_EQ(chroma->Height(), 256u);
  // x, y, z, rhw, then the luma coordinate: its largest is the video's edge in the padded texture.
  float largestU = 0.0f;
  for (std::size_t vertex = 0; vertex + 8 <= draw.vertices.size(); vertex += 8) {
    largestU = std::max(largestU, draw.vertices[vertex + 4]);
  }
  EXPECT_FLOAT_EQ(largestU, 640.0f / 1024.0f);
}

// --- a frame whose conversion fails -----------------------------------------------

struct FailureCase {
  const char* call;
  int nth;  // within the frame
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.call << " #" << c.nth; }

class YuvConversionFailure : public YuvConversionTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(YuvConversionFailure, DrawsTheFrameTheDevicesWayAndConvertsTheNextAgain) {
  const FailureCase& c = GetParam();
  ASSERT_EQ(Allocate(kFormatYv12), S_OK);
  ASSERT_TRUE(Converts());
  platform.FailNth(c.call, c.nth, D3DERR_INVALIDCALL);
  const Frame failed = Present();
  EXPECT_EQ(failed.result, S_OK);
  EXPECT_EQ(failed.presents, 1);
  // The system-memory frame copied into a default-pool surface, converted by the
  // blit into the copy texture, drawn as the quad.
  EXPECT_EQ(failed.updates, 1u);
  EXPECT_EQ(failed.stretches, 1u);
  ASSERT_FALSE(failed.draws.empty());
  EXPECT_FALSE(IsConversionShader(failed.draws.back().pixelShader));
  EXPECT_EQ(failed.draws.back().texture, Access::copyTexture(Allocator()).Get());
  EXPECT_EQ(Device().LocksOutstanding(), 0u);
  EXPECT_FALSE(Device().inScene);

  EXPECT_TRUE(DrawnConverted(Present()));
  // The default-pool surface is made once, when first needed.
  IDirect3DSurface9* const staging = Access::stagingFrame(Allocator()).Get();
  ASSERT_NE(staging, nullptr);
  platform.FailNth(c.call, 1, D3DERR_INVALIDCALL);
  ASSERT_EQ(Present().result, S_OK);
  EXPECT_EQ(Access::stagingFrame(Allocator()).Get(), staging);
}

INSTANTIATE_TEST_SUITE_P(
    FrameSteps, YuvConversionFailure,
    ::testing::Values(FailureCase{"LockRect", 1},                 // the renderer's surface
                      FailureCase{"LockRect", 3},                 // a plane
                      FailureCase{"SetPixelShader", 1}, FailureCase{"SetPixelShaderConstantF", 1},
                      FailureCase{"SetTexture", 2}, FailureCase{"BeginScene", 1}, FailureCase{"DrawPrimitive", 1},
                      FailureCase{"EndScene", 1}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
      return std::string(param.param.call) + std::to_string(param.param.nth);
    });

TEST_F(YuvConversionTest, AFrameNeitherWayCanDrawAnswersItsFailure) {
  ASSERT_EQ(Allocate(kFormatYv12), S_OK);
  platform.FailNth("LockRect", 1, D3DERR_INVALIDCALL);
  platform.FailNth("UpdateSurface", 1, D3DERR_INVALIDCALL);
  const Frame frame = Present();
  EXPECT_EQ(frame.result, D3DERR_INVALIDCALL);
  EXPECT_EQ(frame.presents, 0);
  EXPECT_TRUE(DrawnConverted(Present()));
}

// --- repaints and the host's colours ---------------------------------------------------

TEST_F(YuvConversionTest, ARepaintDrawsThePlanesAlreadyCopied) {
  ASSERT_EQ(Allocate(kFormatYv12), S_OK);
  ASSERT_EQ(Present().result, S_OK);
  const std::size_t locks = Device().locks.size();
  const std::size_t draws = Device().draws.size();
  ASSERT_EQ(session.Repaint(), S_OK);
  EXPECT_EQ(Device().locks.size(), locks);  // the frame is not read again
  ASSERT_EQ(Device().draws.size(), draws + 1);
  EXPECT_TRUE(IsConversionShader(Device().draws.back().pixelShader));

  // After a frame whose planes could not be copied, a repaint draws that frame
  // the device's way, never the one before it.
  platform.FailNth("LockRect", 1, D3DERR_INVALIDCALL);
  ASSERT_EQ(Present().result, S_OK);
  const std::size_t stretches = Device().stretches.size();
  ASSERT_EQ(session.Repaint(), S_OK);
  EXPECT_EQ(Device().stretches.size(), stretches + 1);
  EXPECT_FALSE(IsConversionShader(Device().draws.back().pixelShader));
}

bool RowsAre(const DrawRecord& draw, const scene::ColourSpace& space) {
  const scene::ColourRows rows = scene::ConversionRows(space);
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t column = 0; column < 4; ++column) {
      if (draw.constants[row][column] != rows.rows[row][column]) return false;
    }
  }
  return true;
}

TEST_F(YuvConversionTest, TheHostsColourSpaceReachesTheShaderAtTheNextFrameOrRepaint) {
  ASSERT_EQ(Allocate(kFormatYv12), S_OK);
  Frame frame = Present();
  ASSERT_TRUE(DrawnConverted(frame));
  // 640 x 360 says nothing of itself: BT.601, limited, the chroma left-co-sited.
  EXPECT_TRUE(RowsAre(frame.draws[0], {scene::kMatrixBt601, scene::kRangeLimited}));
  const auto firstChromaU = [](const DrawRecord& draw) { return draw.vertices.at(6); };
  EXPECT_FLOAT_EQ(firstChromaU(frame.draws[0]), 0.25f / 320.0f);

  ASSERT_EQ(session.SetColorSpace(scene::kMatrixBt709, scene::kRangeFull), S_OK);
  ASSERT_EQ(session.Repaint(), S_OK);
  const DrawRecord& repainted = Device().draws.back();
  EXPECT_TRUE(RowsAre(repainted, {scene::kMatrixBt709, scene::kRangeFull}));
  EXPECT_FLOAT_EQ(firstChromaU(repainted), 0.0f);  // full range: centred chroma

  ASSERT_EQ(session.SetColorSpace(scene::kMatrixAuto, scene::kRangeLimited), S_OK);
  frame = Present();
  ASSERT_TRUE(DrawnConverted(frame));
  EXPECT_TRUE(RowsAre(frame.draws[0], {scene::kMatrixBt601, scene::kRangeLimited}));
}

TEST_F(YuvConversionTest, AnHdVideoIsConvertedWithBt709UnlessTheHostSaysOtherwise) {
  ASSERT_EQ(Allocate(kFormatNv12, nullptr, 0, SIZE{1280, 720}), S_OK);
  Frame frame = Present();
  ASSERT_TRUE(DrawnConverted(frame));
  EXPECT_TRUE(RowsAre(frame.draws[0], {scene::kMatrixBt709, scene::kRangeLimited}));
  ASSERT_EQ(session.SetColorSpace(scene::kMatrixBt601, scene::kRangeAuto), S_OK);
  frame = Present();
  EXPECT_TRUE(RowsAre(frame.draws[0], {scene::kMatrixBt601, scene::kRangeLimited}));
}

TEST_F(YuvConversionTest, TheConversionGoesWithTheSurfaces) {
  ASSERT_EQ(Allocate(kFormatYv12), S_OK);
  ASSERT_EQ(Present().result, S_OK);
  ASSERT_TRUE(Converts());
  session.StopPresenting();
  ASSERT_EQ(session.Terminate(), S_OK);
  EXPECT_FALSE(Converts());
  // An RGB allocation on the same device is drawn as before: no plane, no shader.
  ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), 2), S_OK);
  session.StartPresenting();
  const Frame frame = Present();
  EXPECT_EQ(frame.result, S_OK);
  EXPECT_FALSE(DrawnConverted(frame));
}

}  // namespace
}  // namespace vexturn::allocator
