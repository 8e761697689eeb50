// The picture shader: its bytecode read back by a reader of the token format of
// its own, its owner over the fake device (the caps decide, made once, failures
// answered as the device answered them, bound and unbound around the draws), and
// what the fake device takes from CreatePixelShader and SetPixelShader.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "scene/picture_shader.h"
#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_resources.h"
#include "tests/support/platform_test.h"

namespace vexturn::scene {
namespace {

// Not a code any fake answers by itself, so it can only come from the injection.
const HRESULT kInjected = MakeHresult(0x8876ABCDu);

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// --- A reader of the token format ---------------------------------------------

// One instruction as the format defines it: the opcode and the parameter tokens
// its length field says follow it.
struct Instruction {
  DWORD opcode;
  std::vector<DWORD> parameters;
};

struct ReadShader {
  DWORD version;
  std::vector<Instruction> instructions;
  std::size_t tokens;  // the end token included
};

constexpr DWORD kOpMov = 0x01;
constexpr DWORD kOpDcl = 0x1F;
constexpr DWORD kOpTexld = 0x42;
constexpr DWORD kEndToken = 0x0000FFFF;

// A parameter token's register type: three low bits at 28-30, two high bits at 11-12.
DWORD RegisterType(DWORD parameter) { return ((parameter >> 28) & 0x7u) | (((parameter >> 11) & 0x3u) << 3); }
DWORD RegisterNumber(DWORD parameter) { return parameter & 0x7FFu; }
DWORD WriteMask(DWORD parameter) { return (parameter >> 16) & 0xFu; }

// Reads a shader model 2 stream of `tokens`; nothing when it is not one: no
// end token within the tokens, an instruction running past them, a parameter
// token without bit 31, or an instruction token with it.
std::optional<ReadShader> ReadModel2(std::span<const DWORD> tokens) {
  if (tokens.empty()) return std::nullopt;
  ReadShader shader{tokens[0], {}, 0};
  std::size_t at = 1;
  while (at < tokens.size()) {
    const DWORD token = tokens[at++];
    if (token == kEndToken) {
      shader.tokens = at;
      return shader;
    }
    if ((token & 0x80000000u) != 0) return std::nullopt;
    const std::size_t length = (token >> 24) & 0xFu;
    if (at + length > tokens.size()) return std::nullopt;
    Instruction instruction{token & 0xFFFFu, {}};
    for (std::size_t i = 0; i < length; ++i) {
      if ((tokens[at + i] & 0x80000000u) == 0) return std::nullopt;
      instruction.parameters.push_back(tokens[at + i]);
    }
    at += length;
    shader.instructions.push_back(instruction);
  }
  return std::nullopt;
}

TEST(PictureShaderBytecode, IsOnePixelShader2TextureReadWrittenToTheColourOutput) {
  const std::span<const DWORD> tokens = PictureShaderBytecode();
  const std::optional<ReadShader> shader = ReadModel2(tokens);
  ASSERT_TRUE(shader.has_value());
  EXPECT_EQ(shader->version, 0xFFFF0200u) << "ps_2_0";
  EXPECT_EQ(shader->tokens, tokens.size()) << "the end token is the last token";

  ASSERT_EQ(shader->instructions.size(), 4u);
  const std::vector<DWORD> opcodes{shader->instructions[0].opcode, shader->instructions[1].opcode,
                                   shader->instructions[2].opcode, shader->instructions[3].opcode};
  EXPECT_EQ(opcodes, (std::vector<DWORD>{kOpDcl, kOpDcl, kOpTexld, kOpMov}));

  constexpr DWORD kTemporary = 0, kTextureCoordinate = 3, kColourOutput = 8, kSampler = 10;
  // dcl t0.xy: a texture coordinate register of two components.
  const Instruction& coordinate = shader->instructions[0];
  ASSERT_EQ(coordinate.parameters.size(), 2u);
  EXPECT_EQ(RegisterType(coordinate.parameters[1]), kTextureCoordinate);
  EXPECT_EQ(RegisterNumber(coordinate.parameters[1]), 0u);
  EXPECT_EQ(WriteMask(coordinate.parameters[1]), 0x3u);
  // dcl_2d s0: sampler 0 of 2D textures (texture type 2 in bits 27-30).
  const Instruction& sampler = shader->instructions[1];
  ASSERT_EQ(sampler.parameters.size(), 2u);
  EXPECT_EQ((sampler.parameters[0] >> 27) & 0xFu, 2u);
  EXPECT_EQ(RegisterType(sampler.parameters[1]), kSampler);
  EXPECT_EQ(RegisterNumber(sampler.parameters[1]), 0u);
  // texld r0, t0, s0: all four components of a temporary, from the declared registers.
  const Instruction& read = shader->instructions[2];
  ASSERT_EQ(read.parameters.size(), 3u);
  EXPECT_EQ(RegisterType(read.parameters[0]), kTemporary);
  EXPECT_EQ(WriteMask(read.parameters[0]), 0xFu);
  EXPECT_EQ(RegisterType(read.parameters[1]), kTextureCoordinate);
  EXPECT_EQ(RegisterType(read.parameters[2]), kSampler);
  // mov oC0, r0: the whole of that temporary, unswizzled, into colour output 0.
  const Instruction& out = shader->instructions[3];
  ASSERT_EQ(out.parameters.size(), 2u);
  EXPECT_EQ(RegisterType(out.parameters[0]), kColourOutput);
  EXPECT_EQ(RegisterNumber(out.parameters[0]), 0u);
  EXPECT_EQ(WriteMask(out.parameters[0]), 0xFu);
  EXPECT_EQ(RegisterType(out.parameters[1]), RegisterType(read.parameters[0]));
  EXPECT_EQ(RegisterNumber(out.parameters[1]), RegisterNumber(read.parameters[0]));
  EXPECT_EQ((out.parameters[1] >> 16) & 0xFFu, 0xE4u) << "swizzle xyzw";
}

// --- The owner over the fake device -------------------------------------------

class PictureShaderTest : public testing::PlatformTest {
 protected:
  void TearDown() override {
    shader.Release();
    device->Release();
    PlatformTest::TearDown();
  }

  D3DCAPS9 Caps() {
    D3DCAPS9 caps{};
    EXPECT_EQ(device->GetDeviceCaps(&caps), S_OK);
    return caps;
  }

  void Draw() {
    ASSERT_EQ(device->BeginScene(), S_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    ASSERT_EQ(device->EndScene(), S_OK);
  }

  HWND window = platform.AddWindow(RECT{0, 0, 640, 480});
  fakes::FakeDevice* device = platform.Make<fakes::FakeDevice>(window, 640, 480, 0);
  PictureShader shader;
};

struct CapsCase {
  const char* name;
  DWORD pixelShaderVersion;
  HRESULT created;
  bool available;
};

class PictureShaderCaps : public PictureShaderTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(PictureShaderCaps, IsMadeOnceWherePixelShader2RunsAndNowhereElse) {
  const CapsCase& c = GetParam();
  device->pixelShaderVersion = c.pixelShaderVersion;
  const D3DCAPS9 caps = Caps();

  EXPECT_EQ(RunsPictureShader(caps), c.available);
  EXPECT_EQ(shader.Create(device, caps), c.created);
  EXPECT_EQ(shader.Create(device, caps), c.created) << "asked again";
  EXPECT_EQ(shader.Available(), c.available);
  ASSERT_EQ(device->pixelShadersCreated.size(), c.available ? 1u : 0u);
  if (!c.available) {
    // The caller keeps the fixed-function stage: nothing to bind.
    EXPECT_EQ(shader.Bind(device), D3DERR_INVALIDCALL);
    EXPECT_TRUE(device->pixelShadersSet.empty());
    return;
  }
  // Made from the library's own tokens, all of them.
  const std::span<const DWORD> tokens = PictureShaderBytecode();
  EXPECT_EQ(device->pixelShadersCreated[0]->Tokens(), std::vector<DWORD>(tokens.begin(), tokens.end()));
  // Held by the owner alone, and let go of with it.
  EXPECT_EQ(device->pixelShadersCreated[0]->References(), 1);
  shader.Release();
  EXPECT_TRUE(device->pixelShadersCreated[0]->Destroyed());
  EXPECT_FALSE(shader.Available());
}

INSTANTIATE_TEST_SUITE_P(Versions, PictureShaderCaps,
                         ::testing::Values(CapsCase{"None", 0, S_FALSE, false},
                                           CapsCase{"Model1_4", D3DPS_VERSION(1, 4), S_FALSE, false},
                                           CapsCase{"Model2_0", D3DPS_VERSION(2, 0), S_OK, true},
                                           CapsCase{"Model3_0", D3DPS_VERSION(3, 0), S_OK, true}),
                         CaseName<CapsCase>);

TEST_F(PictureShaderTest, AFailedCreationIsAnsweredAsTheDeviceAnsweredItAndLeavesNoShader) {
  const D3DCAPS9 caps = Caps();
  platform.FailNth("CreatePixelShader", 1, kInjected);
  EXPECT_EQ(shader.Create(device, caps), kInjected);
  EXPECT_FALSE(shader.Available());
  EXPECT_EQ(shader.Bind(device), D3DERR_INVALIDCALL);

  // A device whose caps claim more than it takes refuses the tokens itself.
  device->pixelShaderVersion = D3DPS_VERSION(1, 4);
  EXPECT_EQ(shader.Create(device, caps), D3DERR_INVALIDCALL);
  EXPECT_FALSE(shader.Available());
  EXPECT_TRUE(device->pixelShadersCreated.empty());

  // Nothing was kept from the failures: the next creation makes the one shader.
  device->pixelShaderVersion = D3DPS_VERSION(3, 0);
  EXPECT_EQ(shader.Create(device, caps), S_OK);
  EXPECT_EQ(device->pixelShadersCreated.size(), 1u);
}

TEST_F(PictureShaderTest, BoundForTheDrawsBetweenBindAndUnbind) {
  ASSERT_EQ(shader.Create(device, Caps()), S_OK);
  IDirect3DPixelShader9* const made = device->pixelShadersCreated.at(0);

  Draw();
  ASSERT_EQ(shader.Bind(device), S_OK);
  EXPECT_EQ(device->BoundPixelShader(), made);
  Draw();
  ASSERT_EQ(PictureShader::Unbind(device), S_OK);
  EXPECT_EQ(device->BoundPixelShader(), nullptr);
  Draw();

  EXPECT_EQ(device->pixelShadersSet, (std::vector<IDirect3DPixelShader9*>{made, nullptr}));
  ASSERT_EQ(device->draws.size(), 3u);
  EXPECT_EQ(device->draws[0].pixelShader, nullptr);
  EXPECT_EQ(device->draws[1].pixelShader, made);
  EXPECT_EQ(device->draws[2].pixelShader, nullptr);
}

TEST_F(PictureShaderTest, AFailedBindOrUnbindIsAnsweredUnchanged) {
  ASSERT_EQ(shader.Create(device, Caps()), S_OK);
  platform.FailNth("SetPixelShader", 1, kInjected);
  EXPECT_EQ(shader.Bind(device), kInjected);
  EXPECT_EQ(device->BoundPixelShader(), nullptr);
  platform.FailNth("SetPixelShader", 1, kInjected);
  EXPECT_EQ(PictureShader::Unbind(device), kInjected);
  EXPECT_TRUE(shader.Available()) << "the shader stays for the next frame";
}

TEST_F(PictureShaderTest, ABoundShaderOutlivesItsOwnerUntilUnbound) {
  ASSERT_EQ(shader.Create(device, Caps()), S_OK);
  fakes::FakePixelShader* const made = device->pixelShadersCreated.at(0);
  ASSERT_EQ(shader.Bind(device), S_OK);
  shader.Release();
  EXPECT_FALSE(made->Destroyed()) << "the device holds what is bound to it";
  ASSERT_EQ(PictureShader::Unbind(device), S_OK);
  EXPECT_TRUE(made->Destroyed());
}

// --- What the fake device takes -------------------------------------------------

// The library's tokens with changes: a stream whose last tokens are replaced.
std::vector<DWORD> LibraryTokens() {
  const std::span<const DWORD> tokens = PictureShaderBytecode();
  return std::vector<DWORD>(tokens.begin(), tokens.end());
}

struct StreamCase {
  const char* name;
  std::vector<DWORD> tokens;
  DWORD deviceVersion;
  HRESULT answer;
};

std::vector<StreamCase> StreamCases() {
  std::vector<DWORD> unended = LibraryTokens();
  unended.back() = 0x80000000u;  // a parameter token where the end token belongs
  std::vector<DWORD> vertexShader = LibraryTokens();
  vertexShader.front() = 0xFFFE0200u;  // vs_2_0
  std::vector<DWORD> model3 = LibraryTokens();
  model3.front() = D3DPS_VERSION(3, 0);
  std::vector<DWORD> commented = LibraryTokens();
  // A comment of two tokens after the version token, one of them the end token's value.
  commented.insert(commented.begin() + 1, {0x0002FFFEu, kEndToken, 0x12345678u});
  return {
      {"Model2OnModel3", LibraryTokens(), D3DPS_VERSION(3, 0), S_OK},
      {"Model2OnModel2", LibraryTokens(), D3DPS_VERSION(2, 0), S_OK},
      {"Model2OnModel1_4", LibraryTokens(), D3DPS_VERSION(1, 4), D3DERR_INVALIDCALL},
      {"Model2OnNone", LibraryTokens(), 0, D3DERR_INVALIDCALL},
      {"Model3OnModel2", model3, D3DPS_VERSION(2, 0), D3DERR_INVALIDCALL},
      {"VertexShaderVersion", vertexShader, D3DPS_VERSION(3, 0), D3DERR_INVALIDCALL},
      {"NoEndToken", unended, D3DPS_VERSION(3, 0), D3DERR_INVALIDCALL},
      {"CommentSkipped", commented, D3DPS_VERSION(3, 0), S_OK},
  };
}

class FakeDeviceShaderStream : public PictureShaderTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(FakeDeviceShaderStream, TakesOnlyAnEndedStreamOfAVersionItRuns) {
  const StreamCase& c = GetParam();
  device->pixelShaderVersion = c.deviceVersion;
  IDirect3DPixelShader9* made = nullptr;
  EXPECT_EQ(device->CreatePixelShader(c.tokens.data(), &made), c.answer);
  EXPECT_EQ(made != nullptr, c.answer == S_OK);
  if (made == nullptr) return;
  EXPECT_EQ(device->pixelShadersCreated.at(0)->Tokens(), c.tokens) << "read up to its end token";
  made->Release();
}

INSTANTIATE_TEST_SUITE_P(Streams, FakeDeviceShaderStream, ::testing::ValuesIn(StreamCases()),
                         CaseName<StreamCase>);

TEST_F(PictureShaderTest, FakeDeviceRefusesNullPointers) {
  IDirect3DPixelShader9* made = nullptr;
  EXPECT_EQ(device->CreatePixelShader(nullptr, &made), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreatePixelShader(PictureShaderBytecode().data(), nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(made, nullptr);
  EXPECT_TRUE(device->pixelShadersCreated.empty());
}

// Binding another device's shader is the caller's fault: recorded as a violation.
TEST(FakeDeviceShaderOwnership, AShaderOfAnotherDeviceIsAViolation) {
  fakes::FakePlatform platform;
  const HWND window = platform.AddWindow(RECT{0, 0, 640, 480});
  fakes::FakeDevice* const first = platform.Make<fakes::FakeDevice>(window, 640, 480, 0);
  fakes::FakeDevice* const second = platform.Make<fakes::FakeDevice>(window, 640, 480, 0);
  IDirect3DPixelShader9* made = nullptr;
  ASSERT_EQ(first->CreatePixelShader(PictureShaderBytecode().data(), &made), S_OK);

  EXPECT_EQ(second->SetPixelShader(made), S_OK);
  EXPECT_EQ(platform.Violations(), (std::vector<std::string>{"SetPixelShader handed a resource of another device"}));

  EXPECT_EQ(second->SetPixelShader(nullptr), S_OK);
  made->Release();
  second->Release();
  first->Release();
  EXPECT_TRUE(platform.LeakReport().empty());
}

}  // namespace
}  // namespace vexturn::scene
