// The picture shader's bytecode, written token by token in Direct3D 9's shader
// token format, so that no compiler or assembler is needed at build or run time.
//
//   ps_2_0
//   dcl t0.xy            ; the texture coordinate the quad's vertices carry
//   dcl_2d s0            ; the picture, a 2D texture at sampler 0
//   texld r0, t0, s0     ; its texel, filtered as sampler 0's states say
//   mov oC0, r0          ; drawn as it stands
//
// How the tokens read:
//   version      0xFFFF for a pixel shader, then major and minor version.
//   instruction  bit 31 clear; bits 0-15 the opcode; bits 24-27 the number of
//                tokens that follow it (from version 2.0 on).
//   parameter    bit 31 set; bits 0-10 the register number; the register type's
//                low three bits in bits 28-30 and its two high bits in 11-12; a
//                destination's write mask in bits 16-19 (x, y, z, w); a source's
//                swizzle in bits 16-23, two bits a component (xyzw: 0xE4).
//   dcl          after its instruction token, a token of what is declared (bit
//                31 set; for a sampler, its texture type in bits 27-30, 2D: 2),
//                then the register as a destination parameter.
//   end          0x0000FFFF.
// Register types used: temporary 0 (r), texture coordinate 3 (t), colour
// output 8 (oC), sampler 10 (s). Opcodes: mov 0x01, dcl 0x1F, texld 0x42.
#include "scene/picture_shader.h"

#include <array>

namespace vexturn::scene {
namespace {

constexpr std::array<DWORD, 15> kPictureShaderTokens{
    0xFFFF0200u,  // ps_2_0
    0x0200001Fu,  // dcl, 2 tokens follow
    0x80000000u,  //   an input register, no usage
    0xB0030000u,  //   t0.xy: type 3, write mask xy
    0x0200001Fu,  // dcl, 2 tokens follow
    0x90000000u,  //   a sampler of 2D textures
    0xA00F0800u,  //   s0: type 10, write mask xyzw
    0x03000042u,  // texld, 3 tokens follow
    0x800F0000u,  //   r0: type 0, write mask xyzw
    0xB0E40000u,  //   t0: type 3, swizzle xyzw
    0xA0E40800u,  //   s0: type 10, swizzle xyzw
    0x02000001u,  // mov, 2 tokens follow
    0x800F0800u,  //   oC0: type 8, write mask xyzw
    0x80E40000u,  //   r0: type 0, swizzle xyzw
    0x0000FFFFu,  // end
};

}  // namespace

std::span<const DWORD> PictureShaderBytecode() noexcept { return kPictureShaderTokens; }

}  // namespace vexturn::scene
