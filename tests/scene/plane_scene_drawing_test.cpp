// CPlaneScene's Prepare and Render over the fake device: the calls and states of
// each, where the quad's pre-transformed vertices put the picture (positions and
// texture coordinates, read back from the vertex buffer the device drew from),
// point or linear sampling, the uploads, and the bottom margin kept clear by the
// vertices. Expected rectangles are the layout's rules in pixels, written out in
// each case or worked out here from the margin's own formula.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scene/plane_scene.h"
#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_resources.h"
#include "tests/support/call_log.h"
#include "tests/support/picture_on_screen.h"
#include "tests/support/platform_test.h"

namespace vexturn::scene {
namespace {

namespace testing_support = vexturn::testing;
using testing_support::Box;
using testing_support::Drawn;
using testing_support::DrawnOn;
using testing_support::kTolerance;
using testing_support::PixelArea;

// The vertex buffer's layout: FVF 0x104 (D3DFVF_XYZRHW | D3DFVF_TEX1), stride 24.
static_assert(sizeof(SceneVertex) == 24);
static_assert(offsetof(SceneVertex, x) == 0);
static_assert(offsetof(SceneVertex, y) == 4);
static_assert(offsetof(SceneVertex, z) == 8);
static_assert(offsetof(SceneVertex, rhw) == 12);
static_assert(offsetof(SceneVertex, u) == 16);
static_assert(offsetof(SceneVertex, v) == 20);
static_assert(kSceneFvf == 0x104);
static_assert(kSceneVertexBytes == 96);

// Not a code any fake answers by itself, so it can only come from the injection.
const HRESULT kInjected = MakeHresult(0x8876ABCDu);

const HRESULT kOtherInjected = MakeHresult(0x8876ABCEu);

// The fixed-function stage a frame sets without the picture's shader: the
// texture's colour and alpha as they are, the vertices carrying no colour.
const std::vector<fakes::StateValue> kFixedFunctionStages = {
    {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
};

std::vector<std::uint8_t> BytesOf(const SceneVertex* vertices) {
  const auto* const first = reinterpret_cast<const std::uint8_t*>(vertices);
  return {first, first + kSceneVertexBytes};
}

// The vertices the last draw read: the bytes of the vertex buffer bound to it.
::testing::AssertionResult DrawnVertices(const fakes::FakeDevice& device, SceneVertex (&vertices)[kSceneVertexCount]) {
  if (device.draws.empty()) return ::testing::AssertionFailure() << "nothing drawn";
  const auto* const buffer = dynamic_cast<const fakes::FakeVertexBuffer*>(device.draws.back().stream);
  if (buffer == nullptr || buffer->Bytes().size() != kSceneVertexBytes) {
    return ::testing::AssertionFailure() << "no quad in the stream";
  }
  std::memcpy(vertices, buffer->Bytes().data(), kSceneVertexBytes);
  return ::testing::AssertionSuccess();
}

// The minification and magnification filters, as the device last had them set.
DWORD LastFilter(const fakes::FakeDevice& device, D3DSAMPLERSTATETYPE state) {
  for (auto entry = device.samplerStates.rbegin(); entry != device.samplerStates.rend(); ++entry) {
    if (entry->state == state) return entry->value;
  }
  return 0xFFFFFFFFu;
}

// --- Fixture --------------------------------------------------------------------

// One 800 x 600 window and device, a 640 x 480 frame texture of that device holding
// a video of its own size, and a new scene.
class PlaneSceneTest : public vexturn::testing::PlatformTest {
 protected:
  void SetUp() override { scene->SetVideoSize(SIZE{640, 480}); }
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
  OtherDevice(fakes::FakePlatform& platform, HWND window, UINT width, UINT height, UINT textureWidth = 640,
              UINT textureHeight = 480)
      : device(platform.Make<fakes::FakeDevice>(window, width, height, 0)),
        texture(platform.Make<fakes::FakeTexture>(device, textureWidth, textureHeight, 0, D3DFMT_X8R8G8B8,
                                                  D3DPOOL_DEFAULT)) {}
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

  // No transform and no viewport: the vertices are already in the back buffer's pixels.
  const std::vector<std::string> expected = {
      "SetRenderState",  "SetRenderState",  "SetRenderState",  "SetRenderState",     "SetRenderState",
      "SetRenderState",  "SetRenderState",  "SetRenderState",  "SetSamplerState",    "SetSamplerState",
      "SetSamplerState", "SetSamplerState", "SetSamplerState", "GetBackBuffer",      "GetDesc",
      "CreateVertexBuffer", "Lock",         "Unlock",
  };
  EXPECT_EQ(CallsWithoutCounting(), expected);
  EXPECT_EQ(ArgumentsOf("GetBackBuffer"), "0,0,0");  // swap chain 0, back buffer 0, mono
  EXPECT_TRUE(device->transforms.empty());
  EXPECT_TRUE(device->viewportsSet.empty());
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
  // Linear until a frame lands texel for pixel; the texture has one level.
  const std::vector<fakes::StateValue> samplerStates = {
      {0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
      {0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},   {0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
      {0, D3DSAMP_MIPFILTER, D3DTEXF_NONE},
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
  EXPECT_EQ(buffer->Fvf(), 0x104u);
  EXPECT_EQ(buffer->Pool(), D3DPOOL_DEFAULT);
  EXPECT_EQ(ArgumentsOf("Lock"), "0,96,8192");
  ASSERT_EQ(device->uploads.size(), 1u);
  EXPECT_EQ(device->uploads[0], BytesOf(scene->Vertices()));
  EXPECT_TRUE(scene->HasVertexBuffer());
  EXPECT_EQ(buffer->References(), 1);  // the scene's own
}

// The picture is placed in the back buffer's own pixels: one that cannot be
// described fails the preparation, with no vertex buffer made, rather than being
// guessed from the window, which may have been resized since the device was made.
TEST_F(PlaneScenePrepare, UnreadableBackBufferDescriptionFailsThePreparation) {
  platform.FailAlways("GetDesc", kInjected);

  EXPECT_EQ(PrepareScene(0, 0), kInjected);
  EXPECT_FALSE(scene->HasVertexBuffer());
  EXPECT_EQ(device->BackBuffer()->References(), 2) << "the reference GetBackBuffer handed out is given back";
  EXPECT_EQ(platform.CountCalls("CreateVertexBuffer"), 0);
}

TEST_F(PlaneScenePrepare, WithoutADeviceReturnsEPointerAndKeepsEverything) {
  ASSERT_EQ(PrepareScene(0, 5), S_OK);
  ASSERT_EQ(RenderFrame(), S_OK);
  const HWND other = platform.AddWindow(RECT{0, 0, 800, 1000});
  platform.ClearLog();

  EXPECT_EQ(scene->Prepare(nullptr, other, 270, 100), E_POINTER);
  EXPECT_TRUE(platform.Calls().empty());
  EXPECT_EQ(scene->BottomMargin(), 5);
  EXPECT_EQ(scene->Rotation(), 0);
  EXPECT_TRUE(scene->HasVertexBuffer());

  // Still the first window and rotation: nothing moves, nothing is uploaded.
  const std::vector<std::uint8_t> before = BytesOf(scene->Vertices());
  ASSERT_EQ(RenderFrame(), S_OK);
  EXPECT_EQ(ArgumentsOf("GetClientRect"), fakes::Describe(window));
  EXPECT_EQ(BytesOf(scene->Vertices()), before);
  EXPECT_EQ(platform.CountCalls("Lock"), 0);
}

TEST_F(PlaneScenePrepare, StoresItsSettingsBeforeAnythingCanFail) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  const HWND other = platform.AddWindow(RECT{0, 0, 800, 600});
  platform.FailNth("SetRenderState", 1, kInjected);

  ASSERT_EQ(scene->Prepare(device, other, 270, 100), kInjected);
  EXPECT_EQ(scene->BottomMargin(), 100);
  EXPECT_EQ(scene->Rotation(), 270);

  // The kept buffer draws with the new window, rotation and margin: the square
  // picture squeezed into the 500 rows above the margin.
  platform.ClearLog();
  ASSERT_EQ(RenderFrame(), S_OK);
  EXPECT_EQ(ArgumentsOf("GetClientRect"), fakes::Describe(other));
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  testing_support::ExpectPicture(drawn, PixelArea(100, 0, 600, 500), 270, false);
}

TEST_F(PlaneScenePrepare, AgainReplacesTheBufferWithTheVerticesAsTheyStand) {
  ASSERT_EQ(PrepareScene(270, 100), S_OK);
  ASSERT_EQ(RenderFrame(), S_OK);  // places the picture
  const std::vector<std::uint8_t> placed = BytesOf(scene->Vertices());
  fakes::FakeVertexBuffer* const first = device->vertexBuffersCreated.at(0);

  ASSERT_EQ(PrepareScene(270, 100), S_OK);

  // The scene let go of it: only the device's stream binding from the frame holds it.
  EXPECT_EQ(first->References(), 1);
  EXPECT_EQ(device->BoundStream(), first);
  ASSERT_EQ(device->vertexBuffersCreated.size(), 2u);
  EXPECT_EQ(device->vertexBuffersCreated[1]->References(), 1);
  EXPECT_EQ(device->uploads.back(), placed);
  // All states are set anew; still no transform.
  EXPECT_EQ(device->renderStates.size(), 16u);
  EXPECT_EQ(device->samplerStates.size(), 10u);
  EXPECT_TRUE(device->transforms.empty());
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
                      PrepareFailureCase{"Unlock", "Unlock", 1, BufferAfterFailure::kNew}),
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

  // The client area is read first (the layout's area may depend on its height),
  // then the placed vertices are uploaded; 640 x 480 scaled to 800 x 600 keeps
  // the linear sampling Prepare set. No transform, no viewport.
  const std::vector<std::string> expected = {
      "GetClientRect", "Lock",                 "Unlock",
      "Clear",         "BeginScene",           "SetTexture",
      "SetTextureStageState", "SetTextureStageState", "SetTextureStageState", "SetTextureStageState",
      "SetStreamSource", "SetFVF",             "DrawPrimitive",
      "SetTexture",    "EndScene",
  };
  EXPECT_EQ(CallsWithoutCounting(), expected);
  // No rectangles, target only, opaque white, z 1, stencil 0.
  EXPECT_EQ(ArgumentsOf("Clear"), "0,0,1,4294967295,0,1.000000");
  EXPECT_EQ(ArgumentsOf("SetStreamSource"), "0,0,24," + fakes::Describe(device->vertexBuffersCreated.at(0)));
  EXPECT_EQ(ArgumentsOf("SetFVF"), "260");  // D3DFVF_XYZRHW | D3DFVF_TEX1

  EXPECT_EQ(device->textureStageStates, kFixedFunctionStages);

  ASSERT_EQ(device->draws.size(), 1u);
  const fakes::DrawRecord& draw = device->draws[0];
  EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draw.startVertex, 0u);
  EXPECT_EQ(draw.primitiveCount, 2u);
  EXPECT_EQ(draw.texture, static_cast<IDirect3DBaseTexture9*>(texture));
  EXPECT_EQ(draw.stream, device->vertexBuffersCreated.at(0));
  EXPECT_EQ(draw.stride, 24u);
  EXPECT_EQ(draw.fvf, 0x104u);
  EXPECT_TRUE(device->transforms.empty());
  EXPECT_TRUE(device->viewportsSet.empty());

  // The frame's texture is not left bound, and the scene is over.
  const std::vector<IDirect3DBaseTexture9*> textures = {texture, nullptr};
  EXPECT_EQ(device->texturesSet, textures);
  EXPECT_EQ(device->BoundTexture(), nullptr);
  EXPECT_FALSE(device->inScene);
  EXPECT_EQ(device->scenesEnded, 1);
  EXPECT_EQ(device->presents, 0);

  // The same frame again: nothing to upload.
  platform.ClearLog();
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);
  std::vector<std::string> again = expected;
  again.erase(again.begin() + 1, again.begin() + 3);
  EXPECT_EQ(CallsWithoutCounting(), again);
}

// Shaded, on a device with pixel shader 2.0: Prepare makes and binds the shader
// once, and a frame sets no texture stage; the draw reads through the shader.
TEST_F(PlaneSceneRender, ShadedDrawsThroughTheShaderBoundAtPrepare) {
  scene->SetPictureShaded(true);
  ASSERT_EQ(PrepareScene(90, 0), S_OK);
  EXPECT_TRUE(scene->DrawsWithShader());
  ASSERT_EQ(device->pixelShadersCreated.size(), 1u);
  IDirect3DPixelShader9* const shader = device->pixelShadersCreated[0];
  const std::vector<IDirect3DPixelShader9*> bound = {shader};
  EXPECT_EQ(device->pixelShadersSet, bound);
  const std::vector<std::string> prepared = CallsWithoutCounting();
  const std::vector<std::string> tail(prepared.end() - 3, prepared.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"GetDeviceCaps", "CreatePixelShader", "SetPixelShader"}));
  platform.ClearLog();

  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);

  ASSERT_EQ(device->draws.size(), 2u);
  for (const fakes::DrawRecord& draw : device->draws) EXPECT_EQ(draw.pixelShader, shader);
  EXPECT_TRUE(device->textureStageStates.empty());
  EXPECT_EQ(platform.CountCalls("SetPixelShader"), 0);
  EXPECT_EQ(platform.CountCalls("SetTextureStageState"), 0);
}

// Unshaded (the default), even where the device runs pixel shaders: no shader
// calls at Prepare, and the fixed-function stage draws.
TEST_F(PlaneSceneRender, UnshadedByDefaultMakesNoShader) {
  ASSERT_EQ(PrepareScene(90, 0), S_OK);
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);

  EXPECT_FALSE(scene->DrawsWithShader());
  EXPECT_EQ(platform.CountCalls("GetDeviceCaps"), 0);
  EXPECT_EQ(platform.CountCalls("CreatePixelShader"), 0);
  EXPECT_EQ(platform.CountCalls("SetPixelShader"), 0);
  EXPECT_EQ(device->draws.at(0).pixelShader, nullptr);
  EXPECT_EQ(device->textureStageStates.size(), 4u);
}

// Where the device offers no pixel shader 2.0, or refuses the shader, Prepare
// still succeeds and the fixed-function stage draws the texture as it is.
struct FixedFunctionCase {
  const char* name;
  DWORD pixelShaderVersion;
  const char* failingCall;  // fails once within Prepare, or null
};

using PlaneSceneFixedFunction = PlaneSceneCaseTest<FixedFunctionCase>;

TEST_P(PlaneSceneFixedFunction, PrepareSucceedsAndTheTextureStageDraws) {
  const FixedFunctionCase& c = GetParam();
  scene->SetPictureShaded(true);
  device->pixelShaderVersion = c.pixelShaderVersion;
  if (c.failingCall != nullptr) platform.FailNth(c.failingCall, 1, kInjected);

  ASSERT_EQ(PrepareScene(90, 0), S_OK);
  EXPECT_FALSE(scene->DrawsWithShader());
  EXPECT_EQ(device->BoundPixelShader(), nullptr);
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);

  ASSERT_EQ(device->draws.size(), 1u);
  EXPECT_EQ(device->draws[0].pixelShader, nullptr);
  EXPECT_EQ(device->textureStageStates, kFixedFunctionStages);
  // A shader the device made but would not bind is not kept.
  for (const fakes::FakePixelShader* made : device->pixelShadersCreated) EXPECT_EQ(made->References(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneFixedFunction,
    ::testing::Values(FixedFunctionCase{"NoPixelShaders", 0, nullptr},
                      FixedFunctionCase{"PixelShader14", D3DPS_VERSION(1, 4), nullptr},
                      FixedFunctionCase{"CapsUnread", D3DPS_VERSION(3, 0), "GetDeviceCaps"},
                      FixedFunctionCase{"CreationRefused", D3DPS_VERSION(3, 0), "CreatePixelShader"},
                      FixedFunctionCase{"BindRefused", D3DPS_VERSION(3, 0), "SetPixelShader"}),
    CaseName<FixedFunctionCase>);

TEST_F(PlaneSceneRender, APrepareThatFallsBackUnbindsTheShaderOfTheLastOne) {
  scene->SetPictureShaded(true);
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  ASSERT_TRUE(scene->DrawsWithShader());
  platform.FailNth("CreatePixelShader", 1, kInjected);

  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  EXPECT_FALSE(scene->DrawsWithShader());
  EXPECT_EQ(device->BoundPixelShader(), nullptr);
  ASSERT_EQ(RenderFrame(SIZE{4, 3}), S_OK);
  EXPECT_EQ(device->draws.back().pixelShader, nullptr);
  EXPECT_EQ(device->textureStageStates.size(), 4u);
}

TEST_F(PlaneSceneRender, EachPrepareBindsAShaderOfItsOwnDevice) {
  scene->SetPictureShaded(true);
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  OtherDevice other(platform, window, 800, 600);
  ASSERT_EQ(scene->Prepare(other.device, window, 0, 0), S_OK);
  ASSERT_EQ(scene->Render(other.device, other.texture, SIZE{4, 3}), S_OK);

  ASSERT_EQ(other.device->pixelShadersCreated.size(), 1u);
  EXPECT_EQ(other.device->draws.at(0).pixelShader,
            static_cast<IDirect3DPixelShader9*>(other.device->pixelShadersCreated[0]));
  // The first device's shader is left only to that device, which still has it bound.
  ASSERT_EQ(device->pixelShadersCreated.size(), 1u);
  EXPECT_EQ(device->pixelShadersCreated[0]->References(), 1);
}

TEST_F(PlaneSceneRender, ReleasingTheDeviceResourcesLetsGoOfTheShader) {
  scene->SetPictureShaded(true);
  ASSERT_EQ(PrepareScene(0, 0), S_OK);
  ASSERT_EQ(device->pixelShadersCreated.size(), 1u);
  const fakes::FakePixelShader* const shader = device->pixelShadersCreated[0];
  EXPECT_EQ(shader->References(), 2);  // the scene's and the device's binding

  scene->ReleaseDeviceResources();
  EXPECT_FALSE(scene->DrawsWithShader());
  EXPECT_FALSE(scene->HasVertexBuffer());
  EXPECT_EQ(shader->References(), 1);
  EXPECT_EQ(RenderFrame(), D3DERR_INVALIDCALL);
}

struct AspectCase {
  const char* name;
  std::int32_t rotation;
  SIZE aspectRatio;
  float factor;  // the picture's height over its width on screen
  Box picture;   // on the 800 x 600 back buffer
  std::int32_t drawnAs;  // the rotation drawn
};

using PlaneSceneRenderAspect = PlaneSceneCaseTest<AspectCase>;

TEST_P(PlaneSceneRenderAspect, PlacesThePictureForTheFrameFactor) {
  const AspectCase& c = GetParam();
  ASSERT_EQ(PrepareScene(c.rotation, 0), S_OK);

  ASSERT_EQ(RenderFrame(c.aspectRatio), S_OK);

  EXPECT_EQ(scene->ShownHeightPerWidth(), c.factor);
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  testing_support::ExpectPicture(drawn, c.picture, c.drawnAs, false);
  EXPECT_EQ(device->draws.size(), 1u);
}

// A square takes 600 x 600 from column 100; 4:3 fills the back buffer upright and
// stands 450 x 600 from column 175 turned.
const Box kSquare = PixelArea(100, 0, 600, 600);

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneRenderAspect,
    ::testing::Values(
        AspectCase{"SquareUpright", 0, {1, 1}, 1.0f, kSquare, 0},
        AspectCase{"SquareQuarterTurn", 90, {720, 720}, 1.0f, kSquare, 90},
        AspectCase{"FourByThreeUpright", 0, {4, 3}, 3.0f / 4.0f, PixelArea(0, 0, 800, 600), 0},
        AspectCase{"FourByThreeClockwise", 90, {4, 3}, 4.0f / 3.0f, PixelArea(175, 0, 450, 600), 90},
        AspectCase{"FourByThreeAnticlockwise", 270, {4, 3}, 4.0f / 3.0f, PixelArea(175, 0, 450, 600), 270},
        AspectCase{"WideUpsideDown", 180, {16, 9}, 9.0f / 16.0f, PixelArea(0, 75, 800, 450), 180},
        AspectCase{"FortyFiveLikeUpright", 45, {4, 3}, 3.0f / 4.0f, PixelArea(0, 0, 800, 600), 0},
        // 800 x 640 would overflow: 750 x 600 from column 25.
        AspectCase{"PalFrame", 0, {720, 576}, 576.0f / 720.0f, PixelArea(25, 0, 750, 600), 0},
        // A ratio without a height keeps the last factor (1 after Prepare).
        AspectCase{"ZeroHeight", 0, {4, 0}, 1.0f, kSquare, 0},
        AspectCase{"NegativeHeight", 90, {4, -3}, 1.0f, kSquare, 90},
        // A zero width would collapse the picture to a line at any rotation.
        AspectCase{"ZeroWidthUpright", 0, {0, 3}, 1.0f, kSquare, 0},
        AspectCase{"ZeroWidthQuarterTurn", 90, {0, 3}, 1.0f, kSquare, 90},
        AspectCase{"ZeroWidthAndHeight", 270, {0, 0}, 1.0f, kSquare, 270},
        // A negative width would flip the picture: it keeps the last factor too.
        AspectCase{"NegativeWidthUpright", 0, {-4, 3}, 1.0f, kSquare, 0},
        AspectCase{"NegativeWidthQuarterTurn", 270, {-4, 3}, 1.0f, kSquare, 270}),
    CaseName<AspectCase>);

// The vertices are placed again, and uploaded, only when the frame's factor
// changes; a ratio without a height keeps the last one.
TEST_F(PlaneSceneRender, UploadsOnlyWhenTheFactorMovesAVertex) {
  ASSERT_EQ(PrepareScene(0, 0), S_OK);

  struct Frame {
    SIZE aspectRatio;
    bool uploads;
  };
  const Frame frames[] = {
      {{4, 3}, true},  {{4, 3}, false}, {{16, 9}, true}, {{16, 9}, false},
      {{4, 0}, false}, {{16, 9}, false}, {{4, 3}, true},  {{1, 1}, true},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(::testing::Message() << frame.aspectRatio.cx << ":" << frame.aspectRatio.cy);
    const std::size_t uploads = device->uploads.size();
    ASSERT_EQ(RenderFrame(frame.aspectRatio), S_OK);
    EXPECT_EQ(device->uploads.size(), uploads + (frame.uploads ? 1u : 0u));
    EXPECT_EQ(device->uploads.back(), BytesOf(scene->Vertices()));
  }
  EXPECT_EQ(device->draws.size(), std::size(frames));
}

// --------------------------------------------------------------------------------
// The vertices themselves: positions in back-buffer pixels less Direct3D 9's half
// pixel (pixel centres on whole numbers), z 0 and rhw 1, and the texture
// coordinates of the texels under each corner, turned and mirrored, and only of
// the part of the picture that shows.
// --------------------------------------------------------------------------------

struct VertexCase {
  const char* name;
  UINT width;  // the window and back buffer
  UINT height;
  UINT textureWidth;
  UINT textureHeight;
  SIZE video;
  float extentU;  // the video's far corner in the texture
  float extentV;
  std::int32_t rotation;
  Layout layout;
  SIZE aspectRatio;
  // Top-left, bottom-left, top-right, bottom-right of the quad: x, y, u, v.
  float expected[kSceneVertexCount][4];
};

using PlaneSceneRenderVertices = PlaneSceneCaseTest<VertexCase>;

TEST_P(PlaneSceneRenderVertices, CarryThePlacementToTheDevice) {
  const VertexCase& c = GetParam();
  const OtherDevice other(platform, window, c.width, c.height, c.textureWidth, c.textureHeight);
  platform.SetClientRect(window, RECT{0, 0, static_cast<LONG>(c.width), static_cast<LONG>(c.height)});
  CPlaneScene shaped;
  shaped.SetVideoSize(c.video);
  shaped.SetTextureExtent(c.extentU, c.extentV);
  shaped.SetLayout(c.layout);
  ASSERT_EQ(shaped.Prepare(other.device, window, c.rotation, 0), S_OK);
  ASSERT_EQ(shaped.Render(other.device, other.texture, c.aspectRatio), S_OK);

  SceneVertex drawn[kSceneVertexCount];
  ASSERT_TRUE(DrawnVertices(*other.device, drawn));
  for (std::size_t i = 0; i < kSceneVertexCount; ++i) {
    SCOPED_TRACE(::testing::Message() << "vertex " << i);
    EXPECT_NEAR(drawn[i].x, c.expected[i][0], 1e-4);
    EXPECT_NEAR(drawn[i].y, c.expected[i][1], 1e-4);
    EXPECT_EQ(drawn[i].z, 0.0f);
    EXPECT_EQ(drawn[i].rhw, 1.0f);
    EXPECT_NEAR(drawn[i].u, c.expected[i][2], 1e-6);
    EXPECT_NEAR(drawn[i].v, c.expected[i][3], 1e-6);
  }
  EXPECT_EQ(other.device->draws.back().fvf, 0x104u);
  EXPECT_TRUE(other.device->transforms.empty());
}

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneRenderVertices,
    ::testing::Values(
        // 16:9 letterboxed upright in 800 x 600: 800 x 450 from row 75.
        VertexCase{"LetterboxedUpright", 800, 600, 640, 360, {640, 360}, 1.0f, 1.0f, 0, Layout{}, {16, 9},
                   {{-0.5f, 74.5f, 0, 0}, {-0.5f, 524.5f, 0, 1}, {799.5f, 74.5f, 1, 0}, {799.5f, 524.5f, 1, 1}}},
        // Turned clockwise, 337.5 x 600 from column 231.25: the screen's top-left
        // shows the video's bottom-left.
        VertexCase{"LetterboxedClockwise", 800, 600, 640, 360, {640, 360}, 1.0f, 1.0f, 90, Layout{}, {16, 9},
                   {{230.75f, -0.5f, 0, 1}, {230.75f, 599.5f, 1, 1}, {568.25f, -0.5f, 0, 0}, {568.25f, 599.5f, 1, 0}}},
        VertexCase{"LetterboxedAnticlockwise", 800, 600, 640, 360, {640, 360}, 1.0f, 1.0f, 270, Layout{}, {16, 9},
                   {{230.75f, -0.5f, 1, 0}, {230.75f, 599.5f, 0, 0}, {568.25f, -0.5f, 1, 1}, {568.25f, 599.5f, 0, 1}}},
        VertexCase{"LetterboxedUpsideDown", 800, 600, 640, 360, {640, 360}, 1.0f, 1.0f, 180, Layout{}, {16, 9},
                   {{-0.5f, 74.5f, 1, 1}, {-0.5f, 524.5f, 1, 0}, {799.5f, 74.5f, 0, 1}, {799.5f, 524.5f, 0, 0}}},
        // Mirrored upright: the video's left edge on the screen's right.
        VertexCase{"MirroredUpright", 800, 600, 640, 360, {640, 360}, 1.0f, 1.0f, 0,
                   Layout{kFitLetterbox, kMarginSqueeze, 1, 0xFFFFFFFFu}, {16, 9},
                   {{-0.5f, 74.5f, 1, 0}, {-0.5f, 524.5f, 1, 1}, {799.5f, 74.5f, 0, 0}, {799.5f, 524.5f, 0, 1}}},
        // 4:3 filling 800 x 450: 800 x 600 from row -75, only rows 0 to 449 drawn,
        // so only texture rows 0.125 to 0.875.
        VertexCase{"FillClippedToTheTarget", 800, 450, 640, 480, {640, 480}, 1.0f, 1.0f, 0,
                   Layout{kFitFill, kMarginSqueeze, 0, 0xFFFFFFFFu}, {4, 3},
                   {{-0.5f, -0.5f, 0, 0.125f}, {-0.5f, 449.5f, 0, 0.875f}, {799.5f, -0.5f, 1, 0.125f},
                    {799.5f, 449.5f, 1, 0.875f}}},
        // A 640 x 360 video in a 1024 x 512 texture at its own size: the padding never shows.
        VertexCase{"LargerTextureOwnSize", 640, 360, 1024, 512, {640, 360}, 0.625f, 0.703125f, 0, Layout{}, {16, 9},
                   {{-0.5f, -0.5f, 0, 0}, {-0.5f, 359.5f, 0, 0.703125f}, {639.5f, -0.5f, 0.625f, 0},
                    {639.5f, 359.5f, 0.625f, 0.703125f}}}),
    CaseName<VertexCase>);

// --------------------------------------------------------------------------------
// Where the picture lands at its own size: each corner of the quad on the corner
// of a pixel's area (-0.5..W - 0.5 in Direct3D's pixel coordinates), so that every
// pixel centre falls on a texel centre, sampled by point; letterboxed, its bands
// are whole pixels.
// --------------------------------------------------------------------------------

struct PixelGridCase {
  const char* name;
  std::int32_t rotation;
  UINT width;  // back buffer
  UINT height;
  SIZE video;  // the video's frame, and its aspect ratio
  // The picture's rectangle on the back buffer, in Direct3D's pixel coordinates.
  double left, top, right, bottom;
};

using PlaneSceneRenderPixelGrid = PlaneSceneCaseTest<PixelGridCase>;

TEST_P(PlaneSceneRenderPixelGrid, QuadCornersLandOnPixelAreaCornersSampledByPoint) {
  const PixelGridCase& c = GetParam();
  const OtherDevice other(platform, window, c.width, c.height, static_cast<UINT>(c.video.cx),
                          static_cast<UINT>(c.video.cy));
  platform.SetClientRect(window, RECT{0, 0, static_cast<LONG>(c.width), static_cast<LONG>(c.height)});
  CPlaneScene shaped;
  shaped.SetVideoSize(c.video);
  ASSERT_EQ(shaped.Prepare(other.device, window, c.rotation, 0), S_OK);
  ASSERT_EQ(shaped.Render(other.device, other.texture, c.video), S_OK);
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*other.device, drawn));
  testing_support::ExpectPicture(drawn, Box{c.left, c.top, c.right, c.bottom}, c.rotation, false);
  EXPECT_EQ(LastFilter(*other.device, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_EQ(LastFilter(*other.device, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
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

// Point sampling where each texel lands on one pixel, linear elsewhere; the
// filters are set only when that changes.
TEST_F(PlaneSceneRender, SetsPointOrLinearSamplingOnlyWhenItChanges) {
  const OtherDevice other(platform, window, 640, 480);
  platform.SetClientRect(window, RECT{0, 0, 640, 480});
  CPlaneScene shaped;
  shaped.SetVideoSize(SIZE{640, 480});
  ASSERT_EQ(shaped.Prepare(other.device, window, 0, 0), S_OK);
  struct Step {
    const char* what;
    std::int32_t rotation;
    SIZE aspectRatio;
    bool prepare;  // a new Prepare first: linear again
    DWORD filter;  // what the frame samples by
    int calls;     // SetSamplerState calls the frame makes
  };
  const Step steps[] = {
      {"its own size", 0, {4, 3}, false, D3DTEXF_POINT, 2},
      {"the same again", 0, {4, 3}, false, D3DTEXF_POINT, 0},
      {"upside down, still texel for pixel", 180, {4, 3}, false, D3DTEXF_POINT, 0},
      {"scaled by its aspect", 0, {16, 9}, false, D3DTEXF_LINEAR, 2},
      {"scaled again", 0, {16, 9}, false, D3DTEXF_LINEAR, 0},
      {"turned, scaled to 360 x 480", 90, {4, 3}, false, D3DTEXF_LINEAR, 0},
      {"its own size again", 0, {4, 3}, false, D3DTEXF_POINT, 2},
      {"a new Prepare", 0, {4, 3}, true, D3DTEXF_POINT, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.prepare) {
      ASSERT_EQ(shaped.Prepare(other.device, window, step.rotation, 0), S_OK);
    }
    shaped.Rotate(step.rotation);
    platform.ClearLog();
    ASSERT_EQ(shaped.Render(other.device, other.texture, step.aspectRatio), S_OK);
    EXPECT_EQ(platform.CountCalls("SetSamplerState"), step.calls);
    EXPECT_EQ(LastFilter(*other.device, D3DSAMP_MAGFILTER), step.filter);
    EXPECT_EQ(LastFilter(*other.device, D3DSAMP_MINFILTER), step.filter);
    // Before the scene: a filter set inside it would still hold, but the order is the frame's.
    if (step.calls != 0) {
      EXPECT_LT(testing::IndexOfCall(platform, "SetSamplerState"), testing::IndexOfCall(platform, "BeginScene"));
    }
  }
}

struct SamplingFailureCase {
  const char* name;
  int nth;  // 1: the magnification filter, 2: the minification filter
};

using PlaneSceneRenderSamplingFailure = PlaneSceneCaseTest<SamplingFailureCase>;

// A filter the device refused ends the frame before anything is drawn, and the
// next frame sets both again.
TEST_P(PlaneSceneRenderSamplingFailure, EndsTheFrameAndIsTriedAgain) {
  const OtherDevice other(platform, window, 640, 480);
  platform.SetClientRect(window, RECT{0, 0, 640, 480});
  CPlaneScene shaped;
  shaped.SetVideoSize(SIZE{640, 480});
  ASSERT_EQ(shaped.Prepare(other.device, window, 0, 0), S_OK);
  platform.ClearLog();
  platform.FailNth("SetSamplerState", GetParam().nth, kInjected);

  EXPECT_EQ(shaped.Render(other.device, other.texture, SIZE{4, 3}), kInjected);
  const std::vector<std::string> calls = testing::CallsWithoutCounting(platform);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "SetSamplerState");
  EXPECT_EQ(platform.CountCalls("SetSamplerState"), GetParam().nth);
  EXPECT_EQ(platform.CountCalls("Clear"), 0);
  EXPECT_TRUE(other.device->draws.empty());

  platform.ClearLog();
  ASSERT_EQ(shaped.Render(other.device, other.texture, SIZE{4, 3}), S_OK);
  EXPECT_EQ(platform.CountCalls("SetSamplerState"), 2);
  EXPECT_EQ(LastFilter(*other.device, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_EQ(LastFilter(*other.device, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_EQ(other.device->draws.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(PlaneScene, PlaneSceneRenderSamplingFailure,
                         ::testing::Values(SamplingFailureCase{"Magnification", 1},
                                           SamplingFailureCase{"Minification", 2}),
                         CaseName<SamplingFailureCase>);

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
                      DrawFailureCase{"ColorOp", "SetTextureStageState", 1, true, false, true},
                      DrawFailureCase{"AlphaOp", "SetTextureStageState", 3, true, false, true},
                      DrawFailureCase{"AlphaArg1", "SetTextureStageState", 4, true, false, true},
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
  // The first frame places the picture, so it has vertices to upload.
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
                                           UnexaminedCase{"GetClientRect", "GetClientRect", true},
                                           UnexaminedCase{"Lock", "Lock", false},
                                           UnexaminedCase{"Unlock", "Unlock", true}),
                         CaseName<UnexaminedCase>);

// ================================================================================
// The bottom margin, kept clear by the vertices
// ================================================================================

using PlaneSceneBottomMargin = PlaneSceneTest;

// The squeezed letterbox at 90 and 270: the square picture (600 x 600 from column
// 100) keeps (client height - margin) / client height of its height, from the top
// of the back buffer; at least one window row is kept, and a picture taller than
// the back buffer is cut at its bottom.
struct MarginCase {
  const char* name;
  std::int32_t rotation;
  LONG clientHeight;
  std::int32_t bottomMargin;
  double bottom;     // the picture's bottom edge, in Direct3D's pixel coordinates
  bool pictureRead;  // the picture's whole rectangle is read back from the texture coordinates
};

using PlaneSceneBottomMarginGeometry = PlaneSceneCaseTest<MarginCase>;

TEST_P(PlaneSceneBottomMarginGeometry, KeepsTheQuadAboveTheMargin) {
  const MarginCase& c = GetParam();
  // A client area that does not start at 0: the height is bottom - top.
  platform.SetClientRect(window, RECT{0, 40, 800, 40 + c.clientHeight});
  ASSERT_EQ(PrepareScene(c.rotation, c.bottomMargin), S_OK);

  ASSERT_EQ(RenderFrame(), S_OK);

  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  EXPECT_NEAR(drawn.shown.left, 99.5, kTolerance);
  EXPECT_NEAR(drawn.shown.right, 699.5, kTolerance);
  EXPECT_NEAR(drawn.shown.top, -0.5, kTolerance);
  EXPECT_NEAR(drawn.shown.bottom, std::min(c.bottom, 599.5), kTolerance);
  if (c.pictureRead) {
    const std::int32_t drawnAs = c.rotation == 45 ? 0 : c.rotation;
    testing_support::ExpectPicture(drawn, Box{99.5, -0.5, 699.5, c.bottom}, drawnAs, false);
  }
  EXPECT_TRUE(device->viewportsSet.empty());
  EXPECT_EQ(device->uploads.back(), BytesOf(scene->Vertices()));
}

constexpr std::int32_t kMinMargin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxMargin = std::numeric_limits<std::int32_t>::max();

// The bottom edge for `kept` rows of a client area `height` rows high.
constexpr double Kept(double kept, double height) { return 600.0 * kept / height - 0.5; }

INSTANTIATE_TEST_SUITE_P(
    PlaneScene, PlaneSceneBottomMarginGeometry,
    ::testing::Values(
        MarginCase{"HundredAt270", 270, 600, 100, Kept(500, 600), true},
        MarginCase{"HundredAt90", 90, 600, 100, Kept(500, 600), true},
        MarginCase{"NoneAt270", 270, 600, 0, Kept(600, 600), true},
        MarginCase{"NoneAt90", 90, 600, 0, Kept(600, 600), true},
        MarginCase{"WholeHeightAt270", 270, 600, 600, Kept(1, 600), true},
        MarginCase{"WholeHeightAt90", 90, 600, 600, Kept(1, 600), true},
        MarginCase{"BeyondHeightAt270", 270, 600, 9999, Kept(1, 600), true},
        MarginCase{"BeyondHeightAt90", 90, 600, 601, Kept(1, 600), true},
        // A negative margin stretches the picture below the back buffer: cut there.
        MarginCase{"NegativeAt270", 270, 600, -150, Kept(750, 600), true},
        MarginCase{"NegativeAt90", 90, 600, -150, Kept(750, 600), true},
        MarginCase{"OddHeightAt90", 90, 487, 33, Kept(454, 487), true},
        MarginCase{"OnePixelWindowAt270", 270, 1, 0, Kept(1, 1), true},
        MarginCase{"UprightIgnoresIt", 0, 600, 100, Kept(600, 600), true},
        MarginCase{"UpsideDownIgnoresIt", 180, 600, 100, Kept(600, 600), true},
        MarginCase{"FortyFiveIgnoresIt", 45, 600, 100, Kept(600, 600), true},
        // Margins whose arithmetic does not fit in 32 bits. Where only a sliver of
        // a huge picture shows, its texture coordinates (floats) cannot give back
        // its whole rectangle: the quad alone is checked.
        MarginCase{"LargestMarginAt90", 90, 600, kMaxMargin, Kept(1, 600), true},
        MarginCase{"SmallestMarginAt270", 270, 600, kMinMargin, Kept(600.0 + 2147483648.0, 600), false},
        MarginCase{"DoubledKeptHeightOverflowsAt90", 90, 600, -(1 << 30), Kept(600.0 + 1073741824.0, 600), false},
        MarginCase{"TallWindowSmallestMarginAt90", 90, kMaxMargin - 40, kMinMargin,
                   Kept(2147483607.0 + 2147483648.0, 2147483607.0), true}),
    CaseName<MarginCase>);

struct EmptyClientCase {
  const char* name;
  RECT client;
};

using PlaneSceneBottomMarginEmptyClient = PlaneSceneCaseTest<EmptyClientCase>;

// Without a client height the margin cannot be measured: the picture is drawn whole.
TEST_P(PlaneSceneBottomMarginEmptyClient, LeavesThePictureWhole) {
  platform.SetClientRect(window, GetParam().client);
  ASSERT_EQ(PrepareScene(270, 100), S_OK);

  ASSERT_EQ(RenderFrame(), S_OK);
  Drawn drawn{};
  ASSERT_TRUE(DrawnOn(*device, drawn));
  testing_support::ExpectPicture(drawn, kSquare, 270, false);
  EXPECT_NEAR(drawn.shown.bottom, 599.5, kTolerance);
  EXPECT_EQ(device->draws.size(), 1u);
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
    double kept;
  };
  const Step steps[] = {{100, 500}, {100, 500}, {0, 600}, {300, 300}, {600, 1}, {0, 600}};
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "margin " << step.bottomMargin);
    scene->SetBottomMargin(step.bottomMargin);
    ASSERT_EQ(RenderFrame(), S_OK);
    Drawn drawn{};
    ASSERT_TRUE(DrawnOn(*device, drawn));
    EXPECT_NEAR(drawn.shown.bottom, Kept(step.kept, 600), kTolerance);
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
      {"the first frame places the picture", 100, 600, false, 1},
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
    const double kept = height - 100 > 0 ? height - 100 : 1;
    Drawn drawn{};
    ASSERT_TRUE(DrawnOn(*device, drawn));
    EXPECT_NEAR(drawn.shown.bottom, std::min(Kept(kept, height), 599.5), kTolerance);
  }
}

}  // namespace
}  // namespace vexturn::scene
