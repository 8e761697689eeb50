// CPlaneScene's Prepare, Render and ApplyBottomMargin over the fake device.
//
// Expected matrices come from the project's own MakeFitPerspective, MakeLookAt and
// FitScale (tested on their own) fed with the constants written here as bit
// patterns, plus the half-pixel offset computed here, so a wrong field of view, eye
// distance, up vector, aspect or offset shows as a different matrix. Where the
// picture lands is checked too, by carrying the quad through the matrices the device
// got and Direct3D's viewport mapping. Expected vertex positions are computed by the margin formula in its own
// order, 1 - float(2n) / float(h) and float(2n) / float(h) - 1, and compared
// bit-exactly; every worked value is checked against them too, within rounding.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scene/matrices.h"
#include "scene/plane_scene.h"
#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_resources.h"
#include "tests/support/call_log.h"
#include "tests/support/picture_on_screen.h"
#include "tests/support/platform_test.h"

namespace vexturn::scene {
namespace {

namespace testing_support = vexturn::testing;

// The vertex buffer's layout: FVF 0x142, stride 24.
static_assert(sizeof(SceneVertex) == 24);
static_assert(offsetof(SceneVertex, x) == 0);
static_assert(offsetof(SceneVertex, y) == 4);
static_assert(offsetof(SceneVertex, z) == 8);
static_assert(offsetof(SceneVertex, diffuse) == 12);
static_assert(offsetof(SceneVertex, u) == 16);
static_assert(offsetof(SceneVertex, v) == 20);
static_assert(kSceneFvf == 0x142);
static_assert(kSceneVertexBytes == 96);

// --- Expected values ------------------------------------------------------------

const float kFieldOfViewY = std::bit_cast<float>(0x3F490FDBu);  // pi/4
// Where the quad of half-size 1 exactly fills the projection's shorter side: at the
// projection's own scale, cot(pi/8) = 2.41421342 in single precision.
const D3DVECTOR kEye{0.0f, 0.0f, -FitScale(kFieldOfViewY)};
const D3DVECTOR kTarget{0.0f, 0.0f, 0.0f};
constexpr float kBackBufferAspect = 800.0f / 600.0f;

// Not a code any fake answers by itself, so it can only come from the injection.
const HRESULT kInjected = MakeHresult(0x8876ABCDu);
const HRESULT kOtherInjected = MakeHresult(0x8876ABCEu);

// Half a pixel of a back buffer `pixels` wide is 1/pixels of normalised device
// coordinates (which span 2): -1/width moves the picture left, +1/height up. A side
// of 0 pixels gets no offset.
float HalfPixelLeft(UINT width) { return width == 0 ? 0.0f : -1.0f / static_cast<float>(width); }
float HalfPixelUp(UINT height) { return height == 0 ? 0.0f : 1.0f / static_cast<float>(height); }

// The fit projection for `aspect` with the half-pixel offset of a width x height
// back buffer in its third row (_31, _32), everything else as MakeFitPerspective has it.
D3DMATRIX ExpectedProjection(float aspect, UINT width = 800, UINT height = 600) {
  D3DMATRIX projection;
  MakeFitPerspective(projection, kFieldOfViewY, aspect, 1.0f, 100.0f);
  projection._31 = HalfPixelLeft(width);
  projection._32 = HalfPixelUp(height);
  return projection;
}

D3DMATRIX ExpectedView(const D3DVECTOR& up) {
  D3DMATRIX view;
  return MakeLookAt(view, kEye, kTarget, up);
}

std::array<std::uint32_t, 16> Bits(const D3DMATRIX& matrix) {
  return std::bit_cast<std::array<std::uint32_t, 16>>(matrix);
}

::testing::AssertionResult SameMatrix(const D3DMATRIX& expected, const D3DMATRIX* actual) {
  if (actual == nullptr) return ::testing::AssertionFailure() << "no matrix was set";
  const auto want = Bits(expected);
  const auto got = Bits(*actual);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) {
      return ::testing::AssertionFailure() << "element _" << (i / 4 + 1) << (i % 4 + 1) << ": expected "
                                           << std::bit_cast<float>(want[i]) << ", got "
                                           << std::bit_cast<float>(got[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameFloat(float expected, float actual) {
  if (std::bit_cast<std::uint32_t>(expected) == std::bit_cast<std::uint32_t>(actual)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

std::vector<std::uint8_t> BytesOf(const SceneVertex* vertices) {
  const auto* const first = reinterpret_cast<const std::uint8_t*>(vertices);
  return {first, first + kSceneVertexBytes};
}

std::array<SceneVertex, kSceneVertexCount> CopyOf(const SceneVertex* vertices) {
  std::array<SceneVertex, kSceneVertexCount> copy;
  std::memcpy(copy.data(), vertices, kSceneVertexBytes);
  return copy;
}

bool SameVertex(const SceneVertex& a, const SceneVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// --- Fixture --------------------------------------------------------------------

// One 800 x 600 window and device, a frame texture of that device and a new scene.
class PlaneSceneTest : public vexturn::testing::PlatformTest {
 protected:
  void TearDown() override {
    scene.reset();
    texture->Release();
    device->Release();
    PlatformTest::TearDown();
  }

  HRESULT PrepareScene(std::int32_t rotation, std::int32_t bottomMargin) {
    return scene->Prepare(device, window, rotation, bottomMargin);
  }
  HRESULT RenderFrame(SIZE aspectRatio = {1, 1}) { return scene->Render(device, texture, aspectRatio); }

  // The calls made, without the reference counting around them.
  std::vector<std::string> CallsWithoutCounting() const { return testing::CallsWithoutCounting(platform); }

  std::string ArgumentsOf(const std::string& name) const {
    for (const fakes::CallRecord& call : platform.Calls()) {
      if (call.name == name) return call.arguments;
    }
    return "(not called)";
  }

  HWND window = platform.AddWindow(RECT{0, 0, 800, 600});
  fakes::FakeDevice* device = platform.Make<fakes::FakeDevice>(window, 800, 600, 0);
  fakes::FakeTexture* texture = platform.Make<fakes::FakeTexture>(device, 640, 480, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  std::unique_ptr<CPlaneScene> scene = std::make_unique<CPlaneScene>();
};

template <class Case>
class PlaneSceneCaseTest : public PlaneSceneTest, public ::testing::WithParamInterface<Case> {};

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A device with a back buffer of another size and a frame texture of its own.
class OtherDevice {
 public:
  OtherDevice(fakes::FakePlatform& platform, HWND window, UINT width, UINT height)
      : device(platform.Make<fakes::FakeDevice>(window, width, height, 0)),
        texture(platform.Make<fakes::FakeTexture>(device, 640, 480, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT)) {}
  ~OtherDevice() {
    texture->Release();
    device->Release();
  }
  OtherDevice(const OtherDevice&) = delete;
  OtherDevice& operator=(const OtherDevice&) = delete;

  fakes::FakeDevice* const device;
  fakes::FakeTexture* const texture;
};

// ================================================================================
// Prepare
// ================================================================================

using PlaneScenePrepare = PlaneSceneTest;

TEST_F(PlaneScenePrepare, MakesItsCallsInOrder) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);

  const std::vector<std::string> expected = {
      "SetRenderState",  "SetRenderState",  "SetRenderState",  "SetRenderState",     "SetRenderState",
      "SetRenderState",  "SetRenderState",  "SetRenderState",  "SetSamplerState",    "SetSamplerState",
      "SetSamplerState", "SetSamplerState", "SetSamplerState", "GetBackBuffer",      "GetDesc",
      "CreateVertexBuffer", "Lock",         "Unlock",          "SetTransform",       "SetTransform",
  };
  EXPECT_EQ(CallsWithoutCounting(), expected);
  EXPECT_EQ(ArgumentsOf("GetBackBuffer"), "0,0,0");  // swap chain 0, back buffer 0, mono
  ASSERT_EQ(device->transforms.size(), 2u);
  EXPECT_EQ(device->transforms[0].type, D3DTS_PROJECTION);
  EXPECT_EQ(device->transforms[1].type, D3DTS_VIEW);
  // The back buffer's surface is handed back: the device's own two references remain.
  EXPECT_EQ(device->BackBuffer()->References(), 2);
}

TEST_F(PlaneScenePrepare, SetsTheFixedRenderAndSamplerStates) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);

  const std::vector<fakes::StateValue> renderStates = {
      {0, D3DRS_CULLMODE, D3DCULL_NONE},          {0, D3DRS_LIGHTING, FALSE},
      {0, D3DRS_ALPHABLENDENABLE, TRUE},          {0, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {0, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {0, D3DRS_ALPHATESTENABLE, TRUE},
      {0, D3DRS_ALPHAREF, 0x10},                  {0, D3DRS_ALPHAFUNC, D3DCMP_GREATER},
  };
  const std::vector<fakes::StateValue> samplerStates = {
      {0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
      {0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},   {0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
      {0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
  };
  EXPECT_EQ(device->renderStates, renderStates);
  EXPECT_EQ(device->samplerStates, samplerStates);
  EXPECT_TRUE(device->textureStageStates.empty());
}

TEST_F(PlaneScenePrepare, CreatesADynamicDefaultPoolBufferAndUploadsTheQuadDiscarding) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);

  ASSERT_EQ(device->vertexBuffersCreated.size(), 1u);
  const fakes::FakeVertexBuffer* const buffer = device->vertexBuffersCreated[0];
  EXPECT_EQ(buffer->Length(), 96u);
  // Dynamic without write-only: the usage that shares Wine's block of upload memory.
  EXPECT_EQ(buffer->Usage(), D3DUSAGE_DYNAMIC);
  EXPECT_EQ(buffer->Fvf(), 0x142u);
  EXPECT_EQ(buffer->Pool(), D3DPOOL_DEFAULT);
  EXPECT_EQ(ArgumentsOf("Lock"), "0,96,8192");
  ASSERT_EQ(device->uploads.size(), 1u);
  EXPECT_EQ(device->uploads[0], BytesOf(scene->Vertices()));
  EXPECT_TRUE(scene->HasVertexBuffer());
  EXPECT_EQ(buffer->References(), 1);  // the scene's own
}

struct CameraCase {
  const char* name;
  std::int32_t rotation;
  D3DVECTOR up;
};

using PlaneScenePrepareCamera = PlaneSceneCaseTest<CameraCase>;

TEST_P(PlaneScenePrepareCamera, LooksAtTheQuadWithTheRotationsUpVector) {
  const CameraCase& c = GetParam();
  ASSERT_EQ(PrepareScene(c.rotation, 0), S_OK);

  EXPECT_TRUE(SameMatrix(ExpectedProjection(kBackBufferAspect), device->LastTransform(D3DTS_PROJECTION)));
  EXPECT_TRUE(SameMatrix(ExpectedView(c.up), device->LastTransform(D3DTS_VIEW)));
  EXPECT_EQ(device->TransformCount(D3DTS_PROJECTION), 1);
  EXPECT_EQ(device->TransformCount(D3DTS_VIEW), 1);
  EXPECT_TRUE(SameFloat(1.0f, scene->ShownHeightPerWidth()));
  EXPECT_TRUE(SameFloat(kBackBufferAspect, scene->BackBufferAspect()));
}

INSTANTIATE_TEST_SUITE_P(PlaneScene, PlaneScenePrepareCamera,
                         ::testing::Values(CameraCase{"Upright", 0, {0.0f, 1.0f, 0.0f}},
                                           CameraCase{"QuarterTurnClockwise", 90, {-1.0f, 0.0f, 0.0f}},
                                           CameraCase{"UpsideDown", 180, {0.0f, -1.0f, 0.0f}},
                                           CameraCase{"QuarterTurnAnticlockwise", 270, {1.0f, 0.0f, 0.0f}},
                                           CameraCase{"FortyFiveIsUpright", 45, {0.0f, 1.0f, 0.0f}},
                                           CameraCase{"MinusNinetyIsUpright", -90, {0.0f, 1.0f, 0.0f}},
                                           CameraCase{"ThreeSixtyIsUpright", 360, {0.0f, 1.0f, 0.0f}}),
                         CaseName<CameraCase>);

struct BackBufferCase {
  const char* name;
  UINT width;
  UINT height;
  float aspect;
  // The half-pixel offset: 1/width and 1/height of normalised device coordinates,
  // written out as the floats nearest 1/width and 1/height (9 digits, which name one
  // float each; exact where the side is a power of two).
  float offsetX;  // _31
  float offsetY;  // _32
};

using PlaneScenePrepareBackBuffer = PlaneSceneCaseTest<BackBufferCase>;

TEST_P(PlaneScenePrepareBackBuffer, ProjectsForTheBackBuffersShapeAndPixels) {
  const BackBufferCase& c = GetParam();
  fakes::FakeDevice* const other = platform.Make<fakes::FakeDevice>(window, c.width, c.height, 0);
  {
    CPlaneScene shaped;
    ASSERT_EQ(shaped.Prepare(other, window, 0, 0), S_OK);
    EXPECT_TRUE(SameFloat(c.aspect, shaped.BackBufferAspect()));
    const D3DMATRIX* const projection = other->LastTransform(D3DTS_PROJECTION);
    EXPECT_TRUE(SameMatrix(ExpectedProjection(c.aspect, c.width, c.height), projection));
    ASSERT_NE(projection, nullptr);
    EXPECT_TRUE(SameFloat(c.offsetX, projection->_31));
    EXPECT_TRUE(SameFloat(c.offsetY, projection->_32));
    // A zero-sized side leaves no infinity or NaN behind.
    for (const std::uint32_t bits : Bits(*projection)) EXPECT_TRUE(std::isfinite(std::bit_cast<float>(bits)));
  }
  other->Release();
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneScenePrepareBackBuffer,
    ::testing::Values(BackBufferCase{"Landscape", 800, 600, 800.0f / 600.0f, -0.00124999997f, 0.00166666671f},
                      BackBufferCase{"Portrait", 600, 800, 600.0f / 800.0f, -0.00166666671f, 0.00124999997f},
                      BackBufferCase{"Wide", 1920, 1080, 1920.0f / 1080.0f, -0.00052083336f, 0.00092592591f},
                      BackBufferCase{"Square", 512, 512, 1.0f, -0x1p-9f, 0x1p-9f},
                      BackBufferCase{"OddSizes", 517, 333, 517.0f / 333.0f, -0.00193423603f, 0.00300300308f},
                      BackBufferCase{"OnePixel", 1, 1, 1.0f, -1.0f, 1.0f},
                      BackBufferCase{"ZeroHeightIsSquare", 640, 0, 1.0f, -0.00156250002f, 0.0f},
                      BackBufferCase{"Empty", 0, 0, 1.0f, 0.0f, 0.0f},
                      BackBufferCase{"ZeroWidth", 0, 480, 0.0f, 0.0f, 0.00208333344f}),
    CaseName<BackBufferCase>);

TEST_F(PlaneScenePrepare, UnreadableBackBufferDescriptionCountsAsSquare) {
  platform.FailAlways("GetDesc", kInjected);

  EXPECT_EQ(PrepareScene(0, 0), S_OK);
  EXPECT_TRUE(SameFloat(1.0f, scene->BackBufferAspect()));
  // Nor is the back buffer's size known, so there is no half-pixel offset either.
  EXPECT_TRUE(SameMatrix(ExpectedProjection(1.0f, 0, 0), device->LastTransform(D3DTS_PROJECTION)));
  EXPECT_EQ(device->BackBuffer()->References(), 2);
}

TEST_F(PlaneScenePrepare, WithoutADeviceReturnsEPointerAndKeepsEverything) {
  ASSERT_EQ(PrepareScene(0, 5), S_OK);
  const HWND other = platform.AddWindow(RECT{0, 0, 800, 1000});
  platform.ClearLog();

  EXPECT_EQ(scene->Prepare(nullptr, other, 270, 100), E_POINTER);
  EXPECT_TRUE(platform.Calls().empty());
  EXPECT_EQ(scene->BottomMargin(), 5);
  EXPECT_TRUE(scene->HasVertexBuffer());

  // Still the first window and rotation: measured against 600 pixels, nothing moves.
  const std::vector<std::uint8_t> before = BytesOf(scene->Vertices());
  ASSERT_EQ(RenderFrame(), S_OK);
  EXPECT_EQ(ArgumentsOf("GetClientRect"), fakes::Describe(window));
  EXPECT_EQ(BytesOf(scene->Vertices()), before);
}

TEST_F(PlaneScenePrepare, StoresItsSettingsBeforeAnythingCanFail) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  const HWND other = platform.AddWindow(RECT{0, 0, 800, 600});
  platform.FailNth("SetRenderState", 1, kInjected);

  ASSERT_EQ(scene->Prepare(device, other, 270, 100), kInjected);
  EXPECT_EQ(scene->BottomMargin(), 100);

  // The kept buffer draws with the new window, rotation and margin.
  platform.ClearLog();
  ASSERT_EQ(RenderFrame(), S_OK);
  EXPECT_EQ(ArgumentsOf("GetClientRect"), fakes::Describe(other));
  const float moved = 1.0f - static_cast<float>(2 * 500) / static_cast<float>(600);
  EXPECT_TRUE(SameFloat(moved, scene->Vertices()[0].x));
  EXPECT_TRUE(SameFloat(moved, scene->Vertices()[1].x));
}

TEST_F(PlaneScenePrepare, AgainReplacesTheBufferWithTheVerticesAsTheyStand) {
  ASSERT_EQ(PrepareScene(270, 100), S_OK);
  scene->ApplyBottomMargin(600);  // moves vertices 0 and 1
  fakes::FakeVertexBuffer* const first = device->vertexBuffersCreated.at(0);

  ASSERT_EQ(PrepareScene(270, 100), S_OK);

  EXPECT_TRUE(first->Destroyed());
  ASSERT_EQ(device->vertexBuffersCreated.size(), 2u);
  EXPECT_EQ(device->vertexBuffersCreated[1]->References(), 1);
  EXPECT_EQ(device->uploads.back(), BytesOf(scene->Vertices()));
  EXPECT_TRUE(SameFloat(1.0f - static_cast<float>(2 * 500) / static_cast<float>(600), scene->Vertices()[0].x));
  // All states and both matrices are set anew.
  EXPECT_EQ(device->renderStates.size(), 16u);
  EXPECT_EQ(device->samplerStates.size(), 10u);
  EXPECT_EQ(device->TransformCount(D3DTS_PROJECTION), 2);
  EXPECT_EQ(device->TransformCount(D3DTS_VIEW), 2);
}

// What a failed Prepare leaves of the buffer that a first Prepare made.
enum class BufferAfterFailure { kPrevious, kNone, kNew };

struct PrepareFailureCase {
  const char* name;
  const char* call;
  int nth;  // counted within the failing Prepare
  BufferAfterFailure buffer;
};

using PlaneScenePrepareFailure = PlaneSceneCaseTest<PrepareFailureCase>;

TEST_P(PlaneScenePrepareFailure, EndsWithTheFailingCallsCode) {
  const PrepareFailureCase& c = GetParam();
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  fakes::FakeVertexBuffer* const previous = device->vertexBuffersCreated.at(0);
  platform.ClearLog();
  platform.FailNth(c.call, c.nth, kInjected);

  EXPECT_EQ(PrepareScene(90, 0), kInjected);

  // Nothing after the failing call.
  const std::vector<std::string> calls = CallsWithoutCounting();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), c.call);
  EXPECT_EQ(platform.CountCalls(c.call), c.nth);
  // The back buffer's surface is handed back on this way out too.
  EXPECT_EQ(device->BackBuffer()->References(), 2);

  switch (c.buffer) {
    case BufferAfterFailure::kPrevious:
      EXPECT_TRUE(scene->HasVertexBuffer());
      EXPECT_EQ(device->vertexBuffersCreated.size(), 1u);
      EXPECT_EQ(previous->References(), 1);
      break;
    case BufferAfterFailure::kNone:
      EXPECT_FALSE(scene->HasVertexBuffer());
      EXPECT_TRUE(previous->Destroyed());
      EXPECT_EQ(RenderFrame(), D3DERR_INVALIDCALL);
      break;
    case BufferAfterFailure::kNew:
      EXPECT_TRUE(scene->HasVertexBuffer());
      EXPECT_TRUE(previous->Destroyed());
      ASSERT_EQ(device->vertexBuffersCreated.size(), 2u);
      EXPECT_EQ(device->vertexBuffersCreated[1]->References(), 1);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneScenePrepareFailure,
    ::testing::Values(PrepareFailureCase{"FirstRenderState", "SetRenderState", 1, BufferAfterFailure::kPrevious},
                      PrepareFailureCase{"FifthRenderState", "SetRenderState", 5, BufferAfterFailure::kPrevious},
                      PrepareFailureCase{"LastRenderState", "SetRenderState", 8, BufferAfterFailure::kPrevious},
                      PrepareFailureCase{"FirstSamplerState", "SetSamplerState", 1, BufferAfterFailure::kPrevious},
                      PrepareFailureCase{"LastSamplerState", "SetSamplerState", 5, BufferAfterFailure::kPrevious},
                      PrepareFailureCase{"GetBackBuffer", "GetBackBuffer", 1, BufferAfterFailure::kNone},
                      PrepareFailureCase{"CreateVertexBuffer", "CreateVertexBuffer", 1, BufferAfterFailure::kNone},
                      PrepareFailureCase{"Lock", "Lock", 1, BufferAfterFailure::kNew},
                      PrepareFailureCase{"Unlock", "Unlock", 1, BufferAfterFailure::kNew},
                      PrepareFailureCase{"Projection", "SetTransform", 1, BufferAfterFailure::kNew},
                      PrepareFailureCase{"View", "SetTransform", 2, BufferAfterFailure::kNew}),
    CaseName<PrepareFailureCase>);

// ================================================================================
// Render
// ================================================================================

using PlaneSceneRender = PlaneSceneTest;

struct RefusedRenderCase {
  const char* name;
  bool prepared;
  bool withDevice;
  bool withTexture;
  HRESULT expected;
};

using PlaneSceneRenderRefused = PlaneSceneCaseTest<RefusedRenderCase>;

TEST_P(PlaneSceneRenderRefused, DrawsNothing) {
  const RefusedRenderCase& c = GetParam();
  if (c.prepared) {
    ASSERT_EQ(PrepareScene(0, 0), S_OK);
  }
  platform.ClearLog();

  EXPECT_EQ(scene->Render(c.withDevice ? device : nullptr, c.withTexture ? texture : nullptr, SIZE{4, 3}),
            c.expected);
  EXPECT_TRUE(platform.Calls().empty());
  EXPECT_TRUE(device->draws.empty());
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneRenderRefused,
    ::testing::Values(RefusedRenderCase{"BeforePrepare", false, true, true, D3DERR_INVALIDCALL},
                      RefusedRenderCase{"NoDeviceBeforePrepare", false, false, true, E_POINTER},
                      RefusedRenderCase{"NoTextureBeforePrepare", false, true, false, E_POINTER},
                      RefusedRenderCase{"NoDevice", true, false, true, E_POINTER},
                      RefusedRenderCase{"NoTexture", true, true, false, E_POINTER},
                      RefusedRenderCase{"NeitherDeviceNorTexture", true, false, false, E_POINTER}),
    CaseName<RefusedRenderCase>);

TEST_F(PlaneSceneRender, DrawsTheQuadInOrder) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  platform.ClearLog();

  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);

  // Upright, the margin moves nothing: the buffer holds the vertices already. The
  // client area is read first: the layout's area may depend on its height.
  const std::vector<std::string> expected = {
      "GetClientRect", "SetTransform",         "Clear",
      "BeginScene",    "SetTexture",           "SetTextureStageState",
      "SetTextureStageState", "SetTextureStageState", "SetTextureStageState",
      "SetStreamSource", "SetFVF",             "DrawPrimitive",
      "SetTexture",    "EndScene",
  };
  EXPECT_EQ(CallsWithoutCounting(), expected);
  // No rectangles, target only, opaque white, z 1, stencil 0.
  EXPECT_EQ(ArgumentsOf("Clear"), "0,0,1,4294967295,0,1.000000");
  EXPECT_EQ(ArgumentsOf("SetStreamSource"), "0,0,24," + fakes::Describe(device->vertexBuffersCreated.at(0)));

  const std::vector<fakes::StateValue> stages = {
      {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
      {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
      {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
      {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
  };
  EXPECT_EQ(device->textureStageStates, stages);

  ASSERT_EQ(device->draws.size(), 1u);
  const fakes::DrawRecord& draw = device->draws[0];
  EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draw.startVertex, 0u);
  EXPECT_EQ(draw.primitiveCount, 2u);
  EXPECT_EQ(draw.texture, static_cast<IDirect3DBaseTexture9*>(texture));
  EXPECT_EQ(draw.stream, device->vertexBuffersCreated.at(0));
  EXPECT_EQ(draw.stride, 24u);
  EXPECT_EQ(draw.fvf, 0x142u);

  // The frame's texture is not left bound, and the scene is over.
  const std::vector<IDirect3DBaseTexture9*> textures = {texture, nullptr};
  EXPECT_EQ(device->texturesSet, textures);
  EXPECT_EQ(device->BoundTexture(), nullptr);
  EXPECT_FALSE(device->inScene);
  EXPECT_EQ(device->scenesEnded, 1);
  EXPECT_EQ(device->presents, 0);
}

struct AspectCase {
  const char* name;
  std::int32_t rotation;
  SIZE aspectRatio;
  bool rebuildsProjection;
  float factor;  // when rebuilt
};

using PlaneSceneRenderAspect = PlaneSceneCaseTest<AspectCase>;

TEST_P(PlaneSceneRenderAspect, RebuildsTheProjectionOnlyForANewFactor) {
  const AspectCase& c = GetParam();
  ASSERT_EQ(PrepareScene(c.rotation, 0), S_OK);
  const D3DMATRIX prepared = *device->LastTransform(D3DTS_PROJECTION);

  ASSERT_EQ(RenderFrame(c.aspectRatio), S_OK);

  if (c.rebuildsProjection) {
    EXPECT_EQ(device->TransformCount(D3DTS_PROJECTION), 2);
    EXPECT_TRUE(SameFloat(c.factor, scene->ShownHeightPerWidth()));
    EXPECT_TRUE(SameMatrix(ExpectedProjection(c.factor * kBackBufferAspect), device->LastTransform(D3DTS_PROJECTION)));
  } else {
    EXPECT_EQ(device->TransformCount(D3DTS_PROJECTION), 1);
    EXPECT_TRUE(SameFloat(1.0f, scene->ShownHeightPerWidth()));
    EXPECT_TRUE(SameMatrix(prepared, device->LastTransform(D3DTS_PROJECTION)));
  }
  EXPECT_EQ(device->TransformCount(D3DTS_VIEW), 1);
  EXPECT_EQ(device->draws.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneRenderAspect,
    ::testing::Values(
        AspectCase{"SquareUpright", 0, {1, 1}, false, 1.0f},
        AspectCase{"SquareQuarterTurn", 90, {720, 720}, false, 1.0f},
        AspectCase{"FourByThreeUpright", 0, {4, 3}, true, 3.0f / 4.0f},
        AspectCase{"FourByThreeClockwise", 90, {4, 3}, true, 4.0f / 3.0f},
        AspectCase{"FourByThreeAnticlockwise", 270, {4, 3}, true, 4.0f / 3.0f},
        AspectCase{"WideUpsideDown", 180, {16, 9}, true, 9.0f / 16.0f},
        AspectCase{"FortyFiveLikeUpright", 45, {4, 3}, true, 3.0f / 4.0f},
        AspectCase{"PalFrame", 0, {720, 576}, true, 576.0f / 720.0f},
        AspectCase{"ZeroHeight", 0, {4, 0}, false, 1.0f},
        AspectCase{"NegativeHeight", 90, {4, -3}, false, 1.0f},
        // A zero width would collapse the picture to a line at any rotation.
        AspectCase{"ZeroWidthUpright", 0, {0, 3}, false, 1.0f},
        AspectCase{"ZeroWidthQuarterTurn", 90, {0, 3}, false, 1.0f},
        AspectCase{"ZeroWidthAndHeight", 270, {0, 0}, false, 1.0f},
        // A negative width is taken as it comes: a negative factor, which mirrors.
        AspectCase{"NegativeWidthUpright", 0, {-4, 3}, true, -3.0f / 4.0f},
        AspectCase{"NegativeWidthQuarterTurn", 270, {-4, 3}, true, -4.0f / 3.0f}),
    CaseName<AspectCase>);

TEST_F(PlaneSceneRender, WorkedAspectValuesOnAFourByThreeBackBuffer) {
  const float yScale = ExpectedProjection(1.0f)._22;  // cot(pi/8)
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);
  // Projection aspect 3/4 x 4/3: the picture fills the back buffer.
  const D3DMATRIX* const upright = device->LastTransform(D3DTS_PROJECTION);
  ASSERT_NE(upright, nullptr);
  EXPECT_FLOAT_EQ(upright->_11, yScale);
  EXPECT_FLOAT_EQ(upright->_22, yScale);

  ASSERT_EQ(PrepareScene(90, 0), S_OK);
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);
  // Projection aspect 16/9: the picture stands 3 wide to 4 high.
  const D3DMATRIX* const turned = device->LastTransform(D3DTS_PROJECTION);
  ASSERT_NE(turned, nullptr);
  EXPECT_FLOAT_EQ(turned->_11, yScale * 9.0f / 16.0f);
  EXPECT_FLOAT_EQ(turned->_22, yScale);
}

TEST_F(PlaneSceneRender, CachesTheProjectionAndUploadsNothingThatDidNotMove) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);

  struct Frame {
    SIZE aspectRatio;
    int projections;  // set so far, the one from Prepare included
  };
  const Frame frames[] = {
      {{4, 3}, 2}, {{4, 3}, 2}, {{16, 9}, 3}, {{16, 9}, 3}, {{4, 0}, 3}, {{16, 9}, 3}, {{4, 3}, 4}, {{1, 1}, 5},
  };
  const std::size_t uploads = device->uploads.size();
  for (const Frame& frame : frames) {
    SCOPED_TRACE(::testing::Message() << frame.aspectRatio.cx << ":" << frame.aspectRatio.cy);
    ASSERT_EQ(RenderFrame(frame.aspectRatio), S_OK);
    EXPECT_EQ(device->TransformCount(D3DTS_PROJECTION), frame.projections);
    EXPECT_EQ(device->uploads.size(), uploads);  // the aspect is the projection's, not the vertices'
  }
  EXPECT_EQ(device->draws.size(), std::size(frames));
}

TEST_F(PlaneSceneRender, FailedProjectionEndsTheFrameAndIsTriedAgain) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  platform.ClearLog();
  platform.FailNth("SetTransform", 1, kInjected);

  EXPECT_EQ(RenderFrame(SIZE{4, 3}), kInjected);
  EXPECT_EQ(CallsWithoutCounting(), (std::vector<std::string>{"GetClientRect", "SetTransform"}));
  EXPECT_TRUE(SameFloat(1.0f, scene->ShownHeightPerWidth()));

  // The device never got the projection: the same ratio sets it on the next frame.
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);
  EXPECT_EQ(platform.CountCalls("SetTransform"), 2);
  EXPECT_TRUE(SameFloat(3.0f / 4.0f, scene->ShownHeightPerWidth()));
  EXPECT_TRUE(
      SameMatrix(ExpectedProjection((3.0f / 4.0f) * kBackBufferAspect), device->LastTransform(D3DTS_PROJECTION)));
  EXPECT_EQ(device->draws.size(), 1u);
}

TEST_F(PlaneSceneRender, PrepareAgainStartsFromTheBackBuffersProjection) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);

  // A new device: its projection is the back buffer's, so the same ratio sets it again.
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  EXPECT_TRUE(SameFloat(1.0f, scene->ShownHeightPerWidth()));
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);
  EXPECT_EQ(device->TransformCount(D3DTS_PROJECTION), 4);
  EXPECT_TRUE(
      SameMatrix(ExpectedProjection((3.0f / 4.0f) * kBackBufferAspect), device->LastTransform(D3DTS_PROJECTION)));
}

TEST_F(PlaneSceneRender, RebuiltProjectionKeepsTheOffsetOfItsBackBuffer) {
  // An odd-sized back buffer, so that its offset differs from the fixture's 800 x 600.
  const OtherDevice other(platform, window, 517, 333);
  CPlaneScene shaped;
  ASSERT_EQ(shaped.Prepare(other.device, window, 0, 0), S_OK);
  const float backBufferAspect = 517.0f / 333.0f;
  for (const SIZE aspectRatio : {SIZE{16, 9}, SIZE{4, 3}, SIZE{517, 333}}) {
    SCOPED_TRACE(::testing::Message() << aspectRatio.cx << ":" << aspectRatio.cy);
    ASSERT_EQ(shaped.Render(other.device, other.texture, aspectRatio), S_OK);
    const float factor = static_cast<float>(aspectRatio.cy) / static_cast<float>(aspectRatio.cx);
    EXPECT_TRUE(SameMatrix(ExpectedProjection(factor * backBufferAspect, 517, 333),
                           other.device->LastTransform(D3DTS_PROJECTION)));
  }
  EXPECT_EQ(other.device->TransformCount(D3DTS_PROJECTION), 4);
}

// --------------------------------------------------------------------------------
// Where the picture lands: each vertex carried through the view and projection that
// the device got, divided by w, and mapped by Direct3D's viewport, X = (x + 1) W / 2
// and Y = (1 - y) H / 2, in which pixel centres lie on integers: pixel (0, 0) covers
// -0.5..0.5 both ways. A picture of the back buffer's own size must cover exactly
// the areas of its pixels, -0.5..W - 0.5 and -0.5..H - 0.5, so that every pixel
// centre falls on a texel centre; letterboxed, its bands are whole pixels.
// --------------------------------------------------------------------------------

struct PixelGridCase {
  const char* name;
  std::int32_t rotation;
  UINT width;  // back buffer
  UINT height;
  SIZE aspectRatio;  // the video's frame
  // The picture's rectangle on the back buffer, in Direct3D's pixel coordinates.
  double left, top, right, bottom;
};

using PlaneSceneRenderPixelGrid = PlaneSceneCaseTest<PixelGridCase>;

using ScreenPoint = testing_support::Point;

// Where the picture's corner (u, v) (0 or 1 each; v down) goes on screen at a rotation.
ScreenPoint PictureCorner(const PixelGridCase& c, double u, double v) {
  const double w = c.right - c.left, h = c.bottom - c.top;
  switch (c.rotation) {
    case 90:  // a quarter-turn clockwise: the picture's top edge runs down the right side
      return {c.right - v * w, c.top + u * h};
    case 180:
      return {c.right - u * w, c.bottom - v * h};
    case 270:  // a quarter-turn anticlockwise: its top edge runs up the left side
      return {c.left + v * w, c.bottom - u * h};
    default:
      return {c.left + u * w, c.top + v * h};
  }
}

TEST_P(PlaneSceneRenderPixelGrid, QuadCornersLandOnPixelAreaCorners) {
  const PixelGridCase& c = GetParam();
  const OtherDevice other(platform, window, c.width, c.height);
  platform.SetClientRect(window, RECT{0, 0, static_cast<LONG>(c.width), static_cast<LONG>(c.height)});
  CPlaneScene shaped;
  ASSERT_EQ(shaped.Prepare(other.device, window, c.rotation, 0), S_OK);
  ASSERT_EQ(shaped.Render(other.device, other.texture, c.aspectRatio), S_OK);
  const D3DMATRIX* const view = other.device->LastTransform(D3DTS_VIEW);
  const D3DMATRIX* const projection = other.device->LastTransform(D3DTS_PROJECTION);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(projection, nullptr);
  for (std::size_t i = 0; i < kSceneVertexCount; ++i) {
    const SceneVertex& vertex = shaped.Vertices()[i];
    const D3DVIEWPORT9 whole{0, 0, c.width, c.height, 0.0f, 1.0f};
    const ScreenPoint got = testing_support::Project(vertex, *view, *projection, whole);
    const ScreenPoint want = PictureCorner(c, vertex.u, vertex.v);
    // The matrices are floats: their rounding moves a corner by well under a
    // thousandth of a pixel, while the fault this guards against is half a pixel.
    EXPECT_NEAR(got.x, want.x, 1e-3) << "vertex " << i;
    EXPECT_NEAR(got.y, want.y, 1e-3) << "vertex " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneRenderPixelGrid,
    ::testing::Values(
        PixelGridCase{"Square", 0, 512, 512, {512, 512}, -0.5, -0.5, 511.5, 511.5},
        PixelGridCase{"FourByThree", 0, 800, 600, {800, 600}, -0.5, -0.5, 799.5, 599.5},
        PixelGridCase{"FourByThreeUpsideDown", 180, 640, 480, {640, 480}, -0.5, -0.5, 639.5, 479.5},
        PixelGridCase{"PortraitClockwise", 90, 480, 640, {640, 480}, -0.5, -0.5, 479.5, 639.5},
        PixelGridCase{"PortraitAnticlockwise", 270, 480, 640, {640, 480}, -0.5, -0.5, 479.5, 639.5},
        PixelGridCase{"FullHdOnAPortraitScreen", 90, 1080, 1920, {1920, 1080}, -0.5, -0.5, 1079.5, 1919.5},
        PixelGridCase{"OddSizes", 0, 517, 333, {517, 333}, -0.5, -0.5, 516.5, 332.5},
        PixelGridCase{"OddSizesAnticlockwise", 270, 333, 517, {517, 333}, -0.5, -0.5, 332.5, 516.5},
        // 640 x 360 in 640 x 480: full width, 360 rows from row 60, bands of 60 rows.
        PixelGridCase{"Letterboxed", 0, 640, 480, {640, 360}, -0.5, 59.5, 639.5, 419.5}),
    CaseName<PixelGridCase>);

struct DrawFailureCase {
  const char* name;
  const char* call;
  int nth;            // counted within the failing frame
  bool insideScene;   // BeginScene succeeded
  bool drawn;
  bool unbindWorked;  // the failing call is not the unbinding itself
};

using PlaneSceneRenderDrawFailure = PlaneSceneCaseTest<DrawFailureCase>;

TEST_P(PlaneSceneRenderDrawFailure, ReturnsTheCodeAndLeavesTheScene) {
  const DrawFailureCase& c = GetParam();
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  platform.ClearLog();
  platform.FailNth(c.call, c.nth, kInjected);

  EXPECT_EQ(RenderFrame(), kInjected);

  EXPECT_EQ(device->draws.size(), c.drawn ? 1u : 0u);
  EXPECT_FALSE(device->inScene);
  if (c.insideScene) {
    // The texture is unbound and the scene ended even after a failure.
    EXPECT_EQ(platform.CountCalls("SetTexture"), 2);
    EXPECT_EQ(platform.CountCalls("EndScene"), 1);
    const std::vector<std::string> calls = CallsWithoutCounting();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "EndScene");
    if (c.unbindWorked) {
      EXPECT_EQ(device->BoundTexture(), nullptr);
    }
  } else {
    EXPECT_EQ(platform.CountCalls("SetTexture"), 0);
    EXPECT_EQ(platform.CountCalls("EndScene"), 0);
  }

  // The next frame is drawn as usual: the device was not left inside a scene.
  platform.ClearFailures();
  EXPECT_EQ(RenderFrame(), S_OK);
  ASSERT_EQ(device->draws.size(), c.drawn ? 2u : 1u);
  EXPECT_EQ(device->draws.back().texture, static_cast<IDirect3DBaseTexture9*>(texture));
  EXPECT_EQ(device->BoundTexture(), nullptr);
  EXPECT_FALSE(device->inScene);
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneRenderDrawFailure,
    ::testing::Values(DrawFailureCase{"BeginScene", "BeginScene", 1, false, false, true},
                      DrawFailureCase{"BindTexture", "SetTexture", 1, true, false, true},
                      DrawFailureCase{"AlphaOp", "SetTextureStageState", 1, true, false, true},
                      DrawFailureCase{"AlphaArg2", "SetTextureStageState", 3, true, false, true},
                      DrawFailureCase{"ColorArg1", "SetTextureStageState", 4, true, false, true},
                      DrawFailureCase{"SetStreamSource", "SetStreamSource", 1, true, false, true},
                      DrawFailureCase{"SetFVF", "SetFVF", 1, true, false, true},
                      DrawFailureCase{"DrawPrimitive", "DrawPrimitive", 1, true, false, true},
                      DrawFailureCase{"UnbindTexture", "SetTexture", 2, true, true, false},
                      DrawFailureCase{"EndScene", "EndScene", 1, true, true, true}),
    CaseName<DrawFailureCase>);

struct FirstFailureCase {
  const char* name;
  const char* firstCall;
  int firstNth;
  const char* laterCall;
  int laterNth;
};

using PlaneSceneRenderFirstFailure = PlaneSceneCaseTest<FirstFailureCase>;

TEST_P(PlaneSceneRenderFirstFailure, WinsOverALaterOne) {
  const FirstFailureCase& c = GetParam();
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  platform.FailNth(c.firstCall, c.firstNth, kInjected);
  platform.FailNth(c.laterCall, c.laterNth, kOtherInjected);

  EXPECT_EQ(RenderFrame(), kInjected);
  EXPECT_EQ(platform.CountCalls("EndScene"), 1);
  EXPECT_FALSE(device->inScene);
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneRenderFirstFailure,
    ::testing::Values(FirstFailureCase{"DrawThenEndScene", "DrawPrimitive", 1, "EndScene", 1},
                      FirstFailureCase{"BindThenUnbind", "SetTexture", 1, "SetTexture", 2},
                      FirstFailureCase{"StageStateThenEndScene", "SetTextureStageState", 2, "EndScene", 1},
                      FirstFailureCase{"UnbindThenEndScene", "SetTexture", 2, "EndScene", 1}),
    CaseName<FirstFailureCase>);

struct UnexaminedCase {
  const char* name;
  const char* call;
  bool uploads;  // the frame's vertices still reach the buffer
};

using PlaneSceneRenderUnexamined = PlaneSceneCaseTest<UnexaminedCase>;

TEST_P(PlaneSceneRenderUnexamined, FailureStillDrawsTheFrame) {
  const UnexaminedCase& c = GetParam();
  // A margin that the first frame applies, so that the frame has vertices to upload.
  ASSERT_EQ(PrepareScene(270, 100), S_OK);
  const std::size_t uploads = device->uploads.size();
  platform.FailNth(c.call, 1, kInjected);

  EXPECT_EQ(RenderFrame(), S_OK);
  EXPECT_EQ(device->uploads.size(), uploads + (c.uploads ? 1u : 0u));
  EXPECT_EQ(device->draws.size(), 1u);
  EXPECT_FALSE(device->inScene);
}

INSTANTIATE_TEST_SUITE_P(PlaneScene, PlaneSceneRenderUnexamined,
                         ::testing::Values(UnexaminedCase{"Clear", "Clear", true},
                                           UnexaminedCase{"GetClientRect", "GetClientRect", false},
                                           UnexaminedCase{"Lock", "Lock", false},
                                           UnexaminedCase{"Unlock", "Unlock", true}),
                         CaseName<UnexaminedCase>);

// ================================================================================
// ApplyBottomMargin
// ================================================================================

using PlaneSceneBottomMargin = PlaneSceneTest;

// The edge that the margin moves: x of vertices 0 and 1, or of 2 and 3.
enum class MovedEdge { kNone, kLeft, kRight };

struct MarginCase {
  const char* name;
  std::int32_t rotation;
  LONG clientHeight;
  std::int32_t bottomMargin;
  MovedEdge edge;
  float x;         // by the formula, compared bit-exactly
  double worked;   // the value in words, within rounding
};

using PlaneSceneBottomMarginGeometry = PlaneSceneCaseTest<MarginCase>;

TEST_P(PlaneSceneBottomMarginGeometry, MovesTheBottomEdgeAndUploadsWhatMoved) {
  const MarginCase& c = GetParam();
  // A client area that does not start at 0: the height is bottom - top.
  platform.SetClientRect(window, RECT{0, 40, 800, 40 + c.clientHeight});
  ASSERT_EQ(PrepareScene(c.rotation, c.bottomMargin), S_OK);
  const auto before = CopyOf(scene->Vertices());
  const std::size_t uploads = device->uploads.size();

  ASSERT_EQ(RenderFrame(), S_OK);

  auto expected = before;
  if (c.edge == MovedEdge::kLeft) expected[0].x = expected[1].x = c.x;
  if (c.edge == MovedEdge::kRight) expected[2].x = expected[3].x = c.x;
  const SceneVertex* const vertices = scene->Vertices();
  for (std::size_t i = 0; i < kSceneVertexCount; ++i) {
    SCOPED_TRACE(::testing::Message() << "vertex " << i);
    EXPECT_TRUE(SameFloat(expected[i].x, vertices[i].x));
    EXPECT_TRUE(SameVertex(expected[i], vertices[i]));
  }
  if (c.edge != MovedEdge::kNone) {
    const double tolerance = 1e-6 * std::fmax(1.0, std::fabs(c.worked));
    EXPECT_NEAR(static_cast<double>(c.x), c.worked, tolerance);
  }
  // The buffer is refilled only when a vertex moved, and then holds them as they are.
  const bool moved = BytesOf(before.data()) != BytesOf(vertices);
  ASSERT_EQ(device->uploads.size(), uploads + (moved ? 1u : 0u));
  EXPECT_EQ(device->uploads.back(), BytesOf(vertices));
}

constexpr std::int32_t kMinMargin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxMargin = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneBottomMarginGeometry,
    ::testing::Values(
        MarginCase{"HundredAt270", 270, 600, 100, MovedEdge::kLeft,
                   1.0f - static_cast<float>(2 * 500) / static_cast<float>(600), -2.0 / 3.0},
        MarginCase{"HundredAt90", 90, 600, 100, MovedEdge::kRight,
                   static_cast<float>(2 * 500) / static_cast<float>(600) - 1.0f, 2.0 / 3.0},
        MarginCase{"NoneAt270", 270, 600, 0, MovedEdge::kLeft,
                   1.0f - static_cast<float>(2 * 600) / static_cast<float>(600), -1.0},
        MarginCase{"NoneAt90", 90, 600, 0, MovedEdge::kRight,
                   static_cast<float>(2 * 600) / static_cast<float>(600) - 1.0f, 1.0},
        MarginCase{"WholeHeightAt270", 270, 600, 600, MovedEdge::kLeft,
                   1.0f - static_cast<float>(2 * 1) / static_cast<float>(600), 299.0 / 300.0},
        MarginCase{"WholeHeightAt90", 90, 600, 600, MovedEdge::kRight,
                   static_cast<float>(2 * 1) / static_cast<float>(600) - 1.0f, -299.0 / 300.0},
        MarginCase{"BeyondHeightAt270", 270, 600, 9999, MovedEdge::kLeft,
                   1.0f - static_cast<float>(2 * 1) / static_cast<float>(600), 299.0 / 300.0},
        MarginCase{"BeyondHeightAt90", 90, 600, 601, MovedEdge::kRight,
                   static_cast<float>(2 * 1) / static_cast<float>(600) - 1.0f, -299.0 / 300.0},
        MarginCase{"NegativeAt270", 270, 600, -150, MovedEdge::kLeft,
                   1.0f - static_cast<float>(2 * 750) / static_cast<float>(600), -1.5},
        MarginCase{"NegativeAt90", 90, 600, -150, MovedEdge::kRight,
                   static_cast<float>(2 * 750) / static_cast<float>(600) - 1.0f, 1.5},
        MarginCase{"OddHeightAt90", 90, 487, 33, MovedEdge::kRight,
                   static_cast<float>(2 * 454) / static_cast<float>(487) - 1.0f, 908.0 / 487.0 - 1.0},
        MarginCase{"OnePixelWindowAt270", 270, 1, 0, MovedEdge::kLeft,
                   1.0f - static_cast<float>(2 * 1) / static_cast<float>(1), -1.0},
        MarginCase{"UprightMovesNothing", 0, 600, 100, MovedEdge::kNone, 0.0f, 0.0},
        MarginCase{"UpsideDownMovesNothing", 180, 600, 100, MovedEdge::kNone, 0.0f, 0.0},
        MarginCase{"FortyFiveMovesNothing", 45, 600, 100, MovedEdge::kNone, 0.0f, 0.0},
        // Margins whose arithmetic does not fit in 32 bits: the exact n and 2n.
        MarginCase{"LargestMarginAt90", 90, 600, kMaxMargin, MovedEdge::kRight,
                   static_cast<float>(2 * 1) / static_cast<float>(600) - 1.0f, -299.0 / 300.0},
        MarginCase{"SmallestMarginAt270", 270, 600, kMinMargin, MovedEdge::kLeft,
                   1.0f - static_cast<float>(2 * (600 - static_cast<std::int64_t>(kMinMargin))) /
                              static_cast<float>(600),
                   1.0 - 2.0 * (600.0 + 2147483648.0) / 600.0},
        MarginCase{"DoubledKeptHeightOverflowsAt90", 90, 600, -(1 << 30), MovedEdge::kRight,
                   static_cast<float>(2 * (600 + (std::int64_t{1} << 30))) / static_cast<float>(600) - 1.0f,
                   2.0 * (600.0 + 1073741824.0) / 600.0 - 1.0},
        MarginCase{"TallWindowSmallestMarginAt90", 90, kMaxMargin - 40, kMinMargin, MovedEdge::kRight,
                   static_cast<float>(2 * (std::int64_t{kMaxMargin - 40} - kMinMargin)) /
                           static_cast<float>(kMaxMargin - 40) -
                       1.0f,
                   2.0 * (2147483607.0 + 2147483648.0) / 2147483607.0 - 1.0}),
    CaseName<MarginCase>);

struct EmptyClientCase {
  const char* name;
  RECT client;
};

using PlaneSceneBottomMarginEmptyClient = PlaneSceneCaseTest<EmptyClientCase>;

TEST_P(PlaneSceneBottomMarginEmptyClient, ChangesAndUploadsNothing) {
  platform.SetClientRect(window, GetParam().client);
  ASSERT_EQ(PrepareScene(270, 100), S_OK);
  const std::vector<std::uint8_t> before = BytesOf(scene->Vertices());
  platform.ClearLog();

  ASSERT_EQ(RenderFrame(), S_OK);
  EXPECT_EQ(BytesOf(scene->Vertices()), before);
  EXPECT_EQ(platform.CountCalls("Lock"), 0);
  EXPECT_EQ(device->uploads.size(), 1u);  // Prepare's only
  EXPECT_EQ(device->draws.size(), 1u);

  scene->ApplyBottomMargin(0);
  scene->ApplyBottomMargin(-600);
  scene->ApplyBottomMargin(std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(BytesOf(scene->Vertices()), before);
  EXPECT_EQ(platform.CountCalls("Lock"), 0);
}

INSTANTIATE_TEST_SUITE_P(PlaneScene, PlaneSceneBottomMarginEmptyClient,
                         ::testing::Values(EmptyClientCase{"Minimised", RECT{0, 0, 0, 0}},
                                           EmptyClientCase{"ZeroHeight", RECT{0, 300, 800, 300}},
                                           EmptyClientCase{"Inverted", RECT{0, 600, 800, 0}}),
                         CaseName<EmptyClientCase>);

TEST_F(PlaneSceneBottomMargin, IsComputedAfreshFromEachNewMargin) {
  ASSERT_EQ(PrepareScene(270, 100), S_OK);

  struct Step {
    std::int32_t bottomMargin;
    std::int64_t kept;
  };
  const Step steps[] = {{100, 500}, {100, 500}, {0, 600}, {300, 300}, {600, 1}, {0, 600}};
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "margin " << step.bottomMargin);
    scene->SetBottomMargin(step.bottomMargin);
    ASSERT_EQ(RenderFrame(), S_OK);
    const float x = 1.0f - static_cast<float>(2 * step.kept) / static_cast<float>(600);
    EXPECT_TRUE(SameFloat(x, scene->Vertices()[0].x));
    EXPECT_TRUE(SameFloat(x, scene->Vertices()[1].x));
    EXPECT_EQ(device->uploads.back(), BytesOf(scene->Vertices()));
  }
}

// Locking a buffer that the last draw still reads makes the caller wait for the
// device: a frame locks the vertex buffer only when a vertex moved since it was
// filled, and a failed fill is tried again by the next frame.
TEST_F(PlaneSceneBottomMargin, UploadsOnlyWhenAVertexMoved) {
  ASSERT_EQ(PrepareScene(90, 100), S_OK);
  struct Step {
    const char* what;
    std::int32_t bottomMargin;
    LONG clientHeight;
    bool lockFails;
    int locks;  // Lock calls the frame makes
  };
  const Step steps[] = {
      {"the first frame moves the edge", 100, 600, false, 1},
      {"the same frame again", 100, 600, false, 0},
      {"a new margin", 40, 600, false, 1},
      {"the same margin again", 40, 600, false, 0},
      {"a taller window", 40, 800, false, 1},
      {"a new margin whose fill fails", 0, 800, true, 1},
      {"the same frame, after the failed fill", 0, 800, false, 1},
      {"the same frame once filled", 0, 800, false, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    scene->SetBottomMargin(step.bottomMargin);
    platform.SetClientRect(window, RECT{0, 0, 800, step.clientHeight});
    platform.ClearLog();
    if (step.lockFails) platform.FailNth("Lock", 1, kInjected);
    ASSERT_EQ(RenderFrame(), S_OK);
    EXPECT_EQ(platform.CountCalls("Lock"), step.locks);
    // Discarding: a fresh buffer, never a wait for the draw that reads the old one.
    if (step.locks != 0) {
      EXPECT_EQ(ArgumentsOf("Lock").substr(0, 9), "0,96,8192");
    }
    EXPECT_EQ(device->draws.size(), 1u);
    device->draws.clear();
    if (!step.lockFails) {
      EXPECT_EQ(device->uploads.back(), BytesOf(scene->Vertices()));
    }
  }

  // A new buffer (a new Prepare) is filled by Prepare, and the next frame finds it full.
  ASSERT_EQ(PrepareScene(90, 0), S_OK);
  platform.ClearLog();
  ASSERT_EQ(RenderFrame(), S_OK);
  EXPECT_EQ(platform.CountCalls("Lock"), 0);
  EXPECT_EQ(device->uploads.back(), BytesOf(scene->Vertices()));
}

TEST_F(PlaneSceneBottomMargin, FollowsTheWindowsHeight) {
  ASSERT_EQ(PrepareScene(90, 100), S_OK);

  const LONG heights[] = {600, 400, 1000, 100, 50};
  for (const LONG height : heights) {
    SCOPED_TRACE(::testing::Message() << "height " << height);
    platform.SetClientRect(window, RECT{0, 0, 800, height});
    ASSERT_EQ(RenderFrame(), S_OK);
    const std::int64_t kept = height - 100 > 0 ? height - 100 : 1;
    const float x = static_cast<float>(2 * kept) / static_cast<float>(height) - 1.0f;
    EXPECT_TRUE(SameFloat(x, scene->Vertices()[2].x));
    EXPECT_TRUE(SameFloat(x, scene->Vertices()[3].x));
  }
}

TEST_F(PlaneSceneBottomMargin, FailedLockMovesTheEdgeButUploadsNothing) {
  ASSERT_EQ(PrepareScene(270, 100), S_OK);
  platform.ClearLog();
  platform.FailNth("Lock", 1, kInjected);

  scene->ApplyBottomMargin(600);

  EXPECT_TRUE(SameFloat(1.0f - static_cast<float>(2 * 500) / static_cast<float>(600), scene->Vertices()[0].x));
  EXPECT_EQ(platform.CountCalls("Unlock"), 0);
  EXPECT_EQ(device->uploads.size(), 1u);  // Prepare's only
  EXPECT_FALSE(device->vertexBuffersCreated.at(0)->Locked());
}

TEST_F(PlaneSceneBottomMargin, WithoutABufferMovesTheEdgeOnly) {
  // A Prepare that could not make its buffer still stored rotation and margin.
  platform.FailNth("CreateVertexBuffer", 1, kInjected);
  ASSERT_EQ(PrepareScene(90, 100), kInjected);
  platform.ClearLog();

  scene->ApplyBottomMargin(600);

  EXPECT_TRUE(SameFloat(static_cast<float>(2 * 500) / static_cast<float>(600) - 1.0f, scene->Vertices()[2].x));
  EXPECT_TRUE(platform.Calls().empty());
  EXPECT_TRUE(device->uploads.empty());
}

}  // namespace
}  // namespace vexturn::scene
